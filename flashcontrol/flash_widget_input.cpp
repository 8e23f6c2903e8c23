// The movie control's input: mouse, wheel, keys and focus handed to the engine.
#include "flashcontrol/flash_widget.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <optional>
#include <utility>

namespace flashcontrol {

QPointF FlashWidget::stagePoint(QPointF widgetPoint) const {
    if (!player_)
        return widgetPoint;
    return player_->stagePoint(widgetPoint, rect(), view_);
}

int FlashWidget::movieKeyCode(const QKeyEvent& event) {
    const int k = event.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k; // Qt numbers letters by their capitals, as the movie does
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return event.modifiers() & Qt::KeypadModifier ? 96 + (k - Qt::Key_0) : k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return 112 + (k - Qt::Key_F1);
    namespace key = engine::key;
    switch (k) {
    case Qt::Key_Backspace:
        return key::Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return key::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return key::Enter;
    case Qt::Key_Shift:
        return key::Shift;
    case Qt::Key_Control:
        return key::Control;
    case Qt::Key_Alt:
        return key::Alt;
    case Qt::Key_CapsLock:
        return key::CapsLock;
    case Qt::Key_Escape:
        return key::Escape;
    case Qt::Key_Space:
        return key::Space;
    case Qt::Key_PageUp:
        return key::PageUp;
    case Qt::Key_PageDown:
        return key::PageDown;
    case Qt::Key_End:
        return key::End;
    case Qt::Key_Home:
        return key::Home;
    case Qt::Key_Left:
        return key::Left;
    case Qt::Key_Up:
        return key::Up;
    case Qt::Key_Right:
        return key::Right;
    case Qt::Key_Down:
        return key::Down;
    case Qt::Key_Insert:
        return key::Insert;
    case Qt::Key_Delete:
        return key::Delete;
    default:
        break;
    }
    // Punctuation goes by the key that types it, whatever the layout says the character is.
    if (k > 0 && k < 0x10000)
        return key::codeOfCharacter(static_cast<char16_t>(k));
    return 0;
}

namespace {

std::optional<engine::MouseButton> movieButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return engine::MouseButton::Left;
    case Qt::MiddleButton:
        return engine::MouseButton::Middle;
    default:
        return std::nullopt; // the right button opens the control's own menu
    }
}

int asciiOf(const QKeyEvent& e) {
    const QString t = e.text();
    if (t.size() == 1 && !(e.modifiers() & Qt::ControlModifier))
        return t[0].unicode();
    switch (e.key()) {
    case Qt::Key_Delete:
        return 127;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Escape:
        return 27;
    default:
        return 0;
    }
}

} // namespace

void FlashWidget::afterInput() {
    if (!player_)
        return;
    switch (player_->cursor()) {
    case engine::Cursor::Hand:
        setCursor(Qt::PointingHandCursor);
        break;
    case engine::Cursor::Hidden:
        setCursor(Qt::BlankCursor);
        break;
    case engine::Cursor::Arrow:
        unsetCursor();
        break;
    }
    // The pressed state shows at once, not at the next frame.
    update();
}

void FlashWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!player_)
        return QWidget::mouseMoveEvent(event);
    player_->mouseMove(stagePoint(event->position()));
    afterInput();
}

void FlashWidget::mousePressEvent(QMouseEvent* event) {
    const auto b = movieButton(event->button());
    if (!player_ || !b)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    player_->noteUserAction(); // from now on the movie may open a page it links to
    player_->mouseDown(stagePoint(event->position()), *b);
    afterInput();
}

void FlashWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click is a click like any other to the movie.
    mousePressEvent(event);
}

void FlashWidget::mouseReleaseEvent(QMouseEvent* event) {
    const auto b = movieButton(event->button());
    if (!player_ || !b)
        return QWidget::mouseReleaseEvent(event);
    player_->mouseUp(stagePoint(event->position()), *b);
    afterInput();
}

void FlashWidget::wheelEvent(QWheelEvent* event) {
    if (!player_)
        return QWidget::wheelEvent(event);
    // A notch is 120 eighths of a degree; the movie counts three lines a notch.
    const int lines = event->angleDelta().y() / 40;
    if (lines != 0)
        player_->mouseWheel(lines);
    afterInput();
}

void FlashWidget::keyPressEvent(QKeyEvent* event) {
    const int code = movieKeyCode(*event);
    // Keys with the window's shortcuts never get here: their shortcut takes them first.
    if (!player_ || code == 0)
        return QWidget::keyPressEvent(event);
    player_->noteUserAction();
    if (event->key() == Qt::Key_Backtab && !event->isAutoRepeat())
        player_->keyDown(engine::key::Shift);
    player_->keyDown(code, asciiOf(*event));
    // The desktop's editing keys work on the focused text field through the system clipboard.
    const std::pair<QKeySequence::StandardKey, engine::TextCommand> editing[] = {
        {QKeySequence::Copy, engine::TextCommand::Copy},
        {QKeySequence::Cut, engine::TextCommand::Cut},
        {QKeySequence::Paste, engine::TextCommand::Paste},
        {QKeySequence::SelectAll, engine::TextCommand::SelectAll}};
    for (const auto& [keys, command] : editing)
        if (event->matches(keys)) {
            QClipboard* board = QGuiApplication::clipboard();
            QString text = board ? board->text() : QString();
            const QString before = text;
            player_->textCommand(command, text);
            if (board && text != before)
                board->setText(text);
            afterInput();
            return;
        }
    // What the key types follows it; Escape types nothing to the movie.
    if (const QString text = event->text(); !text.isEmpty() && event->key() != Qt::Key_Escape &&
                                            !(event->modifiers() & Qt::ControlModifier))
        player_->textInput(event->key() == Qt::Key_Backtab ? QStringLiteral("\t") : text);
    afterInput();
}

void FlashWidget::keyReleaseEvent(QKeyEvent* event) {
    const int code = movieKeyCode(*event);
    if (!player_ || code == 0 || event->isAutoRepeat())
        return QWidget::keyReleaseEvent(event);
    player_->keyUp(code, asciiOf(*event));
    afterInput();
}

void FlashWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (player_)
        player_->focusChanged(true);
}

void FlashWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (player_) {
        player_->focusChanged(false);
        afterInput();
    }
}

bool FlashWidget::focusNextPrevChild(bool) {
    return false;
}

} // namespace flashcontrol
