// The script classes beside MovieClip that reach the display list: Color, flash.geom's
// ColorTransform and Transform, flash.filters and flash.display.BitmapData, through the
// machine's property rules with no byte code.
#include "engine/script/machine.h"
#include "engine/swf/filters.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using engine::ScriptStage;
using engine::TimelineInstance;
using engine::script::Machine;
using engine::script::Object;
using engine::script::Value;

// A 20x20 stage with a white 10 px square clip "mc" at the origin.
struct Stage {
    // Loads a 20×20 movie whose one frame places a sprite named "mc" at depth 1; the sprite's own
    // frame holds the white square. It then sets the machine's version to the movie's.
    explicit Stage(int version = 8) {
        swfw::Movie m(version, QSize(20, 20));
        const int square = enginetest::square(m, 10, qRgb(255, 255, 255));
        swfw::Timeline t;
        t.place({.depth = 1, .character = square});
        t.showFrame();
        const int id = m.defineSprite(t);
        m.place({.depth = 1, .character = id, .name = QStringLiteral("mc")});
        m.showFrame();
        player = std::make_unique<engine::Player>(enginetest::load(m), false);
        machine().setVersion(version);
    }
    ScriptStage& stage() { return player->state().stage(); }
    Machine& machine() { return stage().machine(); }
    Object* root() { return player->state().root->object; }
    // Looks "mc" up by name on the root at each call, so it follows whatever the name resolves to
    // at that moment.
    Object* mc() { return get(root(), "mc").asObject(); }
    // Goes from the script object to its timeline instance and dereferences that instance's
    // display entry, so it needs mc to be a clip on the display list.
    engine::DisplayObject& display() { return *ScriptStage::instanceOf(mc())->display(); }
    Value get(const Value& o, const char* name) {
        return machine().get(o, machine().name(QString::fromLatin1(name)));
    }
    void set(const Value& o, const char* name, const Value& v) {
        // Writes through o.asObject(), so o must hold an object.
        machine().set(o.asObject(), machine().name(QString::fromLatin1(name)), v);
    }
    // Walks a dotted name from the global object one property at a time; make uses it to find
    // classes such as flash.geom.Matrix.
    Value path(const char* dotted) {
        Value v(machine().global());
        for (const QString& part : QString::fromLatin1(dotted).split(u'.'))
            v = machine().get(v, machine().name(part));
        return v;
    }
    Value make(const char* cls, std::vector<Value> args = {}) {
        return machine().construct(path(cls), args);
    }
    Value call(const Value& o, const char* method, std::vector<Value> args = {}) {
        return machine().callMethod(o, machine().name(QString::fromLatin1(method)), args);
    }
    double num(const Value& v) { return machine().toNumber(v); }
    std::string text(const Value& v) { return machine().toString(v).text().toStdString(); }
    QImage frame() { return enginetest::frame(*player, QSize(20, 20)); }

    std::unique_ptr<engine::Player> player;
};

// Builds a plain object with the given own numeric fields, which is the shape that setTransform
// reads.
Value obj(Stage& s, std::initializer_list<std::pair<const char*, double>> fields) {
    Object* o = s.machine().newObject();
    for (auto [k, v] : fields)
        s.set(Value(o), k, Value(v));
    return Value(o);
}

