// The person at the player: the pointer over buttons and clips, presses and releases, keys,
// drags and the keyboard focus, driven through the engine's input API.
#include "engine/swf/movie_data.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine_test_util.h"
#include "tests/support/script_asm.h"

#include <QStringList>

#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using swfw::Asm;
namespace op = swfw::op;
namespace ev = engine::swf::ClipEvent;
namespace bc = engine::swf::ButtonCondition;

QByteArray traceCode(const QString& text) {
    return Asm().trace(text).bytes();
}

using enginetest::Playing;

// A DefineButton2 whose up, over and down states each show their own shape, with a hit area.
int stateButton(swfw::Movie& m, int up, int over, int down, int hit) {
    const int id = m.nextId();
    swfw::BitWriter w;
    w.u16(id);
    w.u8(0);
    w.u16(0);
    const std::pair<int, int> records[] = {{1, up}, {2, over}, {4, down}, {8, hit}};
    int depth = 1;
    for (auto [state, shape] : records) {
        w.u8(static_cast<uint32_t>(state));
        w.u16(static_cast<uint32_t>(shape));
        w.u16(static_cast<uint32_t>(depth++));
        w.matrix(QTransform());
        w.cxform(engine::swf::ColorTransform(), true);
    }
    w.u8(0);
    m.addTag(34, w.data(), true);
    return id;
}

TEST(Input, ButtonConditionActionsFollowThePointer) {
    // A 40-pixel button at (20, 20); every transition traces its name.
    swfw::Movie m(6);
    const int shape = enginetest::square(m, 40, 0xff00ff00);
    const std::pair<uint32_t, const char*> names[] = {
        {bc::IdleToOverUp, "rollOver"},       {bc::OverUpToIdle, "rollOut"},
        {bc::OverUpToOverDown, "press"},      {bc::OverDownToOverUp, "release"},
        {bc::OverDownToOutDown, "dragOut"},   {bc::OutDownToOverDown, "dragOver"},
        {bc::OutDownToIdle, "releaseOutside"}};
    std::vector<swfw::ButtonActionDesc> actions;
    for (auto [c, name] : names)
        actions.push_back({c, 0, traceCode(QString::fromLatin1(name))});
    const int button = m.defineButton2(shape, actions);
    m.place({.depth = 1, .character = button, .matrix = QTransform::fromTranslate(400, 400)});
    m.showFrame();

    using E = std::function<void(engine::Player&)>;
    const QPointF in(30, 30), out(90, 90);
    const struct {
        const char* name;
        std::vector<E> events;
        QStringList expected;
    } cases[] = {
        {"over and out",
         {[&](auto& p) { p.mouseMove(in); }, [&](auto& p) { p.mouseMove(out); }},
         {"rollOver", "rollOut"}},
        {"click",
         {[&](auto& p) { p.mouseMove(in); }, [&](auto& p) { p.mouseDown(in); },
          [&](auto& p) { p.mouseUp(in); }},
         {"rollOver", "press", "release"}},
        {"a press moved out and back",
         {[&](auto& p) { p.mouseDown(in); }, [&](auto& p) { p.mouseMove(out); },
          [&](auto& p) { p.mouseMove(in); }, [&](auto& p) { p.mouseUp(in); }},
         {"rollOver", "press", "dragOut", "dragOver", "release"}},
        {"released outside",
         {[&](auto& p) { p.mouseDown(in); }, [&](auto& p) { p.mouseUp(out); }},
         {"rollOver", "press", "dragOut", "releaseOutside"}},
        {"the right button presses nothing",
         {[&](auto& p) { p.mouseDown(in, engine::MouseButton::Right); },
          [&](auto& p) { p.mouseUp(in, engine::MouseButton::Right); }},
         {"rollOver"}},
        {"losing the focus ends a press",
         {[&](auto& p) { p.mouseDown(in); }, [&](auto& p) { p.focusChanged(false); },
          [&](auto& p) { p.mouseUp(in); }},
         {"rollOver", "press", "releaseOutside"}},
    };
    for (const auto& c : cases) {
        Playing r(m);
        for (const E& e : c.events)
            e(r.player);
        EXPECT_EQ(r.take(), c.expected) << c.name;
    }
}

