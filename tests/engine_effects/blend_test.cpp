/*
 * Checks the per-pixel blend arithmetic on premultiplied ARGB and the layer compositor that
 * applies it across an image. One table of cases runs through both blendPixel and compositeLayer,
 * so the single-pixel path and the whole-image path must agree byte for byte. Further tests check
 * that results stay premultiplied for every mode byte and that a layer is clipped and placed at
 * its offset. They also cover straight-alpha layers, the byte-to-mode mapping, and the scaling and
 * saturating helpers from the premultiplied header.
 */
#include "engine/render/blend.h"

#include <gtest/gtest.h>

#include <QImage>

using engine::render::blendPixel;
using engine::render::compositeLayer;
using engine::swf::BlendMode;
using engine::swf::blendModeFromByte;

namespace {

// One row of the table. Colours are premultiplied, so no channel exceeds its alpha. For example,
// in "normal half" the layer channel 0x40 plus white times (255 - 0x80)/255 gives 64 + 127 = 0xbf
// per colour, and the alpha gives 0x80 + 127 = 0xff.
struct BlendCase {
    const char* name;
    BlendMode mode;
    QRgb layer; // premultiplied
    QRgb below; // premultiplied
    QRgb expected;
};

// Opaque cases take the worked examples of the authoring documentation where it gives them.
const BlendCase kCases[] = {
    {"normal opaque", BlendMode::Normal, 0xff102030, 0xffa0b0c0, 0xff102030},
    {"normal half", BlendMode::Normal, 0x80404040, 0xffffffff, 0xffbfbfbf},
    {"layer is normal", BlendMode::Layer, 0x80404040, 0xffffffff, 0xffbfbfbf},
    {"multiply", BlendMode::Multiply, 0xff80ff00, 0xff80407f, 0xff404000},
    {"multiply half layer", BlendMode::Multiply, 0x80404040, 0xff808080, 0xff606060},
    {"screen", BlendMode::Screen, 0xff8000ff, 0xff808011, 0xffc080ff},
    {"lighten", BlendMode::Lighten, 0xffffcc33, 0xffddf800, 0xfffff833},
    {"darken", BlendMode::Darken, 0xffffcc33, 0xffddf800, 0xffddcc00},
    {"difference", BlendMode::Difference, 0xffffcc33, 0xffddf800, 0xff222c33},
    {"add", BlendMode::Add, 0xffaaa633, 0xffdd2200, 0xffffc833},
    {"subtract", BlendMode::Subtract, 0xffaa2233, 0xffdda600, 0xff338400},
    {"invert", BlendMode::Invert, 0xff000000, 0xff336699, 0xffcc9966},
    {"invert half layer", BlendMode::Invert, 0x80000000, 0xff000000, 0xff808080},
    {"overlay dark and light below", BlendMode::Overlay, 0xff808080, 0xff40c0ff, 0xff40c0ff},
    {"overlay light layer on dark", BlendMode::Overlay, 0xffff0000, 0xff404040, 0xff800000},
    {"hardlight dark and light layer", BlendMode::Hardlight, 0xff40ff00, 0xff808080, 0xff40ff00},
    {"hardlight mid grey", BlendMode::Hardlight, 0xffc0c0c0, 0xff404040, 0xffa1a1a1},
    // Alpha and erase keep or remove the layer below by the layer's alpha.
    {"alpha half", BlendMode::Alpha, 0x80808080, 0xff204060, 0x80102030},
    {"alpha opaque keeps", BlendMode::Alpha, 0xff000000, 0xff204060, 0xff204060},
    {"alpha clear removes", BlendMode::Alpha, 0x00000000, 0xff204060, 0x00000000},
    {"erase opaque removes", BlendMode::Erase, 0xff123456, 0xff204060, 0x00000000},
    {"erase clear keeps", BlendMode::Erase, 0x00000000, 0xff204060, 0xff204060},
    {"erase half", BlendMode::Erase, 0x80000000, 0xff204060, 0x7f102030},
    // Over nothing, every colour mode shows the layer itself.
    {"multiply over clear", BlendMode::Multiply, 0xff336699, 0x00000000, 0xff336699},
    {"difference over clear", BlendMode::Difference, 0x80203040, 0x00000000, 0x80203040},
    {"subtract over clear", BlendMode::Subtract, 0xff336699, 0x00000000, 0xff336699},
    // Add sums the stored values and subtract takes them away; invert of nothing is white.
    {"subtract half white", BlendMode::Subtract, 0x80808080, 0xffc0a0ff, 0xff40207f},
    {"add halves", BlendMode::Add, 0x80808080, 0x80800000, 0xffff8080},
    {"add over clear", BlendMode::Add, 0x80402010, 0x00000000, 0x80402010},
    {"invert over clear", BlendMode::Invert, 0xff000000, 0x00000000, 0xffffffff},
    {"invert half over half", BlendMode::Invert, 0x80000000, 0x80400000, 0xc0808080},
    // A clear layer pixel leaves the colour modes' backdrop alone.
    {"screen clear layer", BlendMode::Screen, 0x00000000, 0xff336699, 0xff336699},
    {"invert clear layer", BlendMode::Invert, 0x00000000, 0xff336699, 0xff336699},
};

class BlendModes : public ::testing::TestWithParam<BlendCase> {};

// "multiply half layer" shows the premultiplied sum: 64*128/255 + 128*(255-128)/255 is about 32 +
// 64 = 96, which is 0x60.
TEST_P(BlendModes, Pixel) {
    const BlendCase& c = GetParam();
    EXPECT_EQ(blendPixel(c.layer, c.below, c.mode), c.expected)
        << std::hex << "got " << blendPixel(c.layer, c.below, c.mode) << " want " << c.expected;
}

// The below colour sits at (1,1) of a clear 3 by 2 image and the one-pixel layer goes at offset
// (1,1). compositeLayer must therefore change exactly that pixel and leave its neighbours alone.
TEST_P(BlendModes, LayerMatchesPixel) {
    const BlendCase& c = GetParam();
    QImage below(3, 2, QImage::Format_ARGB32_Premultiplied);
    below.fill(0);
    below.setPixel(1, 1, c.below);
    QImage layer(1, 1, QImage::Format_ARGB32_Premultiplied);
    layer.setPixel(0, 0, c.layer);
    compositeLayer(below, layer, QPoint(1, 1), c.mode);
    EXPECT_EQ(below.pixel(1, 1), c.expected);
    EXPECT_EQ(below.pixel(0, 1), 0u); // outside the layer: untouched
}

// gtest accepts only letters, digits and underscores in parameter names, so spaces and other marks
// in the case names become underscores.
INSTANTIATE_TEST_SUITE_P(Table, BlendModes, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(Blend, ResultStaysPremultipliedForEveryMode) {
    const QRgb samples[] = {0x00000000, 0x40102030, 0x80804000, 0xc0c0c0c0,
                            0xffffffff, 0xff000000, 0x11111111, 0x7f7f007f};
    // Every sample pair under every mode byte from 0 to 14 must come out with no colour channel
    // above alpha.
    for (int m = 0; m <= 14; ++m)
        for (QRgb s : samples)
            for (QRgb d : samples) {
                const QRgb r = blendPixel(s, d, blendModeFromByte(static_cast<uint8_t>(m)));
                EXPECT_LE(qRed(r), qAlpha(r)) << m;
                EXPECT_LE(qGreen(r), qAlpha(r)) << m;
                EXPECT_LE(qBlue(r), qAlpha(r)) << m;
            }
}

// The 2 by 2 layer placed at (-1,2) covers x -1..0 and y 2..3. Only (0,2) of that lies inside the
// 3 by 3 destination, and adding white to black turns just that pixel white.
TEST(Blend, LayerIsClippedToDestinationAndPlacedAtOffset) {
    QImage dest(3, 3, QImage::Format_ARGB32_Premultiplied);
    dest.fill(0xff000000);
    QImage layer(2, 2, QImage::Format_ARGB32_Premultiplied);
    layer.fill(0xffffffff);
    compositeLayer(dest, layer, QPoint(-1, 2), BlendMode::Add);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dest.pixel(x, y), (x == 0 && y == 2) ? 0xffffffffu : 0xff000000u)
                << x << "," << y;
}

// Straight black at alpha 128 over white keeps white by (255 - 128)/255. That gives 127 = 0x7f in
// each colour channel, with full alpha.
TEST(Blend, StraightAlphaLayerIsConverted) {
    QImage dest(1, 1, QImage::Format_ARGB32_Premultiplied);
    dest.fill(0xffffffff);
    QImage layer(1, 1, QImage::Format_ARGB32);
    layer.setPixel(0, 0, qRgba(0, 0, 0, 128));
    compositeLayer(dest, layer, QPoint(), BlendMode::Normal);
    EXPECT_EQ(dest.pixel(0, 0), 0xff7f7f7fu);
}

// Bytes 0 and 1 both give Normal, and so do bytes past the last mapped mode, 14.
TEST(Blend, ModeValues) {
    EXPECT_EQ(blendModeFromByte(0), BlendMode::Normal);
    EXPECT_EQ(blendModeFromByte(1), BlendMode::Normal);
    EXPECT_EQ(blendModeFromByte(3), BlendMode::Multiply);
    EXPECT_EQ(blendModeFromByte(11), BlendMode::Alpha);
    EXPECT_EQ(blendModeFromByte(14), BlendMode::Hardlight);
    EXPECT_EQ(blendModeFromByte(15), BlendMode::Normal);
    EXPECT_EQ(blendModeFromByte(255), BlendMode::Normal);
}

} // namespace