TEST(DisplayScript, ColorKeepsTheClipsTransformInItsSteps) {
    Stage s;
    const Value color = s.make("Color", {Value(s.mc())});
    // setRGB puts the colour into the additive terms and zeroes the multipliers: the red
    // multiplier is 0 and the blue add is 0x3C, the low byte of 0x14283C.
    s.call(color, "setRGB", {Value(0x14283C)});
    EXPECT_EQ(s.num(s.call(color, "getRGB")), 0x14283C);
    EXPECT_EQ(s.display().colorTransform.mul[0], 0);
    EXPECT_EQ(s.display().colorTransform.add[2], 0x3C);

    // Percentages become 8.8 fixed point cut toward zero; 16 bits wrap around.
    const struct {
        const char* key;
        double given, read;
    } cases[] = {{"ra", 10, 9.765625},  {"ga", -10, -9.765625}, {"aa", 70, 69.921875},
                 {"ba", 12800, -12800}, {"rb", 65546, 10},      {"gb", -32832, 32704},
                 {"bb", 20.9, 20}};
    for (const auto& c : cases) {
        s.call(color, "setTransform", {obj(s, {{c.key, c.given}})});
        EXPECT_EQ(s.num(s.get(s.call(color, "getTransform"), c.key)), c.read) << c.key;
    }
    // Inherited fields are not read.
    const Value proto = obj(s, {{"ab", -66}});
    // child carries ab = -66 only through its prototype, and no earlier case set ab, so the
    // reading of 0 shows that the inherited value was not applied.
    Object* child = s.machine().newObject();
    child->setProto(proto.asObject());
    s.call(color, "setTransform", {Value(child)});
    EXPECT_EQ(s.num(s.get(s.call(color, "getTransform"), "ab")), 0);
    // The root has no display entry of its own but keeps a transform too.
    const Value rootColor = s.make("Color", {Value(s.root())});
    s.call(rootColor, "setRGB", {Value(0x102030)});
    EXPECT_EQ(s.num(s.call(rootColor, "getRGB")), 0x102030);
}

TEST(DisplayScript, ColorIsAGlobalAScriptMayDelete) {
    Stage s;
    Machine& m = s.machine();
    const auto color = m.name(u"Color");
    // Color is absent from the enumeration of the global object, yet remove answers true and later
    // lookups give undefined.
    for (const auto& n : m.enumerate(m.global()))
        EXPECT_NE(n.string().text(), QStringLiteral("Color")); // not listed
    EXPECT_TRUE(m.remove(m.global(), color));
    EXPECT_TRUE(m.get(Value(m.global()), color).isUndefined());
}

TEST(DisplayScript, TransformReadsAndMovesTheClip) {
    Stage s;
    s.set(Value(s.mc()), "_x", Value(7));
    const Value t = s.get(Value(s.mc()), "transform");
    // The clip's _x of 7 shows up as tx=7 in the matrix the transform reads.
    EXPECT_EQ(s.text(s.get(t, "matrix")), "(a=1, b=0, c=0, d=1, tx=7, ty=0)");
    // A matrix with scale 2, moved to 5,6, updates the clip: _xscale reads 200, _y reads 6, and
    // the 10 px square's pixel bounds become 20 px wide at 5,6.
    s.set(
        t, "matrix",
        s.make("flash.geom.Matrix", {Value(2), Value(0), Value(0), Value(2), Value(5), Value(6)}));
    EXPECT_EQ(s.num(s.get(Value(s.mc()), "_xscale")), 200);
    EXPECT_EQ(s.num(s.get(Value(s.mc()), "_y")), 6);
    EXPECT_EQ(s.text(s.get(t, "pixelBounds")), "(x=5, y=6, w=20, h=20)");

    // A ColorTransform given to a clip is floored to the clip's steps.
    const Value ct =
        s.make("flash.geom.ColorTransform", {Value(1), Value(-0.51), Value(0.1854), Value(0.3418),
                                             Value(0), Value(-462.5), Value(42.21), Value(0)});
    s.set(t, "colorTransform", ct);
    EXPECT_EQ(s.text(s.get(t, "colorTransform")),
              "(redMultiplier=1, greenMultiplier=-0.51171875, blueMultiplier=0.18359375, "
              "alphaMultiplier=0.33984375, redOffset=0, greenOffset=-463, blueOffset=42, "
              "alphaOffset=0)");
    // Setting rgb on the ColorTransform object itself reads back the same colour and leaves
    // redMultiplier at 0.
    s.set(ct, "rgb", Value(0x123456));
    EXPECT_EQ(s.num(s.get(ct, "rgb")), 0x123456);
    EXPECT_EQ(s.num(s.get(ct, "redMultiplier")), 0);
}

