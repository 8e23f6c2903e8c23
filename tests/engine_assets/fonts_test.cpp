// Embedded fonts: glyph outlines, code tables and layout of every font tag, and damaged fonts.
#include "engine/swf/fonts.h"
#include "tests/engine_assets/font_fixture.h"

#include <gtest/gtest.h>

using engine::swf::Font;
using engine::swf::parseDefineFont;
using engine::swf::Reader;

namespace {

Font parse(int tagCode, const QByteArray& body) {
    Reader r(body);
    r.u16();
    return parseDefineFont(tagCode, r);
}

class FontVersions : public ::testing::TestWithParam<int> {};

TEST_P(FontVersions, GlyphsCodesAndLayout) {
    const int version = GetParam();
    const double k = version == 3 ? 20 : 1;
    Font f = parse(version == 3 ? swfw::tag::DefineFont3 : swfw::tag::DefineFont2,
                   swfw::fontBody(5, testFont(version), version));
    EXPECT_EQ(f.name, "Fixture Sans");
    EXPECT_TRUE(f.bold);
    EXPECT_FALSE(f.italic);
    EXPECT_EQ(f.emSquare, version == 3 ? 20480 : 1024);
    ASSERT_EQ(f.glyphs.size(), 3u);
    EXPECT_EQ(f.codes, (std::vector<uint16_t>{'I', 'O', 'D'}));
    EXPECT_EQ(f.glyphIndex('O'), 1);
    EXPECT_EQ(f.glyphIndex('x'), -1);
    ASSERT_TRUE(f.hasLayout);
    EXPECT_DOUBLE_EQ(f.ascent, 800 * k);
    EXPECT_DOUBLE_EQ(f.descent, 224 * k);
    EXPECT_DOUBLE_EQ(f.leading, 40 * k);
    EXPECT_DOUBLE_EQ(f.advance(1), 1024 * k);
    ASSERT_EQ(f.glyphBounds.size(), 3u);
    EXPECT_EQ(f.glyphBounds[0], QRectF(0, -800 * k, 256 * k, 800 * k));

    EXPECT_EQ(f.glyphs[0].boundingRect(), QRectF(0, -800 * k, 256 * k, 800 * k));
    // The ring's inner square is a hole.
    EXPECT_TRUE(f.glyphs[1].contains(QPointF(100 * k, -400 * k)));
    EXPECT_FALSE(f.glyphs[1].contains(QPointF(400 * k, -400 * k)));
    // A curve, not its chord: at y = -700 the quadratic edge is at x = 600 (the chord at 200).
    EXPECT_TRUE(f.glyphs[2].contains(QPointF(580 * k, -700 * k)));
    EXPECT_FALSE(f.glyphs[2].contains(QPointF(620 * k, -700 * k)));
}

INSTANTIATE_TEST_SUITE_P(DefineFont2And3, FontVersions, ::testing::Values(2, 3));

// DefineFont 1 with its separate DefineFontInfo / DefineFontInfo2.
QByteArray font1Body(const swfw::FontDesc& desc) {
    std::vector<QByteArray> shapes;
    for (const swfw::Glyph& g : desc.glyphs)
        shapes.push_back(g.shape.encodeGlyph());
    swfw::BitWriter w;
    w.u16(3);
    int at = static_cast<int>(2 * shapes.size());
    for (const QByteArray& s : shapes) {
        w.u16(at);
        at += static_cast<int>(s.size());
    }
    for (const QByteArray& s : shapes)
        w.bytes(s);
    return w.data();
}

TEST(Font1, GlyphsThenFontInfoCodes) {
    swfw::FontDesc desc = testFont(2);
    Font f = parse(swfw::tag::DefineFont, font1Body(desc));
    EXPECT_EQ(f.emSquare, 1024);
    ASSERT_EQ(f.glyphs.size(), 3u);
    EXPECT_TRUE(f.codes.empty());
    EXPECT_FALSE(f.hasLayout);
    EXPECT_EQ(f.glyphs[0].boundingRect(), QRectF(0, -800, 256, 800));
    EXPECT_GT(f.advance(0), 256); // without layout: the outline's width and a little space

    struct InfoCase {
        int tag;
        bool wide;
    };
    for (InfoCase c :
         {InfoCase{swfw::tag::DefineFontInfo, false}, InfoCase{swfw::tag::DefineFontInfo, true},
          InfoCase{swfw::tag::DefineFontInfo2, true}}) {
        swfw::BitWriter info;
        info.u16(3);
        info.u8(5);
        info.bytes("Serif");
        info.u8(0x04 | (c.wide ? 0x01 : 0)); // italic
        if (c.tag == swfw::tag::DefineFontInfo2)
            info.u8(1);
        for (uint16_t code : {u'I', u'O', u'\u00e9'}) {
            if (c.wide)
                info.u16(code);
            else
                info.u8(code);
        }
        Font g = f;
        Reader r(info.data());
        r.u16();
        engine::swf::applyFontInfo(g, c.tag, r);
        EXPECT_EQ(g.name, "Serif");
        EXPECT_TRUE(g.italic);
        EXPECT_FALSE(g.bold);
        EXPECT_EQ(g.glyphIndex(0xe9), 2) << c.tag << c.wide;
    }
}

TEST(Fonts, WideOffsetsForLargeFonts) {
    swfw::FontDesc desc;
    for (int i = 0; i < 400; ++i) {
        swfw::Glyph g;
        g.code = static_cast<uint16_t>(0x100 + i);
        g.advance = 1000;
        std::vector<QPoint> star;
        for (int p = 0; p < 60; ++p)
            star.push_back(QPoint(p * 300 + (i % 7), (p % 2) * 9000 - 10000));
        g.shape.polygon(star, 1);
        desc.glyphs.push_back(g);
    }
    QByteArray body = swfw::fontBody(1, desc, 3);
    ASSERT_GT(body.size(), 65536);
    Font f = parse(swfw::tag::DefineFont3, body);
    ASSERT_EQ(f.glyphs.size(), 400u);
    EXPECT_EQ(f.glyphIndex(0x100 + 399), 399);
    EXPECT_EQ(f.glyphs[399].elementCount(), 61);
    EXPECT_DOUBLE_EQ(f.advance(399), 1000);
}

TEST(Fonts, DamagedFontsKeepWhatCameBefore) {
    QByteArray body = swfw::fontBody(5, testFont(3), 3);
    for (int n = 2; n < body.size(); ++n) {
        Font f = parse(swfw::tag::DefineFont3, body.left(n));
        EXPECT_LE(f.glyphs.size(), 3u);
        EXPECT_LE(f.codes.size(), 3u);
    }
    // Offsets that point outside the tag give empty glyphs, not a crash.
    QByteArray bad = body;
    int offsets = 2 + 1 + 1 + 1 + 12 + 2;
    bad[offsets] = '\xff';
    bad[offsets + 1] = '\x7f';
    Font f = parse(swfw::tag::DefineFont3, bad);
    ASSERT_FALSE(f.glyphs.empty());
    EXPECT_TRUE(f.glyphs[0].isEmpty());
    // A font without glyphs names a device font.
    swfw::FontDesc device;
    device.name = "_sans";
    device.layout = false;
    Font d = parse(swfw::tag::DefineFont2, swfw::fontBody(2, device, 2));
    EXPECT_EQ(d.name, "_sans");
    EXPECT_FALSE(d.hasGlyphs());
}

} // namespace
