#include "engine/timeline/input_stage.h"

#include "engine/render/display_draw.h"
#include "engine/script/builtins/builtins.h"
#include "engine/sound/sound_stage.h"
#include "engine/timeline/hit_test.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/text_field.h"
#include "engine/timeline/textfield_class.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

using script::Object;
using script::Value;
namespace CE = swf::ClipEvent;
namespace BC = swf::ButtonCondition;

namespace {

constexpr uint32_t kButtonEvents = CE::Press | CE::Release | CE::ReleaseOutside | CE::RollOver |
                                   CE::RollOut | CE::DragOver | CE::DragOut;

// Whether a clip has button events: in its clip actions, or as a press, release, roll or drag
// handler method (with `anyValue`, a property of such a name holding anything, even undefined).
bool hasButtonEvents(ScriptStage& stage, TimelineInstance& t, bool anyValue) {
    if (t.clipActions)
        for (const swf::ClipAction& a : *t.clipActions)
            if (a.events & kButtonEvents)
                return true;
    if (!t.object)
        return false;
    script::Machine& m = stage.machine();
    for (const char16_t* name : {u"onPress", u"onRelease", u"onReleaseOutside", u"onRollOver",
                                 u"onRollOut", u"onDragOver", u"onDragOut"}) {
        Value v;
        if (m.lookup(t.object, m.name(QStringView(name)), v) &&
            (anyValue || (v.isObject() && v.object()->isFunction())))
            return true;
    }
    return false;
}

// Whether a clip takes the mouse as a button does.
bool takesMouse(ScriptStage& stage, TimelineInstance& t) {
    return hasButtonEvents(stage, t, false);
}

// Whether a clip is one Tab stops at by itself: it has button events in its clip actions or
// names a button handler at all, even one set to undefined.
bool namesButtonEvent(ScriptStage& stage, TimelineInstance& t) {
    return hasButtonEvents(stage, t, true);
}

// A property of the object scripts see, undefined without one.
Value scriptProperty(ScriptStage& stage, TimelineInstance& t, const char16_t* name) {
    if (!t.object)
        return Value();
    script::Machine& m = stage.machine();
    Value v;
    m.lookup(t.object, m.name(QStringView(name)), v);
    return v;
}

bool enabled(ScriptStage& stage, TimelineInstance& t) {
    const Value v = scriptProperty(stage, t, u"enabled");
    return v.isUndefined() || stage.machine().toBoolean(v);
}

std::shared_ptr<TimelineInstance> pickIn(ScriptStage& stage, TimelineInstance& t,
                                         const QTransform& toStage, QPointF pt,
                                         const TimelineInstance* skip) {
    if (t.nesting > PlayerState::kMaxNesting)
        return nullptr;
    const MaskState masks(t, toStage, pt, t.nesting);
    for (auto it = t.list.rbegin(); it != t.list.rend(); ++it) {
        const DisplayObject& o = it->second;
        if (o.clipDepth > 0 || !o.visible || !o.child || !masks.open(it->first) ||
            o.child.get() == skip || o.child->removed)
            continue;
        TimelineInstance& c = *o.child;
        const QTransform m = o.matrix * toStage;
        if (c.isButton()) {
            if (enabled(stage, c) && hitButtonArea(c, m, pt))
                return o.child;
            continue;
        }
        if (takesMouse(stage, c) && enabled(stage, c)) {
            // hitArea: another clip's shapes stand for this one's.
            TimelineInstance* area = ScriptStage::instanceOf(scriptProperty(stage, c, u"hitArea"));
            if (area ? clipHitsPoint(*area, pt, true) : hitList(c, m, pt, c.nesting))
                return o.child;
            continue;
        }
        if (auto found = pickIn(stage, c, m, pt, skip))
            return found;
    }
    return nullptr;
}

// The clip holding the topmost shape under the point, leaving out `skip` and what it holds.
TimelineInstance* dropIn(TimelineInstance& t, const QTransform& toStage, QPointF pt,
                         const TimelineInstance* skip) {
    if (t.nesting > PlayerState::kMaxNesting)
        return nullptr;
    const MaskState masks(t, toStage, pt, t.nesting);
    for (auto it = t.list.rbegin(); it != t.list.rend(); ++it) {
        const DisplayObject& o = it->second;
        if (o.clipDepth > 0 || !o.visible || !masks.open(it->first) || o.child.get() == skip)
            continue;
        if (o.child && !o.child->isButton()) {
            if (TimelineInstance* found = dropIn(*o.child, o.matrix * toStage, pt, skip))
                return found;
            continue;
        }
        if (hitObject(o, toStage, pt, 0, t.owner))
            return &t;
    }
    return nullptr;
}

// What a press lands on first, the topmost first: a text field, or anything else drawn there
// (no field). Answers false where nothing is hit.
struct Landing {
    std::shared_ptr<TextField> field;
    std::shared_ptr<TimelineInstance> parent;
};

bool landIn(const std::shared_ptr<TimelineInstance>& t, const QTransform& toStage, QPointF pt,
            Landing& out) {
    if (t->nesting > PlayerState::kMaxNesting)
        return false;
    const MaskState masks(*t, toStage, pt, t->nesting);
    for (auto it = t->list.rbegin(); it != t->list.rend(); ++it) {
        const DisplayObject& o = it->second;
        if (o.clipDepth > 0 || !o.visible || !masks.open(it->first) ||
            (o.child && o.child->removed))
            continue;
        if (o.child && !o.child->isButton()) {
            if (landIn(o.child, o.matrix * toStage, pt, out))
                return true;
            continue;
        }
        if (hitObject(o, toStage, pt, t->nesting, t->owner)) {
            out.field = o.text;
            out.parent = t;
            return true;
        }
    }
    return false;
}

// The display object showing a field of `parent`'s list, or null.
const DisplayObject* fieldDisplay(const TimelineInstance& parent, const TextField& f) {
    for (const auto& [depth, o] : parent.list)
        if (o.text.get() == &f)
            return &o;
    return nullptr;
}

// The character position of a field of parent's list under a stage point; -1 when the field is
// off stage or scaled to nothing.
int fieldPositionAt(const TimelineInstance& parent, const TextField& f, QPointF pt) {
    const DisplayObject* d = fieldDisplay(parent, f);
    bool ok = false;
    const QTransform back = d ? (d->matrix * clipToStage(parent)).inverted(&ok) : QTransform();
    return ok ? f.positionAt(f.layout(textMeasure(f, f.movie)), back.map(pt)) : -1;
}

void postOrder(const std::shared_ptr<TimelineInstance>& t,
               std::vector<std::shared_ptr<TimelineInstance>>& out, int guard) {
    if (guard > PlayerState::kMaxNesting + 1)
        return;
    for (auto it = t->list.rbegin(); it != t->list.rend(); ++it)
        if (it->second.child && !it->second.child->isButton())
            postOrder(it->second.child, out, guard + 1);
    out.push_back(t);
}

// The number a button's key-press condition and a clip's keyPress handler use for a key:
// the character for printable keys, small numbers for the keys that type none.
int keyPressCode(int code, int ascii) {
    switch (code) {
    case key::Left:
        return 1;
    case key::Right:
        return 2;
    case key::Home:
        return 3;
    case key::End:
        return 4;
    case key::Insert:
        return 5;
    case key::Delete:
        return 6;
    case key::Backspace:
        return 8;
    case key::Enter:
        return 13;
    case key::Up:
        return 14;
    case key::Down:
        return 15;
    case key::PageUp:
        return 16;
    case key::PageDown:
        return 17;
    case key::Tab:
        return 18;
    case key::Escape:
        return 19;
    default:
        return ascii >= 32 && ascii < 128 ? ascii : 0;
    }
}

// The sound slot of DefineButtonSound for a transition, or -1.
int soundSlot(uint32_t condition) {
    switch (condition) {
    case BC::OverUpToIdle:
        return 0;
    case BC::IdleToOverUp:
        return 1;
    case BC::OverUpToOverDown:
        return 2;
    case BC::OverDownToOverUp:
        return 3;
    default:
        return -1;
    }
}

} // namespace

