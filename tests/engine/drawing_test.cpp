// What scripts draw into clips: the drawing methods' argument rules, the order fills and strokes
// are stacked in, bounds, and copies made by duplicateMovieClip, checked on drawn pixels.
#include "engine/script/machine.h"
#include "engine/timeline/drawing.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine_test_util.h"

#include <gtest/gtest.h>

namespace {

using engine::script::Machine;
using engine::script::Object;
using engine::script::Value;

// An empty movie of 100 x 100 pixels on white, with one empty clip "c" at depth 1.
struct Canvas {
    explicit Canvas(int version = 8) {
        swfw::Movie m(version, QSize(100, 100));
        m.showFrame();
        player = std::make_unique<engine::Player>(enginetest::load(m), false);
        Machine& vm = machine();
        const Value args[] = {Value(QStringLiteral("c")), Value(1)};
        const Value made = vm.callMethod(Value(root()), vm.name(u"createEmptyMovieClip"), args);
        clip = made.asObject();
    }
    Machine& machine() { return player->state().stage().machine(); }
    Object* root() { return player->state().root->object; }
    Value call(Object* o, const char16_t* method, std::vector<Value> args = {}) {
        return machine().callMethod(Value(o), machine().name(method), args);
    }
    Value call(const char16_t* method, std::vector<Value> args = {}) {
        return call(clip, method, std::move(args));
    }
    double number(Object* o, const char16_t* name) {
        return machine().toNumber(machine().get(o, machine().name(name)));
    }
    void rect(double x0, double y0, double x1, double y1) {
        call(u"moveTo", {Value(x0), Value(y0)});
        call(u"lineTo", {Value(x1), Value(y0)});
        call(u"lineTo", {Value(x1), Value(y1)});
        call(u"lineTo", {Value(x0), Value(y1)});
        call(u"lineTo", {Value(x0), Value(y0)});
    }
    Object* array(std::initializer_list<double> values) {
        std::vector<Value> items;
        for (double v : values)
            items.emplace_back(v);
        return machine().newArray(std::move(items));
    }
    QRgb pixel(int x, int y) { return enginetest::frame(*player, QSize(100, 100)).pixel(x, y); }

