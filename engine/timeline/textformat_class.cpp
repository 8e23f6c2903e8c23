// TextFormat: a set of optional style parts (null where unset), read and written through
// getter/setter pairs on its prototype, and getTextExtent.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/function.h"
#include "engine/script/machine.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/textfield_class.h"

#include <cmath>

namespace engine {

using script::Call;
using script::Machine;
using script::Object;
using script::Value;

namespace {

// A format's style parts sit in `values`, each unset until given. `display` is kept apart as a
// plain string: it starts as "block" and the getter returns it as it is, never null.
class TextFormatObject : public Object {
  public:
    explicit TextFormatObject(Object* proto) : Object(proto) {}
    TextFormatValues values;
    QString display = QStringLiteral("block");
};

// Each enumerator is the magic number that defineParts gives a part's getter and setter, and
// magicOf reads it back to choose the case. The constructor fills parts from its arguments in this
// order, from FFont up to FLeading.
enum FormatProp {
    FFont,
    FSize,
    FColor,
    FBold,
    FItalic,
    FUnderline,
    FUrl,
    FTarget,
    FAlign,
    FLeftMargin,
    FRightMargin,
    FIndent,
    FLeading,
    FBlockIndent,
    FTabStops,
    FBullet,
    FDisplay,
    FLetterSpacing,
    FKerning,
    FormatPropCount
};

// In the order the constructor takes its arguments, then the rest.
const char16_t* const kFormatNames[FormatPropCount] = {
    u"font",        u"size",    u"color",         u"bold",        u"italic",
    u"underline",   u"url",     u"target",        u"align",       u"leftMargin",
    u"rightMargin", u"indent",  u"leading",       u"blockIndent", u"tabStops",
    u"bullet",      u"display", u"letterSpacing", u"kerning"};

// The order the prototype lists them in (newest first in for-in).
const FormatProp kDefineOrder[] = {FDisplay, FBullet,      FTabStops,   FBlockIndent, FLeading,
                                   FIndent,  FRightMargin, FLeftMargin, FAlign,       FUnderline,
                                   FItalic,  FBold,        FTarget,     FUrl,         FColor,
                                   FSize,    FFont};

// A callee that is not a native function gives -1. That falls to the default cases: the getter
// returns undefined and the setter changes nothing.
int magicOf(Call& c) {
    auto* fn = dynamic_cast<script::NativeFunction*>(c.callee);
    return fn ? fn->magic : -1;
}

// An unset part reads as null, and a set one is converted by `make`.
template <class T> Value optional(const std::optional<T>& o, Value (*make)(const T&)) {
    return o ? make(*o) : Value::null();
}

// Stored numbers pass through toInt32 again when read, so a size stored as 12.7 reads as 12.
Value num(const double& d) {
    return Value(static_cast<double>(script::toInt32(d)));
}
Value boolean(const bool& b) {
    return Value(b);
}
Value text(const QString& s) {
    return Value(s);
}

// Inverse of the mapping in setPart's FAlign case: 0 left, 1 right, 2 center, 3 justify. Any other
// stored value reads as "left".
const char* alignText(int a) {
    switch (a) {
    case 1:
        return "right";
    case 2:
        return "center";
    case 3:
        return "justify";
    default:
        return "left";
    }
}

// One native getter serves every part, and the caller's magic chooses which. Colour and
// letterSpacing come back as plain numbers without the toInt32 step. tabStops builds a new array
// on each read, so changing the returned array leaves the format as it was.
Value formatGet(Call& c) {
    auto* o = script::thisAs<TextFormatObject>(c);
    if (!o)
        return Value();
    const TextFormatValues& v = o->values;
    Machine& m = c.machine;
    switch (magicOf(c)) {
    case FFont:
        return optional(v.font, text);
    case FSize:
        return optional(v.size, num);
    case FColor:
        return v.color ? Value(static_cast<double>(*v.color)) : Value::null();
    case FUrl:
        return optional(v.url, text);
    case FTarget:
        return optional(v.target, text);
    case FBold:
        return optional(v.bold, boolean);
    case FItalic:
        return optional(v.italic, boolean);
    case FUnderline:
        return optional(v.underline, boolean);
    case FAlign:
        return v.align ? Value(QString::fromLatin1(alignText(*v.align))) : Value::null();
    case FLeftMargin:
        return optional(v.leftMargin, num);
    case FRightMargin:
        return optional(v.rightMargin, num);
    case FIndent:
        return optional(v.indent, num);
    case FLeading:
        return optional(v.leading, num);
    case FBlockIndent:
        return optional(v.blockIndent, num);
    case FTabStops: {
        if (!v.tabStops)
            return Value::null();
        std::vector<Value> items;
        for (double d : *v.tabStops)
            items.push_back(Value(d));
        return Value(static_cast<Object*>(m.newArray(std::move(items))));
    }
    case FBullet:
        return optional(v.bullet, boolean);
    case FDisplay:
        return Value(o->display);
    case FLetterSpacing:
        return v.letterSpacing ? Value(*v.letterSpacing) : Value::null();
    case FKerning:
        return optional(v.kerning, boolean);
    default:
        return Value();
    }
}

// Sets one part from a script value: undefined and null unset it.
// The constructor truncates numbers; the setters round them (by version), keep margins from going
// negative and, before version 8, indents and leading too.
void setPart(Machine& m, TextFormatObject& o, int part, const Value& val, bool fromCtor = false) {
    // Example of the setter path: at version 8, 2.5 rounds to 2 and -5 for indent stays -5. At
    // version 7, 2.9 becomes 2 and an indent of -5 becomes 0. Non-finite numbers become 0. The
    // constructor path stops at toInt32, before both rounding and the clamp, so a negative margin
    // given to the constructor stays negative.
    TextFormatValues& v = o.values;
    const bool none = val.isNullish();
    const bool positive =
        part == FLeftMargin || part == FRightMargin ||
        (m.version() < 8 && (part == FIndent || part == FLeading || part == FBlockIndent));
    auto integer = [&](std::optional<double>& into) {
        if (none) {
            into.reset();
            return;
        }
        const double d = m.toNumber(val);
        if (fromCtor) {
            into = static_cast<double>(script::toInt32(d));
            return;
        }
        // Version 8 rounds halves to even; older movies cut the fraction off.
        const double r = !std::isfinite(d)  ? 0
                         : m.version() >= 8 ? std::nearbyint(d)
                                            : static_cast<double>(script::toInt32(d));
        into = positive ? std::max(0.0, r) : r;
    };
    auto flag = [&](std::optional<bool>& into) {
        if (none)
            into.reset();
        else
            into = m.toBoolean(val);
    };
    auto string = [&](std::optional<QString>& into) {
        if (none)
            into.reset();
        else
            into = m.toString(val).text();
    };
    switch (part) {
    case FFont:
        string(v.font);
        if (v.font)
            v.font->truncate(64); // the player keeps no longer names
        break;
    case FSize:
        integer(v.size);
        break;
    // Colour goes through toInt32 and then to the unsigned QRgb, and the result is kept without
    // range checks.
    case FColor:
        if (none)
            v.color.reset();
        else
            v.color = static_cast<QRgb>(script::toInt32(m.toNumber(val)));
        break;
    case FUrl:
        string(v.url);
        break;
    case FTarget:
        string(v.target);
        break;
    case FBold:
        flag(v.bold);
        break;
    case FItalic:
        flag(v.italic);
        break;
    case FUnderline:
        flag(v.underline);
        break;
    case FAlign: {
        if (none) {
            if (fromCtor)
                v.align.reset();
            break; // a set alignment stays
        }
        // The match ignores case, so "CENTER" gives 2. Any other string leaves the earlier
        // alignment in place.
        const QString a = m.toString(val).text().toLower();
        if (a == u"left")
            v.align = 0;
        else if (a == u"right")
            v.align = 1;
        else if (a == u"center")
            v.align = 2;
        else if (a == u"justify")
            v.align = 3;
        break;
    }
    case FLeftMargin:
        integer(v.leftMargin);
        break;
    case FRightMargin:
        integer(v.rightMargin);
        break;
    case FIndent:
        integer(v.indent);
        break;
    case FLeading:
        integer(v.leading);
        break;
    case FBlockIndent:
        integer(v.blockIndent);
        break;
    case FTabStops: {
        // Anything with a length (an array, a string) gives one stop an element.
        if (none || (!val.isObject() && !val.isString())) {
            v.tabStops.reset();
            break;
        }
        std::vector<double> stops;
        if (val.isString()) {
            // A string gives one stop per character, each character converted as a number, so "12"
            // gives stops 1 and 2. Only the first 4096 characters count.
            stops.assign(static_cast<size_t>(std::min<qsizetype>(val.text().size(), 4096)), 0);
            for (qsizetype i = 0; i < static_cast<qsizetype>(stops.size()); ++i) {
                const QString ch = val.text().mid(i, 1);
                stops[static_cast<size_t>(i)] = script::toInt32(m.toNumber(Value(ch)));
            }
        } else {
            Object* arr = val.asObject();
            // Reading length and elements goes through m.get, which can run script. A non-finite
            // length gives no stops. The result is then an empty vector, not an unset part, so it
            // reads back as an empty array rather than null.
            const double len = m.toNumber(m.get(arr, m.name(u"length")));
            const int n = std::isfinite(len) ? static_cast<int>(std::clamp(len, 0.0, 4096.0)) : 0;
            for (int i = 0; i < n; ++i)
                stops.push_back(
                    script::toInt32(m.toNumber(m.get(arr, m.name(QString::number(i))))));
        }
        v.tabStops = std::move(stops);
        break;
    }
    case FBullet:
        flag(v.bullet);
        break;
    case FDisplay: {
        // Only "inline" and "none" are kept as given; anything else is a block.
        const QString d = m.toString(val).text();
        o.display = d == u"inline" || d == u"none" ? d : QStringLiteral("block");
        break;
    }
    // Unlike the other numeric parts, letterSpacing keeps its fraction.
    case FLetterSpacing:
        if (none)
            v.letterSpacing.reset();
        else {
            const double d = m.toNumber(val);
            v.letterSpacing = std::isfinite(d) ? d : 0;
        }
        break;
    case FKerning:
        flag(v.kerning);
        break;
    default:
        break;
    }
}

// Script assignment path: fromCtor is false, so rounding by version and the clamping of margins
// apply. The assignment's own result is always undefined.
Value formatSet(Call& c) {
    if (auto* o = script::thisAs<TextFormatObject>(c))
        setPart(c.machine, *o, magicOf(c), c.arg(0));
    return Value();
}

// getTextExtent(text[, width]): the size the text takes in this format's style.
Value getTextExtent(Call& c) {
    // Measures inside a temporary TextField that takes this format's values as its new format. It
    // touches no field on stage.
    auto* o = script::thisAs<TextFormatObject>(c);
    if (!o)
        return Value();
    Machine& m = c.machine;
    TextField f;
    o->values.applyTo(f.newFormat);
    // Bounds are in twips (20 to a pixel), so 1e6 twips is 50000 pixels each way.
    f.bounds = QRectF(0, 0, 1e6, 1e6);
    const Value& widthArg = c.arg(1);
    // A finite width turns on word wrap at that width, given in pixels and negative taken as 0.
    // For example, 100 becomes 2000 twips.
    if (!widthArg.isUndefined()) {
        const double w = m.toNumber(widthArg);
        if (std::isfinite(w)) {
            f.wordWrap = true;
            f.bounds.setWidth(std::max(0.0, w) * 20);
        }
    }
    f.setText(c.string(0).text());
    auto& stage = static_cast<ScriptStage&>(m.host());
    const TextMeasure measure = textMeasure(f, &stage.state().movie);
    const TextLayout l = f.layout(measure);
    const auto [ascent, descent] = measure.extent(f.newFormat);
    Object* r = m.newObject();
    auto put = [&](const char16_t* n, double v) { m.set(r, m.name(QStringView(n)), Value(v)); };
    // Twips go back to rounded pixels. The text field's height adds 4 pixels to the text height.
    put(u"ascent", std::round(ascent / 20));
    put(u"descent", std::round(descent / 20));
    put(u"width", std::round(l.width / 20));
    put(u"height", std::round(l.height / 20));
    put(u"textFieldHeight", std::round(l.height / 20) + 4);
    put(u"textFieldWidth",
        widthArg.isUndefined() ? std::round(l.width / 20) + 4 : f.bounds.width() / 20);
    return Value(r);
}

// Defines 17 accessors in kDefineOrder, each DontDelete and carrying its part as magic.
// letterSpacing and kerning are not in kDefineOrder and get no accessor here.
void defineParts(Machine& m, Object* proto) {
    using namespace script::attr;
    for (FormatProp p : kDefineOrder)
        m.defineAccessor(proto, QStringView(kFormatNames[p]), formatGet, formatSet, DontDelete, p);
}

// The parts appear on TextFormat's prototype when a TextFormat is made: on the one it has
// then, should a script have put another in its place.
void givePartsTo(Machine& m, Object* proto) {
    // An own "font" on the prototype is taken as the mark that the parts are already there. A
    // prototype that already has its own "font" of any kind gets none.
    if (proto && !proto->findOwn(m.name(u"font"), m.version()))
        defineParts(m, proto);
}

// The prototype a format made now takes: TextFormat's, or the first one when the script left
// no object there.
Object* currentProto(Machine& m, const TextFieldRegistry& reg) {
    // The constructor's "prototype" is read afresh for each new format. Any value that is not an
    // object falls back to the prototype made at install.
    if (reg.formatCtor)
        if (Object* p = m.get(reg.formatCtor, m.name(u"prototype")).asObject())
            return p;
    return reg.formatProto;
}

Value formatCtor(Call& c) {
    Machine& m = c.machine;
    auto& stage = static_cast<ScriptStage&>(m.host());
    TextFieldRegistry& reg = *stage.textFields;
    auto* o = script::constructedAs<TextFormatObject>(c, currentProto(m, reg));
    // Gives parts to the prototype the new object actually took, which may differ from the one
    // made at install.
    givePartsTo(m, o->proto());
    // getTextExtent goes on each instance, not on the prototype.
    m.defineMethod(o, u"getTextExtent", getTextExtent, 0);
    // Only the first 13 arguments, font to leading, are applied, and further ones are ignored. An
    // undefined or null argument leaves its part unset, alignment included, because fromCtor is
    // true.
    for (size_t i = 0; i < c.count() && i <= FLeading; ++i)
        setPart(m, *o, static_cast<int>(i), c.arg(i), true);
    return Value(static_cast<Object*>(o));
}

} // namespace

// Wraps existing values as a script format without the constructor's argument conversion. It uses
// the same prototype choice and per-instance getTextExtent, and display stays "block".
Value textFormatValue(Machine& m, TextFieldRegistry& reg, const TextFormatValues& v) {
    Object* proto = currentProto(m, reg);
    givePartsTo(m, proto);
    auto* o = m.make<TextFormatObject>(proto);
    o->values = v;
    m.defineMethod(o, u"getTextExtent", getTextExtent, 0);
    return Value(static_cast<Object*>(o));
}

// Null for any value that is not a TextFormat object. Otherwise it points into that object's
// values, with no copy.
const TextFormatValues* textFormatOf(const Value& v) {
    auto* o = dynamic_cast<TextFormatObject*>(v.asObject());
    return o ? &o->values : nullptr;
}

// Records both the prototype and the constructor in the registry so that currentProto has a
// fallback. The part accessors are added only when the first format is made, through givePartsTo.
void installTextFormat(ScriptStage& stage, Object& global, TextFieldRegistry& reg) {
    Machine& m = stage.machine();
    Object* proto = m.newObject();
    reg.formatProto = proto;
    script::NativeFunction* ctor = m.newClass(formatCtor, proto);
    reg.formatCtor = ctor;
    m.defineValue(&global, u"TextFormat", Value(static_cast<Object*>(ctor)));
}

} // namespace engine
