// The demo movies that the packaged demo shows: each loads, animates and draws more than its
// background.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

int distinctColours(const QImage& img) {
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            seen.insert(img.pixel(x, y));
    return static_cast<int>(seen.size());
}

TEST(Samples, EachSampleLoadsAndAnimates) {
    QDir dir(QStringLiteral(ZEP_SOURCE_DIR "/resources/samples"));
    const QStringList files = dir.entryList({"*.swf"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 2);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        auto movie = engine::Movie::fromFile(dir.filePath(name));
        EXPECT_GE(movie->totalFrames(), 24);
        EXPECT_EQ(movie->info().frameRect.size(), QSizeF(400, 300));
        engine::Player player(movie);
        EXPECT_FALSE(player.isPlaying());
        QImage first = player.renderImage({400, 300}, {});
        EXPECT_GT(distinctColours(first), 4);
        player.play();
        for (int i = 0; i < 10; ++i)
            player.advance();
        EXPECT_EQ(player.currentFrame(), 10);
        EXPECT_NE(player.renderImage({400, 300}, {}), first);
    }
}

} // namespace
