/*
 * Checks parseFilterList against hand-built lists: a count byte, then, for each filter, a type
 * byte and its fields. The Bytes helper writes those fields little-endian, as 16.16 or 8.8 fixed
 * point or as raw float bits, so expected values can be stated as plain numbers. The tests cover
 * every filter kind, the empty list, clamping of out-of-range values and the cap on gradient
 * stops. They also check that MovieError is thrown for lists that run past their data or name an
 * unknown kind.
 */
#include "engine/swf/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

using engine::MovieError;
using engine::swf::Filter;
using engine::swf::parseFilterList;
using engine::swf::Reader;
using Type = engine::swf::Filter::Type;

namespace {

// Little-endian bytes as a FILTERLIST stores them.
struct Bytes {
    QByteArray b;
    Bytes& u8(int v) {
        b.append(static_cast<char>(v));
        return *this;
    }
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<int>((v >> (8 * i)) & 0xff));
        return *this;
    }
    // 16.16 fixed point: the value times 65536, truncated toward zero and stored as a signed
    // 32-bit word. For example, 4.5 becomes 0x00048000.
    Bytes& fixed16(double v) { return u32(static_cast<uint32_t>(static_cast<int32_t>(v * 65536))); }
    // 8.8 fixed point in two bytes, low byte first. For example, 1.5 becomes 0x0180.
    Bytes& fixed8(double v) {
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(v * 256));
        return u8(s & 0xff).u8(s >> 8);
    }
    // Copies the float's bits unchanged, so NaN and infinity can be written.
    Bytes& f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    Bytes& rgba(QRgb c) { return u8(qRed(c)).u8(qGreen(c)).u8(qBlue(c)).u8(qAlpha(c)); }
};

// Optionally reports how far the reader got, which lets a test check that the parser stopped
// exactly at the end of the list.
std::vector<Filter> parse(const Bytes& bytes, size_t* consumed = nullptr) {
    Reader r(bytes.b);
    auto filters = parseFilterList(r);
    if (consumed)
        *consumed = r.pos();
    return filters;
}

