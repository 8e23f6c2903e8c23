#include "cli/input_events.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace zpack {

namespace {

struct NamedKey {
    const char* name;
    int code;
    int ascii;
};

// The key names of the input files, with the reference player's codes and characters.
constexpr NamedKey kNamedKeys[] = {
    {"Tab", engine::key::Tab, 9},
    {"Enter", engine::key::Enter, 13},
    {"Escape", engine::key::Escape, 27},
    {"Space", engine::key::Space, 32},
    {"Backspace", engine::key::Backspace, 8},
    {"Delete", engine::key::Delete, 127},
    {"Insert", engine::key::Insert, 0},
    {"Home", engine::key::Home, 0},
    {"End", engine::key::End, 0},
    {"PageUp", engine::key::PageUp, 0},
    {"PageDown", engine::key::PageDown, 0},
    {"ArrowLeft", engine::key::Left, 0},
    {"ArrowRight", engine::key::Right, 0},
    {"ArrowUp", engine::key::Up, 0},
    {"ArrowDown", engine::key::Down, 0},
    {"LeftShift", engine::key::Shift, 0},
    {"RightShift", engine::key::Shift, 0},
    {"LeftControl", engine::key::Control, 0},
    {"RightControl", engine::key::Control, 0},
    {"LeftAlt", engine::key::Alt, 0},
    {"CapsLock", engine::key::CapsLock, 0},
};

const char* const kTextCommands[] = {"Paste",     "Copy",         "Cut",          "SelectAll",
                                     "Enter",     "Backspace",    "Delete",       "MoveLeft",
                                     "MoveRight", "MoveLeftLine", "MoveRightLine"};
static_assert(std::size(kTextCommands) == size_t(engine::TextCommand::MoveRightLine) + 1);

bool readPos(const QJsonObject& o, InputEvent& e) {
    const QJsonArray a = o.value(QLatin1String("pos")).toArray();
    if (a.size() != 2 || !a[0].isDouble() || !a[1].isDouble())
        return false;
    e.pos = QPointF(a[0].toDouble(), a[1].toDouble());
    return true;
}

bool readButton(const QJsonObject& o, InputEvent& e, bool required) {
    const QJsonValue b = o.value(QLatin1String("btn"));
    if (b.isUndefined() && !required)
        return true;
    const QString name = b.toString();
    if (name == u"Left")
        e.button = engine::MouseButton::Left;
    else if (name == u"Right")
        e.button = engine::MouseButton::Right;
    else if (name == u"Middle")
        e.button = engine::MouseButton::Middle;
    else
        return false;
    return true;
}

bool readKey(const QJsonObject& o, InputEvent& e) {
    const QJsonValue k = o.value(QLatin1String("key"));
    if (k.isString()) {
        const QByteArray name = k.toString().toUtf8();
        for (const NamedKey& n : kNamedKeys)
            if (name == n.name) {
                e.code = n.code;
                e.ascii = n.ascii;
                return true;
            }
        return false;
    }
    const QJsonObject ko = k.toObject();
    if (ko.contains(QLatin1String("Char"))) {
        const QString c = ko.value(QLatin1String("Char")).toString();
        if (c.size() != 1)
            return false;
        e.ascii = c[0].unicode();
        e.code = engine::key::codeOfCharacter(c[0].unicode());
        return true;
    }
    if (ko.contains(QLatin1String("Numpad"))) {
        const QString c = ko.value(QLatin1String("Numpad")).toString();
        if (c.size() != 1 || !c[0].isDigit())
            return false;
        e.ascii = c[0].unicode();
        e.code = 96 + (c[0].unicode() - u'0');
        return true;
    }
    return false;
}

// Why the event cannot be read, or empty when it is fine.
QString readEvent(const QJsonObject& o, InputEvent& e) {
    const QString type = o.value(QLatin1String("type")).toString();
    if (type == u"MouseMove") {
        e.kind = InputEvent::MouseMove;
        if (!readPos(o, e) || !readButton(o, e, false))
            return QStringLiteral("MouseMove needs \"pos\": [x, y]");
    } else if (type == u"MouseDown" || type == u"MouseUp") {
        e.kind = type == u"MouseDown" ? InputEvent::MouseDown : InputEvent::MouseUp;
        if (!readPos(o, e) || !readButton(o, e, false))
            return type + QStringLiteral(" needs \"pos\": [x, y] and \"btn\": Left, Right or "
                                         "Middle");
    } else if (type == u"MouseWheel") {
        e.kind = InputEvent::MouseWheel;
        const QJsonValue lines = o.value(QLatin1String("lines"));
        if (!lines.isDouble())
            return QStringLiteral("MouseWheel needs \"lines\"");
        e.code = static_cast<int>(lines.toDouble());
    } else if (type == u"KeyDown" || type == u"KeyUp") {
        e.kind = type == u"KeyDown" ? InputEvent::KeyDown : InputEvent::KeyUp;
        if (!readKey(o, e))
            return type + QStringLiteral(" has an unknown \"key\"");
    } else if (type == u"TextInput") {
        e.kind = InputEvent::TextInput;
        e.text = o.value(QLatin1String("codepoint")).toString();
        if (e.text.isEmpty())
            return QStringLiteral("TextInput needs \"codepoint\"");
    } else if (type == u"TextControl") {
        e.kind = InputEvent::TextControl;
        e.text = o.value(QLatin1String("code")).toString();
        if (std::find(std::begin(kTextCommands), std::end(kTextCommands), e.text.toUtf8()) ==
            std::end(kTextCommands))
            return QStringLiteral("TextControl has an unknown \"code\"");
    } else if (type == u"SetClipboardText") {
        e.kind = InputEvent::SetClipboardText;
        if (!o.value(QLatin1String("text")).isString())
            return QStringLiteral("SetClipboardText needs \"text\"");
        e.text = o.value(QLatin1String("text")).toString();
    } else if (type == u"FocusGained") {
        e.kind = InputEvent::FocusGained;
    } else if (type == u"FocusLost") {
        e.kind = InputEvent::FocusLost;
    } else if (type == u"ImePreedit") {
        e.kind = InputEvent::ImePreedit;
    } else if (type == u"Wait") {
        e.kind = InputEvent::Wait;
    } else {
        return type.isEmpty() ? QStringLiteral("an event without a \"type\"")
                              : QStringLiteral("unknown event type \"%1\"").arg(type);
    }
    return {};
}

} // namespace