bool clipTakesMouse(ScriptStage& stage, TimelineInstance& t) {
    return takesMouse(stage, t);
}

bool InputStage::isMenu(TimelineInstance& t) const {
    const Value v = scriptProperty(s_.stage(), t, u"trackAsMenu");
    if (!v.isUndefined())
        return s_.stage().machine().toBoolean(v);
    const DisplayObject* d = t.isButton() ? t.display() : nullptr;
    const auto* b = d && d->character ? std::get_if<swf::ButtonChar>(d->character) : nullptr;
    return b && b->trackAsMenu;
}

std::shared_ptr<TimelineInstance> InputStage::pick(QPointF pt) const {
    const TimelineInstance* skip = nullptr;
    return pickIn(s_.stage(), *s_.root, QTransform(), pt, skip);
}

Cursor InputStage::cursor() const {
    if (!mouseShown)
        return Cursor::Hidden;
    auto t = pressed_.instance.lock();
    if (!t)
        t = hovered_.instance.lock();
    if (!t || t->removed)
        return Cursor::Arrow;
    const Value v = scriptProperty(s_.stage(), *t, u"useHandCursor");
    return v.isUndefined() || s_.stage().machine().toBoolean(v) ? Cursor::Hand : Cursor::Arrow;
}

void InputStage::transition(TimelineInstance& t, uint32_t condition, uint32_t clipEvent,
                            int state) {
    ScriptStage& stage = s_.stage();
    if (t.isButton()) {
        const DisplayObject* d = t.display();
        const auto* b = d && d->character ? std::get_if<swf::ButtonChar>(d->character) : nullptr;
        if (!b)
            return;
        s_.showButtonState(t, state);
        if (const int slot = soundSlot(condition); slot >= 0 && s_.sound)
            if (const auto& snd = b->sounds[static_cast<size_t>(slot)]; snd && snd->soundId)
                s_.sound->startSound(snd->soundId, snd->info);
        if (t.parent)
            for (const swf::ButtonAction& a : b->actions)
                if ((a.conditions & condition) && !a.code.isEmpty())
                    stage.queueFrame(*t.parent, a.code);
    }
    stage.queueEvent(t, clipEvent);
}

void InputStage::sendClipEvent(uint32_t event) {
    std::vector<std::shared_ptr<TimelineInstance>> clips;
    postOrder(s_.root, clips, 0);
    // Every clip hears the mouse; of the key methods only the focused clip's run (apart).
    const bool keys = event == CE::KeyDown || event == CE::KeyUp;
    for (const auto& c : clips) {
        if (!keys) {
            s_.stage().queueEvent(*c, event);
            continue;
        }
        if (c->clipActions && !c->removed)
            for (const swf::ClipAction& a : *c->clipActions)
                if ((a.events & event) && !a.code.isEmpty())
                    s_.stage().queueFrame(*c, a.code);
    }
}

void InputStage::broadcast(Object* source, const char16_t* method, int arg, bool hasArg) {
    if (!source)
        return;
    script::Machine& m = s_.stage().machine();
    const Value args[1] = {Value(static_cast<double>(arg))};
    script::broadcastMessage(m, source, m.name(QStringView(method)),
                             hasArg ? std::span<const Value>(args, 1) : std::span<const Value>());
}

