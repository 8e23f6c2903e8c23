// Bitmap tags decoded to exact pixels (lossless) or close colours (JPEG), and damaged or
// hostile bitmap data refused without crashing.
#include "engine/swf/bitmaps.h"
#include "tests/support/swf_writer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

using engine::swf::decodeBitmapTag;
using engine::swf::Reader;
using swfw::LosslessFormat;

namespace {

// Decodes a tag body that starts with its character id, as the loader hands it over.
QImage decodeBody(int tagCode, const QByteArray& body, const QByteArray& tables = {}) {
    Reader r(body);
    r.u16();
    return decodeBitmapTag(tagCode, r, tables);
}

QRgb rawPixel(const QImage& img, int x, int y) {
    return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
}

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance &&
           std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Five pixels wide so every row of the 8- and 16-bit formats needs padding.
QImage sample(bool withAlpha) {
    QImage img(5, 3, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgb(255, 0, 0),     qRgb(0, 255, 0),       qRgb(0, 0, 255),
                            qRgb(255, 255, 255), qRgb(0, 0, 0),         qRgba(132, 0, 255, 255),
                            qRgba(0, 0, 0, 0),   qRgba(255, 0, 0, 128), qRgba(0, 255, 255, 64)};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            QRgb c = colours[(x + 2 * y) % (withAlpha ? 9 : 6)];
            img.setPixel(x, y, c);
        }
    return img;
}

struct LosslessCase {
    const char* name;
    int version;
    LosslessFormat format;
    bool alpha;
};

