// Input files of trace and render: a JSON list of mouse and keyboard events, applied while a
// movie plays headless. A "Wait" lets one frame run before the events after it.
#pragma once

#include "engine/engine.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace zpack {

struct InputEvent {
    enum Kind {
        MouseMove,
        MouseDown,
        MouseUp,
        MouseWheel,
        KeyDown,
        KeyUp,
        TextInput,
        TextControl,
        SetClipboardText,
        FocusGained,
        FocusLost,
        ImePreedit,
        Wait
    };
    Kind kind = Wait;
    QPointF pos;
    engine::MouseButton button = engine::MouseButton::Left;
    int code = 0;  // keys: the reference player's key code; wheel: lines
    int ascii = 0; // keys: the character typed
    QString text;  // TextInput, TextControl's command, SetClipboardText
};

// Reads an input file. On failure returns nothing and sets `error` to a message that names
// the event at fault.
std::optional<std::vector<InputEvent>> readInputEvents(const QString& path, QString& error);

// Feeds a player its events between frames.
class InputFeed {
  public:
    explicit InputFeed(std::vector<InputEvent> events) : events_(std::move(events)) {}
    // Applies the events up to the next Wait (which is used up) or the end of the list.
    void applyUntilWait(engine::Player& player);

  private:
    std::vector<InputEvent> events_;
    size_t next_ = 0;
    QString clipboard_;
    std::optional<QPointF> pointer_; // where the last MouseMove left the pointer
};

} // namespace zpack