void InputStage::Held::set(const std::shared_ptr<TimelineInstance>& t) {
    instance = t;
    parent = t && t->parent ? t->parent->weak_from_this() : std::weak_ptr<TimelineInstance>();
    depth = t ? t->depth : 0;
    characterId = t ? t->characterId : 0;
}

std::shared_ptr<TimelineInstance> InputStage::relink(Held& held) {
    auto t = held.instance.lock();
    if (t && !t->removed) {
        held.state = t->buttonState;
        return t;
    }
    // The timeline placed the same character at the same depth again (a loop back to the
    // frame that placed it): the new instance carries on where the old one was.
    auto parent = held.parent.lock();
    if (!parent || parent->removed || !held.characterId) {
        held.set(nullptr);
        return nullptr;
    }
    auto it = parent->list.find(held.depth);
    if (it == parent->list.end() || !it->second.child || it->second.child->removed ||
        it->second.characterId != held.characterId) {
        held.set(nullptr);
        return nullptr;
    }
    auto now = it->second.child;
    s_.showButtonState(*now, held.state);
    held.instance = now;
    return now;
}

void InputStage::updateHover() {
    auto now = pick(mouse_);
    auto pressed = relink(pressed_);
    auto before = relink(hovered_);
    if (leftDown_) {
        hovered_.set(now);
        if (pressed) {
            const bool over = now == pressed, wasOver = before == pressed;
            if (over && !wasOver) {
                transition(*pressed, BC::OutDownToOverDown, CE::DragOver, swf::ButtonState::Down);
            } else if (!over && wasOver && isMenu(*pressed)) {
                // A menu lets go of the press when the pointer leaves it.
                transition(*pressed, BC::OverDownToIdle, CE::DragOut, swf::ButtonState::Up);
                pressed_.set(nullptr);
                pressed = nullptr;
            } else if (!over && wasOver) {
                transition(*pressed, BC::OverDownToOutDown, CE::DragOut, swf::ButtonState::Over);
            }
        }
        // A menu takes over a press that moves onto it, from anywhere.
        if (now && now != pressed && now != before && isMenu(*now)) {
            transition(*now, BC::IdleToOverDown, CE::DragOver, swf::ButtonState::Down);
            pressed_.set(now);
        }
        return;
    }
    if (now == before)
        return;
    hovered_.set(now);
    if (before)
        transition(*before, BC::OverUpToIdle, CE::RollOut, swf::ButtonState::Up);
    if (now)
        transition(*now, BC::IdleToOverUp, CE::RollOver, swf::ButtonState::Over);
}

void InputStage::updateDrag() {
    if (!drag_)
        return;
    auto clip = drag_->clip.lock();
    if (!clip || clip->removed || !clip->parent) {
        drag_.reset();
        return;
    }
    bool ok = false;
    const QTransform toParent = clipToStage(*clip->parent).inverted(&ok);
    if (!ok)
        return;
    QPointF at = toParent.map(mouse_) + drag_->offset;
    if (drag_->bounds) {
        const QRectF& b = *drag_->bounds;
        at.setX(std::clamp(at.x(), b.left(), std::max(b.left(), b.right())));
        at.setY(std::clamp(at.y(), b.top(), std::max(b.top(), b.bottom())));
    }
    ScriptStage& stage = s_.stage();
    stage.setProperty(*clip, ScriptStage::PX, Value(at.x() / 20));
    stage.setProperty(*clip, ScriptStage::PY, Value(at.y() / 20));
    TimelineInstance* over = dropIn(*s_.root, QTransform(), mouse_, clip.get());
    dropped_ = clip;
    dropTarget_ = over && over->parent ? stage.slashPathOf(*over) : QString();
}

void InputStage::startDrag(TimelineInstance& clip, bool lockCenter, std::optional<QRectF> bounds) {
    Drag d;
    d.clip = clip.weak_from_this();
    d.bounds = bounds;
    if (!lockCenter && clip.parent) {
        bool ok = false;
        const QTransform toParent = clipToStage(*clip.parent).inverted(&ok);
        const DisplayObject* shown = clip.display();
        if (ok && shown)
            d.offset = QPointF(shown->matrix.dx(), shown->matrix.dy()) - toParent.map(mouse_);
    }
    drag_ = d;
    updateDrag();
}

void InputStage::stopDrag() {
    drag_.reset();
}

QString InputStage::dropTarget(const TimelineInstance& clip) const {
    return dropped_.lock().get() == &clip ? dropTarget_ : QString();
}

void InputStage::mouseMove(QPointF pt) {
    mouse_ = pt;
    mouseSeen_ = true;
    // The person has gone back to the mouse: the keyboard's focus rests until Tab again.
    focusActive_ = false;
    dragSelection(pt);
    updateDrag();
    sendClipEvent(CE::MouseMove);
    s_.runQueuedActions();
    broadcast(mouseObject, u"onMouseMove");
    updateHover();
    s_.runQueuedActions();
}

namespace {

// Key.isDown and isToggled know the mouse buttons by the system's key codes.
int buttonCode(MouseButton b) {
    return b == MouseButton::Left ? 1 : b == MouseButton::Right ? 2 : 4;
}

} // namespace

void InputStage::mouseDown(QPointF pt, MouseButton button) {
    const int code = buttonCode(button);
    if (!down_.count(code) && !toggled_.erase(code))
        toggled_.insert(code);
    down_.insert(code);
    if (pt != mouse_ || !mouseSeen_) {
        mouse_ = pt;
        mouseSeen_ = true;
        updateDrag();
        updateHover();
        s_.runQueuedActions();
    }
    if (button != MouseButton::Left)
        return;
    leftDown_ = true;
    sendClipEvent(CE::MouseDown);
    s_.runQueuedActions();
    broadcast(mouseObject, u"onMouseDown");
    // Once the movie has heard of the press, the focus moves to or from a text field.
    pressFields(pt, relink(hovered_) != nullptr);
    if (auto t = relink(hovered_)) {
        pressed_.set(t);
        transition(*t, BC::OverUpToOverDown, CE::Press, swf::ButtonState::Down);
    }
    s_.runQueuedActions();
}