TEST(DisplayScript, FilterFieldsAreClampedAsThePlayerDoes) {
    Stage s;
    const Value blur = s.make("flash.filters.BlurFilter");
    // blurX is clamped to 0..255 and keeps fractions such as 100.5. quality is cut to a whole
    // number and capped at 15. NaN is stored and read back unchanged.
    const struct {
        const char* field;
        double given;
        const char* read;
    } cases[] = {
        {"blurX", -1, "0"},        {"blurX", 256, "255"},
        {"blurY", 100.5, "100.5"}, {"quality", 2.5, "2"},
        {"quality", 100, "15"},    {"blurX", std::numeric_limits<double>::quiet_NaN(), "NaN"}};
    for (const auto& c : cases) {
        s.set(blur, c.field, Value(c.given));
        EXPECT_EQ(s.text(s.get(blur, c.field)), c.read) << c.field << " " << c.given;
    }
    const Value glow = s.make("flash.filters.GlowFilter");
    // alpha is kept in 1/255 steps: 0.5 × 255 = 127.5 → 127, and 127/255 ≈ 0.498039215686275. 1.5
    // is capped at 1. color -305419896 is 0xEDCBA988 in 32 bits, whose low 24 bits 0xCBA988 are
    // 13347208. strength is capped at 255.
    const struct {
        const char* field;
        double given;
        const char* read;
    } glowCases[] = {{"alpha", 0.5, "0.498039215686275"},
                     {"alpha", 1.5, "1"},
                     {"color", -305419896, "13347208"},
                     {"strength", 256, "255"}};
    for (const auto& c : glowCases) {
        s.set(glow, c.field, Value(c.given));
        EXPECT_EQ(s.text(s.get(glow, c.field)), c.read) << c.field;
    }
    // The angle given as 366 reads back as 6, which is 366 − 360.
    EXPECT_EQ(
        s.text(s.get(s.make("flash.filters.DropShadowFilter", {Value(4), Value(366)}), "angle")),
        "6");
    // The base BitmapFilter class answers undefined from clone.
    EXPECT_TRUE(s.call(s.make("flash.filters.BitmapFilter"), "clone").isUndefined());
}

TEST(DisplayScript, ClipFiltersBecomeRecordsAndComeBackAsCopies) {
    Stage s;
    const Value blur = s.make("flash.filters.BlurFilter", {Value(8), Value(2), Value(3)});
    const Value map = s.make("flash.filters.DisplacementMapFilter");
    Object* list = s.machine().newArray({blur, map});
    s.set(Value(s.mc()), "filters", Value(list));

    // The renderer's records hold the blur; the map has no record but is remembered.
    const auto records = engine::swf::parseStoredFilterList(s.display().filters);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, engine::swf::Filter::Type::Blur);
    EXPECT_EQ(records[0].blurX, 8);
    EXPECT_EQ(records[0].passes, 3);

    // Reading filters gives a fresh array of both filters; its first item is a different object
    // from blur, carrying the same blurY of 2.
    const Value back = s.get(Value(s.mc()), "filters");
    EXPECT_EQ(s.num(s.get(back, "length")), 2);
    const Value first = s.get(back, "0");
    EXPECT_NE(first.asObject(), blur.asObject());
    EXPECT_EQ(s.num(s.get(first, "blurY")), 2);
    // Changing a copy changes nothing on the clip.
    s.set(first, "blurY", Value(50));
    // A second read after changing the copy still gives 2, because each read copies the clip's
    // stored filters.
    EXPECT_EQ(s.num(s.get(s.get(s.get(Value(s.mc()), "filters"), "0"), "blurY")), 2);

    // Assigning an empty array clears the display entry's stored filters.
    s.set(Value(s.mc()), "filters", Value(s.machine().newArray()));
    EXPECT_TRUE(s.display().filters.isEmpty());
}