TEST(Input, ButtonShowsTheStateThePointerPutsItIn) {
    swfw::Movie m(6);
    const int red = enginetest::square(m, 40, 0xffff0000);
    const int green = enginetest::square(m, 40, 0xff00ff00);
    const int blue = enginetest::square(m, 40, 0xff0000ff);
    const int button = stateButton(m, red, green, blue, red);
    m.place({.depth = 1, .character = button});
    m.showFrame();
    Playing r(m);
    auto colour = [&] { return enginetest::frame(r.player, QSize(100, 100)).pixel(10, 10); };
    EXPECT_EQ(colour(), 0xffff0000u);
    EXPECT_EQ(r.player.cursor(), engine::Cursor::Arrow);
    r.player.mouseMove({10, 10});
    EXPECT_EQ(colour(), 0xff00ff00u);
    EXPECT_EQ(r.player.cursor(), engine::Cursor::Hand);
    r.player.mouseDown({10, 10});
    EXPECT_EQ(colour(), 0xff0000ffu);
    r.player.mouseUp({10, 10});
    EXPECT_EQ(colour(), 0xff00ff00u);
    r.player.mouseMove({70, 70});
    EXPECT_EQ(colour(), 0xffff0000u);
    EXPECT_EQ(r.player.cursor(), engine::Cursor::Arrow);
}

TEST(Input, ClipsArePressedWhereTheirShapesAreNotTheirBounds) {
    // A triangle filling the lower left half of a 40-pixel square, in a clip with a press
    // handler; a stroke along the top edge counts as well.
    swfw::Movie m(6);
    swfw::Shape tri;
    const int f = tri.addFill(swfw::FillStyle::solid(0xff000000));
    const int l = tri.addLine(swfw::LineStyle::solid(80, 0xff000000));
    tri.polygon({{0, 0}, {0, 800}, {800, 800}}, f);
    tri.moveTo(0, -200).line(l).lineTo(800, -200);
    const int shape = m.defineShape(tri);
    swfw::Timeline sprite;
    sprite.place({.depth = 1, .character = shape});
    sprite.showFrame();
    const int clip = m.defineSprite(sprite);
    m.place({.depth = 1,
             .character = clip,
             .matrix = QTransform::fromTranslate(200, 200),
             .clipActions = {{ev::Press, 0, traceCode("press")}}});
    m.showFrame();
    const struct {
        QPointF at;
        bool pressed;
    } cases[] = {{{15, 35}, true}, {{35, 15}, false}, {{30, 0}, true}, {{5, 55}, false}};
    for (const auto& c : cases) {
        Playing r(m);
        r.player.mouseDown(c.at);
        r.player.mouseUp(c.at);
        EXPECT_EQ(r.take(), c.pressed ? QStringList{"press"} : QStringList{})
            << c.at.x() << "," << c.at.y();
    }
}

TEST(Input, MouseEventsReachEveryClipTopmostFirstChildrenBeforeParents) {
    swfw::Movie m(6);
    swfw::Timeline inner;
    inner.showFrame();
    const int innerId = m.defineSprite(inner);
    swfw::Timeline outer;
    outer.place({.depth = 1,
                 .character = innerId,
                 .clipActions = {{ev::MouseDown, 0, traceCode("inner")}}});
    outer.showFrame();
    const int outerId = m.defineSprite(outer);
    m.place(
        {.depth = 1, .character = outerId, .clipActions = {{ev::MouseDown, 0, traceCode("low")}}});
    m.place({.depth = 2,
             .character = innerId,
             .clipActions = {{ev::MouseDown | ev::MouseUp, 0, traceCode("high")}}});
    m.showFrame();
    Playing r(m);
    r.player.mouseDown({99, 99});
    EXPECT_EQ(r.take(), (QStringList{"high", "inner", "low"}));
    r.player.mouseUp({99, 99});
    EXPECT_EQ(r.take(), QStringList{"high"});
}

QByteArray keyCall(const char* method, std::initializer_list<swfw::PushValue> args = {}) {
    Asm a;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it)
        a.push({*it});
    a.push({static_cast<int>(args.size())}).push({"Key"}).op(op::GetVariable);
    a.push({method}).op(op::CallMethod).op(op::Trace);
    return a.bytes();
}