void InputStage::mouseUp(QPointF pt, MouseButton button) {
    down_.erase(buttonCode(button));
    if (pt != mouse_) {
        mouse_ = pt;
        if (button == MouseButton::Left)
            dragSelection(pt);
        updateDrag();
        updateHover();
        s_.runQueuedActions();
    }
    if (button != MouseButton::Left)
        return;
    selectingFrom_ = -1;
    leftDown_ = false;
    sendClipEvent(CE::MouseUp);
    s_.runQueuedActions();
    broadcast(mouseObject, u"onMouseUp");
    auto pressed = relink(pressed_);
    pressed_.set(nullptr);
    if (pressed) {
        if (relink(hovered_) == pressed) {
            transition(*pressed, BC::OverDownToOverUp, CE::Release, swf::ButtonState::Over);
        } else {
            transition(*pressed, BC::OutDownToIdle, CE::ReleaseOutside, swf::ButtonState::Up);
            hovered_.set(nullptr);
            s_.runQueuedActions();
            updateHover();
        }
    }
    s_.runQueuedActions();
}

void InputStage::mouseWheel(int delta) {
    auto over = hovered_.instance.lock();
    script::Machine& m = s_.stage().machine();
    if (mouseObject) {
        std::vector<Value> args{Value(static_cast<double>(delta))};
        if (over && over->object)
            args.push_back(Value(over->object));
        script::broadcastMessage(m, mouseObject, m.name(u"onMouseWheel"), args);
    }
    s_.runQueuedActions();
}

void InputStage::keyDown(int code, int ascii) {
    const bool repeat = down_.count(code) > 0;
    down_.insert(code);
    keyTaken_ = false;
    lastCode_ = code;
    lastAscii_ = ascii;
    // Every key has a toggle that each press flips (Caps Lock's is the one people see).
    if (!repeat && !toggled_.erase(code))
        toggled_.insert(code);
    keyToFocus(CE::KeyDown);
    sendClipEvent(CE::KeyDown);
    s_.runQueuedActions();
    broadcast(keyObject, u"onKeyDown");
    if (code == key::Tab)
        moveFocus(down_.count(key::Shift) > 0);
    moveCaret(code);
    if (const int press = keyPressCode(code, ascii))
        keyPress(press);
    s_.runQueuedActions();
}

namespace {

// Scrolls a field so that its caret shows.
void showCaret(TextField& f) {
    const TextLayout l = f.layout(textMeasure(f, f.movie));
    if (l.lines.empty())
        return;
    const int line = TextField::lineOf(l, f.caret()) + 1;
    if (line < f.scroll)
        f.scroll = line;
    while (f.scroll < f.maxScroll(l) && line > f.bottomScroll(l))
        ++f.scroll;
    f.scroll = std::clamp(f.scroll, 1, f.maxScroll(l));
    const TextLine& at = l.lines[static_cast<size_t>(line - 1)];
    double x = at.x;
    for (int i = at.start; i < f.caret() && i < at.end; ++i)
        x += l.advances[static_cast<size_t>(i)];
    const double room = f.bounds.width() - 2 * TextField::kGutter;
    if (x < f.hscroll * 20.0)
        f.hscroll = static_cast<int>(std::floor(x / 20));
    else if (x - f.hscroll * 20.0 > room)
        f.hscroll = static_cast<int>(std::ceil((x - room) / 20));
    f.hscroll = std::clamp(f.hscroll, 0, f.maxHScroll(l));
}

} // namespace

void InputStage::textInput(const QString& text) {
    // What is typed goes to the focused text field; buttons and clips heard the key already.
    // A key a button listens for types nothing.
    if (std::exchange(keyTaken_, false))
        return;
    auto f = liveField();
    if (!f || !f->editable)
        return;
    bool changed = false;
    QString run;
    auto flush = [&] {
        if (!run.isEmpty())
            changed |= f->insert(run);
        run.clear();
    };
    // The host's input is bounded as a field's content is.
    for (QChar c : QStringView(text).left(TextField::kMaxLength)) {
        if (c == u'\b' || c == u'\x7f') {
            flush();
            changed |= f->erase(c == u'\x7f');
        } else if (c == u'\r' || c == u'\n') {
            // Enter breaks the line of a multiline field and types nothing into others.
            flush();
            if (f->multiline)
                changed |= f->insert(QStringLiteral("\r"));
        } else if (c.unicode() >= 0x20) {
            run.append(c);
        }
    }
    flush();
    if (!changed)
        return;
    showCaret(*f);
    fieldEdited(s_.stage(), *f);
    s_.runQueuedActions();
}