std::optional<std::vector<InputEvent>> readInputEvents(const QString& path, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = QStringLiteral("%1: not valid JSON at offset %2: %3")
                    .arg(path)
                    .arg(parse.offset)
                    .arg(parse.errorString());
        return std::nullopt;
    }
    if (!doc.isArray()) {
        error = QStringLiteral("%1: expected a JSON list of events").arg(path);
        return std::nullopt;
    }
    std::vector<InputEvent> out;
    const QJsonArray list = doc.array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        InputEvent e;
        const QString why = list[i].isObject()
                                ? readEvent(list[i].toObject(), e)
                                : QStringLiteral("an event that is not a JSON object");
        if (!why.isEmpty()) {
            error = QStringLiteral("%1: event %2: %3").arg(path).arg(i + 1).arg(why);
            return std::nullopt;
        }
        out.push_back(std::move(e));
    }
    return out;
}

void InputFeed::applyUntilWait(engine::Player& player) {
    while (next_ < events_.size()) {
        const InputEvent& e = events_[next_++];
        switch (e.kind) {
        case InputEvent::Wait:
            return;
        case InputEvent::MouseMove:
            player.mouseMove(e.pos);
            pointer_ = e.pos;
            break;
        // A press or release happens where the pointer last moved to, as the recordings
        // were made; the event's own place counts only before any move.
        case InputEvent::MouseDown:
            player.mouseDown(pointer_.value_or(e.pos), e.button);
            break;
        case InputEvent::MouseUp:
            player.mouseUp(pointer_.value_or(e.pos), e.button);
            break;
        case InputEvent::MouseWheel:
            player.mouseWheel(e.code);
            break;
        case InputEvent::KeyDown:
            player.keyDown(e.code, e.ascii);
            break;
        case InputEvent::KeyUp:
            player.keyUp(e.code, e.ascii);
            break;
        case InputEvent::FocusGained:
            player.focusChanged(true);
            break;
        case InputEvent::FocusLost:
            player.focusChanged(false);
            break;
        case InputEvent::SetClipboardText:
            clipboard_ = e.text;
            break;
        case InputEvent::TextInput:
            player.textInput(e.text);
            break;
        case InputEvent::TextControl: {
            const auto at =
                std::find(std::begin(kTextCommands), std::end(kTextCommands), e.text.toUtf8());
            player.textCommand(static_cast<engine::TextCommand>(at - std::begin(kTextCommands)),
                               clipboard_);
            break;
        }
        case InputEvent::ImePreedit:
            break;
        }
    }
}

} // namespace zpack