TEST(Input, KeysReachHandlersKeyAndButtonKeyPresses) {
    swfw::Movie m(6);
    swfw::Timeline empty;
    empty.showFrame();
    const int clip = m.defineSprite(empty);
    QByteArray code = keyCall("getCode");
    code.chop(1);
    code += keyCall("getAscii").chopped(1);
    code += keyCall("isDown", {65}).chopped(1);
    code += keyCall("isDown", {66});
    m.place({.depth = 1,
             .character = clip,
             .clipActions = {{ev::KeyDown, 0, code}, {ev::KeyUp, 0, keyCall("isDown", {65})}}});
    const int shape = enginetest::square(m, 10, 0xff000000);
    // Key press conditions: 'a' by its character, the left arrow by its own number (1).
    const int button =
        m.defineButton2(shape, {{0, 'a', traceCode("button a")}, {0, 1, traceCode("button left")}});
    m.place({.depth = 2, .character = button});
    m.showFrame();
    Playing r(m);
    r.player.keyDown(engine::key::codeOfCharacter(u'a'), 'a');
    EXPECT_EQ(r.take(), (QStringList{"65", "97", "true", "false", "button a"}));
    r.player.textInput(QStringLiteral("a")); // typing is for text fields
    EXPECT_EQ(r.take(), QStringList{});
    r.player.keyUp(65, 'a');
    EXPECT_EQ(r.take(), QStringList{"false"});
    r.player.keyDown(engine::key::Left);
    EXPECT_EQ(r.take(), (QStringList{"37", "0", "false", "false", "button left"}));
}

TEST(Input, CharacterKeysHaveTheReferenceCodes) {
    const std::pair<char16_t, int> cases[] = {{u'a', 65},  {u'Z', 90},  {u'1', 49}, {u'!', 49},
                                              {u';', 186}, {u'/', 191}, {u' ', 32}, {u'é', 0}};
    for (auto [c, code] : cases)
        EXPECT_EQ(engine::key::codeOfCharacter(c), code) << static_cast<int>(c);
}

TEST(Input, StartDragFollowsThePointerWithinItsBounds) {
    // startDrag(clip, lock centre, 0, 0, 50, 30) by the StartDrag action, on the first frame.
    swfw::Movie m(6);
    swfw::Timeline empty;
    empty.showFrame();
    const int clip = m.defineSprite(empty);
    m.place({.depth = 1, .character = clip, .name = QStringLiteral("c")});
    Asm drag;
    drag.push({0, 0, 50, 30, 1, 1, "c"}).op(op::StartDrag);
    m.doAction(drag.actions());
    m.showFrame();
    Playing r(m);
    const struct {
        QPointF to;
        QPointF expected;
    } cases[] = {{{20, 10}, {20, 10}}, {{80, 10}, {50, 10}}, {{-5, 90}, {0, 30}}};
    for (const auto& c : cases) {
        r.player.mouseMove(c.to);
        const auto* root = r.player.state().root.get();
        const auto& shown = root->list.at(1);
        EXPECT_EQ(QPointF(shown.matrix.dx(), shown.matrix.dy()) / 20, c.expected)
            << c.to.x() << "," << c.to.y();
    }
}

TEST(Input, TabMovesTheFocusByPlaceOnStage) {
    // Three buttons: the one lower down comes last, the two on one row go left to right; a
    // fourth, placed later a few pixels off the left one, is taken for the same place and skipped.
    swfw::Movie m(6);
    const int shape = enginetest::square(m, 10, 0xff000000);
    const int button = m.defineButton2(shape, {});
    const std::tuple<int, int, const char*> placed[] = {
        {1, 50, "low"}, {60, 10, "right"}, {10, 10, "left"}, {15, 5, "nearLeft"}};
    int depth = 1;
    for (auto [x, y, name] : placed)
        m.place({.depth = depth++,
                 .character = button,
                 .matrix = QTransform::fromTranslate(x * 20, y * 20),
                 .name = QString::fromLatin1(name)});
    m.showFrame();
    Playing r(m);
    Asm focus;
    focus.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
    focus.op(op::Trace);
    QStringList seen;
    auto step = [&](bool back) {
        if (back)
            r.player.keyDown(engine::key::Shift);
        r.player.keyDown(engine::key::Tab, 9);
        r.player.keyUp(engine::key::Tab, 9);
        if (back)
            r.player.keyUp(engine::key::Shift);
        r.player.state().stage().runNow(*r.player.state().root, focus.bytes());
    };
    for (bool back : {false, false, false, false, true, true})
        step(back);
    EXPECT_EQ(r.take(), (QStringList{"_level0.left", "_level0.right", "_level0.low", "_level0.left",
                                     "_level0.low", "_level0.right"}));
}

} // namespace