void InputStage::textCommand(TextCommand command, QString& clipboard) {
    auto f = liveField();
    if (!f)
        return;
    const int begin = f->selectionBegin(), end = f->selectionEnd();
    const QString selected = f->text().mid(begin, end - begin);
    bool changed = false;
    switch (command) {
    case TextCommand::SelectAll:
        if (f->selectable || f->editable)
            f->setSelection(0, static_cast<int>(f->text().size()));
        break;
    // A password field keeps its text to itself.
    case TextCommand::Copy:
        if (!f->password && !selected.isEmpty())
            clipboard = selected;
        break;
    case TextCommand::Cut:
        if (f->editable && !f->password && !selected.isEmpty()) {
            clipboard = selected;
            changed = f->erase(false);
        }
        break;
    case TextCommand::Paste:
        // What is pasted goes through restrict and maxChars as typing does.
        // An empty clipboard pastes nothing, leaving a selection as it is.
        if (f->editable && !clipboard.isEmpty())
            changed = f->insert(QStringView(clipboard).left(TextField::kMaxLength).toString());
        break;
    case TextCommand::Enter:
        return textInput(QStringLiteral("\r"));
    case TextCommand::Backspace:
        return textInput(QStringLiteral("\b"));
    case TextCommand::Delete:
        return textInput(QStringLiteral("\x7f"));
    case TextCommand::MoveLeft:
        return moveCaret(key::Left);
    case TextCommand::MoveRight:
        return moveCaret(key::Right);
    case TextCommand::MoveLeftLine:
        return moveCaret(key::Home);
    case TextCommand::MoveRightLine:
        return moveCaret(key::End);
    }
    if (!changed)
        return;
    showCaret(*f);
    fieldEdited(s_.stage(), *f);
    s_.runQueuedActions();
}

void InputStage::moveCaret(int code) {
    if (code != key::Left && code != key::Right && code != key::Home && code != key::End &&
        code != key::Up && code != key::Down)
        return;
    auto f = liveField();
    if (!f)
        return;
    const int begin = f->selectionBegin(), end = f->selectionEnd(), caret = f->caret();
    const int anchor = caret == begin ? end : begin;
    const bool extend = down_.count(key::Shift) > 0;
    const int n = static_cast<int>(f->text().size());
    int to = caret;
    if (code == key::Left)
        to = !extend && begin != end ? begin : caret - 1;
    else if (code == key::Right)
        to = !extend && begin != end ? end : caret + 1;
    else {
        const TextLayout l = f->layout(textMeasure(*f, f->movie));
        if (!l.lines.empty()) {
            const int at = TextField::lineOf(l, caret);
            const TextLine& line = l.lines[static_cast<size_t>(at)];
            if (code == key::Home || code == key::End) {
                // Home and End keep to the caret's line.
                to = code == key::Home ? line.start : line.end;
            } else {
                // Up and Down go to the nearest place on the line above or below, the first or
                // last line's end past the text's edge.
                const int target = at + (code == key::Up ? -1 : 1);
                if (target < 0) {
                    to = 0;
                } else if (target >= static_cast<int>(l.lines.size())) {
                    to = n;
                } else {
                    double x = line.x;
                    for (int p = line.start; p < caret && p < line.end; ++p)
                        x += l.advances[static_cast<size_t>(p)];
                    to = TextField::positionOnLine(l, target, x);
                }
            }
        }
    }
    to = std::clamp(to, 0, n);
    f->setSelection(extend ? anchor : to, to);
    showCaret(*f);
}

void InputStage::pressFields(QPointF pt, bool pressTaken) {
    Landing landed;
    if (!pressTaken)
        landIn(s_.root, QTransform(), pt, landed);
    if (!landed.field || !landed.field->editable) {
        // A press anywhere else takes the focus from a field (a button or clip keeps its own).
        if (!field_.expired() || (focusRoot_ && !focus_))
            changeFocus(nullptr, nullptr, nullptr);
        return;
    }
    if (liveField() != landed.field)
        changeFocus(nullptr, landed.field, landed.parent);
    // The caret goes where the field was pressed, unless the focus went elsewhere meanwhile.
    auto f = liveField();
    if (f != landed.field)
        return;
    const int at = fieldPositionAt(*landed.parent, *f, pt);
    if (at < 0)
        return;
    f->setSelection(at, at);
    selectingFrom_ = at; // dragging on from here selects
}

void InputStage::dragSelection(QPointF pt) {
    auto f = liveField();
    const auto parent = fieldParent_.lock();
    if (selectingFrom_ < 0 || !leftDown_ || !f || !parent)
        return;
    const int at = fieldPositionAt(*parent, *f, pt);
    if (at < 0)
        return;
    f->setSelection(std::min(selectingFrom_, static_cast<int>(f->text().size())), at);
}

void InputStage::keyUp(int code, int ascii) {
    down_.erase(code);
    lastCode_ = code;
    if (ascii)
        lastAscii_ = ascii;
    sendClipEvent(CE::KeyUp);
    s_.runQueuedActions();
    broadcast(keyObject, u"onKeyUp");
    keyToFocus(CE::KeyUp);
    s_.runQueuedActions();
}

void InputStage::keyPress(int press) {
    std::vector<std::shared_ptr<TimelineInstance>> clips;
    postOrder(s_.root, clips, 0);
    ScriptStage& stage = s_.stage();
    bool heard = false, heardByButton = false;
    for (const auto& c : clips) {
        if (c->clipActions)
            for (const swf::ClipAction& a : *c->clipActions)
                if ((a.events & CE::KeyPress) && a.keyCode == press && !a.code.isEmpty()) {
                    stage.queueFrame(*c, a.code);
                    heard = true;
                }
        // Buttons listen for their keys wherever they are on stage.
        for (auto it = c->list.rbegin(); it != c->list.rend(); ++it) {
            const DisplayObject& o = it->second;
            const auto* b = o.character ? std::get_if<swf::ButtonChar>(o.character) : nullptr;
            if (!b || !o.child || o.child->removed)
                continue;
            // One button takes a key: the first that listens for it.
            for (const swf::ButtonAction& a : b->actions)
                if (!heardByButton && a.keyCode == press && !a.code.isEmpty()) {
                    stage.queueFrame(*c, a.code);
                    heard = heardByButton = true;
                }
        }
    }
    keyTaken_ = heardByButton;
    s_.runQueuedActions();
    // Enter and Space press and release the focused button or clip, unless a key handler
    // took the key.
    // (only while the keyboard has the focus and its rectangle may show).
    auto f = focus_;
    if (!heard && f && !f->removed && (press == 13 || press == ' ') && focusActive_ &&
        focusRectOf(*f) != false && focusRectOf(*s_.root) != false) {
        transition(*f, BC::OverUpToOverDown, CE::Press, swf::ButtonState::Down);
        s_.runQueuedActions();
        transition(*f, BC::OverDownToOverUp, CE::Release, swf::ButtonState::Up);
        s_.runQueuedActions();
    }
}