class LosslessTest : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessTest, DecodesExactPixels) {
    const LosslessCase& c = GetParam();
    QImage src = sample(c.alpha);
    int tag = c.version == 1 ? swfw::tag::DefineBitsLossless : swfw::tag::DefineBitsLossless2;
    QImage img = decodeBody(tag, swfw::losslessBody(7, src, c.version, c.format));
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(img.size(), src.size());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            QRgb want = src.pixel(x, y);
            if (c.version == 1)
                want |= 0xff000000;
            EXPECT_EQ(rawPixel(img, x, y), qPremultiply(want)) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessTest,
    ::testing::Values(LosslessCase{"PaletteRgb", 1, LosslessFormat::Colormapped, false},
                      LosslessCase{"PaletteRgba", 2, LosslessFormat::Colormapped, true},
                      LosslessCase{"Rgb15", 1, LosslessFormat::Rgb15, false},
                      LosslessCase{"Rgb24", 1, LosslessFormat::Rgb32, false},
                      LosslessCase{"Argb32Premultiplied", 2, LosslessFormat::Rgb32, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lossless, FifteenBitChannelsWidenToFullRange) {
    // 0x7c00 is full red, 0x03e0 full green, 0x0010 half blue; rows of two pixels padded to 4.
    QByteArray data("\x7c\x00\x03\xe0\x00\x10\x00\x00", 8);
    QImage img =
        decodeBody(swfw::tag::DefineBitsLossless, swfw::losslessRawBody(1, 4, 2, 2, 0, data));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(rawPixel(img, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(rawPixel(img, 1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(rawPixel(img, 0, 1), qRgb(0, 0, 132));
    EXPECT_EQ(rawPixel(img, 1, 1), qRgb(0, 0, 0));
}

TEST(Lossless, PremultipliedColoursAboveAlphaAreClamped) {
    // ARGB (64, 200, 10, 64): red cannot exceed alpha in premultiplied data.
    QByteArray data("\x40\xc8\x0a\x40", 4);
    QImage img =
        decodeBody(swfw::tag::DefineBitsLossless2, swfw::losslessRawBody(1, 5, 1, 1, 0, data));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(rawPixel(img, 0, 0), qRgba(64, 10, 64, 64));
}

TEST(Lossless, PaletteIndexPastTheTableIsTransparent) {
    // Two RGBA entries, one row of three indices (the last out of range) padded to 4 bytes.
    QByteArray data("\xff\x00\x00\xff\x00\x00\xff\xff\x00\x01\x09\x00", 12);
    QImage img =
        decodeBody(swfw::tag::DefineBitsLossless2, swfw::losslessRawBody(1, 3, 3, 1, 2, data));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(rawPixel(img, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(rawPixel(img, 1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(rawPixel(img, 2, 0), 0u);
}

TEST(Lossless, MissingPaddingOfTheLastRowIsAccepted) {
    // 3x2 palette image: the second row's padding byte is left out, as some tools do.
    QByteArray data("\x10\x20\x30\x00\x00\x00\x00\x00\x00\x00", 10);
    QImage img =
        decodeBody(swfw::tag::DefineBitsLossless, swfw::losslessRawBody(1, 3, 3, 2, 1, data));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(rawPixel(img, 2, 1), qRgb(0x10, 0x20, 0x30));
}

struct BadLossless {
    const char* name;
    int format, width, height, tableSize;
    QByteArray data;
};

TEST(Lossless, HostileOrDamagedDataIsRefused) {
    const BadLossless cases[] = {
        {"huge", 5, 65535, 65535, 0, QByteArray(64, '\0')},
        {"too many pixels", 5, 8000, 4000, 0, QByteArray(64, '\0')},
        {"more than the data can inflate to", 5, 4000, 4000, 0, QByteArray(100, '\0')},
        {"zero width", 5, 0, 10, 0, QByteArray(64, '\0')},
        {"unknown format", 7, 2, 2, 0, QByteArray(16, '\0')},
        {"short data", 5, 4, 4, 0, QByteArray(40, '\0')},
        {"short palette image", 3, 4, 4, 2, QByteArray(10, '\0')},
    };
    for (const BadLossless& c : cases) {
        for (int tag : {swfw::tag::DefineBitsLossless, swfw::tag::DefineBitsLossless2}) {
            QByteArray body =
                swfw::losslessRawBody(1, c.format, c.width, c.height, c.tableSize, c.data);
            EXPECT_TRUE(decodeBody(tag, body).isNull()) << c.name;
        }
    }
}

TEST(Lossless, NotZlibDataIsRefused) {
    QByteArray body = swfw::losslessRawBody(1, 5, 2, 2, 0, {});
    body.chop(body.size() - 7);
    body.append("not a zlib stream at all");
    EXPECT_TRUE(decodeBody(swfw::tag::DefineBitsLossless2, body).isNull());
}

// Left half red, right half blue: blocks JPEG keeps close to their colour.
QImage twoColours(int w = 32, int h = 16) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(220, 30, 30) : qRgb(30, 30, 220));
    return img;
}

void expectTwoColours(const QImage& img, int alpha = 255) {
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.size(), QSize(32, 16));
    EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(near(rawPixel(img, 4, 8), qPremultiply(qRgba(220, 30, 30, alpha)), 12));
    EXPECT_TRUE(near(rawPixel(img, 28, 8), qPremultiply(qRgba(30, 30, 220, alpha)), 12));
}

TEST(Jpeg, Jpeg2WithAndWithoutTheErroneousHeader) {
    QByteArray jpeg = swfw::jpegData(twoColours());
    expectTwoColours(decodeBody(swfw::tag::DefineBitsJPEG2, swfw::jpeg2Body(1, jpeg)));
    expectTwoColours(decodeBody(swfw::tag::DefineBitsJPEG2, swfw::jpeg2Body(1, jpeg, true)));
}

TEST(Jpeg, Jpeg2HoldingPngKeepsItsAlpha) {
    QImage src = sample(true);
    QImage img = decodeBody(swfw::tag::DefineBitsJPEG2, swfw::jpeg2Body(1, swfw::pngData(src)));
    ASSERT_FALSE(img.isNull());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            EXPECT_EQ(rawPixel(img, x, y), qPremultiply(src.pixel(x, y)));
}

TEST(Jpeg, Jpeg2HoldingGif) {
    // A 1x1 GIF whose only pixel is palette entry 0, red.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                         ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         35);
    QImage img = decodeBody(swfw::tag::DefineBitsJPEG2, swfw::jpeg2Body(1, gif));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(1, 1));
    EXPECT_EQ(rawPixel(img, 0, 0), qRgb(255, 0, 0));
}

// Splits a complete JPEG into its tables (SOI, DQT and DHT segments, EOI) and the image
// without them, as DefineBits and JPEGTables store it.
std::pair<QByteArray, QByteArray> splitTables(const QByteArray& jpeg) {
    QByteArray tables("\xff\xd8", 2), image("\xff\xd8", 2);
    int i = 2;
    while (i + 4 <= jpeg.size()) {
        auto m = static_cast<uint8_t>(jpeg[i + 1]);
        int len = (static_cast<uint8_t>(jpeg[i + 2]) << 8) | static_cast<uint8_t>(jpeg[i + 3]);
        if (m == 0xda) {
            image.append(jpeg.mid(i));
            break;
        }
        (m == 0xdb || m == 0xc4 ? tables : image).append(jpeg.mid(i, 2 + len));
        i += 2 + len;
    }
    tables.append("\xff\xd9", 2);
    return {tables, image};
}

TEST(Jpeg, DefineBitsMergesJpegTables) {
    auto [tables, image] = splitTables(swfw::jpegData(twoColours()));
    ASSERT_GT(tables.size(), 100);
    QByteArray body = swfw::jpeg2Body(1, image);
    expectTwoColours(decodeBody(swfw::tag::DefineBits, body, tables));
    // Tables that carry the erroneous header themselves, as old movies' JPEGTables do.
    expectTwoColours(decodeBody(swfw::tag::DefineBits, body, "\xff\xd9\xff\xd8" + tables));
}

TEST(Jpeg, Jpeg2WithEndAndStartMarkersInTheMiddle) {
    auto [tables, image] = splitTables(swfw::jpegData(twoColours()));
    expectTwoColours(decodeBody(swfw::tag::DefineBitsJPEG2, swfw::jpeg2Body(1, tables + image)));
}

QByteArray alphaRamp(int w, int h) {
    QByteArray a;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a.append(static_cast<char>(x < w / 2 ? 255 : 100 + y));
    return a;
}

TEST(Jpeg, Jpeg3AndJpeg4AlphaPlanes) {
    QByteArray jpeg = swfw::jpegData(twoColours());
    QByteArray alpha = alphaRamp(32, 16);
    for (int deblock : {-1, 256}) {
        int tag = deblock < 0 ? swfw::tag::DefineBitsJPEG3 : swfw::tag::DefineBitsJPEG4;
        QImage img = decodeBody(tag, swfw::jpeg3Body(1, jpeg, alpha, deblock));
        ASSERT_FALSE(img.isNull()) << tag;
        EXPECT_EQ(qAlpha(rawPixel(img, 4, 3)), 255);
        for (int y : {0, 7, 15})
            EXPECT_EQ(qAlpha(rawPixel(img, 28, y)), 100 + y) << tag;
        // The stored colours are already multiplied by the alpha: kept, clamped to it.
        EXPECT_TRUE(near(rawPixel(img, 28, 8), qRgba(30, 30, 108, 108), 12));
        EXPECT_LE(qBlue(rawPixel(img, 28, 8)), qAlpha(rawPixel(img, 28, 8)));
    }
}

TEST(Jpeg, Jpeg3WithoutAlphaDataIsOpaque) {
    QImage img = decodeBody(swfw::tag::DefineBitsJPEG3,
                            swfw::jpeg3Body(1, swfw::jpegData(twoColours()), {}));
    expectTwoColours(img);
}

TEST(Jpeg, HugeSizeFromFewBytesIsRefused) {
    // A valid JPEG header claiming 8000 x 2000 pixels, followed by almost nothing.
    QByteArray jpeg = swfw::jpegData(twoColours());
    int sof = jpeg.indexOf("\xff\xc0");
    ASSERT_GT(sof, 0);
    jpeg[sof + 5] = '\x07'; // height 2000
    jpeg[sof + 6] = '\xd0';
    jpeg[sof + 7] = '\x1f'; // width 8000
    jpeg[sof + 8] = '\x40';
    EXPECT_TRUE(decodeBody(swfw::tag::DefineBitsJPEG2, swfw::jpeg2Body(1, jpeg)).isNull());
}

TEST(Jpeg, UndecodableDataIsNull) {
    EXPECT_TRUE(decodeBody(swfw::tag::DefineBitsJPEG2, swfw::jpeg2Body(1, "garbage")).isNull());
    EXPECT_TRUE(decodeBody(swfw::tag::DefineBits, swfw::jpeg2Body(1, {})).isNull());
    // The image offset of a JPEG3 points past the end of the tag.
    QByteArray body = swfw::jpeg3Body(1, swfw::jpegData(twoColours()), alphaRamp(32, 16));
    body[2] = '\xff';
    body[3] = '\xff';
    EXPECT_TRUE(decodeBody(swfw::tag::DefineBitsJPEG3, body).isNull());
    EXPECT_TRUE(decodeBody(99, swfw::jpeg2Body(1, "x")).isNull());
}

TEST(Bitmaps, EveryTruncationFailsCleanly) {
    QByteArray jpeg = swfw::jpegData(twoColours());
    const std::pair<int, QByteArray> bodies[] = {
        {swfw::tag::DefineBitsLossless,
         swfw::losslessBody(1, sample(false), 1, LosslessFormat::Colormapped)},
        {swfw::tag::DefineBitsLossless2,
         swfw::losslessBody(1, sample(true), 2, LosslessFormat::Rgb32)},
        {swfw::tag::DefineBitsJPEG2, swfw::jpeg2Body(1, jpeg)},
        {swfw::tag::DefineBitsJPEG3, swfw::jpeg3Body(1, jpeg, alphaRamp(32, 16))},
        {swfw::tag::DefineBitsJPEG4, swfw::jpeg3Body(1, jpeg, alphaRamp(32, 16), 0)},
    };
    for (const auto& [tag, body] : bodies)
        for (int n = 2; n < body.size(); ++n) {
            QImage img = decodeBody(tag, body.left(n));
            if (!img.isNull()) {
                EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
            }
        }
}

} // namespace
