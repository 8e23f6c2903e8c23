// The shared corpus's embedded video movies (H.263 and VP6 colour conversion, H.263
// deblocking) drawn as the reference player drew them; skipped without the corpus.
#include "engine/engine.h"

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
    QDir dir(QStringLiteral(ZEP_SHARED_DIR "/corpus/render"));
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
    const std::vector<QString> cases = videoCases();
    if (cases.empty())
        GTEST_SKIP() << "no shared corpus";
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