void InputStage::focusChanged(bool in) {
    if (!in) {
        down_.clear();
        if (leftDown_) {
            // No capture outlives the window's focus: a press ends as released outside.
            leftDown_ = false;
            if (auto pressed = relink(pressed_))
                transition(*pressed, BC::OutDownToIdle, CE::ReleaseOutside, swf::ButtonState::Up);
            pressed_.set(nullptr);
            s_.runQueuedActions();
        }
    }
}

void InputStage::afterFrame() {
    dropLostFocus();
    // A dragged clip stays with the pointer whatever the timeline does to it.
    updateDrag();
    if (!mouseSeen_)
        return;
    updateHover();
    s_.runQueuedActions();
}

void InputStage::setFocus(TimelineInstance* t) {
    changeFocus(t ? t->shared_from_this() : nullptr, nullptr, nullptr);
}

void InputStage::setFocus(TextField& field, TimelineInstance& parent) {
    for (auto& [depth, o] : parent.list)
        if (o.text.get() == &field) {
            changeFocus(nullptr, o.text, parent.shared_from_this());
            return;
        }
}

void InputStage::changeFocus(const std::shared_ptr<TimelineInstance>& t,
                             const std::shared_ptr<TextField>& field,
                             const std::shared_ptr<TimelineInstance>& fieldParent) {
    const std::shared_ptr<TimelineInstance> before = focus_;
    const std::shared_ptr<TextField> beforeField = field_.lock();
    if (before == t && beforeField == field && (t || field || !focusRoot_))
        return;
    script::Machine& m = s_.stage().machine();
    // The object holding the focus stays alive until it loses it, also off stage.
    Object* was = focusRoot_;
    Object* now = t ? t->object : field ? field->object : nullptr;
    const Value wasValue = was ? Value(was) : Value::null();
    const Value nowValue = now ? Value(now) : Value::null();
    // The object losing the focus hears of it while it still has it.
    const bool beforeThere = before ? !before->removed : liveField() != nullptr;
    if (was && beforeThere) {
        const Value args[1] = {nowValue};
        m.callMethodFromHost(was, m.name(u"onKillFocus"), args);
    }
    if (beforeField)
        beforeField->focused = false;
    if (focusRoot_)
        m.removeRoot(focusRoot_);
    focus_ = t;
    field_ = field;
    fieldParent_ = field ? fieldParent : nullptr;
    focusRoot_ = now;
    if (focusRoot_)
        m.addRoot(focusRoot_);
    if (field)
        field->focused = true;
    if (now) {
        const Value args[1] = {wasValue};
        m.callMethodFromHost(now, m.name(u"onSetFocus"), args);
    }
    if (selectionObject) {
        const Value args[2] = {wasValue, nowValue};
        script::broadcastMessage(m, selectionObject, m.name(u"onSetFocus"), args);
    }
}

TimelineInstance* InputStage::focus() const {
    return focus_ && !focus_->removed ? focus_.get() : nullptr;
}

std::shared_ptr<TextField> InputStage::liveField() const {
    auto f = field_.lock();
    auto p = fieldParent_.lock();
    if (!f || !p || p->removed)
        return nullptr;
    // Its script object answers for it only while it is in its clip's list.
    auto* o = dynamic_cast<TextFieldObject*>(focusRoot_);
    return o && o->field() == f.get() && fieldDisplay(*p, *f) ? f : nullptr;
}

TextField* InputStage::focusedField() const {
    return liveField().get();
}

Object* InputStage::focusedFieldObject() const {
    return liveField() ? focusRoot_ : nullptr;
}

void InputStage::dropFocusWithin(const TimelineInstance& clip) {
    const auto fieldParent = fieldParent_.lock();
    for (const TimelineInstance* t = focus_ ? focus_.get() : fieldParent.get(); t; t = t->parent)
        if (t == &clip) {
            setFocus(nullptr);
            return;
        }
}

void InputStage::dropLostFocus() {
    if (!focus_ && !focusRoot_)
        return;
    // Removed, or hidden with a clip it sits in: the focus goes nowhere.
    bool shown;
    const TimelineInstance* from;
    const auto fieldParent = fieldParent_.lock();
    if (focus_) {
        shown = !focus_->removed;
        from = focus_.get();
    } else {
        const auto f = liveField();
        const DisplayObject* d = f ? fieldDisplay(*fieldParent, *f) : nullptr;
        shown = d && d->visible;
        from = fieldParent.get();
    }
    for (const TimelineInstance* t = from; shown && t && t->parent; t = t->parent) {
        const DisplayObject* d = t->display();
        shown = d && d->visible;
    }
    if (!shown)
        setFocus(nullptr);
}

