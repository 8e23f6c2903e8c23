// The shared corpus's embedded video movies (H.263 and VP6 colour conversion, H.263
// deblocking) drawn as the reference player drew them; skipped without the corpus.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString caseDir(const char* name) {
    return QStringLiteral(ZEP_SHARED_DIR "/corpus/render/") + name;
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

class VideoCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(VideoCorpus, MatchesTheReferencePicture) {
    const QString dir = caseDir(GetParam());
    if (!QFile::exists(dir + "/case.json"))
        GTEST_SKIP() << "no shared corpus";
    QFile json(dir + "/case.json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject c = QJsonDocument::fromJson(json.readAll()).object();
    const QImage expected = QImage(dir + "/expected.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull());
    engine::Player player(engine::Movie::fromFile(dir + "/movie.swf"));
    for (int i = 0; i < c["advance"].toInt(); ++i)
        player.advance();
    engine::ViewOptions view;
    view.quality = c["quality"].toString() == "low" ? engine::Quality::Low : engine::Quality::High;
    const QImage got =
        player.renderImage(expected.size(), view).convertToFormat(QImage::Format_ARGB32);
    EXPECT_LE(offShare(got, expected), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoCorpus,
                         ::testing::Values("ruffle-visual-video-colorconversion-h263",
                                           "ruffle-visual-video-colorconversion-vp6",
                                           "ruffle-visual-video-deblocking"),
                         [](const auto& info) {
                             std::string n = info.param;
                             n = n.substr(n.rfind("video-") + 6);
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

} // namespace