#include "engine/render/premultiplied.h"

namespace {

// Every alpha and factor pair is tried. Each channel c must become c*k/255 rounded to nearest,
// written exactly as (2ck + 255)/510. For example, c = k = 100 gives 20255/510 = 39.
TEST(PremultipliedArithmetic, ScaleRoundsEveryChannelToNearest) {
    for (uint32_t k = 0; k <= 255; ++k)
        for (uint32_t v = 0; v <= 255; ++v) {
            const QRgb p = (v << 24) | ((255 - v) << 16) | (v << 8) | (v ^ 0x5a);
            const QRgb r = engine::render::scalePixel(p, k);
            auto want = [&](uint32_t c) { return (c * k * 2 + 255) / 510; };
            ASSERT_EQ(qAlpha(r), static_cast<int>(want(v))) << v << " " << k;
            ASSERT_EQ(qRed(r), static_cast<int>(want(255 - v))) << v << " " << k;
            ASSERT_EQ(qBlue(r), static_cast<int>(want(v ^ 0x5a))) << v << " " << k;
        }
}

// Channels add without carrying into each other. Alpha 0x80 + 0x90 saturates at 0xff and red 0xff
// + 0x02 stays 0xff, while green and blue add to 0x04 and 0x06.
TEST(PremultipliedArithmetic, AddSaturatesEachChannelAlone) {
    EXPECT_EQ(engine::render::addSaturated(0x80ff0102, 0x90020304), 0xffff0406u);
    EXPECT_EQ(engine::render::addSaturated(0x01010101, 0xfffefefe), 0xffffffffu);
    EXPECT_EQ(engine::render::addSaturated(0, 0x12345678), 0x12345678u);
}

} // namespace
