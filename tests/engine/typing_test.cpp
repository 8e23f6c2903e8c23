// Typing into input text fields: a press gives a field the keyboard focus, what is typed goes
// into it within its restrict and maxChars, its variable and listeners follow, and the focused
// field shows its caret.
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine_test_util.h"
#include "tests/support/script_asm.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <variant>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using swfw::Asm;
namespace op = swfw::op;

// Pushes the value a dotted path names: a variable, then its members.
void pushPath(Asm& a, const QString& path) {
    const QStringList parts = path.split(u'.');
    a.push({parts.front()}).op(op::GetVariable);
    for (qsizetype i = 1; i < parts.size(); ++i)
        a.push({parts[i]}).op(op::GetMember);
}

// target.method = function(params) { trace(label + " " + shown[0] + " " + ...) }
void handler(Asm& a, const QString& target, const QString& method, const QStringList& params,
             const QString& label, const QStringList& shown) {
    Asm body;
    body.push({label});
    for (const QString& s : shown) {
        body.push({" "}).op(op::Add2);
        pushPath(body, s);
        body.op(op::Add2);
    }
    body.op(op::Trace);
    pushPath(a, target);
    a.push({method}).defineFunction(QString(), params, body).op(op::SetMember);
}

// The stage, 200 by 120 pixels:
//   "f"  an input field at (0, 0), 100 by 20, bound to the variable "v", red text;
//   "m"  a multiline input field at (0, 50), 100 by 40;
//   "n"  an input field at (0, 100), 100 by 20, digits only and at most three of them;
//   "d"  a dynamic field at (120, 0) reading "fixed";
//   "c"  a clip at (120, 50) with a press handler, holding an input field "inner" 80 by 20.
// f tells of its focus and changes, as do a listener of f and one of Selection.
swfw::Movie typingMovie() {
    swfw::Movie m(8, {200, 120});
    m.setBackground(qRgb(255, 255, 255));
    auto field = [&](int y, int height, auto&& set) {
        swfw::EditTextDesc e;
        e.bounds = QRect(0, 0, 2000, height * 20);
        e.text = QString();
        e.readOnly = false;
        set(e);
        return std::pair(m.defineEditText(e), y);
    };
    const auto f = field(0, 20, [](swfw::EditTextDesc& e) {
        e.variable = QStringLiteral("v");
        e.color = 0xffff0000;
    });
    const auto multi = field(50, 40, [](swfw::EditTextDesc& e) { e.multiline = true; });
    const auto digits = field(100, 20, [](swfw::EditTextDesc& e) { e.maxLength = 3; });
    const auto fixed = field(0, 20, [](swfw::EditTextDesc& e) {
        e.readOnly = true;
        e.text = QStringLiteral("fixed");
    });
    m.place({.depth = 1, .character = f.first, .name = QStringLiteral("f")});
    m.place({.depth = 2,
             .character = multi.first,
             .matrix = QTransform::fromTranslate(0, multi.second * 20),
             .name = QStringLiteral("m")});
    m.place({.depth = 3,
             .character = digits.first,
             .matrix = QTransform::fromTranslate(0, digits.second * 20),
             .name = QStringLiteral("n")});
    m.place({.depth = 4,
             .character = fixed.first,
             .matrix = QTransform::fromTranslate(2400, 0),
             .name = QStringLiteral("d")});
    swfw::Timeline holder;
    holder.place({.depth = 1,
                  .character = field(0, 20, [](swfw::EditTextDesc&) {}).first,
                  .name = QStringLiteral("inner")});
    holder.showFrame();
    m.place({.depth = 5,
             .character = m.defineSprite(holder),
             .matrix = QTransform::fromTranslate(2400, 1000),
             .name = QStringLiteral("c"),
             .clipActions = {{engine::swf::ClipEvent::Press, 0, Asm().trace("press").bytes()}}});
    Asm a;
    pushPath(a, QStringLiteral("n"));
    a.push({"restrict", "0-9"}).op(op::SetMember);
    handler(a, "f", "onChanged", {"t"}, "changed", {"t.text", "v"});
    handler(a, "f", "onSetFocus", {"old"}, "f set", {"old"});
    handler(a, "f", "onKillFocus", {"now"}, "f kill", {"now"});
    a.push({"l", 0, "Object"}).op(op::NewObject).op(op::SetVariable);
    handler(a, "l", "onChanged", {"t"}, "heard", {"t._name"});
    a.push({"l"}).op(op::GetVariable).push({1, "f"}).op(op::GetVariable);
    a.push({"addListener"}).op(op::CallMethod).op(op::Pop);
    a.push({"s", 0, "Object"}).op(op::NewObject).op(op::SetVariable);
    handler(a, "s", "onSetFocus", {"was", "now"}, "selection", {"was", "now"});
    a.push({"s"})
        .op(op::GetVariable)
        .push({1, "Selection"})
        .op(op::GetVariable)
        .push({"addListener"})
        .op(op::CallMethod)
        .op(op::Pop);
    a.op(op::Stop);
    m.doAction(a.bytes());
    m.showFrame();
    m.showFrame();
    return m;
}