namespace {

TEST(Input, TabIndexKeepsWholeNumbersAndTabGoesLowestFirstLeavingOutMinusOne) {
    // Five buttons, named by the tabIndex a script gives them, and one given none.
    swfw::Movie m(8);
    const int shape = enginetest::square(m, 10, 0xff000000);
    const int button = m.defineButton2(shape, {});
    const std::pair<const char*, swfw::PushValue> given[] = {
        {"one", 1.9},
        {"zero", 0},
        {"minusOne", -1},
        {"minusThree", -3},
        {"tooBig", 2147483648.0},
        {"none", swfw::PushValue::undefined()}};
    int depth = 1;
    Asm setup;
    for (const auto& [name, index] : given) {
        m.place({.depth = depth,
                 .character = button,
                 .matrix = QTransform::fromTranslate(depth * 200, 0),
                 .name = QString::fromLatin1(name)});
        ++depth;
        setup.push({name}).op(op::GetVariable).push({"tabIndex", index}).op(op::SetMember);
        setup.push({name}).op(op::GetVariable).push({"tabIndex"}).op(op::GetMember).op(op::Trace);
    }
    m.doAction(setup.bytes());
    m.showFrame();
    Playing r(m);
    EXPECT_EQ(r.take(), (QStringList{"1", "0", "-1", "-3", "-2147483648", "undefined"}));
    Asm focus;
    focus.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
    focus.op(op::Trace);
    for (int i = 0; i < 5; ++i) {
        r.player.keyDown(engine::key::Tab, 9);
        r.player.keyUp(engine::key::Tab, 9);
        r.player.state().stage().runNow(*r.player.state().root, focus.bytes());
    }
    EXPECT_EQ(r.take(), (QStringList{"_level0.tooBig", "_level0.minusThree", "_level0.zero",
                                     "_level0.one", "_level0.tooBig"}));
}

} // namespace

namespace {

TEST(Input, TabStopsAtWhatAsksForItAndSkipsDynamicFields) {
    // An input field "in" at the top, a dynamic field "dyn" and an empty clip "c" below it; each
    // row's script sets them up, and Tab goes round twice.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, swfw::PushValue>>
            set; // on c, or on "in.", "dyn." or "root."
        QStringList order;
    };
    const Case cases[] = {
        {"a clip without handlers is passed over", {}, {"_level0.in"}},
        {"one that names onRelease, even as undefined",
         {{"onRelease", swfw::PushValue::undefined()}},
         {"_level0.in", "_level0.c"}},
        {"a field and a clip at one place are both stops",
         {{"onRelease", swfw::PushValue::undefined()}, {"_y", 0}},
         {"_level0.in", "_level0.c"}},
        {"one given a tabIndex",
         {{"tabIndex", 2}, {"in.tabIndex", 1}},
         {"_level0.in", "_level0.c"}},
        {"tabEnabled = false wins over a handler",
         {{"onRelease", swfw::PushValue::undefined()}, {"tabEnabled", false}},
         {"_level0.in"}},
        {"a dynamic field asking for it still is not a stop",
         {{"dyn.tabEnabled", true}},
         {"_level0.in"}},
        {"the movie's tabChildren = false leaves nothing",
         {{"tabEnabled", true}, {"root.tabChildren", false}},
         {}},
    };
    for (const Case& k : cases) {
        swfw::Movie m(8);
        swfw::EditTextDesc input;
        input.bounds = QRect(0, 0, 2000, 400);
        input.readOnly = false;
        m.place({.depth = 1, .character = m.defineEditText(input), .name = QStringLiteral("in")});
        swfw::EditTextDesc fixed = input;
        fixed.readOnly = true;
        m.place({.depth = 2,
                 .character = m.defineEditText(fixed),
                 .matrix = QTransform::fromTranslate(0, 1000),
                 .name = QStringLiteral("dyn")});
        swfw::Timeline inner;
        inner.place({.depth = 1, .character = enginetest::square(m, 10, 0xff000000)});
        inner.showFrame();
        m.place({.depth = 3,
                 .character = m.defineSprite(inner),
                 .matrix = QTransform::fromTranslate(0, 2000),
                 .name = QStringLiteral("c")});
        Asm setup;
        for (const auto& [path, v] : k.set) {
            const QString name = QString::fromLatin1(path);
            const qsizetype dot = name.lastIndexOf(u'.');
            QString target = dot < 0 ? QStringLiteral("c") : name.left(dot);
            if (target == QStringLiteral("root"))
                target = QStringLiteral("_root");
            setup.push({target}).op(op::GetVariable).push({name.mid(dot + 1), v}).op(op::SetMember);
        }
        m.doAction(setup.bytes());
        m.showFrame();
        Playing r(m);
        Asm focus;
        focus.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
        focus.op(op::Trace);
        QStringList seen;
        for (int i = 0; i < 4; ++i) {
            r.player.keyDown(engine::key::Tab, 9);
            r.player.keyUp(engine::key::Tab, 9);
            r.player.state().stage().runNow(*r.player.state().root, focus.bytes());
            const QStringList got = r.take();
            if (!got.isEmpty() && got.back() != QStringLiteral("null") &&
                !seen.contains(got.back()))
                seen.push_back(got.back());
        }
        EXPECT_EQ(seen, k.order) << k.what;
    }
}

} // namespace

