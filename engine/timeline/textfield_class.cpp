// TextField.prototype and the TextField objects: the field's settings and content as
// getter/setter pairs, the clip-like properties, the methods, and MovieClip.createTextField.
#include "engine/timeline/textfield_class.h"

#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"
#include "engine/script/function.h"
#include "engine/script/machine.h"
#include "engine/timeline/input_stage.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <cmath>
#include <limits>

namespace engine {

using script::Call;
using script::Machine;
using script::Name;
using script::Object;
using script::Value;

// textformat_class.cpp
Value textFormatValue(Machine& m, TextFieldRegistry& reg, const TextFormatValues& v);
const TextFormatValues* textFormatOf(const Value& v);
void installTextFormat(ScriptStage& stage, Object& global, TextFieldRegistry& reg);
void installTextSnapshot(ScriptStage& stage, Object& global,
                         Object* clipProto); // textsnapshot_class.cpp

namespace {

// Positions and sizes are kept in twips, twentieths of a pixel, while script sees pixels: a matrix
// dx of 200 reads as an _x of 10, and an _x of 10 stores 200.
constexpr double kTwips = 20;

// Every native here reaches the stage through the machine's host, cast without a check to
// ScriptStage.
ScriptStage& stageOf(Machine& m) {
    return static_cast<ScriptStage&>(m.host());
}

// The registry is made on first use, so installation, timeline placement and script calls all
// share one registry per stage whichever of them comes first.
TextFieldRegistry& registry(ScriptStage& s) {
    if (!s.textFields)
        s.textFields = std::make_shared<TextFieldRegistry>();
    return *s.textFields;
}

// Null when `this` is not a TextFieldObject, so a method borrowed onto another object does nothing
// and returns undefined.
TextFieldObject* selfObject(Call& c) {
    return dynamic_cast<TextFieldObject*>(c.thisObject());
}

// Besides a wrong `this`, this is also null once the field has expired or its parent clip has been
// removed without being parked, because it goes through fieldShared.
std::shared_ptr<TextField> self(Call& c) {
    TextFieldObject* o = selfObject(c);
    return o ? o->fieldShared() : nullptr;
}

// Where a field's variable lives: the clip its path names and the variable's name there.
std::pair<Object*, Name> variableSlot(ScriptStage& stage, TimelineInstance& parent,
                                      const QString& path) {
    // Examples: "count" gives the parent clip and "count"; "/a/b:v" cuts at the colon and resolves
    // "/a/b" as a clip path; "a/b.v" has a slash in its head, so it resolves the same way;
    // "obj.sub.v" walks the properties obj then sub from the parent clip. A colon is looked for
    // first, so the last colon wins over any later dot.
    Machine& m = stage.machine();
    qsizetype cut = path.lastIndexOf(u':');
    if (cut < 0)
        cut = path.lastIndexOf(u'.');
    if (cut < 0)
        return {parent.object, m.name(path)};
    const QStringView head = QStringView(path).left(cut);
    const Name name = m.name(QStringView(path).mid(cut + 1));
    if (head.contains(u'/') || path[cut] == u':') {
        TimelineInstance* t = stage.resolve(&parent, head);
        return {t ? t->object : nullptr, name};
    }
    // A dot path walks properties, so that it may end in a plain object.
    Object* o = parent.object;
    // Empty parts, as from a leading or doubled dot, are skipped, so ".v" stays on the parent
    // clip; a step that gives no object ends the walk with a null target, and callers then write
    // nothing.
    for (QStringView part : head.split(u'.')) {
        if (!o)
            break;
        if (part.isEmpty())
            continue;
        o = m.get(o, m.name(part)).asObject();
    }
    return {o, name};
}

} // namespace

// ---- the object

TextField* TextFieldObject::field() const {
    return fieldShared().get();
}

// Both links are weak, so the script object never keeps a display entry alive; the result may
// still be null when the field itself has expired even though the parent is live.
std::shared_ptr<TextField> TextFieldObject::fieldShared() const {
    auto p = parent_.lock();
    if (!p || (p->removed && !p->parked))
        return nullptr;
    return field_.lock();
}

// Null whenever field() is, so callers that get a parent can also rely on the field being there.
TimelineInstance* TextFieldObject::parent() const {
    return field() ? parent_.lock().get() : nullptr;
}

// The display entry is found by the field pointer rather than by depth or name, so renaming the
// field through _name keeps it reachable; the scan is linear in the parent's display list.
DisplayObject* TextFieldObject::display() const {
    TextField* f = field();
    TimelineInstance* p = parent();
    if (!f || !p)
        return nullptr;
    for (auto& [depth, obj] : p->list)
        if (obj.text.get() == f)
            return &obj;
    return nullptr;
}

// These three script values live only on this object, so they must be marked here or the collector
// could free a tab index, style sheet or last shown variable object still in use.
void TextFieldObject::trace(script::Tracer& t) {
    Object::trace(t);
    t.mark(tabIndex);
    t.mark(styleSheet);
    t.mark(shownObject);
}

namespace {

// Builds a fresh layout on every call, measured against the field's own movie; callers that need
// several figures from one state keep the result rather than calling twice.
TextLayout layoutOf(const TextField& f) {
    return f.layout(textMeasure(f, f.movie));
}

// Slash form: a parent at "/" gives "/name", one at "/a" gives "/a/name". Dot form is the parent's
// dot path, a dot and the name. Both are empty once the field has left its parent.
QString pathOf(ScriptStage& stage, TextFieldObject& o, bool slash) {
    TimelineInstance* p = o.parent();
    DisplayObject* d = o.display();
    if (!p || !d)
        return QString();
    if (slash) {
        QString base = stage.slashPathOf(*p);
        return (base == u"/" ? base : base + u'/') + d->name;
    }
    return stage.dotPathOf(*p) + u'.' + d->name;
}

} // namespace

// Returning false lets ordinary property lookup continue; true means `out` holds the answer. Only
// names with a stage property index, plus _parent and _root matched without regard to case, are
// answered here.
bool TextFieldObject::hookGet(Machine& m, Name n, Value& out) {
    DisplayObject* d = display();
    if (!d)
        return false;
    ScriptStage& stage = stageOf(m);
    const int index = stage.propertyIndex(n);
    TextField& f = *field();
    if (index < 0) {
        const QString& text = n.text();
        if (text.compare(u"_parent", Qt::CaseInsensitive) == 0) {
            TimelineInstance* p = parent();
            out = p && p->object ? Value(p->object) : Value();
            return true;
        }
        if (text.compare(u"_root", Qt::CaseInsensitive) == 0) {
            // _root always answers level 0 here, whichever level the field's clip sits in.
            out = Value(stage.level(0));
            return true;
        }
        return false;
    }
    // Where a field sizes itself to its text, asking where it is or how big brings its layout
    // up to date, and scrolling with it.
    if (f.autoSize != 0 && (index == ScriptStage::PX || index == ScriptStage::PY ||
                            index == ScriptStage::PWidth || index == ScriptStage::PHeight)) {
        const TextLayout l = layoutOf(f);
        f.scroll = std::clamp(f.scroll, 1, f.maxScroll(l));
        f.hscroll = std::clamp(f.hscroll, 0, f.maxHScroll(l));
    }
    const QTransform& mx = d->matrix;
    switch (index) {
    case ScriptStage::PX:
        out = Value(mx.dx() / kTwips);
        return true;
    case ScriptStage::PY:
        out = Value(mx.dy() / kTwips);
        return true;
    case ScriptStage::PXScale:
        // The x scale is the length of the matrix's first row as a percentage: the identity gives
        // 100, and a field scaled by 2 and rotated 90 degrees (m11 0, m12 2) gives 200.
        out = Value(std::hypot(mx.m11(), mx.m12()) * 100);
        return true;
    case ScriptStage::PYScale:
        out = Value(std::hypot(mx.m21(), mx.m22()) * 100);
        return true;
    case ScriptStage::PRotation:
        // Rotation comes from the first row alone: m11 0 and m12 1 give 90 degrees.
        out = Value(std::atan2(mx.m12(), mx.m11()) * 180 / M_PI);
        return true;
    case ScriptStage::PAlpha:
        out = Value(d->colorTransform.mul[3] * 100);
        return true;
    case ScriptStage::PVisible:
        out = Value(d->visible);
        return true;
    case ScriptStage::PWidth:
    case ScriptStage::PHeight: {
        // The field's own bounds are mapped through the whole matrix, so a rotation changes the
        // box: a 100 by 20 pixel field turned 90 degrees reports a _width of 20.
        const QRectF b = mx.mapRect(f.bounds);
        out = Value((index == ScriptStage::PWidth ? b.width() : b.height()) / kTwips);
        return true;
    }
    case ScriptStage::PName:
        out = Value(d->name);
        return true;
    case ScriptStage::PTarget:
        out = Value(pathOf(stage, *this, true));
        return true;
    case ScriptStage::PCurrentFrame:
    case ScriptStage::PTotalFrames:
    case ScriptStage::PFramesLoaded:
    case ScriptStage::PDropTarget:
        // False hands these back to ordinary lookup, so a text field has no frame or drop target
        // properties of its own.
        return false;
    default:
        // Any other known property, such as the global quality ones, answers as the parent clip's
        // value.
        if (TimelineInstance* p = parent()) {
            out = stage.property(*p, index);
            return true;
        }
        return false;
    }
}

// Names with no stage property index return false and are stored as plain properties; every known
// index returns true, even when the value is ignored, so the assignment never lands on the object
// itself.
bool TextFieldObject::hookSet(Machine& m, Name n, const Value& v) {
    if (!display())
        return false;
    ScriptStage& stage = stageOf(m);
    const int index = stage.propertyIndex(n);
    if (index < 0)
        return false;
    // Conversions may run scripts that change the display list: they come first, and the
    // display object is looked up again after them.
    const double number =
        index == ScriptStage::PName || index == ScriptStage::PVisible ? 0 : m.toNumber(v);
    const bool flag = index == ScriptStage::PVisible && m.toBoolean(v);
    const QString text = index == ScriptStage::PName ? m.toString(v).text() : QString();
    const std::shared_ptr<TextField> keep = fieldShared();
    DisplayObject* d = display();
    // The conversions above may have removed the field; the assignment is still consumed, with
    // nothing changed.
    if (!d || !keep)
        return true;
    TextField& f = *keep;
    // A non-finite number (NaN from a string such as "abc", or an infinity) leaves position,
    // scale, rotation and alpha as they were.
    const bool ok = std::isfinite(number);
    QTransform& mx = d->matrix;
    switch (index) {
    case ScriptStage::PX:
    case ScriptStage::PY: {
        const double x = number * kTwips;
        if (ok)
            mx = QTransform(mx.m11(), mx.m12(), mx.m21(), mx.m22(),
                            index == ScriptStage::PX ? x : mx.dx(),
                            index == ScriptStage::PY ? x : mx.dy());
        return true;
    }
    case ScriptStage::PXScale:
    case ScriptStage::PYScale:
    case ScriptStage::PRotation: {
        const double val = number;
        if (!ok)
            return true;
        // The matrix is split into two scales and one angle and rebuilt from them, so any skew is
        // dropped. Setting _rotation to 90 with both scales at 1 rebuilds (0, 1, -1, 0) and keeps
        // the translation.
        double xs = std::hypot(mx.m11(), mx.m12()), ys = std::hypot(mx.m21(), mx.m22());
        double rot = std::atan2(mx.m12(), mx.m11());
        if (index == ScriptStage::PXScale)
            xs = val / 100;
        else if (index == ScriptStage::PYScale)
            ys = val / 100;
        else
            rot = val * M_PI / 180;
        mx = QTransform(xs * std::cos(rot), xs * std::sin(rot), -ys * std::sin(rot),
                        ys * std::cos(rot), mx.dx(), mx.dy());
        return true;
    }
    case ScriptStage::PAlpha: {
        const double a = number;
        // _alpha 50 stores a multiplier of 0.5; the value is not clamped, so 150 gives 1.5.
        if (ok)
            d->colorTransform.mul[3] = a / 100;
        return true;
    }
    case ScriptStage::PVisible: {
        // Hiding a field takes the focus from it; hiding it again does not.
        const bool was = d->visible;
        d->visible = flag;
        if (was && !flag)
            stage.state().input().dropLostFocus();
        return true;
    }
    case ScriptStage::PWidth:
    case ScriptStage::PHeight: {
        // A field takes a new size in its own bounds, not by scaling.
        const double s = number * kTwips;
        // Negative sizes are ignored as well as non-finite ones.
        if (!ok || s < 0)
            return true;
        if (index == ScriptStage::PWidth)
            f.bounds.setWidth(s / std::max(1e-9, std::hypot(mx.m11(), mx.m12())));
        else
            f.bounds.setHeight(s / std::max(1e-9, std::hypot(mx.m21(), mx.m22())));
        // Refreshing lets an auto-sized field refit and copies the new bounds into the character
        // that is drawn.
        refreshTextField(f);
        return true;
    }
    case ScriptStage::PName:
        d->name = text;
        return true;
    case ScriptStage::PQuality:
    case ScriptStage::PHighQuality:
    case ScriptStage::PFocusRect:
    case ScriptStage::PSoundBufTime:
        // These settings belong to the player rather than the field, so they are passed on through
        // the parent clip.
        if (TimelineInstance* p = parent())
            stage.setProperty(*p, index, v);
        return true;
    default:
        return true; // read-only ones
    }
}

// A field turned into a primitive, for instance for string concatenation, becomes its dot path;
// the hint argument is ignored.
bool TextFieldObject::hookPrimitive(Machine& m, int, Value& out) {
    out = Value(pathOf(stageOf(m), *this, false));
    return true;
}

// ---- shared steps

void refreshTextField(TextField& f) {
    // An auto-sized field refits its bounds to the current layout; the bounds are then copied into
    // the edit-text character, so the drawn box follows every change to text, size or layout
    // settings. Callers run this after each such change.
    if (f.autoSize != 0) {
        const TextLayout l = layoutOf(f);
        f.fitBounds(l);
    }
    if (auto* e = std::get_if<swf::EditTextChar>(&f.character))
        e->text.bounds = f.bounds;
}

namespace {

// The field's variable takes its text.
void storeVariable(Machine& m, TextFieldObject& o, TextField& f) {
    // Nothing happens without a variable or a live parent; the variable gets the plain text, even
    // for an HTML field, and the write may run a setter script.
    TimelineInstance* p = o.parent();
    if (f.variable.isEmpty() || !p)
        return;
    auto [target, name] = variableSlot(stageOf(m), *p, f.variable);
    if (target)
        m.set(target, name, Value(f.text()));
}

// The content is parsed as HTML or taken literally, then the bounds are refreshed, so every
// content change here also refits an auto-sized field.
void setContent(TextField& f, const QString& s, bool asHtml) {
    if (asHtml)
        f.setHtmlText(s);
    else
        f.setText(s);
    refreshTextField(f);
}

// ---- the properties

enum Prop {
    // The order matters: each value is both the accessor's magic number and the index of its name
    // in kPropNames, and everything up to PFilters is installed as SWF 8 only, so new entries
    // belong after PFilters and before PropCount, each with a matching name.
    PGridFitType,
    PAntiAliasType,
    PThickness,
    PSharpness,
    PFilters,
    PScroll,
    PMaxScroll,
    PBorderColor,
    PBackgroundColor,
    PTextColor,
    PTabIndex,
    PAutoSize,
    PText,
    PType,
    PHtmlText,
    PVariable,
    PHScroll,
    PMaxHScroll,
    PMaxChars,
    PEmbedFonts,
    PHtml,
    PBorder,
    PBackground,
    PWordWrap,
    PPassword,
    PMultiline,
    PSelectable,
    PLength,
    PBottomScroll,
    PTextWidth,
    PTextHeight,
    PRestrict,
    PCondenseWhite,
    PMouseWheelEnabled,
    PStyleSheet,
    PropCount
};

// Sized by PropCount, so each name must sit at the position of its enum value.
const char16_t* const kPropNames[PropCount] = {u"gridFitType",
                                               u"antiAliasType",
                                               u"thickness",
                                               u"sharpness",
                                               u"filters",
                                               u"scroll",
                                               u"maxscroll",
                                               u"borderColor",
                                               u"backgroundColor",
                                               u"textColor",
                                               u"tabIndex",
                                               u"autoSize",
                                               u"text",
                                               u"type",
                                               u"htmlText",
                                               u"variable",
                                               u"hscroll",
                                               u"maxhscroll",
                                               u"maxChars",
                                               u"embedFonts",
                                               u"html",
                                               u"border",
                                               u"background",
                                               u"wordWrap",
                                               u"password",
                                               u"multiline",
                                               u"selectable",
                                               u"length",
                                               u"bottomScroll",
                                               u"textWidth",
                                               u"textHeight",
                                               u"restrict",
                                               u"condenseWhite",
                                               u"mouseWheelEnabled",
                                               u"styleSheet"};

// One getter and one setter serve every property, telling them apart by the magic number stored on
// the native function; any other callee gives -1, which falls to the switches' default cases.
int magicOf(Call& c) {
    auto* fn = dynamic_cast<script::NativeFunction*>(c.callee);
    return fn ? fn->magic : -1;
}

// The inverse of the codes the autoSize setter stores: 1 left, 2 center, 3 right, and 0 or
// anything else none.
const char* autoSizeName(int a) {
    switch (a) {
    case 1:
        return "left";
    case 2:
        return "center";
    case 3:
        return "right";
    default:
        return "none";
    }
}

// The field's variable shows in the field before its text is read.
void readVariable(Machine& m, TextFieldObject& o, TextField& f) {
    // The variable is re-read each time the text is asked for, so changes made by plain assignment
    // show up without any watcher.
    TimelineInstance* p = o.parent();
    if (f.variable.isEmpty() || !p)
        return;
    auto [target, name] = variableSlot(stageOf(m), *p, f.variable);
    // Only timeline variables are watched; a plain object's property was read once.
    if (!target || !target->isClip())
        return;
    // A missing or undefined variable leaves the field's current text in place.
    Value v;
    if (!m.lookup(target, name, v) || v.isUndefined())
        return;
    // An object value is converted once and then remembered, so reading the text again does not
    // call its toString again until a different object is stored.
    Object* held = v.asObject();
    if (held && held == o.shownObject)
        return;
    o.shownObject = held;
    const QString s = m.toString(v).text();
    // The comparison is made against the form the field would hold, HTML for an HTML field, so an
    // unchanged variable does not re-parse the content or refit the field.
    if (f.html ? s != f.htmlText() : s != f.text())
        setContent(f, s, f.html);
}

// A layout asked for by script: scrolling catches up with it.
TextLayout scriptLayout(TextField& f) {
    // Clamping here keeps scroll between 1 and maxscroll and hscroll between 0 and maxhscroll, so
    // the figures returned and the field's scroll position agree.
    TextLayout l = layoutOf(f);
    f.scroll = std::clamp(f.scroll, 1, f.maxScroll(l));
    f.hscroll = std::clamp(f.hscroll, 0, f.maxHScroll(l));
    return l;
}

Value fieldGet(Call& c) {
    TextFieldObject* o = selfObject(c);
    const std::shared_ptr<TextField> keep = o ? o->fieldShared() : nullptr;
    TextField* f = keep.get();
    if (!f)
        return Value();
    Machine& m = c.machine;
    const int prop = magicOf(c);
    // The five layout-based values are answered from a single layout after scroll has been clamped
    // to it, and return from this block.
    if (prop == PMaxScroll || prop == PBottomScroll || prop == PTextWidth || prop == PTextHeight ||
        prop == PMaxHScroll) {
        const TextLayout l = scriptLayout(*f);
        switch (prop) {
        case PMaxScroll:
            return Value(static_cast<double>(f->maxScroll(l)));
        case PBottomScroll:
            return Value(static_cast<double>(f->bottomScroll(l)));
        case PTextWidth:
            // The layout size is in twips and rounded before the pixel division: 1234.4 twips
            // gives 1234 and then 61.7.
            return Value(std::round(l.width) / kTwips);
        case PTextHeight:
            return Value(std::round(l.height) / kTwips);
        default:
            return Value(static_cast<double>(f->maxHScroll(l)));
        }
    }
    switch (prop) {
    case PGridFitType:
        return Value(f->gridFitType);
    case PAntiAliasType:
        return Value(f->antiAliasType);
    case PThickness:
        return Value(f->thickness);
    case PSharpness:
        return Value(f->sharpness);
    case PFilters:
        // Filters always read as a new empty array, so changing the result has no effect on the
        // field.
        return Value(static_cast<Object*>(m.newArray()));
    case PScroll:
        return Value(static_cast<double>(f->scroll));
    case PMaxScroll:
        return Value(static_cast<double>(f->maxScroll(layoutOf(*f))));
    case PBorderColor:
        // The colours are masked to 24 bits, so no alpha byte ever shows to script.
        return Value(static_cast<double>(f->borderColor & 0xffffff));
    case PBackgroundColor:
        return Value(static_cast<double>(f->backgroundColor & 0xffffff));
    case PTextColor:
        return Value(static_cast<double>(f->newFormat.color & 0xffffff)); // the field's own
    case PTabIndex:
        return o->tabIndex;
    case PAutoSize:
        return Value(QString::fromLatin1(autoSizeName(f->autoSize)));
    case PText:
        readVariable(m, *o, *f);
        return Value(f->text());
    case PType:
        return Value(f->editable ? QStringLiteral("input") : QStringLiteral("dynamic"));
    case PHtmlText:
        readVariable(m, *o, *f);
        // A field not in HTML mode answers htmlText with its plain text.
        return Value(f->html ? f->htmlText() : f->text());
    case PVariable:
        return f->variable.isEmpty() ? Value::null() : Value(f->variable);
    case PHScroll:
        return Value(static_cast<double>(f->hscroll));
    case PMaxHScroll:
        return Value(static_cast<double>(f->maxHScroll(layoutOf(*f))));
    case PMaxChars:
        // A maxChars of 0 means no limit and reads as null.
        return f->maxChars > 0 ? Value(static_cast<double>(f->maxChars)) : Value::null();
    case PEmbedFonts:
        return Value(f->embedFonts);
    case PHtml:
        return Value(f->html);
    case PBorder:
        return Value(f->border);
    case PBackground:
        return Value(f->background);
    case PWordWrap:
        return Value(f->wordWrap);
    case PPassword:
        return Value(f->password);
    case PMultiline:
        return Value(f->multiline);
    case PSelectable:
        return Value(f->selectable);
    case PLength:
        // Length counts UTF-16 code units, so a character outside the basic plane counts as 2.
        return Value(static_cast<double>(f->text().size()));
    case PBottomScroll:
        return Value(static_cast<double>(f->bottomScroll(layoutOf(*f))));
    case PTextWidth:
        return Value(std::round(layoutOf(*f).width) / kTwips);
    case PTextHeight:
        return Value(std::round(layoutOf(*f).height) / kTwips);
    case PRestrict:
        return f->restrict ? Value(*f->restrict) : Value::null();
    case PCondenseWhite:
        return Value(f->condenseWhite);
    case PMouseWheelEnabled:
        return Value(f->mouseWheelEnabled);
    case PStyleSheet:
        return o->styleSheet;
    default:
        return Value();
    }
}

QRgb colorArg(Machine& m, const Value& v) {
    // Script numbers are taken to 32 bits and then to 24: -1 becomes 0xffffff, and 0x1ff0000
    // becomes 0xff0000.
    return static_cast<QRgb>(script::toInt32(m.toNumber(v))) & 0xffffff;
}

// Setters always return undefined; the assigned value is the call's first argument.
Value fieldSet(Call& c) {
    TextFieldObject* o = selfObject(c);
    const std::shared_ptr<TextField> keep = o ? o->fieldShared() : nullptr;
    TextField* f = keep.get();
    if (!f)
        return Value();
    Machine& m = c.machine;
    const Value& v = c.arg(0);
    switch (magicOf(c)) {
    case PGridFitType: {
        const QString s = m.toString(v).text();
        // Matching is case-sensitive, and any other string leaves the setting unchanged;
        // antiAliasType below works the same way.
        if (s == u"none" || s == u"pixel" || s == u"subpixel")
            f->gridFitType = s;
        break;
    }
    case PAntiAliasType: {
        const QString s = m.toString(v).text();
        if (s == u"normal" || s == u"advanced")
            f->antiAliasType = s;
        break;
    }
    case PThickness: {
        const double d = m.toNumber(v);
        // Out-of-range values are clamped (300 becomes 200) and non-finite ones become 0;
        // sharpness does the same within 400.
        f->thickness = std::isfinite(d) ? std::clamp(d, -200.0, 200.0) : 0;
        break;
    }
    case PSharpness: {
        const double d = m.toNumber(v);
        f->sharpness = std::isfinite(d) ? std::clamp(d, -400.0, 400.0) : 0;
        break;
    }
    case PScroll: {
        const int max = f->maxScroll(layoutOf(*f));
        const int32_t n = script::toInt32(m.toNumber(v));
        // The smallest integer wraps around to the largest, as the player's arithmetic does.
        f->scroll = n == std::numeric_limits<int32_t>::min() ? max : std::clamp(n, 1, max);
        break;
    }
    case PHScroll: {
        const int max = f->maxHScroll(layoutOf(*f));
        // hscroll is clamped between 0 and the layout's maxhscroll, so a negative value becomes 0.
        f->hscroll = std::clamp(script::toInt32(m.toNumber(v)), 0, max);
        break;
    }
    case PBorderColor:
        f->borderColor = colorArg(m, v);
        break;
    case PBackgroundColor:
        f->backgroundColor = colorArg(m, v);
        break;
    case PTextColor: {
        // The colour goes to all existing text and also to the new-text format and the HTML base
        // format, so text typed or set as HTML later takes it as well.
        TextFormatValues tf;
        tf.color = colorArg(m, v);
        f->applyFormat(0, static_cast<int>(f->text().size()), tf);
        tf.applyTo(f->newFormat);
        tf.applyTo(f->htmlBase);
        break;
    }
    case PTabIndex:
        // Undefined, or kept as an unsigned 32-bit number (negative numbers wrap around).
        o->tabIndex =
            v.isUndefined() ? Value() : Value(static_cast<double>(script::toUint32(m.toNumber(v))));
        break;
    case PAutoSize: {
        // true means left and false means none; other values go through their string form, matched
        // case-sensitively, and anything unknown turns auto-sizing off.
        int a = 0;
        if (v.isBoolean())
            a = v.boolean() ? 1 : 0;
        else {
            const QString s = m.toString(v).text();
            a = s == u"left" ? 1 : s == u"center" ? 2 : s == u"right" ? 3 : 0;
        }
        f->autoSize = a;
        refreshTextField(*f);
        break;
    }
    case PText:
        // Assigning text always stores it literally, even in an HTML field, and then writes it to
        // the field's variable.
        setContent(*f, m.toString(v).text(), false);
        storeVariable(m, *o, *f);
        break;
    case PType: {
        // Lower-cased first, so "Input" works; any other word leaves the type as it was.
        const QString s = m.toString(v).text().toLower();
        if (s == u"input")
            f->editable = true;
        else if (s == u"dynamic")
            f->editable = false;
        break;
    }
    case PHtmlText:
        // htmlText is parsed as HTML only when the field's html flag is on; otherwise the markup
        // is kept as text.
        setContent(*f, m.toString(v).text(), f->html);
        storeVariable(m, *o, *f);
        break;
    case PVariable:
        // null or undefined clears the variable. Binding to a variable that already holds a value
        // shows that value; binding to one that exists but is unset resets the field to its first
        // text and writes that back only when it is not empty.
        f->variable = v.isNullish() ? QString() : m.toString(v).text();
        if (!f->variable.isEmpty()) {
            if (TimelineInstance* p = o->parent()) {
                auto [target, name] = variableSlot(stageOf(m), *p, f->variable);
                Value cur;
                if (target && m.lookup(target, name, cur) && !cur.isUndefined()) {
                    setContent(*f, m.toString(cur).text(), f->html);
                } else if (target) {
                    // A fresh variable starts from the field's first text.
                    setContent(*f, f->initialText, f->html);
                    if (!f->text().isEmpty())
                        storeVariable(m, *o, *f);
                } // a path to nothing leaves the field as it is
            }
        }
        break;
    case PMaxChars: {
        const int n = script::toInt32(m.toNumber(v));
        // null, undefined and negative numbers all become 0, which the getter reports as no limit.
        f->maxChars = v.isNullish() ? 0 : std::max(0, n);
        break;
    }
    case PEmbedFonts:
        f->embedFonts = m.toBoolean(v);
        refreshTextField(*f);
        break;
    case PHtml: {
        // A field leaving HTML takes plain text left-aligned; before SWF 8 one entering it
        // starts its paragraphs left-aligned too.
        const bool html = m.toBoolean(v);
        if (f->html && !html)
            f->newFormat.align = 0;
        else if (!f->html && html && f->version < 8)
            f->newFormat.align = f->htmlBase.align = 0;
        f->html = html;
        break;
    }
    case PBorder:
        f->border = m.toBoolean(v);
        break;
    case PBackground:
        f->background = m.toBoolean(v);
        break;
    case PWordWrap:
        f->wordWrap = m.toBoolean(v);
        refreshTextField(*f);
        break;
    case PPassword:
        f->password = m.toBoolean(v);
        break;
    case PMultiline:
        f->multiline = m.toBoolean(v);
        break;
    case PSelectable:
        f->selectable = m.toBoolean(v);
        break;
    case PRestrict:
        // null or undefined removes the restriction entirely; any other value is stored as its
        // string.
        if (v.isNullish())
            f->restrict.reset();
        else
            f->restrict = m.toString(v).text();
        break;
    case PCondenseWhite:
        f->condenseWhite = m.toBoolean(v);
        break;
    case PMouseWheelEnabled:
        f->mouseWheelEnabled = m.toBoolean(v);
        break;
    case PStyleSheet:
        // The style sheet is only kept for scripts to read back; nothing here applies it to the
        // text.
        o->styleSheet = v;
        break;
    default:
        break; // read-only
    }
    return Value();
}

// These properties are installed with no setter.
bool readOnly(int p) {
    return p == PMaxScroll || p == PMaxHScroll || p == PLength || p == PBottomScroll ||
           p == PTextWidth || p == PTextHeight || p == PFilters;
}

// ---- methods

Value tfReplaceSel(Call& c) {
    // Needs at least one argument; after the selection is replaced the field refits and its
    // variable takes the new text.
    if (auto f = self(c); f && c.count() > 0) {
        f->replaceSelection(c.string(0).text());
        refreshTextField(*f);
        if (TextFieldObject* o = selfObject(c))
            storeVariable(c.machine, *o, *f);
    }
    return Value();
}

Value tfReplaceText(Call& c) {
    const auto f = self(c);
    if (!f || c.count() < 3)
        return Value();
    const double b = c.number(0), e = c.number(1);
    const int n = static_cast<int>(f->text().size());
    // NaN fails both tests, so a non-numeric start or end, a negative start, or an end before the
    // start does nothing.
    if (!(b >= 0) || !(e >= b))
        return Value();
    // Both ends are clamped to the text's length: on "hello", replaceText(2, 9, "X") replaces from
    // 2 to 5 and leaves "heX".
    const int from = static_cast<int>(std::min<double>(b, n));
    const int to = static_cast<int>(std::min<double>(e, n));
    // An insertion, or a range starting at or past the end, such as replaceText(5, 5, "!") on
    // "hello", takes the new-text format; a real replacement passes no format.
    f->replace(from, to, c.string(2).text(), from == to || from >= n ? &f->newFormat : nullptr);
    refreshTextField(*f);
    if (TextFieldObject* o = selfObject(c))
        storeVariable(c.machine, *o, *f);
    return Value();
}

// A format's numbers as a field takes them: whole pixels, margins never negative, and
// before version 8 no negative indent, leading or block indent either.
TextFormatValues forField(TextFormatValues v, int version) {
    // Rounds half up through floor(x + 0.5): 12.5 becomes 13 and -2.5 becomes -2; a non-finite
    // value becomes 0, and with `positive` set a negative result becomes 0.
    auto whole = [](std::optional<double>& d, bool positive) {
        if (!d)
            return;
        double r = std::isfinite(*d) ? std::floor(*d + 0.5) : 0;
        d = positive ? std::max(0.0, r) : r;
    };
    whole(v.size, false);
    whole(v.leftMargin, true);
    whole(v.rightMargin, true);
    // Under version 8 an indent of -3 is kept; under version 7 it becomes 0.
    whole(v.indent, version < 8);
    whole(v.leading, version < 8);
    whole(v.blockIndent, version < 8);
    return v;
}

// The range a getTextFormat/setTextFormat call names with its first `count` arguments.
bool rangeArgs(Call& c, TextField& f, size_t count, int& from, int& to) {
    // With no range arguments the whole text is named. On "hello" (n 5): one argument 2 names [2,
    // 3); arguments 1 and 3 name [1, 3); 3 and 1 give from after to and fail; a non-finite
    // argument fails.
    const int n = static_cast<int>(f.text().size());
    from = 0;
    to = n;
    if (count >= 1) {
        const double b = c.number(0);
        if (!std::isfinite(b))
            return false;
        from = static_cast<int>(std::clamp(b, 0.0, static_cast<double>(n)));
        to = from + 1;
        // A single index at or past the end fails, so getTextFormat can handle the index just past
        // the last character itself.
        if (b < 0 || b >= n)
            return count >= 2 ? true : false;
    }
    if (count >= 2) {
        const double e = c.number(1);
        if (!std::isfinite(e))
            return false;
        to = static_cast<int>(std::clamp(e, 0.0, static_cast<double>(n)));
    }
    return from <= to;
}

Value tfGetTextFormat(Call& c) {
    const auto f = self(c);
    if (!f)
        return Value();
    TextFieldRegistry& reg = registry(stageOf(c.machine));
    int from = 0, to = 0;
    TextFormatValues v;
    const int n = static_cast<int>(f->text().size());
    // At most two arguments count as the range; an empty or failed range leaves a
    // default-constructed set of values.
    if (rangeArgs(c, *f, std::min<size_t>(c.count(), 2), from, to))
        v = from < to ? f->formatOf(from, to) : TextFormatValues();
    else if (c.count() == 1 && n > 0 && c.number(0) == n)
        v = f->formatOf(n - 1, n); // just past the end: the last character's
    // An empty field always reports its new-text format, whatever range was asked for.
    if (f->text().isEmpty())
        v = TextFormatValues::of(f->newFormat);
    return textFormatValue(c.machine, reg, v);
}

Value tfSetTextFormat(Call& c) {
    const auto f = self(c);
    if (!f || c.count() == 0)
        return Value();
    // The format is the last argument but never later than the third: setTextFormat(fmt) formats
    // the whole text, (2, fmt) the character at 2, and (1, 4, fmt) the range from 1 to 4.
    const size_t fmtAt = std::min<size_t>(c.count() - 1, 2);
    const TextFormatValues* v = textFormatOf(c.arg(fmtAt));
    if (!v)
        return Value();
    int from = 0, to = 0;
    if (!rangeArgs(c, *f, fmtAt, from, to))
        return Value();
    // The rounding and clamping follow the calling movie's version, not the field's.
    f->applyFormat(from, to, forField(*v, c.version()));
    refreshTextField(*f);
    return Value();
}

Value tfGetNewTextFormat(Call& c) {
    const auto f = self(c);
    if (!f)
        return Value();
    return textFormatValue(c.machine, registry(stageOf(c.machine)),
                           TextFormatValues::of(f->newFormat));
}

// Only later insertions use the new-text format; the existing text keeps its formats, and a
// non-format argument changes nothing.
Value tfSetNewTextFormat(Call& c) {
    const auto f = self(c);
    if (!f)
        return Value();
    if (const TextFormatValues* v = textFormatOf(c.arg(0)))
        forField(*v, c.version()).applyTo(f->newFormat);
    return Value();
}

Value tfGetDepth(Call& c) {
    TextFieldObject* o = selfObject(c);
    DisplayObject* d = o ? o->display() : nullptr;
    // The stored depth carries the player's depth offset; subtracting it gives back the depth the
    // script used.
    return d ? Value(static_cast<double>(d->depth - PlayerState::kDepthOffset)) : Value();
}

Value tfRemoveTextField(Call& c) {
    TextFieldObject* o = selfObject(c);
    DisplayObject* d = o ? o->display() : nullptr;
    TimelineInstance* p = o ? o->parent() : nullptr;
    if (!d || !p)
        return Value();
    // Only depths from 0 to 1048575 as script sees them can be removed; a field at any other depth
    // stays.
    const int depth = d->depth - PlayerState::kDepthOffset;
    if (depth >= 0 && depth <= 1048575)
        p->list.erase(d->depth);
    return Value();
}

// Always the same three device font names, as a new array, whatever fonts the movie embeds.
Value tfGetFontList(Call& c) {
    std::vector<Value> names;
    for (const char16_t* n : {u"_sans", u"_serif", u"_typewriter"})
        names.push_back(Value(QString::fromUtf16(n)));
    return Value(static_cast<Object*>(c.machine.newArray(std::move(names))));
}

// The fields' native properties (text, scroll and the rest) come to TextField.prototype only
// when a field is first made, and again to whatever object has taken its place when the next
// one is: each is added where that object lacks it.
void addNativeProperties(Machine& m, Object* proto) {
    if (!proto)
        return;
    for (int p = 0; p < PropCount; ++p) {
        const QStringView name(kPropNames[p]);
        if (proto->findOwn(m.name(name), 10))
            continue;
        // The advanced-text ones and filters came with SWF 8.
        const bool newer = p <= PFilters;
        m.defineAccessor(proto, name, fieldGet, readOnly(p) ? nullptr : fieldSet,
                         script::attr::DontDelete | (newer ? script::attr::Version8Up : 0), p);
    }
}

// The registry's prototype is filled first; if the global TextField.prototype now holds a
// different object, that object gets the properties too.
void addNativeProperties(ScriptStage& stage) {
    Machine& m = stage.machine();
    addNativeProperties(m, registry(stage).fieldProto);
    const script::Property* ctor = m.global()->findOwn(m.name(u"TextField"), 10);
    Object* cls = ctor ? ctor->value.asObject() : nullptr;
    const script::Property* proto = cls ? cls->findOwn(m.name(u"prototype"), 10) : nullptr;
    if (proto && proto->value.asObject() != registry(stage).fieldProto)
        addNativeProperties(m, proto->value.asObject());
}

// Calling the TextField constructor makes no field; it only puts the native properties in place.
Value tfCtor(Call& c) {
    addNativeProperties(stageOf(c.machine));
    return Value();
}

// ---- making fields

TextFieldObject* makeObject(ScriptStage& stage, TimelineInstance& parent,
                            const std::shared_ptr<TextField>& f) {
    // The properties are added before the object is made, so its prototype already has them when
    // the object is first used.
    TextFieldRegistry& reg = registry(stage);
    Machine& m = stage.machine();
    addNativeProperties(stage);
    auto* o = m.make<TextFieldObject>(reg.fieldProto, parent.weak_from_this(), f);
    f->object = o;
    // A field broadcasts onChanged and onScroller to its listeners, itself the first.
    script::initializeBroadcaster(m, o);
    // Putting the field first in its own _listeners list lets onChanged and onScroller handlers
    // defined on the field itself run.
    if (auto* list = dynamic_cast<script::ArrayObject*>(m.get(o, m.name(u"_listeners")).asObject()))
        list->push(Value(static_cast<Object*>(o)));
    return o;
}

Value mcCreateTextField(Call& c) {
    // Needs a clip as `this` and all six arguments; the clip is looked up again after the
    // conversions, since they may have removed it.
    if (!ScriptStage::instanceOf(c.thisValue) || c.count() < 6)
        return Value();
    // The arguments' conversions may run scripts: all of them come before the clip is used.
    const QString name = c.string(0).text();
    const double depthArg = c.number(1);
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const double x = finite(c.number(2)), y = finite(c.number(3));
    const double w = finite(c.number(4)), h = finite(c.number(5));
    TimelineInstance* t = ScriptStage::instanceOf(c.thisValue);
    if (!t)
        return Value();
    ScriptStage& stage = stageOf(c.machine);
    TextFieldRegistry& reg = registry(stage);
    // No new field is made once the registry's live count reaches its limit.
    if (*reg.live >= TextFieldRegistry::kMaxFields)
        return Value();
    if (!std::isfinite(depthArg))
        return Value();
    // The depth is truncated toward zero (3.7 gives 3) and shifted by the player's depth offset
    // before its range is checked.
    const int64_t depth = static_cast<int64_t>(depthArg) + PlayerState::kDepthOffset;
    if (depth < 0 || depth > 2130690044LL + PlayerState::kDepthOffset)
        return Value();
    auto f = std::make_shared<TextField>();
    f->liveCount = reg.live;
    ++*reg.live;
    f->movie = t->owner;
    f->version = stage.versionOf(*t);
    // A negative size reaches left of or above the field's origin.
    f->bounds = QRectF(0, 0, w * kTwips, h * kTwips).normalized();
    f->character = swf::EditTextChar{};
    f->editable = false;
    // What is at the depth goes first.
    const int d = static_cast<int>(depth);
    // A clip at that depth is removed through the player state before its entry is erased, so it
    // is taken down as a clip and not just dropped from the list.
    if (auto it = t->list.find(d); it != t->list.end()) {
        if (it->second.child)
            stage.state().removeClip(*it->second.child);
        t->list.erase(d);
    }
    DisplayObject obj;
    obj.depth = d;
    obj.name = name;
    obj.matrix = QTransform::fromTranslate(x * kTwips, y * kTwips);
    obj.scripted = true;
    obj.text = f;
    obj.character = &f->character;
    refreshTextField(*f);
    t->list.emplace(d, std::move(obj));
    TextFieldObject* o = makeObject(stage, *t, f);
    // The new field is returned only to SWF 8 and later movies; older ones get undefined and must
    // find it by name.
    if (stage.versionOf(*t) >= 8)
        return Value(static_cast<Object*>(o));
    return Value();
}

} // namespace

// ---- hooks from the stage

void placeTextField(ScriptStage& stage, TimelineInstance& parent, DisplayObject& obj) {
    // Runs for timeline placements of edit-text characters only, and does nothing for an entry
    // that already has its field, so placing the same entry twice makes one field.
    auto* edit = obj.character ? std::get_if<swf::EditTextChar>(obj.character) : nullptr;
    if (!edit || obj.text)
        return;
    TextFieldRegistry& reg = registry(stage);
    if (*reg.live >= TextFieldRegistry::kMaxFields)
        return;
    const MovieData* movie = parent.owner;
    const swf::Font* font = nullptr;
    // The field gets a font only when the character names one that the movie defines as a font
    // character.
    if (edit->text.hasFont && movie)
        if (const swf::Character* fc = movie->character(edit->text.fontId))
            if (auto* ff = std::get_if<swf::FontChar>(fc))
                font = &ff->font;
    auto f = std::make_shared<TextField>(edit->text, font);
    f->liveCount = reg.live;
    ++*reg.live;
    f->movie = movie;
    f->version = movie ? movie->info.version : stage.version();
    // Before SWF 8 an HTML field's paragraphs start left-aligned, whatever its tag says.
    if (f->html && f->version < 8)
        f->newFormat.align = f->htmlBase.align = 0;
    f->character = *obj.character;
    if (edit->text.hasText) {
        // The first text is kept apart so that binding to an unset variable later can reset the
        // field to it.
        f->initialText = edit->text.initialText;
        if (f->html)
            f->setHtmlText(edit->text.initialText);
        else
            f->setText(edit->text.initialText);
    }
    obj.text = f;
    obj.character = &f->character;
    if (obj.name.isEmpty())
        obj.name = QStringLiteral("instance%1").arg(*reg.live + 100000);
    refreshTextField(*f);
    TextFieldObject* o = makeObject(stage, parent, f);
    // The variable keeps its value; one not set yet takes the field's text.
    if (!f->variable.isEmpty()) {
        Machine& m = stage.machine();
        auto [target, name] = variableSlot(stage, parent, f->variable);
        Value cur;
        if (target && m.lookup(target, name, cur) && !cur.isUndefined())
            setContent(*f, m.toString(cur).text(), f->html);
        else if (target && !f->text().isEmpty()) // an empty field makes no variable
            m.set(target, name, Value(f->text()));
    }
    (void)o;
}

// Runs after the user changes a field: it refits the field, writes the variable (HTML for an HTML
// field), then broadcasts onChanged with the field as its argument.
void fieldEdited(ScriptStage& stage, TextField& f) {
    refreshTextField(f);
    auto* o = dynamic_cast<TextFieldObject*>(f.object);
    // The script object must still point at this very field; otherwise no variable is written and
    // no event is sent.
    if (!o || o->field() != &f)
        return;
    Machine& m = stage.machine();
    if (TimelineInstance* p = o->parent(); p && !f.variable.isEmpty()) {
        auto [target, name] = variableSlot(stage, *p, f.variable);
        // An HTML field's variable holds its HTML, as the variable's read compares it.
        if (target)
            m.set(target, name, Value(f.html ? f.htmlText() : f.text()));
    }
    const Value args[1] = {Value(static_cast<Object*>(o))};
    script::broadcastMessage(m, o, m.name(u"onChanged"), args);
}

script::Object* textFieldNamed(ScriptStage& stage, TimelineInstance& parent, const QString& name) {
    // The stage's name check comes first, so only a name it accepts is looked for among the
    // fields.
    if (!stage.holdsName(parent, name))
        return nullptr;
    // Names match case-sensitively from version 7, judged by the stage's version; the first
    // matching field in the list's iteration order wins.
    const Qt::CaseSensitivity cs = stage.version() >= 7 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (auto& [depth, obj] : parent.list)
        if (obj.text && obj.text->object && obj.name.compare(name, cs) == 0)
            return obj.text->object;
    return nullptr;
}

// Examples: "t" looks in `from`; "/t" resolves "/" and looks there; "a.b:t" resolves "a.b" and
// looks for "t". A path ending in a separator has an empty last part and finds nothing.
script::Object* resolveTextField(ScriptStage& stage, TimelineInstance* from, QStringView path) {
    qsizetype cut = -1;
    for (qsizetype i = path.size(); i > 0; --i)
        if (path[i - 1] == u'/' || path[i - 1] == u'.' || path[i - 1] == u':') {
            cut = i - 1;
            break;
        }
    const QStringView tail = cut < 0 ? path : path.mid(cut + 1);
    if (tail.isEmpty())
        return nullptr;
    TimelineInstance* parent = cut < 0 ? from : stage.resolve(from, path.left(cut == 0 ? 1 : cut));
    return parent ? textFieldNamed(stage, *parent, tail.toString()) : nullptr;
}

// Marks the registry's prototypes and constructor, and every field's script object, including
// those stacked under a depth by an older movie.
void markTextFields(ScriptStage& stage, script::Tracer& tracer) {
    if (stage.textFields) {
        tracer.mark(stage.textFields->fieldProto);
        tracer.mark(stage.textFields->formatProto);
        tracer.mark(stage.textFields->formatCtor);
    }
    for (const auto& c : stage.state().clipsNewestFirst())
        for (const auto& [depth, obj] : c->list) {
            if (obj.text)
                tracer.mark(obj.text->object);
            // Objects an older movie stacked at the depth come back when it is freed.
            for (const DisplayObject& under : obj.stacked)
                if (under.text)
                    tracer.mark(under.text->object);
        }
}

void updateTextVariables(ScriptStage& stage) {
    Machine& m = stage.machine();
    // Reading variables may run scripts that change the display lists: the fields are
    // gathered first.
    std::vector<std::shared_ptr<TextField>> fields;
    // Holding shared pointers keeps every gathered field alive while variable reads run scripts
    // that may remove it from its list.
    for (const auto& c : stage.state().clipsNewestFirst())
        for (auto& [depth, obj] : c->list)
            if (obj.text)
                fields.push_back(obj.text);
    for (const std::shared_ptr<TextField>& keep : fields) {
        TextField& f = *keep;
        if (!f.variable.isEmpty())
            if (auto* o = dynamic_cast<TextFieldObject*>(f.object); o && o->field() == &f)
                readVariable(m, *o, f);
        // Scrolling catches up with layout changes once a frame.
        if (f.scroll > 1 || f.hscroll > 0) {
            const TextLayout l = layoutOf(f);
            f.scroll = std::clamp(f.scroll, 1, f.maxScroll(l));
            f.hscroll = std::clamp(f.hscroll, 0, f.maxHScroll(l));
        }
    }
}

// The prototype is registered before the constructor is made, and the native properties are not
// added yet: they come when the constructor is called or the first field is made. TextFormat and
// TextSnapshot are installed afterwards, TextFormat with this registry.
void installTextField(ScriptStage& stage, Object& global, Object* clipProto) {
    Machine& m = stage.machine();
    TextFieldRegistry& reg = registry(stage);
    Object* proto = m.newObject();
    reg.fieldProto = proto;
    script::NativeFunction* ctor = m.newClass(tfCtor, proto);
    m.defineValue(&global, u"TextField", Value(static_cast<Object*>(ctor)));
    m.defineMethod(ctor, u"getFontList", tfGetFontList);
    using namespace script::attr;
    struct Method {
        const char16_t* name;
        script::NativeFn fn;
        int attrs = 0;
    };
    // replaceText came with SWF 7: older movies do not see it.
    const Method methods[] = {
        {u"replaceSel", tfReplaceSel},
        {u"replaceText", tfReplaceText, Version7Up},
        {u"getTextFormat", tfGetTextFormat},
        {u"setTextFormat", tfSetTextFormat},
        {u"getNewTextFormat", tfGetNewTextFormat},
        {u"setNewTextFormat", tfSetNewTextFormat},
        {u"getDepth", tfGetDepth},
        {u"removeTextField", tfRemoveTextField},
    };
    // The methods are hidden from enumeration; replaceText also carries its version flag.
    for (const Method& me : methods)
        m.defineMethod(proto, QStringView(me.name), me.fn, Hidden | me.attrs);
    // createTextField goes on the clip prototype for SWF 6 and later, hidden, and is registered
    // under its native numbers so it can be reached by them as well.
    if (clipProto)
        m.registerNative(
            104, 200,
            m.defineMethod(clipProto, u"createTextField", mcCreateTextField, Hidden | Version6Up));
    installTextFormat(stage, global, reg);
    installTextSnapshot(stage, global, clipProto);
}

} // namespace engine
