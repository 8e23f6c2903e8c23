// Movies built to exhaust a careless player: each must load and draw its first frames with
// bounded work and memory.
#include "engine/engine.h"
#include "tests/support/swf_writer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

struct App : ::testing::Environment {
    void SetUp() override {
        static int argc = 1;
        static char name[] = "hostile_movies_test";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    QGuiApplication* app = nullptr;
};
const auto* const app = ::testing::AddGlobalTestEnvironment(new App);

// Loads the movie and draws its first frames small; returns the last frame drawn.
QImage playFrames(const QByteArray& movie, int frames = 5) {
    auto loaded = engine::Movie::fromBytes(movie);
    engine::Player player(loaded);
    player.play();
    QImage image;
    for (int i = 0; i < frames; ++i) {
        image = player.renderImage(QSize(100, 100), {});
        player.advance();
    }
    return image;
}

} // namespace

// Sprite k places sprite k - 1: nesting far beyond any real movie is cut off, not followed.
TEST(HostileMovies, ChainOfAHundredThousandSprites) {
    swfw::Movie movie(10, {100, 100});
    swfw::Shape square;
    square.rectangle(QRect(0, 0, 2000, 2000),
                     square.addFill(swfw::FillStyle::solid(qRgb(255, 0, 0))));
    int inner = movie.defineShape(square);
    for (int k = 0; k < 100000; ++k) {
        swfw::Timeline sprite;
        sprite.place({.depth = 1, .character = inner});
        sprite.showFrame();
        inner = movie.defineSprite(sprite);
    }
    movie.place({.depth = 1, .character = inner});
    movie.showFrame();
    const QImage image = playFrames(movie.bytes());
    EXPECT_EQ(image.size(), QSize(100, 100));
}

// One fill region bounded by a million edges.
TEST(HostileMovies, ShapeOfAMillionEdges) {
    swfw::Shape shape;
    const int fill = shape.addFill(swfw::FillStyle::solid(qRgb(0, 0, 255)));
    std::vector<QPoint> points;
    points.reserve(1000000);
    for (int i = 0; i < 500000; ++i)
        points.push_back(QPoint(i % 2000, (i / 2000) * 8));
    for (int i = 500000; i > 0; --i)
        points.push_back(QPoint(i % 2000, (i / 2000) * 8 + 4));
    shape.polygon(points, fill);
    swfw::Movie movie(10, {100, 100});
    movie.place({.depth = 1, .character = movie.defineShape(shape)});
    movie.showFrame();
    const QImage image = playFrames(movie.bytes(), 2);
    EXPECT_EQ(image.size(), QSize(100, 100));
}

// A gradient with no stops draws something defined (and the rest of the frame as usual).
TEST(HostileMovies, GradientWithNoStops) {
    swfw::Shape shape;
    shape.rectangle(QRect(0, 0, 1000, 1000),
                    shape.addFill(swfw::FillStyle::linear(QTransform(), {})));
    swfw::Movie movie(10, {100, 100});
    movie.setBackground(qRgb(255, 255, 255));
    movie.place({.depth = 1, .character = movie.defineShape(shape)});
    movie.showFrame();
    const QImage image = playFrames(movie.bytes(), 2);
    EXPECT_EQ(image.pixelColor(99, 99), QColor(255, 255, 255)); // outside the shape
    EXPECT_EQ(image.pixelColor(10, 10).alpha(), 255);
}

// An old movie that places a hundred thousand objects at one depth, which it keeps them all at:
// the player's object bound stops it, and each placement costs the same however many wait there.
TEST(HostileMovies, HundredThousandObjectsAtOneDepth) {
    swfw::Movie movie(5, {100, 100});
    swfw::Shape square;
    square.rectangle(QRect(0, 0, 2000, 2000),
                     square.addFill(swfw::FillStyle::solid(qRgb(255, 0, 0))));
    const int id = movie.defineShape(square);
    for (int k = 0; k < 100000; ++k)
        movie.place({.depth = 1, .character = id});
    movie.showFrame();
    movie.remove(1);
    movie.showFrame();
    const QImage image = playFrames(movie.bytes(), 3);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(255, 0, 0)); // the older ones are still there
}