struct Playing : enginetest::Playing {
    using enginetest::Playing::Playing;
    // What a script reads at the path, as a string.
    QString read(const QString& path) {
        take();
        Asm a;
        pushPath(a, path);
        a.op(op::Trace);
        player.state().stage().runNow(*player.state().root, a.bytes());
        return take().value(0);
    }
    void run(const Asm& a) { player.state().stage().runNow(*player.state().root, a.bytes()); }
    void click(QPointF at) {
        player.mouseDown(at);
        player.mouseUp(at);
    }
};

// One step of what the person does: a click at a point, a key by its code, or typing.
using Step = std::variant<QPointF, int, QString>;

void perform(Playing& r, const Step& s) {
    if (const auto* at = std::get_if<QPointF>(&s)) {
        r.click(*at);
    } else if (const int* code = std::get_if<int>(&s)) {
        r.player.keyDown(*code);
        r.player.keyUp(*code);
    } else {
        r.player.textInput(std::get<QString>(s));
    }
}

const QPointF kF(90, 10), kM(90, 80), kN(90, 110), kD(150, 10), kNowhere(150, 110), kInner(150, 60);

TEST(Typing, EditingCommandsGoThroughTheClipboardExceptForPasswords) {
    using engine::TextCommand;
    Playing r(typingMovie());
    QString clipboard;
    auto command = [&](TextCommand c) { r.player.textCommand(c, clipboard); };
    r.click(kF);
    r.player.textInput(QStringLiteral("hello"));
    command(TextCommand::SelectAll);
    command(TextCommand::Copy);
    EXPECT_EQ(clipboard, "hello");
    command(TextCommand::MoveRightLine);
    command(TextCommand::Paste);
    EXPECT_EQ(r.read("f.text"), "hellohello");
    EXPECT_EQ(r.read("v"), "hellohello"); // the bound variable follows
    command(TextCommand::SelectAll);
    command(TextCommand::Cut);
    EXPECT_EQ(r.read("f.text"), "");
    EXPECT_EQ(clipboard, "hellohello");
    // An empty clipboard pastes nothing over a selection.
    r.player.textInput(QStringLiteral("abc"));
    command(TextCommand::SelectAll);
    clipboard.clear();
    command(TextCommand::Paste);
    EXPECT_EQ(r.read("f.text"), "abc");
    command(TextCommand::MoveLeftLine);
    command(TextCommand::Delete);
    command(TextCommand::MoveRight);
    command(TextCommand::Backspace);
    EXPECT_EQ(r.read("f.text"), "c");
    // A password field keeps its text from Copy and Cut, and still takes a paste.
    r.run(Asm().push({"f"}).op(op::GetVariable).push({"password", true}).op(op::SetMember));
    command(TextCommand::SelectAll);
    clipboard = QStringLiteral("x");
    command(TextCommand::Copy);
    command(TextCommand::Cut);
    EXPECT_EQ(clipboard, "x");
    EXPECT_EQ(r.read("f.text"), "c");
    command(TextCommand::Paste);
    EXPECT_EQ(r.read("f.text"), "x");
    // A paste goes through restrict and maxChars as typing does.
    r.click(kN);
    clipboard = QStringLiteral("a1b2c3d4");
    command(TextCommand::Paste);
    EXPECT_EQ(r.read("n.text"), "123");
}

TEST(Typing, AKeyAButtonListensForTypesNothing) {
    swfw::Movie m(8, {200, 120});
    swfw::EditTextDesc e;
    e.bounds = QRect(0, 0, 2000, 400);
    e.text = QString();
    e.readOnly = false;
    e.variable = QStringLiteral("v");
    m.place({.depth = 1, .character = m.defineEditText(e), .name = QString("f")});
    const int button = m.defineButton2(enginetest::square(m, 10, qRgb(0, 0, 0)),
                                       {{0, 'a', Asm().trace("button a").actions().bytes()}});
    m.place({.depth = 2, .character = button, .matrix = QTransform::fromTranslate(3000, 2000)});
    m.doAction(Asm().op(op::Stop).bytes());
    m.showFrame();
    Playing r(m);
    r.click(QPointF(50, 10));
    for (const char c : {'a', 'b'}) {
        r.player.keyDown(c - 'a' + 65, c);
        r.player.textInput(QString(QChar(c)));
        r.player.keyUp(c - 'a' + 65, c);
    }
    EXPECT_EQ(r.take(), QStringList{"button a"});
    EXPECT_EQ(r.read("f.text"), "b");
}