namespace {

TEST(Input, MousePositionsCountFromTheClipsPlaceInWholePixels) {
    // Clips off whole pixels, with the pointer at (308, 340): the place on stage is taken to
    // whole pixels, the answer to whole twips.
    const struct {
        QTransform matrix; // twips
        const char* x;
        const char* y;
    } cases[] = {
        {QTransform::fromTranslate(2510, 6405), "182", "20"}, // not 182.5 and 19.75
        {QTransform(0.42, 0, 0, 0.42, 7286, 2842), "-133.3", "471.45"},
        {QTransform(1.33, 0, 0, 1.33, 7285, 5422), "-42.1", "51.9"},
    };
    for (const auto& k : cases) {
        swfw::Movie m(8, {550, 400});
        swfw::Timeline empty;
        empty.showFrame();
        m.place({.depth = 1,
                 .character = m.defineSprite(empty),
                 .matrix = k.matrix,
                 .name = QStringLiteral("c")});
        m.showFrame();
        Playing r(m);
        r.player.mouseMove(QPointF(308, 340));
        Asm read;
        for (const char* p : {"_xmouse", "_ymouse"})
            read.push({"c"}).op(op::GetVariable).push({p}).op(op::GetMember).op(op::Trace);
        r.player.state().stage().runNow(*r.player.state().root, read.bytes());
        EXPECT_EQ(r.take(), (QStringList{k.x, k.y})) << k.matrix.m11();
    }
}

} // namespace

namespace {

TEST(Input, TheFocusedButtonWearsAYellowFrameUnlessFocusRectIsOff) {
    for (bool off : {false, true}) {
        swfw::Movie m(6);
        const int shape = enginetest::square(m, 40, 0xff0000ff);
        const int button = m.defineButton2(shape, {});
        m.place({.depth = 1, .character = button, .matrix = QTransform::fromTranslate(400, 400)});
        if (off)
            m.doAction(Asm().push({"_focusrect", false}).op(op::SetVariable).bytes());
        m.showFrame();
        Playing r(m);
        EXPECT_EQ(enginetest::frame(r.player, QSize(100, 100)).pixel(21, 21), 0xff0000ffu);
        r.player.keyDown(engine::key::Tab, 9);
        const QImage img = enginetest::frame(r.player, QSize(100, 100));
        EXPECT_EQ(img.pixel(21, 21), off ? 0xff0000ffu : 0xffffff00u) << off;
        EXPECT_EQ(img.pixel(59, 40), off ? 0xff0000ffu : 0xffffff00u) << off;
        EXPECT_EQ(img.pixel(40, 40), 0xff0000ffu);
    }
}

} // namespace