namespace {

bool isTrue(ScriptStage& stage, const Value& v) {
    return stage.machine().toBoolean(v);
}

// A text field's own script property (tabEnabled, tabIndex), or undefined.
Value fieldProperty(ScriptStage& stage, const TextField& f, const char16_t* name) {
    if (!f.object)
        return Value();
    script::Machine& m = stage.machine();
    return m.get(f.object, m.name(QStringView(name)));
}

// The objects Tab moves through, in display order: buttons, clips that take the mouse or ask
// for it (tabEnabled), input text fields (a dynamic field never, even when it asks), and what
// clips hold unless tabChildren is false.
void collectTabbable(ScriptStage& stage, TimelineInstance& t, std::vector<InputStage::TabStop>& out,
                     int guard) {
    if (guard > PlayerState::kMaxNesting)
        return;
    for (auto& [depth, o] : t.list) {
        if (o.visible && o.text && o.clipDepth == 0) {
            const Value tabEnabled = fieldProperty(stage, *o.text, u"tabEnabled");
            if (o.text->editable && (tabEnabled.isUndefined() || isTrue(stage, tabEnabled)))
                out.push_back({nullptr, o.text, t.shared_from_this()});
            continue;
        }
        if (!o.visible || !o.child || o.child->removed || o.clipDepth > 0)
            continue;
        TimelineInstance& c = *o.child;
        const Value tabEnabled = scriptProperty(stage, c, u"tabEnabled");
        bool tabbable;
        if (c.isButton())
            tabbable = tabEnabled.isUndefined() || isTrue(stage, tabEnabled);
        else if (!tabEnabled.isUndefined())
            tabbable = isTrue(stage, tabEnabled);
        else
            tabbable =
                !scriptProperty(stage, c, u"tabIndex").isUndefined() || namesButtonEvent(stage, c);
        if (tabbable)
            out.push_back({o.child, nullptr, nullptr});
        if (!c.isButton()) {
            const Value children = scriptProperty(stage, c, u"tabChildren");
            if (children.isUndefined() || isTrue(stage, children))
                collectTabbable(stage, c, out, guard + 1);
        }
    }
}

} // namespace

std::vector<InputStage::TabStop> InputStage::tabOrder() {
    ScriptStage& stage = s_.stage();
    std::vector<TabStop> all;
    // The movie's own tabChildren = false leaves nothing to Tab through.
    const Value rootChildren = scriptProperty(stage, *s_.root, u"tabChildren");
    if (rootChildren.isUndefined() || isTrue(stage, rootChildren))
        collectTabbable(stage, *s_.root, all, 0);
    // Objects given a tabIndex make the order by themselves, lowest first, as signed 32-bit
    // numbers (a field's large index counts as negative); -1 and the rest are left out.
    std::vector<std::pair<int32_t, TabStop>> indexed;
    for (const TabStop& stop : all) {
        const Value v = stop.clip ? scriptProperty(stage, *stop.clip, u"tabIndex")
                                  : fieldProperty(stage, *stop.field, u"tabIndex");
        if (v.isUndefined())
            continue;
        const int32_t i = stage.machine().toInt32(v);
        if (i != -1)
            indexed.emplace_back(i, stop);
    }
    if (!indexed.empty()) {
        std::stable_sort(indexed.begin(), indexed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<TabStop> out;
        for (auto& [i, stop] : indexed)
            out.push_back(stop);
        return out;
    }
    // Otherwise by place on stage: top to bottom, then left to right. Of clips and buttons whose
    // corners sit within ten pixels of each other only the first in display order is a stop (a
    // clip and the child that covers it, two copies on top of each other); text fields always
    // are.
    constexpr double kSamePlace = 10 * 20;
    std::vector<std::pair<QPointF, TabStop>> placed;
    for (const TabStop& stop : all) {
        QPointF at;
        if (stop.clip) {
            const QRectF b = clipBounds(*stop.clip, clipToStage(*stop.clip));
            at = b.isNull() ? clipToStage(*stop.clip).map(QPointF()) : b.topLeft();
        } else if (const DisplayObject* d = fieldDisplay(*stop.fieldParent, *stop.field)) {
            const QTransform toStage = d->matrix * clipToStage(*stop.fieldParent);
            at = toStage.mapRect(stop.field->bounds).topLeft();
        }
        const bool taken = std::any_of(placed.begin(), placed.end(), [&](const auto& p) {
            return stop.clip && p.second.clip && std::abs(p.first.x() - at.x()) <= kSamePlace &&
                   std::abs(p.first.y() - at.y()) <= kSamePlace;
        });
        if (!taken)
            placed.emplace_back(at, stop);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        if (a.first.y() != b.first.y())
            return a.first.y() < b.first.y();
        return a.first.x() < b.first.x();
    });
    std::vector<TabStop> out;
    for (auto& [p, stop] : placed)
        out.push_back(stop);
    return out;
}

std::optional<QRectF> InputStage::focusRect() const {
    auto f = focus_;
    if (!f || f->removed || !f->parent || !focusActive_)
        return std::nullopt;
    // _focusrect = false, on the object or the movie's root, turns the rectangle off.
    for (const TimelineInstance* t : {f.get(), s_.root.get()})
        if (focusRectOf(*t) == false)
            return std::nullopt;
    const QRectF b = clipBounds(*f, clipToStage(*f));
    if (b.isNull())
        return std::nullopt;
    return b;
}

std::optional<bool> InputStage::focusRectOf(const TimelineInstance& t) const {
    for (const auto& [held, on] : focusRects_)
        if (held.lock().get() == &t)
            return on;
    return std::nullopt;
}

Value InputStage::focusRectSetting(const TimelineInstance& t) const {
    const bool v5 = s_.stage().versionOf(t) <= 5;
    if (!t.parent || v5) {
        const bool on = focusRectOf(*s_.root).value_or(true);
        return v5 ? Value(on ? 1.0 : 0.0) : Value(on);
    }
    const auto on = focusRectOf(t);
    return on ? Value(*on) : Value::null();
}

