// Key, Mouse and Selection: the keyboard, the pointer and the focus as scripts see them, and
// MovieClip's startDrag/stopDrag. Each is one object that broadcasts to its listeners.
#include "engine/script/builtins/builtins.h"
#include "engine/script/function.h"
#include "engine/timeline/input_stage.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/textfield_class.h"

#include <algorithm>

namespace engine {

using script::Call;
using script::Machine;
using script::Object;
using script::Value;

namespace {

constexpr uint16_t kConstant =
    script::attr::DontEnum | script::attr::DontDelete | script::attr::ReadOnly;

InputStage& inputOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host()).state().input();
}

ScriptStage& stageOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host());
}

// A broadcaster object on the global object, its members constant as the player's are.
Object* makeBroadcaster(Machine& m, const char16_t* name) {
    Object* o = m.newObject();
    script::initializeBroadcaster(m, o);
    for (const char16_t* member :
         {u"broadcastMessage", u"addListener", u"removeListener", u"_listeners"})
        if (script::Property* p = o->findOwn(m.name(QStringView(member)), m.version()))
            p->attrs |= kConstant | script::attr::Version6Up; // listeners came with version 6
    m.defineValue(m.global(), QStringView(name), Value(o), script::attr::DontEnum);
    m.addRoot(o);
    return o;
}

// ---- Key

Value keyIsDown(Call& c) {
    return Value(inputOf(c).isDown(c.int32(0)));
}

Value keyIsToggled(Call& c) {
    return Value(inputOf(c).isToggled(c.int32(0)));
}

Value keyGetCode(Call& c) {
    return Value(static_cast<double>(inputOf(c).lastCode()));
}

Value keyGetAscii(Call& c) {
    return Value(static_cast<double>(inputOf(c).lastAscii()));
}

Value keyIsAccessible(Call&) {
    return Value(false);
}

void installKey(Machine& m, InputStage& input) {
    Object* k = makeBroadcaster(m, u"Key");
    input.keyObject = k;
    const struct {
        const char16_t* name;
        int code;
    } constants[] = {{u"ALT", key::Alt},
                     {u"BACKSPACE", key::Backspace},
                     {u"CAPSLOCK", key::CapsLock},
                     {u"CONTROL", key::Control},
                     {u"DELETEKEY", key::Delete},
                     {u"DOWN", key::Down},
                     {u"END", key::End},
                     {u"ENTER", key::Enter},
                     {u"ESCAPE", key::Escape},
                     {u"HOME", key::Home},
                     {u"INSERT", key::Insert},
                     {u"LEFT", key::Left},
                     {u"PGDN", key::PageDown},
                     {u"PGUP", key::PageUp},
                     {u"RIGHT", key::Right},
                     {u"SHIFT", key::Shift},
                     {u"SPACE", key::Space},
                     {u"TAB", key::Tab},
                     {u"UP", key::Up}};
    for (const auto& kc : constants)
        m.defineValue(k, QStringView(kc.name), Value(static_cast<double>(kc.code)), kConstant);
    m.defineMethod(k, u"isDown", keyIsDown, kConstant);
    m.defineMethod(k, u"isToggled", keyIsToggled, kConstant);
    m.defineMethod(k, u"getCode", keyGetCode, kConstant);
    m.defineMethod(k, u"getAscii", keyGetAscii, kConstant);
    m.defineMethod(k, u"isAccessible", keyIsAccessible, kConstant);
    m.addAttrsToAll(k, kConstant);
}

// ---- Mouse

// hide() and show() answer whether the pointer was shown before.
Value mouseShowHide(Call& c, bool show) {
    InputStage& in = inputOf(c);
    const bool was = in.mouseShown;
    in.mouseShown = show;
    return Value(was ? 1.0 : 0.0);
}

Value mouseHide(Call& c) {
    return mouseShowHide(c, false);
}

Value mouseShow(Call& c) {
    return mouseShowHide(c, true);
}

void installMouse(Machine& m, InputStage& input) {
    Object* o = makeBroadcaster(m, u"Mouse");
    input.mouseObject = o;
    m.defineMethod(o, u"hide", mouseHide, kConstant);
    m.defineMethod(o, u"show", mouseShow, kConstant);
    m.addAttrsToAll(o, kConstant);
}

// ---- Selection

Value selectionGetFocus(Call& c) {
    // A field answers with its path, as its object converts.
    if (Object* field = inputOf(c).focusedFieldObject())
        return Value(c.machine.toString(Value(field)));
    TimelineInstance* t = inputOf(c).focus();
    if (!t || t->removed)
        return Value::null();
    return Value(stageOf(c).dotPathOf(*t));
}

// A clip or button by its path; buttons have no script object to find them by.
TimelineInstance* byPath(ScriptStage& stage, const QString& path) {
    TimelineInstance* root = stage.state().root.get();
    if (TimelineInstance* t = stage.resolve(root, path))
        return t;
    const qsizetype cut = std::max(path.lastIndexOf(u'.'), path.lastIndexOf(u'/'));
    TimelineInstance* parent = cut < 0 ? root : stage.resolve(root, path.left(cut));
    if (!parent)
        return nullptr;
    const QString name = path.mid(cut + 1);
    const Qt::CaseSensitivity cs = stage.version() >= 7 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (auto& [depth, o] : parent->list)
        if (o.child && o.child->isButton() && o.name.compare(name, cs) == 0)
            return o.child.get();
    return nullptr;
}