namespace {

TEST(Input, AMenuTakesOverAPressThatMovesOntoIt) {
    // Two 40-pixel clips side by side; the right one is a menu (trackAsMenu).
    swfw::Movie m(6);
    const int shape = enginetest::square(m, 40, 0xff000000);
    swfw::Timeline sprite;
    sprite.place({.depth = 1, .character = shape});
    sprite.showFrame();
    const int clip = m.defineSprite(sprite);
    auto handlers = [](const char* name) {
        const QString n = QString::fromLatin1(name);
        return std::vector<swfw::ClipActionDesc>{{ev::Press, 0, traceCode(n + " press")},
                                                 {ev::DragOut, 0, traceCode(n + " dragOut")},
                                                 {ev::DragOver, 0, traceCode(n + " dragOver")},
                                                 {ev::Release, 0, traceCode(n + " release")}};
    };
    m.place(
        {.depth = 1, .character = clip, .name = QStringLiteral("a"), .clipActions = handlers("a")});
    m.place({.depth = 2,
             .character = clip,
             .matrix = QTransform::fromTranslate(1000, 0),
             .name = QStringLiteral("b"),
             .clipActions = handlers("b")});
    m.doAction(Asm()
                   .push({"b"})
                   .op(op::GetVariable)
                   .push({"trackAsMenu", true})
                   .op(op::SetMember)
                   .bytes());
    m.showFrame();
    Playing r(m);
    r.player.mouseDown({10, 10});
    r.player.mouseMove({60, 10});
    r.player.mouseUp({60, 10});
    EXPECT_EQ(r.take(), (QStringList{"a press", "a dragOut", "b dragOver", "b release"}));
}

} // namespace

namespace {

TEST(Input, SelectionSetFocusTakesButtonsAndFocusableClipsAndTellsWhoHadIt) {
    // A button "b" and a clip "c"; the clip's onKillFocus traces who holds the focus then.
    swfw::Movie m(6);
    const int shape = enginetest::square(m, 10, 0xff000000);
    m.place({.depth = 1, .character = m.defineButton2(shape, {}), .name = QStringLiteral("b")});
    swfw::Timeline empty;
    empty.showFrame();
    m.place({.depth = 2, .character = m.defineSprite(empty), .name = QStringLiteral("c")});
    m.showFrame();
    Playing r(m);
    auto run = [&](const Asm& a) {
        r.player.state().stage().runNow(*r.player.state().root, a.bytes());
    };
    auto setFocus = [](const swfw::PushValue& target) {
        Asm a;
        a.push({target, 1, "Selection"}).op(op::GetVariable).push({"setFocus"}).op(op::CallMethod);
        a.op(op::Trace);
        a.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
        return a.op(op::Trace);
    };
    run(setFocus("c")); // a clip that does not ask for the focus does not get it
    run(setFocus("b"));
    run(setFocus("_level0")); // nor does a level
    run(setFocus(swfw::PushValue::null()));
    EXPECT_EQ(r.take(), (QStringList{"false", "null", "false", "_level0.b", "false", "_level0.b",
                                     "true", "null"}));
}

} // namespace

namespace {

TEST(Input, SelectionSetFocusTakesAnyFieldSelectingAllAndClipsThatTakeTheMouse) {
    // A dynamic field that cannot be selected, and an empty clip given an onPress handler.
    swfw::Movie m(6);
    swfw::EditTextDesc fixed;
    fixed.bounds = QRect(0, 0, 2000, 400);
    fixed.text = QStringLiteral("Hello");
    fixed.noSelect = true;
    m.place({.depth = 1, .character = m.defineEditText(fixed), .name = QStringLiteral("t")});
    swfw::Timeline empty;
    empty.showFrame();
    m.place({.depth = 2, .character = m.defineSprite(empty), .name = QStringLiteral("c")});
    m.showFrame();
    Playing r(m);
    auto check = [&](const char* target) {
        Asm a;
        a.push({target}).op(op::GetVariable);
        a.push({1, "Selection"}).op(op::GetVariable).push({"setFocus"}).op(op::CallMethod);
        a.op(op::Pop);
        a.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
        a.op(op::Trace);
        for (const char* index : {"getBeginIndex", "getEndIndex"})
            a.push({0, "Selection"})
                .op(op::GetVariable)
                .push({index})
                .op(op::CallMethod)
                .op(op::Trace);
        r.player.state().stage().runNow(*r.player.state().root, a.bytes());
    };
    check("t");
    check("c"); // no handler yet: the field keeps the focus
    Asm press;
    press.push({"c"}).op(op::GetVariable).push({"onPress"});
    press.defineFunction("", {}, Asm());
    press.op(op::SetMember);
    r.player.state().stage().runNow(*r.player.state().root, press.bytes());
    check("c");
    EXPECT_EQ(r.take(),
              (QStringList{"_level0.t", "0", "5", "_level0.t", "0", "5", "_level0.c", "-1", "-1"}));
}

} // namespace