void InputStage::setFocusRectSetting(const TimelineInstance& t, const Value& v) {
    const bool v5 = s_.stage().versionOf(t) <= 5;
    const TimelineInstance& owner = v5 ? *s_.root : t;
    std::erase_if(focusRects_, [&](const auto& e) {
        auto held = e.first.lock();
        return !held || held.get() == &owner;
    });
    if (owner.parent && (v.isUndefined() || v.isNull()))
        return;
    // Any number but zero turns it on, as a number reads (strings too: "0" is off).
    const double n = s_.stage().machine().toNumber(v);
    focusRects_.emplace_back(owner.weak_from_this(), n != 0 && !std::isnan(n));
}

void InputStage::moveFocus(bool backwards) {
    focusActive_ = true;
    const auto order = tabOrder();
    if (order.empty())
        return;
    const std::shared_ptr<TextField> field = liveField();
    auto it = std::find_if(order.begin(), order.end(), [&](const TabStop& stop) {
        return focus_ ? stop.clip == focus_ : field && stop.field == field;
    });
    size_t next;
    if (it == order.end())
        next = backwards ? order.size() - 1 : 0;
    else {
        const size_t at = static_cast<size_t>(it - order.begin());
        next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
    }
    const TabStop& to = order[next];
    if (to.clip)
        setFocus(to.clip.get());
    else {
        // Tabbing into a field selects all its text.
        changeFocus(nullptr, to.field, to.fieldParent);
        to.field->setSelection(0, static_cast<int>(to.field->text().size()));
    }
}

void InputStage::keyToFocus(uint32_t event) {
    auto f = focus_;
    if (!f || f->removed || !f->object || !focusActive_)
        return;
    script::Machine& m = s_.stage().machine();
    m.callMethodFromHost(f->object, m.name(event == CE::KeyDown ? u"onKeyDown" : u"onKeyUp"), {});
}

// ---- the player's face

namespace {

// The yellow frame the reference player draws inside the focused object's bounds.
void drawFocusRect(QPainter& painter, const QTransform& world, const QRectF& twips) {
    const QRectF r = world.mapRect(twips);
    const double w = 3 * std::sqrt(std::abs(world.determinant())) * 20;
    painter.save();
    painter.setTransform(QTransform());
    const QColor yellow(255, 255, 0);
    painter.fillRect(QRectF(r.left(), r.top(), r.width(), w), yellow);
    painter.fillRect(QRectF(r.left(), r.bottom() - w, r.width(), w), yellow);
    painter.fillRect(QRectF(r.left(), r.top() + w, w, r.height() - 2 * w), yellow);
    painter.fillRect(QRectF(r.right() - w, r.top() + w, w, r.height() - 2 * w), yellow);
    painter.restore();
}

} // namespace

void drawFocus(PlayerState& state, QPainter& painter, const QTransform& world) {
    if (const auto r = state.input().focusRect())
        drawFocusRect(painter, world, *r);
}

namespace key {

int codeOfCharacter(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 65;
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return c;
    switch (c) {
    case u' ':
        return Space;
    case u';':
    case u':':
        return 186;
    case u'=':
    case u'+':
        return 187;
    case u',':
    case u'<':
        return 188;
    case u'-':
    case u'_':
        return 189;
    case u'.':
    case u'>':
        return 190;
    case u'/':
    case u'?':
        return 191;
    case u'`':
    case u'~':
        return 192;
    case u'[':
    case u'{':
        return 219;
    case u'\\':
    case u'|':
        return 220;
    case u']':
    case u'}':
        return 221;
    case u'\'':
    case u'"':
        return 222;
    case u'!':
        return 49;
    case u'@':
        return 50;
    case u'#':
        return 51;
    case u'$':
        return 52;
    case u'%':
        return 53;
    case u'^':
        return 54;
    case u'&':
        return 55;
    case u'*':
        return 56;
    case u'(':
        return 57;
    case u')':
        return 48;
    default:
        return 0;
    }
}

} // namespace key

namespace {

QPointF toTwips(const Movie& movie, QPointF pos) {
    return (pos + movie.info().frameRect.topLeft()) * 20;
}

} // namespace

// Input changes what buttons show, the focus rectangle and whatever its handlers do: the next
// redraw covers the whole view.
void Player::mouseMove(QPointF pos) {
    s_->input().mouseMove(toTwips(*movie_, pos));
    s_->changes.markAll();
    syncSound();
}

void Player::mouseDown(QPointF pos, MouseButton button) {
    s_->input().mouseDown(toTwips(*movie_, pos), button);
    s_->changes.markAll();
    syncSound();
}

void Player::mouseUp(QPointF pos, MouseButton button) {
    s_->input().mouseUp(toTwips(*movie_, pos), button);
    s_->changes.markAll();
    syncSound();
}

void Player::mouseWheel(int lines) {
    s_->input().mouseWheel(lines);
    s_->changes.markAll();
}

void Player::keyDown(int code, int ascii) {
    s_->input().keyDown(code, ascii);
    s_->changes.markAll();
    syncSound();
}

void Player::keyUp(int code, int ascii) {
    s_->input().keyUp(code, ascii);
    s_->changes.markAll();
    syncSound();
}

void Player::textInput(const QString& text) {
    s_->input().textInput(text);
    s_->changes.markAll();
    syncSound();
}

void Player::textCommand(TextCommand command, QString& clipboard) {
    s_->input().textCommand(command, clipboard);
    s_->changes.markAll();
    syncSound();
}

void Player::focusChanged(bool in) {
    s_->input().focusChanged(in);
    s_->changes.markAll();
}

Cursor Player::cursor() const {
    return s_->input().cursor();
}

QPointF Player::stagePoint(QPointF device, const QRect& viewport, const ViewOptions& view) const {
    bool ok = false;
    const QTransform back = render::stageTransform(movie_->info(), viewport, view).inverted(&ok);
    if (!ok)
        return {};
    return back.map(device) / 20 - movie_->info().frameRect.topLeft();
}

} // namespace engine
