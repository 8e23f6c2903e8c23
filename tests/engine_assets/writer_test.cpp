// The fixture writer read back by the engine's own readers: if these disagree, every test that
// builds its movie in code would be testing the wrong thing.
#include "engine/swf/loader.h"
#include "engine/swf/reader.h"
#include "engine/swf/shapes.h"
#include "tests/support/swf_writer.h"

#include <gtest/gtest.h>

#include <vector>

using engine::swf::Reader;

namespace {

struct TagRecord {
    int code;
    QByteArray body;
};

std::vector<TagRecord> readTags(Reader& r) {
    std::vector<TagRecord> tags;
    while (!r.atEnd()) {
        uint16_t h = r.u16();
        size_t len = h & 0x3f;
        if (len == 0x3f)
            len = r.u32();
        tags.push_back({h >> 6, r.bytes(len)});
        if (tags.back().code == 0)
            break;
    }
    return tags;
}

TEST(Writer, HeaderAndTagsReadBackUncompressedAndZlib) {
    for (auto compression : {swfw::Movie::Compression::None, swfw::Movie::Compression::Zlib}) {
        swfw::Movie m(8, {320, 240}, 12.5, compression);
        m.setBackground(qRgb(1, 2, 3));
        m.showFrame();
        m.frameLabel("two");
        m.showFrame();
        QByteArray bytes = m.bytes();
        EXPECT_EQ(bytes.left(3), compression == swfw::Movie::Compression::Zlib ? "CWS" : "FWS");
        engine::Compression seen;
        QByteArray plain = engine::swf::decompressMovie(bytes, &seen);
        Reader r(plain);
        r.skip(3);
        EXPECT_EQ(r.u8(), 8);
        EXPECT_EQ(r.u32(), static_cast<uint32_t>(plain.size()));
        EXPECT_EQ(r.rect(), QRectF(0, 0, 6400, 4800));
        EXPECT_DOUBLE_EQ(r.fixed8(), 12.5);
        EXPECT_EQ(r.u16(), 2);
        std::vector<int> codes;
        for (const TagRecord& t : readTags(r))
            codes.push_back(t.code);
        EXPECT_EQ(codes, (std::vector<int>{69, 9, 1, 43, 1, 0}));
    }
}

TEST(Writer, MatrixAndColourTransformRoundTrip) {
    QTransform m(1.5, -0.25, 0.75, -2, -1234, 5678);
    engine::swf::ColorTransform cx;
    cx.mul[0] = 0.5;
    cx.mul[3] = 0.25;
    cx.add[1] = -40;
    cx.add[2] = 255;
    swfw::BitWriter w;
    w.matrix(m);
    w.cxform(cx, true);
    w.matrix(QTransform());
    w.u8(0x5a);
    Reader r(w.data());
    EXPECT_EQ(r.matrix(), m);
    engine::swf::ColorTransform back = r.cxform(true);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(back.mul[i], cx.mul[i]);
        EXPECT_DOUBLE_EQ(back.add[i], cx.add[i]);
    }
    EXPECT_EQ(r.matrix(), QTransform());
    EXPECT_EQ(r.u8(), 0x5a);
}

TEST(Writer, ShapeStylesAndEdgesRoundTrip) {
    swfw::Shape s;
    int red = s.addFill(swfw::FillStyle::solid(qRgba(255, 0, 0, 128)));
    int grad = s.addFill(swfw::FillStyle::focalRadial(
        QTransform::fromScale(0.1, 0.1), {{0, qRgb(0, 0, 0)}, {255, qRgb(255, 255, 255)}}, -0.5));
    swfw::LineStyle thick = swfw::LineStyle::solid(60, qRgb(0, 0, 255));
    thick.join = 2;
    thick.miterLimit = 4;
    thick.endCap = 2;
    int line = s.addLine(thick);
    s.rectangle(QRect(0, 0, 2000, 1000), red, line);
    s.moveTo(100, 100).fill0(grad).fill1(0).line(0);
    s.curveTo(500, -200, 900, 100).lineTo(100, 100);
    // Styles added after edges start a new style array.
    int bmp = s.addFill(swfw::FillStyle::bitmap(9, QTransform::fromScale(20, 20), true, false));
    s.polygon({{0, 0}, {100000, 0}, {0, 300}}, bmp);
    ASSERT_TRUE(s.usesNewStyles());
    EXPECT_EQ(s.minimumVersion(), 4);

    swfw::BitWriter w;
    w.rect(s.bounds());
    w.rect(s.bounds());
    w.u8(1);
    w.bytes(s.encode(4));
    Reader r(w.data());
    engine::swf::ShapeChar shape = engine::swf::parseShape(r, 4);
    const auto& g = shape.geometry;
    ASSERT_EQ(g.groups.size(), 2u);
    ASSERT_EQ(g.groups[0].fills.size(), 2u);
    EXPECT_EQ(g.groups[0].fills[0].color, qRgba(255, 0, 0, 128));
    EXPECT_EQ(g.groups[0].fills[1].kind, engine::swf::FillStyle::Focal);
    EXPECT_DOUBLE_EQ(g.groups[0].fills[1].focal, -0.5);
    ASSERT_EQ(g.groups[0].lines.size(), 1u);
    EXPECT_DOUBLE_EQ(g.groups[0].lines[0].width, 60);
    EXPECT_EQ(g.groups[0].lines[0].join, 2);
    EXPECT_DOUBLE_EQ(g.groups[0].lines[0].miterLimit, 4);
    EXPECT_EQ(g.groups[0].lines[0].endCap, 2);
    ASSERT_EQ(g.groups[1].fills.size(), 1u);
    EXPECT_EQ(g.groups[1].fills[0].bitmapId, 9);
    EXPECT_TRUE(g.groups[1].fills[0].clipped);
    EXPECT_FALSE(g.groups[1].fills[0].smoothed);

    // 4 rectangle sides, curve + line, and the triangle whose two long edges were split.
    ASSERT_EQ(g.edges.size(), 11u);
    EXPECT_EQ(g.edges[1].from, QPointF(2000, 0));
    EXPECT_EQ(g.edges[1].to, QPointF(2000, 1000));
    EXPECT_EQ(g.edges[0].fill1, red);
    EXPECT_EQ(g.edges[0].line, line);
    EXPECT_TRUE(g.edges[4].curved);
    EXPECT_EQ(g.edges[4].control, QPointF(500, -200));
    EXPECT_EQ(g.edges[4].to, QPointF(900, 100));
    EXPECT_EQ(g.edges[4].fill0, grad);
    EXPECT_EQ(g.edges[4].line, 0);
    EXPECT_EQ(g.edges[7].to, QPointF(100000, 0));
    EXPECT_EQ(g.edges[10].to, QPointF(0, 0));
    EXPECT_EQ(g.edges[10].group, 1);
    EXPECT_EQ(g.edges[10].fill1, 1);
}

TEST(Writer, ActionsEncodeAsFrameActions) {
    QByteArray a = swfw::Actions().stop().gotoFrame(3).gotoLabel("x").play().bytes();
    EXPECT_EQ(a, QByteArray("\x07\x81\x02\x00\x03\x00\x8c\x02\x00x\x00\x06\x00", 13));
}

} // namespace