TEST(Typing, DraggingAcrossAFieldSelectsWhatItPasses) {
    Playing r(typingMovie());
    r.click(kF);
    r.player.textInput(QStringLiteral("hello"));
    // From the start of the field to past its end, then typing over the selection.
    r.player.mouseDown(QPointF(1, 10));
    r.player.mouseMove(QPointF(60, 12));
    r.player.mouseMove(QPointF(190, 15));
    r.player.mouseUp(QPointF(190, 15));
    r.player.mouseMove(QPointF(5, 10)); // released: moving selects no more
    r.player.textInput(QStringLiteral("X"));
    EXPECT_EQ(r.read("f.text"), "X");
}

TEST(Typing, KeysEditTheFieldPressedLast) {
    namespace key = engine::key;
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* path; // the field whose text is checked
        QString text;
    } cases[] = {
        {"typed after a press", {kF, QStringLiteral("hello")}, "f", "hello"},
        {"nothing pressed takes nothing", {QStringLiteral("hello")}, "f", ""},
        {"backspace and delete around the caret",
         {kF, QStringLiteral("abcd"), key::Left, key::Left, QStringLiteral("\b"),
          QStringLiteral("\x7f")},
         "f",
         "ad"},
        {"home and end",
         {kF, QStringLiteral("bc"), key::Home, QStringLiteral("a"), key::End, QStringLiteral("d")},
         "f",
         "abcd"},
        {"the caret goes where the field is pressed",
         {kF, QStringLiteral("ac"), QPointF(1, 10), QStringLiteral("b"), key::Right,
          QStringLiteral("|")},
         "f",
         "ba|c"},
        {"enter and tab type nothing into a single line",
         {kF, QStringLiteral("a\rb\nc\td")},
         "f",
         "abcd"},
        {"enter breaks a multiline field's line", {kM, QStringLiteral("a\rb\nc")}, "m", "a\rb\rc"},
        {"up keeps to the place on the line above",
         {kM, QStringLiteral("ab\rcd"), key::Up, QStringLiteral("|")},
         "m",
         "ab|\rcd"},
        {"up from the first line and down from the last go to the ends",
         {kM, QStringLiteral("ab\rcd"), key::Home, key::Down, QStringLiteral("|"), key::Up, key::Up,
          key::Up, QStringLiteral("^")},
         "m",
         "^ab\rcd|"},
        {"restrict and maxChars", {kN, QStringLiteral("a1b2c3d4")}, "n", "123"},
        {"a press elsewhere takes the focus away",
         {kF, QStringLiteral("x"), kNowhere, QStringLiteral("y")},
         "f",
         "x"},
        {"the focus moves with the press",
         {kF, QStringLiteral("x"), kM, QStringLiteral("y")},
         "m",
         "y"},
        {"a dynamic field takes no typing", {kD, QStringLiteral("y")}, "d", "fixed"},
        {"a clip's press handler takes the press from its field",
         {kInner, QStringLiteral("y")},
         "c.inner",
         ""},
    };
    for (const auto& c : cases) {
        Playing r(typingMovie());
        for (const Step& s : c.steps)
            perform(r, s);
        EXPECT_EQ(r.read(QString::fromLatin1(c.path) + ".text"), c.text) << c.name;
        // The next frames read the bound variable back into the field: the typing stays.
        r.player.advance();
        r.player.advance();
        EXPECT_EQ(r.read(QString::fromLatin1(c.path) + ".text"), c.text) << c.name;
        if (QString::fromLatin1(c.path) == u"f") {
            EXPECT_EQ(r.read("v"), c.text.isEmpty() ? QStringLiteral("undefined") : c.text)
                << c.name;
        }
    }
}

TEST(Typing, FocusAndChangesReachTheFieldItsListenersAndSelection) {
    Playing r(typingMovie());
    r.take();
    r.click(kF);
    EXPECT_EQ(r.take(), (QStringList{"f set null", "selection null _level0.f"}));
    Asm getFocus;
    getFocus.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
    getFocus.op(op::Trace);
    r.run(getFocus);
    EXPECT_EQ(r.take(), QStringList{"_level0.f"});
    r.player.textInput(QStringLiteral("ab"));
    EXPECT_EQ(r.take(), (QStringList{"changed ab ab", "heard f"}));
    // A key that changes nothing tells no one.
    r.player.textInput(QStringLiteral("\t"));
    r.player.keyDown(engine::key::Left);
    EXPECT_EQ(r.take(), QStringList{});
    r.click(kNowhere);
    EXPECT_EQ(r.take(), (QStringList{"f kill null", "selection _level0.f null"}));
    r.run(getFocus);
    EXPECT_EQ(r.take(), QStringList{"null"});
}