TEST(DisplayScript, BitmapDataIsBoundedAndRoundsAsStoredPremultiplied) {
    Stage s;
    // Sizes past the bound, zero or negative make no image.
    const std::pair<double, double> refused[] = {{2881, 1}, {1, 2881},    {0, 5},
                                                 {-3, 5},   {1e12, 1e12}, {std::nan(""), 4}};
    // 2880 is the largest accepted side. 2881 on either side, zero, negative, huge or NaN sizes
    // give an object without a width.
    for (auto [w, h] : refused) {
        const Value b = s.make("flash.display.BitmapData", {Value(w), Value(h)});
        EXPECT_TRUE(s.get(b, "width").isUndefined()) << w << "x" << h;
    }
    EXPECT_EQ(s.num(s.get(s.make("flash.display.BitmapData", {Value(2880), Value(1)}), "width")),
              2880);

    // A transparent 3×3 image. Pixels read back through premultiplied storage: at alpha 0xaa the
    // blue 0xdd reads 0xdc, zero alpha loses the colour entirely, and the other cases return
    // unchanged.
    const Value b = s.make("flash.display.BitmapData", {Value(3), Value(3), Value(true)});
    const struct {
        uint32_t written, read;
    } pixels[] = {{0xaabbccdd, 0xaabbccdc},
                  {0x80ffffff, 0x80ffffff},
                  {0x98755432, 0x98755432},
                  {0x00ffffff, 0x00000000},
                  {0xffabcdef, 0xffabcdef}};
    for (const auto& p : pixels) {
        s.call(b, "setPixel32", {Value(1), Value(1), Value(double(p.written))});
        EXPECT_EQ(static_cast<uint32_t>(s.num(s.call(b, "getPixel32", {Value(1), Value(1)}))),
                  p.read)
            << std::hex << p.written;
    }
    // Opaque images keep no alpha.
    const Value opaque = s.make("flash.display.BitmapData", {Value(2), Value(2), Value(false)});
    // In the opaque image the written alpha 0x80 becomes 0xff, while the colour is kept.
    s.call(opaque, "setPixel32", {Value(0), Value(0), Value(double(0x80112233u))});
    EXPECT_EQ(static_cast<uint32_t>(s.num(s.call(opaque, "getPixel32", {Value(0), Value(0)}))),
              0xff112233u);
    // Too few arguments answer -1; outside the image reads 0.
    EXPECT_EQ(s.num(s.call(b, "getPixel", {Value(1)})), -1);
    EXPECT_EQ(s.num(s.call(b, "getPixel", {Value(-1), Value(0)})), 0);

    // After dispose, width reads -1 and getPixel answers -1.
    s.call(b, "dispose");
    EXPECT_EQ(s.num(s.get(b, "width")), -1);
    EXPECT_EQ(s.num(s.call(b, "getPixel", {Value(0), Value(0)})), -1);
}

// The rectangle is a flash.geom.Rectangle made afresh; with that class gone it reads -1.
TEST(DisplayScript, BitmapDataRectangleNeedsTheRectangleClass) {
    Stage s;
    const Value b = s.make("flash.display.BitmapData", {Value(3), Value(2)});
    EXPECT_EQ(s.text(s.get(b, "rectangle")), "(x=0, y=0, w=3, h=2)");
    // Replacing flash.geom.Rectangle with the number 42 makes rectangle read -1, since each read
    // builds it from that class; width still reads 3.
    s.set(s.path("flash.geom"), "Rectangle", Value(42));
    EXPECT_EQ(s.num(s.get(b, "rectangle")), -1);
    EXPECT_EQ(s.num(s.get(b, "width")), 3);
}

