// The person in front of the player as the movie sees them: the pointer and its buttons, the
// keys held down, the button or clip under the pointer and the one pressed, drags and the
// keyboard focus. Events arrive in stage twips and the reference player's key codes; they run
// the movie's handlers in the reference player's order.
#pragma once

#include "engine/engine.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

class QPainter;

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace engine {

namespace script {
class Object;
class Value;
} // namespace script
class PlayerState;
class ScriptStage;
class TextField;
struct TimelineInstance;

// Draws the focus rectangle over a frame; world maps stage twips to the device.
void drawFocus(PlayerState& state, QPainter& painter, const QTransform& world);
// Whether a clip takes the mouse as a button does (a press, release, roll or drag handler).
bool clipTakesMouse(ScriptStage& stage, TimelineInstance& t);

class InputStage {
  public:
    explicit InputStage(PlayerState& state) : s_(state) {}

    void mouseMove(QPointF pt);
    void mouseDown(QPointF pt, MouseButton button);
    void mouseUp(QPointF pt, MouseButton button);
    void mouseWheel(int delta);
    void keyDown(int code, int ascii);
    void keyUp(int code, int ascii);
    // Characters typed, for the focused text field.
    void textInput(const QString& text);
    void textCommand(TextCommand command, QString& clipboard);
    void focusChanged(bool in);
    // After each frame: what moved under a resting pointer is rolled over or out, drags follow.
    void afterFrame();

    // ---- what scripts read and set
    QPointF mouse() const { return mouse_; }
    bool isDown(int code) const { return down_.count(code) > 0; }
    bool isToggled(int code) const { return toggled_.count(code) > 0; }
    int lastCode() const { return lastCode_; }
    int lastAscii() const { return lastAscii_; }
    bool mouseShown = true;
    Cursor cursor() const;

    // bounds: the rectangle the clip's origin stays in, in its parent's twips.
    void startDrag(TimelineInstance& clip, bool lockCenter, std::optional<QRectF> bounds);
    void stopDrag();
    // The slash path of what a dragged clip was last dropped over, for its _droptarget.
    QString dropTarget(const TimelineInstance& clip) const;

    // The broadcasters scripts listen to (kept alive by the machine's roots).
    script::Object* keyObject = nullptr;
    script::Object* mouseObject = nullptr;
    script::Object* selectionObject = nullptr;

    // The focused button or clip, or null.
    TimelineInstance* focus() const;
    // The focused text field, or null; its script object and the clip holding it.
    TextField* focusedField() const;
    script::Object* focusedFieldObject() const;
    // Lets go of a focused object that has left the stage or is hidden.
    void dropLostFocus();
    // Before a clip leaves: the focus on it or on something in it goes.
    void dropFocusWithin(const TimelineInstance& clip);
    // Moves the focus, telling the objects and Selection's listeners.
    void setFocus(TimelineInstance* t);
    // Keys go to the focused object again, as after Tab (a mouse move stops that).
    void keysToFocus() { focusActive_ = true; }
    // Gives the focus to a text field of `parent`'s list.
    void setFocus(TextField& field, TimelineInstance& parent);
    // Where the yellow focus rectangle goes (stage twips), when one shows.
    std::optional<QRectF> focusRect() const;
    // _focusrect: a level's is on until a script turns it off (and in movies of version 5 it
    // is every object's, as a number); a clip's is null until set.
    script::Value focusRectSetting(const TimelineInstance& t) const;
    void setFocusRectSetting(const TimelineInstance& t, const script::Value& v);
    // What Tab stops at: a button or clip, or a text field of a clip's list.
    struct TabStop {
        std::shared_ptr<TimelineInstance> clip;
        std::shared_ptr<TextField> field;
        std::shared_ptr<TimelineInstance> fieldParent;
        bool operator==(const TabStop&) const = default;
    };
    // The objects Tab moves through, in order.
    std::vector<TabStop> tabOrder();

  private:
    std::shared_ptr<TimelineInstance> pick(QPointF pt) const;
    // trackAsMenu: a press passes from it to the next such object the pointer moves onto.
    bool isMenu(TimelineInstance& t) const;
    // What a held pointer to a button or clip stands for now (null once it has left).
    struct Held {
        std::weak_ptr<TimelineInstance> instance, parent;
        int depth = 0, characterId = 0, state = 1;
        void set(const std::shared_ptr<TimelineInstance>& t);
    };
    std::shared_ptr<TimelineInstance> relink(Held& held);
    void updateHover();
    void updateDrag();
    // A button's or button-like clip's change of state: its transition's actions, sound and
    // event handlers, and (buttons) what it shows.
    void transition(TimelineInstance& t, uint32_t condition, uint32_t clipEvent, int state);
    // A clip event for every clip on stage, the topmost first and children before parents.
    void sendClipEvent(uint32_t event);
    void broadcast(script::Object* source, const char16_t* method, int arg = 0,
                   bool hasArg = false);
    void keyPress(int press); // a key-press condition's number
    void moveFocus(bool backwards);
    // The focused object's own onKeyDown / onKeyUp.
    void keyToFocus(uint32_t event);
    // Moves the focus to a button or clip, or to a field of `fieldParent`, or to nothing.
    void changeFocus(const std::shared_ptr<TimelineInstance>& t,
                     const std::shared_ptr<TextField>& field,
                     const std::shared_ptr<TimelineInstance>& fieldParent);
    // The focused field while it is on stage, or null.
    std::shared_ptr<TextField> liveField() const;
    // A press gives the focus to the editable field under it, or takes it from the one that
    // has it.
    void pressFields(QPointF pt, bool pressTaken);
    // The held pointer moved: the focused field's selection runs from the press to it.
    void dragSelection(QPointF pt);
    // The arrows, Home and End move a focused field's caret (Shift held, its selection).
    void moveCaret(int code);

    PlayerState& s_;
    QPointF mouse_;
    bool mouseSeen_ = false;
    bool leftDown_ = false;
    Held hovered_, pressed_;
    std::set<int> down_, toggled_;
    int lastCode_ = 0, lastAscii_ = 0;
    bool keyTaken_ = false; // the last key down was a button's: what it types is dropped
    // Keys reach the focused object until the mouse moves, and again once Tab is pressed.
    bool focusActive_ = true;
    int selectingFrom_ = -1; // where a press in the focused field began selecting; -1: none
    struct Drag {
        std::weak_ptr<TimelineInstance> clip;
        QPointF offset; // the clip's origin less the pointer, in the parent's twips
        std::optional<QRectF> bounds;
    };
    std::optional<Drag> drag_;
    std::weak_ptr<TimelineInstance> dropped_;
    QString dropTarget_;
    std::shared_ptr<TimelineInstance> focus_;
    // A focused text field lives with its display object: it is held weakly, with its clip.
    std::weak_ptr<TextField> field_;
    std::weak_ptr<TimelineInstance> fieldParent_;
    script::Object* focusRoot_ = nullptr;
    std::vector<std::pair<std::weak_ptr<const TimelineInstance>, bool>> focusRects_;
    std::optional<bool> focusRectOf(const TimelineInstance& t) const;
};

} // namespace engine