TEST(FilterList, EveryKindWithItsFields) {
    Bytes b;
    // The filter count. Each filter below starts with its type byte, 0 to 7 in this order.
    b.u8(8);
    // Drop shadow: inner, knockout, composite source, 3 passes.
    b.u8(0).rgba(qRgba(10, 20, 30, 200)).fixed16(4.5).fixed16(6).fixed16(std::numbers::pi / 4);
    // In the flag byte, 0x80 gives inner, 0x40 knockout and 0x20 composite source, and passes sit
    // in the low bits. The blur's flag byte below instead carries its passes shifted left by 3.
    b.fixed16(5).fixed8(1.5).u8(0x80 | 0x40 | 0x20 | 3);
    // Blur: 2 passes.
    b.u8(1).fixed16(16).fixed16(8).u8(2 << 3);
    // Glow: hide object, 1 pass.
    b.u8(2).rgba(qRgba(255, 0, 0, 255)).fixed16(5).fixed16(5).fixed8(2).u8(0x01);
    // Bevel: on top, 2 passes; highlight stored first.
    b.u8(3).rgba(qRgba(255, 255, 255, 255)).rgba(qRgba(0, 0, 0, 255)).fixed16(3).fixed16(3);
    b.fixed16(1).fixed16(4).fixed8(1).u8(0x20 | 0x10 | 2);
    // Gradient glow with two stops.
    b.u8(4).u8(2).rgba(qRgba(0, 255, 0, 0)).rgba(qRgba(0, 255, 0, 255)).u8(0).u8(255);
    b.fixed16(2).fixed16(2).fixed16(0).fixed16(0).fixed8(1).u8(0x20 | 1);
    // Convolution 3x1.
    b.u8(5).u8(3).u8(1).f32(2).f32(10).f32(1).f32(0).f32(-1).rgba(qRgba(1, 2, 3, 4)).u8(0x03);
    // Colour matrix.
    b.u8(6);
    for (int i = 0; i < 20; ++i)
        b.f32(static_cast<float>(i));
    // Gradient bevel with three stops.
    b.u8(7).u8(3).rgba(0xffffffff).rgba(0x00000000).rgba(0xff000000).u8(0).u8(128).u8(255);
    b.fixed16(4).fixed16(4).fixed16(0.5).fixed16(2).fixed8(0.5).u8(0x80 | 4);
    b.u8(0xAB); // what follows the list

    size_t used = 0;
    const auto f = parse(b, &used);
    // The parser must stop just before the trailing 0xAB byte.
    EXPECT_EQ(used, static_cast<size_t>(b.b.size() - 1));
    ASSERT_EQ(f.size(), 8u);

    EXPECT_EQ(f[0].type, Type::DropShadow);
    EXPECT_EQ(f[0].color, qRgba(10, 20, 30, 200));
    EXPECT_DOUBLE_EQ(f[0].blurX, 4.5);
    EXPECT_DOUBLE_EQ(f[0].blurY, 6);
    // The check is near rather than equal because 16.16 truncation loses a little: pi/4 times
    // 65536 is 51471.85, stored as 51471, about 1.3e-5 off.
    EXPECT_NEAR(f[0].angle, std::numbers::pi / 4, 1e-4);
    EXPECT_DOUBLE_EQ(f[0].distance, 5);
    EXPECT_DOUBLE_EQ(f[0].strength, 1.5);
    EXPECT_TRUE(f[0].inner && f[0].knockout && f[0].compositeSource);
    EXPECT_EQ(f[0].passes, 3);

    EXPECT_EQ(f[1].type, Type::Blur);
    EXPECT_DOUBLE_EQ(f[1].blurX, 16);
    EXPECT_DOUBLE_EQ(f[1].blurY, 8);
    EXPECT_EQ(f[1].passes, 2);

    EXPECT_EQ(f[2].type, Type::Glow);
    EXPECT_DOUBLE_EQ(f[2].strength, 2);
    // The glow's flag byte 0x01 lacks 0x20, so compositeSource is false, and its low bits give one
    // pass.
    EXPECT_FALSE(f[2].compositeSource);
    EXPECT_FALSE(f[2].inner || f[2].knockout);
    EXPECT_EQ(f[2].passes, 1);

    EXPECT_EQ(f[3].type, Type::Bevel);
    EXPECT_EQ(f[3].highlight, qRgba(255, 255, 255, 255));
    EXPECT_EQ(f[3].color, qRgba(0, 0, 0, 255));
    EXPECT_DOUBLE_EQ(f[3].distance, 4);
    EXPECT_TRUE(f[3].onTop && f[3].compositeSource);
    EXPECT_EQ(f[3].passes, 2);

    EXPECT_EQ(f[4].type, Type::GradientGlow);
    ASSERT_EQ(f[4].gradientColors.size(), 2u);
    EXPECT_EQ(f[4].gradientColors[1], qRgba(0, 255, 0, 255));
    EXPECT_EQ(f[4].gradientRatios, (std::vector<uint8_t>{0, 255}));
    EXPECT_EQ(f[4].passes, 1);

    EXPECT_EQ(f[5].type, Type::Convolution);
    EXPECT_EQ(f[5].matrixX, 3);
    EXPECT_EQ(f[5].matrixY, 1);
    // The kernel values follow the divisor and the bias in the stream; a 3 by 1 matrix has three
    // of them.
    EXPECT_EQ(f[5].kernel, (std::vector<float>{1, 0, -1}));
    EXPECT_FLOAT_EQ(f[5].divisor, 2);
    EXPECT_FLOAT_EQ(f[5].bias, 10);
    EXPECT_EQ(f[5].defaultColor, qRgba(1, 2, 3, 4));
    EXPECT_TRUE(f[5].clamp && f[5].preserveAlpha);

    EXPECT_EQ(f[6].type, Type::ColorMatrix);
    EXPECT_FLOAT_EQ(f[6].matrix[0], 0);
    EXPECT_FLOAT_EQ(f[6].matrix[19], 19);

    EXPECT_EQ(f[7].type, Type::GradientBevel);
    EXPECT_EQ(f[7].gradientColors.size(), 3u);
    EXPECT_EQ(f[7].gradientRatios[1], 128);
    // 0x80 gives inner, onTop stays false without 0x10, and the 4 passes come from the low bits.
    EXPECT_TRUE(f[7].inner);
    EXPECT_FALSE(f[7].onTop);
    EXPECT_EQ(f[7].passes, 4);
}

TEST(FilterList, EmptyList) {
    EXPECT_TRUE(parse(Bytes().u8(0)).empty());
}