namespace {

TEST(Input, TabbingIntoAFieldSelectsAllItsText) {
    swfw::Movie m(8);
    swfw::EditTextDesc input;
    input.bounds = QRect(0, 0, 2000, 400);
    input.text = QStringLiteral("abc");
    input.readOnly = false;
    m.place({.depth = 1, .character = m.defineEditText(input), .name = QStringLiteral("f")});
    m.showFrame();
    Playing r(m);
    Asm read;
    for (const char* index : {"getBeginIndex", "getEndIndex", "getCaretIndex"})
        read.push({0, "Selection"})
            .op(op::GetVariable)
            .push({index})
            .op(op::CallMethod)
            .op(op::Trace);
    Asm caretAtOne;
    caretAtOne.push({1, 1, 2, "Selection"}).op(op::GetVariable).push({"setSelection"});
    caretAtOne.op(op::CallMethod).op(op::Pop);
    for (int i = 0; i < 2; ++i) { // and again, from a caret, when Tab finds it the only stop
        if (i > 0)
            r.player.state().stage().runNow(*r.player.state().root, caretAtOne.bytes());
        r.player.keyDown(engine::key::Tab, 9);
        r.player.keyUp(engine::key::Tab, 9);
        r.player.state().stage().runNow(*r.player.state().root, read.bytes());
    }
    // setSelection with a third argument does nothing.
    Asm three;
    three.push({2, 2, 1, 3, "Selection"}).op(op::GetVariable).push({"setSelection"});
    three.op(op::CallMethod).op(op::Pop);
    r.player.state().stage().runNow(*r.player.state().root, three.bytes());
    r.player.state().stage().runNow(*r.player.state().root, read.bytes());
    EXPECT_EQ(r.take(), (QStringList{"0", "3", "3", "0", "3", "3", "0", "3", "3"}));
}

} // namespace

namespace {

TEST(Input, HidingTheFocusedClipTakesTheFocusAway) {
    swfw::Movie m(6);
    swfw::Timeline empty;
    empty.showFrame();
    m.place({.depth = 1, .character = m.defineSprite(empty), .name = QStringLiteral("c")});
    m.showFrame();
    Playing r(m);
    Asm a;
    a.push({"c"}).op(op::GetVariable).push({"focusEnabled", true}).op(op::SetMember);
    a.push({"c", 1, "Selection"}).op(op::GetVariable).push({"setFocus"}).op(op::CallMethod);
    a.op(op::Pop);
    a.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
    a.op(op::Trace);
    a.push({"c", 7, false}).op(op::SetProperty); // _visible
    a.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
    a.op(op::Trace);
    // Given to the hidden clip again, the focus stays when the clip is hidden once more; a
    // setFocus with two arguments does nothing.
    a.push({"c", 1, "Selection"}).op(op::GetVariable).push({"setFocus"}).op(op::CallMethod);
    a.op(op::Pop);
    a.push({"c", 7, false}).op(op::SetProperty);
    a.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
    a.op(op::Trace);
    a.push({5, swfw::PushValue::null(), 2, "Selection"}).op(op::GetVariable);
    a.push({"setFocus"}).op(op::CallMethod).op(op::Trace);
    a.push({0, "Selection"}).op(op::GetVariable).push({"getFocus"}).op(op::CallMethod);
    a.op(op::Trace);
    r.player.state().stage().runNow(*r.player.state().root, a.bytes());
    EXPECT_EQ(r.take(), (QStringList{"_level0.c", "null", "_level0.c", "false", "_level0.c"}));
}

} // namespace