// Whether Selection.setFocus can give the focus to t: buttons, and clips that ask for it
// (focusEnabled) or take the mouse; never a level's root.
bool focusable(Call& c, TimelineInstance& t) {
    if (!t.parent)
        return false;
    if (t.isButton())
        return true;
    Machine& m = c.machine;
    Value v;
    if (t.object && m.lookup(t.object, m.name(u"focusEnabled"), v) && m.toBoolean(v))
        return true;
    return clipTakesMouse(stageOf(c), t);
}

// setFocus(target) answers true when it takes the focus away (null or undefined) or gives it
// to a text field; giving it to a clip or button answers false. With another number of
// arguments it does nothing.
Value selectionSetFocus(Call& c) {
    InputStage& in = inputOf(c);
    ScriptStage& stage = stageOf(c);
    const Value& target = c.arg(0);
    if (c.count() != 1)
        return Value(false);
    if (target.isNull() || target.isUndefined()) {
        in.setFocus(nullptr);
        return Value(true);
    }
    Object* fieldObject = target.isObject() ? target.asObject() : nullptr;
    if (!dynamic_cast<TextFieldObject*>(fieldObject) && target.isString())
        fieldObject = resolveTextField(stage, stage.state().root.get(), target.text());
    // Any text field on stage takes the focus, dynamic or not, with all its text selected.
    if (auto* o = dynamic_cast<TextFieldObject*>(fieldObject)) {
        TextField* f = o->field();
        TimelineInstance* p = o->parent();
        if (f && p && o->display()) {
            in.setFocus(*f, *p);
            f->setSelection(0, static_cast<int>(f->text().size()));
            return Value(true);
        }
        return Value(false);
    }
    TimelineInstance* t = ScriptStage::instanceOf(target);
    if (!t && target.isString())
        t = byPath(stage, target.text());
    if (t && focusable(c, *t)) {
        in.setFocus(t);
        in.keysToFocus(); // a script that gives the focus means the keys to go there
    }
    return Value(false);
}

// getBeginIndex, getEndIndex and getCaretIndex: positions in the focused field, -1 without
// one.
Value selectionIndex(Call& c) {
    const TextField* f = inputOf(c).focusedField();
    if (!f)
        return Value(-1.0);
    auto* fn = dynamic_cast<script::NativeFunction*>(c.callee);
    const int which = fn ? fn->magic : 0;
    const int at = which == 0 ? f->selectionBegin() : which == 1 ? f->selectionEnd() : f->caret();
    return Value(static_cast<double>(at));
}

// setSelection(begin, end) selects in the focused field, the caret at the end.
// setSelection(begin, end): called with any other number of arguments it does nothing.
Value selectionSetSelection(Call& c) {
    if (c.count() != 2)
        return Value();
    const int begin = c.int32(0), end = c.int32(1);
    if (TextField* f = inputOf(c).focusedField())
        f->setSelection(begin, end);
    return Value();
}

void installSelection(Machine& m, InputStage& input) {
    Object* o = makeBroadcaster(m, u"Selection");
    input.selectionObject = o;
    m.defineMethod(o, u"getFocus", selectionGetFocus, kConstant);
    m.defineMethod(o, u"setFocus", selectionSetFocus, kConstant);
    m.defineMethod(o, u"getBeginIndex", selectionIndex, kConstant, 0);
    m.defineMethod(o, u"getEndIndex", selectionIndex, kConstant, 1);
    m.defineMethod(o, u"getCaretIndex", selectionIndex, kConstant, 2);
    m.defineMethod(o, u"setSelection", selectionSetSelection, kConstant);
    m.addAttrsToAll(o, kConstant);
}

// ---- MovieClip.startDrag(lockCenter, left, top, right, bottom) and stopDrag()

Value mcStartDrag(Call& c) {
    TimelineInstance* t = ScriptStage::instanceOf(c.thisValue);
    if (!t)
        return Value();
    std::optional<QRectF> bounds;
    if (c.count() >= 5)
        bounds = QRectF(QPointF(c.number(1) * 20, c.number(2) * 20),
                        QPointF(c.number(3) * 20, c.number(4) * 20));
    inputOf(c).startDrag(*t, c.boolean(0), bounds);
    return Value();
}

Value mcStopDrag(Call& c) {
    inputOf(c).stopDrag();
    return Value();
}

} // namespace

void installInputClasses(ScriptStage& stage) {
    Machine& m = stage.machine();
    InputStage& input = stage.state().input();
    installKey(m, input);
    installMouse(m, input);
    installSelection(m, input);
    Object* mc = m.get(m.global(), m.name(u"MovieClip")).asObject();
    Object* proto = mc ? m.get(mc, m.name(u"prototype")).asObject() : nullptr;
    if (proto) {
        m.defineMethod(proto, u"startDrag", mcStartDrag);
        m.defineMethod(proto, u"stopDrag", mcStopDrag);
    }
}

// ---- the drag actions

void ScriptStage::startDrag(Object* clip, bool lockCenter, bool constrain, double x1, double y1,
                            double x2, double y2) {
    TimelineInstance* t = instanceOf(clip);
    if (!t)
        return;
    std::optional<QRectF> bounds;
    if (constrain)
        bounds = QRectF(QPointF(x1 * 20, y1 * 20), QPointF(x2 * 20, y2 * 20));
    s_.input().startDrag(*t, lockCenter, bounds);
}

void ScriptStage::stopDrag() {
    s_.input().stopDrag();
}

} // namespace engine
