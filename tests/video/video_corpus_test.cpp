// The shared corpus's embedded video movies (H.263 and VP6 colour conversion, H.263
// deblocking) drawn as the reference player drew them; skipped without the corpus.
#include "engine/engine.h"
#include "engine/swf/movie_data.h"
#include "tests/support/corpus.h"
#include "tests/support/swf_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The render corpus's cases that play embedded video frames.
std::vector<QString> videoCases() {
    std::vector<QString> out;
    QDir dir(zeptest::corpusPath(QStringLiteral("render")));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile json(dir.filePath(name + "/case.json"));
        if (!json.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject c = QJsonDocument::fromJson(json.readAll()).object();
        if (c["features"].toArray().contains(QStringLiteral("VideoFrame")))
            out.push_back(dir.filePath(name));
    }
    return out;
}

// Pixels whose largest channel difference passes 16, as the corpus scores a lenient pass.
double offShare(const QImage& a, const QImage& b) {
    qint64 off = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            off += d > 16;
        }
    return double(off) / (qint64(a.width()) * a.height());
}

TEST(VideoCorpus, EveryVideoCaseMatchesItsReferencePicture) {
    ZEP_REQUIRE_CORPUS("render");
    const std::vector<QString> cases = videoCases();
    ASSERT_FALSE(cases.empty()) << "the render corpus holds no video case";
    for (const QString& dir : cases) {
        SCOPED_TRACE(dir.toStdString());
        QFile json(dir + "/case.json");
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        const QJsonObject c = QJsonDocument::fromJson(json.readAll()).object();
        const QImage expected =
            QImage(dir + "/expected.png").convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(expected.isNull());
        engine::Player player(engine::Movie::fromFile(dir + "/movie.swf"));
        for (int i = 0; i < c["advance"].toInt(); ++i)
            player.advance();
        engine::ViewOptions view;
        view.quality =
            c["quality"].toString() == "low" ? engine::Quality::Low : engine::Quality::High;
        const QImage got =
            player.renderImage(expected.size(), view).convertToFormat(QImage::Format_ARGB32);
        EXPECT_LE(offShare(got, expected), 0.01);
    }
}

} // namespace

namespace {

// VP6 codes whole 16-pixel macroblocks: a stream declared a little smaller shows the top left
// of each frame at its declared size; one declared smaller by a macroblock or more refuses
// them. The corpus's 640x480 VP6 frame, put into movies of our own.
// The corpus's 640x480 VP6 key frame, or nothing without the corpus.
QByteArray corpusVp6Frame() {
    for (const QString& dir : videoCases()) {
        auto movie = engine::Movie::fromFile(dir + "/movie.swf");
        for (const auto& [id, c] : movie->data().dictionary)
            if (auto* v = std::get_if<engine::swf::VideoStreamChar>(c.get()))
                if (v->codec == swfw::video::Vp6 && v->width == 640 && !v->frames.empty())
                    return v->frames.begin()->second.data;
    }
    return QByteArray();
}

QImage drawVp6(int codec, QSize declared, const QByteArray& frame) {
    swfw::Movie m(8, {640, 480}, 30);
    m.setBackground(qRgb(255, 0, 255));
    const int id = m.defineVideoStream({.codec = codec, .size = declared});
    m.videoFrame(id, 0, frame);
    m.place({.depth = 1, .character = id});
    m.showFrame();
    engine::Player player(engine::Movie::fromBytes(m.bytes()));
    engine::ViewOptions view;
    view.quality = engine::Quality::Low;
    return player.renderImage({640, 480}, view).convertToFormat(QImage::Format_ARGB32);
}

// VP6 with alpha: the offset of the alpha picture, then the picture, then the alpha picture
// (here the same frame, whose brightness becomes the alpha). Movies write the offset either
// way round.
TEST(VideoCorpus, Vp6WithAlphaTakesItsAlphaFromTheSecondPicture) {
    ZEP_REQUIRE_CORPUS("render");
    const QByteArray vp6 = corpusVp6Frame();
    ASSERT_FALSE(vp6.isEmpty()) << "the render corpus holds no VP6 case";
    const auto n = static_cast<uint32_t>(vp6.size());
    const char big[3] = {char(n >> 16), char(n >> 8), char(n)};
    const char little[3] = {char(n), char(n >> 8), char(n >> 16)};
    const QImage opaque = drawVp6(swfw::video::Vp6, {640, 480}, vp6);
    const QImage bigEnd =
        drawVp6(swfw::video::Vp6Alpha, {640, 480}, QByteArray(big, 3) + vp6 + vp6);
    const QImage littleEnd =
        drawVp6(swfw::video::Vp6Alpha, {640, 480}, QByteArray(little, 3) + vp6 + vp6);
    EXPECT_EQ(bigEnd, littleEnd);
    EXPECT_NE(bigEnd, opaque);
    // The test card's white stays nearly white; its black lets the background through.
    int light = 0, background = 0;
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4) {
            const QRgb o = opaque.pixel(x, y), a = bigEnd.pixel(x, y);
            if (qGray(o) > 230)
                light += qGray(a) > 200;
            if (qGray(o) < 20)
                background += qRed(a) > 200 && qGreen(a) < 60 && qBlue(a) > 200;
        }
    EXPECT_GT(light, 500);
    EXPECT_GT(background, 100);
}

TEST(VideoCorpus, Vp6FramesAreCutToTheDeclaredSize) {
    ZEP_REQUIRE_CORPUS("render");
    const QByteArray vp6 = corpusVp6Frame();
    ASSERT_FALSE(vp6.isEmpty()) << "the render corpus holds no VP6 case";
    auto draw = [&](QSize declared) { return drawVp6(swfw::video::Vp6, declared, vp6); };
    const QImage whole = draw({640, 480});
    const QImage cut = draw({630, 470});
    EXPECT_EQ(cut.copy(0, 0, 630, 470), whole.copy(0, 0, 630, 470));
    EXPECT_EQ(cut.pixel(635, 100), qRgb(255, 0, 255));
    EXPECT_EQ(cut.pixel(100, 475), qRgb(255, 0, 255));
    const QImage refused = draw({620, 480});
    EXPECT_EQ(refused.pixel(100, 100), qRgb(255, 0, 255));
    EXPECT_EQ(refused.pixel(300, 300), qRgb(255, 0, 255));
}

} // namespace