namespace {

TEST(Input, PressingAButtonPlaysItsPressSound) {
    swfw::Movie m(8, {100, 100}, 10);
    swfw::SoundDesc tone;
    tone.sampleCount = 4410; // a tenth of a second of a constant level
    for (uint32_t i = 0; i < tone.sampleCount; ++i)
        tone.data += QByteArray("\x40\x1f", 2);
    const int sound = m.defineSound(tone);
    const int button = m.defineButton(enginetest::square(m, 100, 0xff000000));
    m.defineButtonSound(button, {{0, {}}, {0, {}}, {sound, {}}, {0, {}}}); // over to down
    m.place({.depth = 1, .character = button});
    for (int i = 0; i < 10; ++i)
        m.showFrame();
    auto movie = enginetest::load(m);
    engine::Player player(movie, true);
    engine::SoundRecorder rec(player);
    auto loud = [&](int64_t from) {
        int64_t n = 0;
        for (size_t i = static_cast<size_t>(from) * 2; i < rec.samples().size(); ++i)
            n += rec.samples()[i] != 0;
        return n;
    };
    player.mouseMove({50, 50}); // over: no sound for that transition here
    rec.frame();
    EXPECT_EQ(loud(0), 0);
    const int64_t pressedAt = rec.frames();
    player.mouseDown({50, 50});
    rec.frame();
    EXPECT_GT(loud(pressedAt), 1000);
}

} // namespace

namespace {

TEST(Input, StaticTextTakesTheMouseWhereItsGlyphsAreNotInItsHoles) {
    // One glyph: a square ring, 20 pixels across with a 10-pixel hole, in a clip that traces
    // its presses.
    swfw::Movie m(6);
    swfw::FontDesc font;
    swfw::Glyph ring;
    ring.shape.addFill(swfw::FillStyle::solid(0xff000000));
    ring.shape.polygon({{0, -1024}, {1024, -1024}, {1024, 0}, {0, 0}}, 1);
    ring.shape.polygon({{256, -768}, {256, -256}, {768, -256}, {768, -768}}, 1);
    ring.code = 'O';
    ring.advance = 1024;
    font.glyphs.push_back(ring);
    const int fontId = m.defineFont(font, 2);
    const int text = m.defineText(QRect(0, 0, 400, 400), QTransform(),
                                  {{.fontId = fontId,
                                    .height = 400,
                                    .color = 0xff000000,
                                    .x = 0,
                                    .y = 400,
                                    .glyphs = {{0, 400}}}});
    swfw::Timeline sprite;
    sprite.place({.depth = 1, .character = text});
    sprite.showFrame();
    m.place({.depth = 1,
             .character = m.defineSprite(sprite),
             .clipActions = {{ev::Press, 0, traceCode("press")}}});
    m.showFrame();
    const struct {
        QPointF at;
        bool pressed;
    } cases[] = {{{2, 10}, true}, {{10, 10}, false}, {{18, 18}, true}, {{25, 10}, false}};
    for (const auto& c : cases) {
        Playing r(m);
        r.player.mouseDown(c.at);
        EXPECT_EQ(r.take(), c.pressed ? QStringList{"press"} : QStringList{})
            << c.at.x() << "," << c.at.y();
    }
}

} // namespace

namespace {

TEST(Input, AHitAreaClipTakesTheMouseForItsOwner) {
    swfw::Movie m(6);
    const int shape = enginetest::square(m, 20, 0xff000000);
    swfw::Timeline sprite;
    sprite.place({.depth = 1, .character = shape});
    sprite.showFrame();
    const int clip = m.defineSprite(sprite);
    m.place({.depth = 1,
             .character = clip,
             .name = QStringLiteral("a"),
             .clipActions = {{ev::Press, 0, traceCode("a press")}}});
    m.place({.depth = 2,
             .character = clip,
             .matrix = QTransform::fromTranslate(1000, 1000),
             .name = QStringLiteral("b")});
    m.doAction(Asm()
                   .push({"a"})
                   .op(op::GetVariable)
                   .push({"hitArea", "b"})
                   .op(op::GetVariable)
                   .op(op::SetMember)
                   .bytes());
    m.showFrame();
    const struct {
        QPointF at;
        bool pressed;
    } cases[] = {{{10, 10}, false}, {{60, 60}, true}};
    for (const auto& c : cases) {
        Playing r(m);
        r.player.mouseDown(c.at);
        EXPECT_EQ(r.take(), c.pressed ? QStringList{"a press"} : QStringList{}) << c.at.x();
    }
}

} // namespace