    std::unique_ptr<engine::Player> player;
    Object* clip = nullptr;
};

constexpr QRgb kWhite = 0xffffffff, kRed = 0xffff0000, kBlue = 0xff0000ff, kGreen = 0xff00ff00;

TEST(Drawing, FillArgumentsAsThePlayerReadsThem) {
    struct Case {
        const char* what;
        std::vector<Value> args;
        QRgb expect;
    };
    const Case cases[] = {
        {"colour", {Value(0xff0000)}, kRed},
        {"only the low 24 bits", {Value(double(0x7f0000ff))}, kBlue},
        {"-1 is white", {Value(-1)}, kWhite},
        {"null is black", {Value::null()}, 0xff000000},
        {"no colour: no fill", {}, kWhite},
        {"undefined colour: no fill", {Value(), Value(50)}, kWhite},
        {"undefined alpha: transparent", {Value(0xff), Value()}, kWhite},
        {"alpha 0", {Value(0xff), Value(0)}, kWhite},
        {"alpha past 100 is 100", {Value(0xff), Value(400)}, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas s;
        s.call(u"beginFill", c.args);
        s.rect(10, 10, 60, 60);
        s.call(u"endFill");
        EXPECT_EQ(s.pixel(30, 30), c.expect);
        EXPECT_EQ(s.pixel(80, 80), kWhite);
    }
}

TEST(Drawing, LaterFillsCoverEarlierStrokesAndOpenFillsClose) {
    Canvas s;
    s.call(u"beginFill", {Value(0xff)});
    s.call(u"lineStyle", {Value(10), Value(0x00ff00)});
    s.rect(0, 0, 50, 50);
    s.call(u"endFill");
    s.call(u"beginFill", {Value(0xff0000)});
    // Never ended and not back at its start: it shows closed all the same.
    s.call(u"moveTo", {Value(40), Value(40)});
    s.call(u"lineTo", {Value(90), Value(40)});
    s.call(u"lineTo", {Value(90), Value(90)});
    s.call(u"lineTo", {Value(40), Value(90)});
    EXPECT_EQ(s.pixel(20, 20), kBlue);
    EXPECT_EQ(s.pixel(20, 50), kGreen);      // the first square's stroke
    EXPECT_EQ(s.pixel(50, 60), kRed);        // the second fill over that stroke
    EXPECT_EQ(s.pixel(40, 40 + 20), kGreen); // the closing edge is stroked
    EXPECT_EQ(s.pixel(70, 70), kRed);
    // The line style carries over into the new fill and the strokes lie over it.
    EXPECT_EQ(s.pixel(70, 88), kGreen);
}

TEST(Drawing, BoundsHoldStrokesAndUnstyledEdges) {
    Canvas s;
    // Edges with neither fill nor line still count.
    s.rect(10, 10, 20, 30);
    EXPECT_EQ(s.number(s.clip, u"_width"), 10);
    EXPECT_EQ(s.number(s.clip, u"_height"), 20);
    s.call(u"clear");
    EXPECT_EQ(s.number(s.clip, u"_width"), 0);
    // Half the stroke on each side; a curve's bounds follow the curve, not its control point.
    s.call(u"lineStyle", {Value(4)});
    s.call(u"moveTo", {Value(0), Value(0)});
    s.call(u"curveTo", {Value(50), Value(100), Value(100), Value(0)});
    EXPECT_EQ(s.number(s.clip, u"_width"), 104);
    EXPECT_EQ(s.number(s.clip, u"_height"), 54);
    const Value b = s.call(u"getBounds", {Value(s.clip)});
    EXPECT_EQ(s.number(b.asObject(), u"xMin"), -2);
    EXPECT_EQ(s.number(b.asObject(), u"yMax"), 52);
}

TEST(Drawing, GradientArgumentsThatMakeNoGradient) {
    struct Case {
        const char* what;
        const char16_t* type;
        bool equalLengths;
        double lastRatio;
        QRgb expect; // at the left end of a red to blue gradient over an earlier green fill
    };
    const Case cases[] = {
        {"valid", u"linear", true, 255, kRed},
        {"type is case-sensitive", u"LINEAR", true, 255, kGreen},
        {"lists of different lengths", u"linear", false, 255, kGreen},
        {"ratio past 255", u"linear", true, 256, kGreen},
        {"ratio fractions count down", u"linear", true, 255.9, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas s;
        s.call(u"beginFill", {Value(0x00ff00)});
        Machine& m = s.machine();
        Object* box = m.newObject();
        m.set(box, m.name(u"matrixType"), Value(QStringLiteral("box")));
        for (auto [k, v] : {std::pair{u"x", 0}, {u"y", 0}, {u"w", 100}, {u"h", 100}, {u"r", 0}})
            m.set(box, m.name(k), Value(v));
        s.call(u"beginGradientFill",
               {Value(QString::fromUtf16(c.type)), Value(s.array({0xff0000, 0x0000ff})),
                Value(c.equalLengths ? s.array({100, 100}) : s.array({100})),
                Value(s.array({0, c.lastRatio})), Value(box)});
        s.rect(0, 0, 100, 100);
        s.call(u"endFill");
        const QRgb got = s.pixel(1, 50); // the gradient's first entry, nearly its first colour
        EXPECT_LE(std::abs(qRed(got) - qRed(c.expect)), 8);
        EXPECT_LE(std::abs(qGreen(got) - qGreen(c.expect)), 8);
        EXPECT_LE(std::abs(qBlue(got) - qBlue(c.expect)), 8);
    }
    // No type at all ends the fill.
    Canvas s;
    s.call(u"beginFill", {Value(0x00ff00)});
    s.call(u"beginGradientFill", {});
    s.rect(0, 0, 100, 100);
    EXPECT_EQ(s.pixel(50, 50), kWhite);
}

TEST(Drawing, DuplicatesCopyTheDrawingAndItsState) {
    Canvas s;
    s.call(u"beginFill", {Value(0xff)});
    s.call(u"moveTo", {Value(0), Value(0)});
    s.call(u"lineTo", {Value(40), Value(0)});
    const Value dup = s.call(u"duplicateMovieClip", {Value(QStringLiteral("d")), Value(2)});
    ASSERT_TRUE(dup.isObject());
    // The copy goes on with the open fill where the source stood; the source is untouched.
    s.call(dup.asObject(), u"lineTo", {Value(40), Value(40)});
    s.call(dup.asObject(), u"lineTo", {Value(0), Value(40)});
    s.call(dup.asObject(), u"endFill");
    s.machine().set(dup.asObject(), s.machine().name(u"_x"), Value(50));
    EXPECT_EQ(s.pixel(70, 20), kBlue);
    EXPECT_EQ(s.pixel(20, 20), kWhite);
}

TEST(Drawing, MethodsAreHiddenFromVersion5Movies) {
    Canvas s(5);
    EXPECT_TRUE(s.machine().get(s.root(), s.machine().name(u"beginFill")).isUndefined());
    Canvas s6(6);
    EXPECT_TRUE(s6.machine().get(s6.root(), s6.machine().name(u"beginFill")).isObject());
    EXPECT_TRUE(s6.machine().get(s6.root(), s6.machine().name(u"lineGradientStyle")).isUndefined());
}

TEST(Drawing, HostileDrawingIsBounded) {
    engine::Drawing d;
    d.beginFill(engine::swf::FillStyle());
    for (int i = 0; i < 400000; ++i)
        d.lineTo(QPointF(i % 2 ? 1e300 : -qInf(), qQNaN()));
    const QRectF b = d.bounds();
    EXPECT_TRUE(std::isfinite(b.width()));
    EXPECT_LE(d.geometry().edges.size(), size_t(1) << 19);
}

} // namespace

namespace {

// Two drawn clips: "a" a red square 0..50, "m" a blue square 25..75, and "box" holding "inner",
// a green square 0..20 moved to 60,60 by its parent.
struct MaskStage : Canvas {
    MaskStage() {
        a = clip;
        m = call(root(), u"createEmptyMovieClip", {Value(QStringLiteral("m")), Value(2)})
                .asObject();
        box = call(root(), u"createEmptyMovieClip", {Value(QStringLiteral("box")), Value(3)})
                  .asObject();
        inner = call(box, u"createEmptyMovieClip", {Value(QStringLiteral("inner")), Value(1)})
                    .asObject();
        fill(a, 0xff0000, 0, 50);
        fill(m, 0x0000ff, 25, 75);
        fill(inner, 0x00ff00, 0, 20);
        machine().set(box, machine().name(u"_x"), Value(60));
        machine().set(box, machine().name(u"_y"), Value(60));
    }
    void fill(Object* o, int rgb, double from, double to) {
        clip = o;
        call(u"beginFill", {Value(rgb)});
        rect(from, from, to, to);
        call(u"endFill");
    }
    Object *a, *m, *box, *inner;
};

} // namespace

TEST(ScriptMask, CutsTheMaskeeAndHidesTheMask) {
    MaskStage s;
    EXPECT_EQ(s.call(s.a, u"setMask", {Value(s.m)}).isUndefined(), false);
    EXPECT_EQ(s.pixel(10, 10), kWhite); // red outside the mask
    EXPECT_EQ(s.pixel(40, 40), kRed);   // red inside it
    EXPECT_EQ(s.pixel(60, 30), kWhite); // the mask itself is not drawn
    // A mask elsewhere in the tree cuts by where it is on stage, its parent's move included.
    s.call(s.a, u"setMask", {Value(s.inner)});
    EXPECT_EQ(s.pixel(60, 30), kBlue); // "m" is back
    EXPECT_EQ(s.pixel(70, 70), kBlue); // and "inner", a mask now, is not drawn over it
    EXPECT_EQ(s.pixel(78, 78), kWhite);
    EXPECT_EQ(s.pixel(10, 10), kWhite); // "a" lies outside its mask
    s.machine().set(s.box, s.machine().name(u"_x"), Value(30));
    s.machine().set(s.box, s.machine().name(u"_y"), Value(30));
    s.machine().set(s.m, s.machine().name(u"_visible"), Value(false));
    EXPECT_EQ(s.pixel(40, 40), kRed);
    EXPECT_EQ(s.pixel(20, 20), kWhite);
    // Taking the mask off, or removing it, shows both again.
    s.call(s.a, u"setMask", {Value::null()});
    EXPECT_EQ(s.pixel(10, 10), kRed);
    EXPECT_EQ(s.pixel(45, 45), kGreen);
    s.call(s.a, u"setMask", {Value(s.inner)});
    s.call(s.box, u"removeMovieClip");
    EXPECT_EQ(s.pixel(10, 10), kRed);
}

// hitTest with the shape flag: a fill holds its top and right edges but not its left and
// bottom ones; without the flag the whole box counts, edges and all.
TEST(Drawing, HitTestOnTheEdgesOfAFill) {
    struct Case {
        double x, y;
        bool shape, box;
    } cases[] = {
        {10, 10, false, true}, {30, 10, true, true},    {50, 10, true, true},
        {10, 30, false, true}, {50, 30, true, true},    {30, 50, false, true},
        {15, 15, true, true},  {9.5, 30, false, false}, {30, 5, false, false},
    };
    for (bool inverted : {false, true}) {
        Canvas s;
        s.call(u"beginFill", {Value(0xff0000)});
        if (inverted) { // drawn the other way round: the same area
            s.call(u"moveTo", {Value(10), Value(10)});
            for (auto [x, y] : {std::pair{10, 50}, {50, 50}, {50, 10}, {10, 10}})
                s.call(u"lineTo", {Value(x), Value(y)});
        } else {
            s.rect(10, 10, 50, 50);
        }
        s.call(u"endFill");
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1,%2 %3").arg(c.x).arg(c.y).arg(inverted).toStdString());
            EXPECT_EQ(s.call(u"hitTest", {Value(c.x), Value(c.y), Value(true)}).boolean(), c.shape);
            EXPECT_EQ(s.call(u"hitTest", {Value(c.x), Value(c.y), Value(false)}).boolean(), c.box);
        }
    }
}

TEST(ScriptMask, OneMaskCutsOneClip) {
    MaskStage s;
    s.call(s.a, u"setMask", {Value(s.inner)});
    s.call(s.m, u"setMask", {Value(s.inner)}); // taken over: "a" is whole again
    EXPECT_EQ(s.pixel(10, 10), kRed);
    EXPECT_EQ(s.pixel(30, 30), kRed); // "m" is cut to inner's 60..80
    EXPECT_EQ(s.pixel(65, 65), kBlue);
    EXPECT_EQ(s.pixel(78, 78), kWhite);
}

TEST(RootPlace, ScriptsMoveAndHideTheRoot) {
    Canvas s;
    s.call(u"beginFill", {Value(0xff0000)});
    s.rect(0, 0, 20, 20);
    s.call(u"endFill");
    Machine& m = s.machine();
    m.set(s.root(), m.name(u"_x"), Value(50));
    EXPECT_EQ(m.toString(m.get(s.root(), m.name(u"_x"))).text(), "50");
    EXPECT_EQ(s.pixel(10, 10), kWhite);
    EXPECT_EQ(s.pixel(60, 10), kRed);
    // The stage sees the moved root: a point in the clip lies 50 px further right.
    Object* pt = m.newObject();
    m.set(pt, m.name(u"x"), Value(1));
    m.set(pt, m.name(u"y"), Value(1));
    s.call(u"localToGlobal", {Value(pt)});
    EXPECT_EQ(m.toString(m.get(pt, m.name(u"x"))).text(), "51");
    m.set(s.root(), m.name(u"_visible"), Value(false));
    EXPECT_EQ(s.pixel(60, 10), kWhite);
    // Rotation: NaN is ignored, an endless turn reads back NaN.
    m.set(s.clip, m.name(u"_rotation"), Value(30));
    m.set(s.clip, m.name(u"_rotation"), Value(qQNaN()));
    EXPECT_EQ(m.toString(m.get(s.clip, m.name(u"_rotation"))).text(), "30");
    m.set(s.clip, m.name(u"_rotation"), Value(qInf()));
    EXPECT_EQ(m.toString(m.get(s.clip, m.name(u"_rotation"))).text(), "NaN");
}

TEST(RootPlace, OpaqueBackgroundFillsTheClipsBox) {
    Canvas s;
    s.call(u"lineStyle", {Value(0), Value(0xff0000)});
    s.call(u"moveTo", {Value(10), Value(10)});
    s.call(u"lineTo", {Value(60), Value(60)});
    EXPECT_EQ(s.pixel(50, 20), kWhite);
    s.machine().set(s.clip, s.machine().name(u"opaqueBackground"), Value(0x0000ff));
    EXPECT_EQ(s.pixel(50, 20), kBlue);
    EXPECT_EQ(s.pixel(80, 80), kWhite);
    s.machine().set(s.clip, s.machine().name(u"opaqueBackground"), Value::null());
    EXPECT_EQ(s.pixel(50, 20), kWhite);
}