TEST(FilterList, HostileValuesAreClamped) {
    Bytes b;
    b.u8(4);
    // Blur far too wide, negative height, 31 passes.
    b.u8(1).fixed16(30000).fixed16(-5).u8(31 << 3);
    // Drop shadow far away, negative strength, 31 passes.
    b.u8(0).rgba(0xff000000).fixed16(1000).fixed16(1000).fixed16(0).fixed16(-30000);
    b.fixed8(-3).u8(0x1f);
    // Colour matrix with non-numbers.
    b.u8(6);
    for (int i = 0; i < 20; ++i)
        b.f32(i % 2 ? std::numeric_limits<float>::quiet_NaN()
                    : std::numeric_limits<float>::infinity());
    // Convolution with a zero divisor and a huge kernel: stepped over, kept empty.
    b.u8(5).u8(40).u8(40).f32(0).f32(std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 1600; ++i)
        b.f32(1);
    b.rgba(0).u8(0);

    const auto f = parse(b);
    ASSERT_EQ(f.size(), 4u);
    // Blur widths are clamped to kMaxFilterBlur, negative ones to 0, and 31 passes to
    // kMaxFilterPasses.
    EXPECT_DOUBLE_EQ(f[0].blurX, engine::swf::kMaxFilterBlur);
    EXPECT_DOUBLE_EQ(f[0].blurY, 0);
    EXPECT_EQ(f[0].passes, engine::swf::kMaxFilterPasses);
    EXPECT_DOUBLE_EQ(f[1].blurX, engine::swf::kMaxFilterBlur);
    // Distance is clamped on both sides, so -30000 becomes the negative limit. A negative strength
    // becomes 0.
    EXPECT_DOUBLE_EQ(f[1].distance, -engine::swf::kMaxFilterDistance);
    EXPECT_DOUBLE_EQ(f[1].strength, 0);
    EXPECT_EQ(f[1].passes, engine::swf::kMaxFilterPasses);
    for (float v : f[2].matrix)
        EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(f[3].kernel.empty());
    EXPECT_EQ(f[3].matrixX, 0);
    // The zero divisor and the NaN bias fall back to 1 and 0.
    EXPECT_FLOAT_EQ(f[3].divisor, 1);
    EXPECT_FLOAT_EQ(f[3].bias, 0);
}

TEST(FilterList, ManyGradientStopsKeepTheFirstSixteen) {
    Bytes b;
    // One gradient glow (type 4) with 40 stops. The ratios go up by 6, reaching 234, so each fits
    // in a byte.
    b.u8(1).u8(4).u8(40);
    for (int i = 0; i < 40; ++i)
        b.rgba(qRgba(i, 0, 0, 255));
    for (int i = 0; i < 40; ++i)
        b.u8(i * 6);
    b.fixed16(1).fixed16(1).fixed16(0).fixed16(0).fixed8(1).u8(1);
    const auto f = parse(b);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].gradientColors.size(), 16u);
    EXPECT_EQ(f[0].gradientRatios.size(), 16u);
    EXPECT_EQ(f[0].passes, 1); // the fields after all 40 stops were found
}

// Each list claims more data than it holds, names an unknown type, or is empty, and each must
// throw MovieError.
TEST(FilterList, BadListsFailCleanly) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Claims 200 filters but holds one blur.
    cases.push_back({"count beyond the data", Bytes().u8(200).u8(1).fixed16(1).fixed16(1).u8(8)});
    cases.push_back({"unknown filter", Bytes().u8(1).u8(9).u32(0).u32(0).u32(0)});
    cases.push_back({"truncated shadow", Bytes().u8(1).u8(0).rgba(0).fixed16(1)});
    {
        Bytes b;
        // Announces 255 stops, but only two colours follow.
        b.u8(1).u8(4).u8(255).rgba(0).rgba(0);
        cases.push_back({"gradient stops beyond the data", b});
    }
    {
        Bytes b;
        // A 255 by 255 kernel needs 65025 floats, but only three are present.
        b.u8(1).u8(5).u8(255).u8(255).f32(1).f32(0).f32(1);
        cases.push_back({"kernel beyond the data", b});
    }
    cases.push_back({"nothing", Bytes()});
    for (const Case& c : cases)
        EXPECT_THROW(parse(c.bytes), MovieError) << c.name;
}

} // namespace