TEST(Typing, SelectionSetsTheFocusAndCaretOfAField) {
    Playing r(typingMovie());
    r.take();
    auto selection = [](Asm& a, const char* method, std::initializer_list<swfw::PushValue> args) {
        std::vector<swfw::PushValue> pushed(args);
        std::reverse(pushed.begin(), pushed.end());
        for (const auto& v : pushed)
            a.push({v});
        a.push({static_cast<int>(pushed.size()), "Selection"}).op(op::GetVariable);
        a.push({method}).op(op::CallMethod).op(op::Trace);
    };
    Asm focus;
    selection(focus, "setFocus", {"n"}); // a field by its path
    selection(focus, "getFocus", {});
    r.run(focus);
    EXPECT_EQ(r.take(), (QStringList{"selection null _level0.n", "true", "_level0.n"}));
    r.player.textInput(QStringLiteral("12"));
    Asm select;
    selection(select, "getCaretIndex", {});
    selection(select, "setSelection", {0, 1});
    r.run(select);
    r.player.textInput(QStringLiteral("9")); // replaces the selection
    Asm indices;
    selection(indices, "getBeginIndex", {});
    selection(indices, "getEndIndex", {});
    r.run(indices);
    EXPECT_EQ(r.take(), (QStringList{"2", "undefined", "1", "1"}));
    EXPECT_EQ(r.read("n.text"), "92");

    // The field by its object; then it is hidden and the focus goes.
    Asm byObject;
    pushPath(byObject, "f");
    byObject.push({1, "Selection"}).op(op::GetVariable).push({"setFocus"}).op(op::CallMethod);
    byObject.op(op::Trace);
    r.run(byObject);
    EXPECT_EQ(r.take(), (QStringList{"f set _level0.n", "selection _level0.n _level0.f", "true"}));
    Asm hide;
    pushPath(hide, "f");
    hide.push({"_visible", false}).op(op::SetMember);
    r.run(hide);
    r.player.advance();
    r.take();
    Asm after;
    selection(after, "getFocus", {});
    selection(after, "getCaretIndex", {});
    r.run(after);
    EXPECT_EQ(r.take(), (QStringList{"null", "-1"}));
    r.player.textInput(QStringLiteral("x"));
    EXPECT_EQ(r.read("f.text"), "");
}

TEST(Typing, TheFocusedFieldShowsItsCaretInItsTextColour) {
    Playing r(typingMovie());
    auto at = [&](int x) { return enginetest::frame(r.player, QSize(200, 120)).pixel(x, 6); };
    // The caret of the empty field stands at its two-pixel gutter.
    EXPECT_EQ(at(2), 0xffffffffu);
    r.click(kF);
    EXPECT_EQ(at(2), 0xffff0000u);
    r.player.textInput(QStringLiteral("ab"));
    EXPECT_EQ(at(2), 0xffffffffu); // it moved on with the typing
    r.player.keyDown(engine::key::Home);
    EXPECT_EQ(at(2), 0xffff0000u);
    r.click(kNowhere);
    EXPECT_EQ(at(2), 0xffffffffu);
}

TEST(Typing, PasswordFieldsShowAStarForEachCharacter) {
    // An embedded font whose '*' is a full square and whose 'a' draws nothing.
    swfw::FontDesc font;
    swfw::Glyph star, blank;
    star.shape.addFill(swfw::FillStyle::solid(0xff000000));
    star.shape.polygon({{0, -1024}, {1024, -1024}, {1024, 0}, {0, 0}}, 1);
    star.code = '*';
    star.advance = 1024;
    blank.code = 'a';
    blank.advance = 1024;
    font.glyphs = {star, blank};
    for (const bool password : {false, true}) {
        swfw::Movie m(8, {100, 20});
        m.setBackground(qRgb(255, 255, 255));
        swfw::EditTextDesc e;
        e.bounds = QRect(0, 0, 2000, 400);
        e.text = QStringLiteral("aa");
        e.fontId = m.defineFont(font, 2);
        e.useOutlines = true;
        e.password = password;
        e.readOnly = false;
        m.place({.depth = 1, .character = m.defineEditText(e)});
        m.showFrame();
        Playing r(m);
        const QImage img = enginetest::frame(r.player, QSize(100, 20));
        // Both characters' places, 12 pixels apart from the gutter on.
        for (const int x : {7, 19})
            EXPECT_EQ(img.pixel(x, 6), password ? 0xff000000u : 0xffffffffu)
                << password << " " << x;
    }
}

} // namespace