TEST(DisplayScript, BitmapDataOperations) {
    Stage s;
    // Makes a 4×4 transparent image filled with the given 32-bit ARGB value.
    auto bitmap = [&](double fill) {
        return s.make("flash.display.BitmapData", {Value(4), Value(4), Value(true), Value(fill)});
    };
    auto pixel = [&](const Value& b, int x, int y) {
        return static_cast<uint32_t>(s.num(s.call(b, "getPixel32", {Value(x), Value(y)})));
    };
    auto rect = [&](int x, int y, int w, int h) {
        return s.make("flash.geom.Rectangle", {Value(x), Value(y), Value(w), Value(h)});
    };
    auto point = [&](int x, int y) { return s.make("flash.geom.Point", {Value(x), Value(y)}); };

    const Value a = bitmap(double(0xff0000ffu));
    // Paints a 2×2 red square at 1,1 over the blue image; corner 0,0 stays blue.
    s.call(a, "fillRect", {rect(1, 1, 2, 2), Value(double(0xffff0000u))});
    EXPECT_EQ(pixel(a, 0, 0), 0xff0000ffu);
    EXPECT_EQ(pixel(a, 2, 2), 0xffff0000u);

    // floodFill fills what touches, not what does not.
    const Value f = s.call(a, "clone");
    // Filling from 0,0 turns the connected blue border green and answers 1. The red square, which
    // the fill does not reach, keeps its colour.
    EXPECT_EQ(s.num(s.call(f, "floodFill", {Value(0), Value(0), Value(double(0xff00ff00u))})), 1);
    EXPECT_EQ(pixel(f, 3, 3), 0xff00ff00u);
    EXPECT_EQ(pixel(f, 1, 1), 0xffff0000u);
    EXPECT_EQ(pixel(a, 0, 0), 0xff0000ffu); // the clone is its own image

    // copyPixels clips to both images.
    const Value c = bitmap(0);
    // Copying all of a to point 2,2 leaves only a 2×2 part inside c: a's 0,0 (blue) lands at 2,2
    // and a's 1,1 (red) at 3,3, while c's 1,1 keeps its 0.
    s.call(c, "copyPixels", {a, rect(0, 0, 4, 4), point(2, 2)});
    EXPECT_EQ(pixel(c, 2, 2), 0xff0000ffu);
    EXPECT_EQ(pixel(c, 3, 3), 0xffff0000u);
    EXPECT_EQ(pixel(c, 1, 1), 0u);

    // copyChannel: red into blue.
    const Value ch = bitmap(double(0xff000000u));
    // Channel 1 of a goes into channel 4 of ch: at 1,1 a's red 0xff becomes blue, and at 0,0 a's
    // red is 0, so the pixel stays opaque black.
    s.call(ch, "copyChannel", {a, rect(0, 0, 4, 4), point(0, 0), Value(1), Value(4)});
    EXPECT_EQ(pixel(ch, 1, 1), 0xff0000ffu);
    EXPECT_EQ(pixel(ch, 0, 0), 0xff000000u);

    // threshold counts what it changed.
    const Value t = bitmap(0);
    // Every pixel of a whose full value equals red is set to green in t; the 2×2 square gives the
    // count of 4.
    EXPECT_EQ(s.num(s.call(t, "threshold",
                           {a, rect(0, 0, 4, 4), point(0, 0), Value(QStringLiteral("==")),
                            Value(double(0xffff0000u)), Value(double(0xff00ff00u)),
                            Value(double(0xffffffffu))})),
              4);
    EXPECT_EQ(pixel(t, 1, 2), 0xff00ff00u);

    // With a full mask, the pixels equal to red span the square at 1,1, two pixels each way.
    EXPECT_EQ(s.text(s.call(a, "getColorBoundsRect",
                            {Value(double(0xffffffffu)), Value(double(0xffff0000u))})),
              "(x=1, y=1, w=2, h=2)");
    // An image compared with itself answers 0; an image whose width differs answers -3.
    EXPECT_EQ(s.num(s.call(a, "compare", {a})), 0);
    EXPECT_EQ(
        s.num(s.call(a, "compare", {s.make("flash.display.BitmapData", {Value(5), Value(4)})})),
        -3);

    // Filters run through the renderer's: a blur spreads one pixel to its neighbours, and the
    // area it may reach grows the rectangle.
    const Value spot =
        s.make("flash.display.BitmapData", {Value(9), Value(9), Value(true), Value(0)});
    s.call(spot, "setPixel32", {Value(4), Value(4), Value(double(0xffffffffu))});
    const Value blur = s.make("flash.filters.BlurFilter", {Value(4), Value(4), Value(1)});
    const Value out =
        s.make("flash.display.BitmapData", {Value(9), Value(9), Value(true), Value(0)});
    // Blurring a single white pixel gives its neighbour some alpha and leaves the centre below
    // full.
    s.call(out, "applyFilter", {spot, rect(0, 0, 9, 9), point(0, 0), blur});
    EXPECT_GT(pixel(out, 5, 4) >> 24, 0u);
    EXPECT_LT(pixel(out, 4, 4) >> 24, 255u);
    // The rectangle the blur may reach starts left of 0 and is wider than 9.
    const Value grown = s.call(spot, "generateFilterRect", {rect(0, 0, 9, 9), blur});
    EXPECT_LT(s.num(s.get(grown, "x")), 0);
    EXPECT_GT(s.num(s.get(grown, "width")), 9);

    // draw composes by its blend mode, named or numbered.
    const struct {
        Value mode;
        uint32_t expected;
    } blends[] = {{Value(), 0xffff0000u},
                  {Value(QStringLiteral("multiply")), 0xff000000u},
                  {Value(8), 0xffff00ffu}, // add
                  {Value(QStringLiteral("erase")), 0x00000000u}};
    for (const auto& blend : blends) {
        const Value dst = bitmap(double(0xff0000ffu));
        const Value red = bitmap(double(0xffff0000u));
        s.call(dst, "draw", {red, Value(), Value(), blend.mode});
        EXPECT_EQ(pixel(dst, 1, 1), blend.expected) << s.text(blend.mode);
    }

    // Work asked for beyond reason stays bounded by the image.
    const Value n = bitmap(0);
    // perlinNoise and noise are given tiny scales, huge counts and inverted ranges. The test only
    // asks that they return and that the image keeps its width of 4.
    s.call(n, "perlinNoise",
           {Value(1e-9), Value(1e-9), Value(1e9), Value(7), Value(true), Value(true)});
    s.call(n, "noise", {Value(5), Value(-100), Value(1e9)});
    EXPECT_EQ(s.num(s.get(n, "width")), 4);
}

TEST(DisplayScript, AttachedBitmapsShowLaterChanges) {
    Stage s;
    const Value b = s.make("flash.display.BitmapData",
                           {Value(4), Value(4), Value(false), Value(double(0xff00ff00u))});
    // Attaches the 4×4 green bitmap to the root at depth 10.
    s.call(Value(s.root()), "attachBitmap", {b, Value(10)});
    QImage img = s.frame();
    // 6,6 lies outside the 4×4 bitmap but inside mc's 10 px white square.
    EXPECT_EQ(img.pixel(6, 6), 0xffffffffu); // beside the bitmap: the white clip below it
    EXPECT_EQ(img.pixel(1, 1), 0xff00ff00u);
    // Changing the bitmap after attaching it shows in the next frame without attaching it again.
    s.call(b, "fillRect",
           {s.make("flash.geom.Rectangle", {Value(0), Value(0), Value(4), Value(4)}),
            Value(double(0xffff0000u))});
    img = s.frame();
    EXPECT_EQ(img.pixel(1, 1), 0xffff0000u);
}

} // namespace
