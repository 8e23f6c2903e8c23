// Running timelines: seeking, looping, frame actions, sprites moving with their parent.
#include "engine_test_util.h"

#include <gtest/gtest.h>

using engine::Player;
using enginetest::frame;

namespace {

// Frame k shows a square whose red channel is 10 * (k + 1), so a pixel tells the frame.
swfw::Movie countingMovie(int frames) {
    swfw::Movie m(8, {10, 10});
    std::vector<int> ids;
    for (int k = 0; k < frames; ++k)
        ids.push_back(enginetest::square(m, 10, qRgb(10 * (k + 1), 0, 0)));
    for (int k = 0; k < frames; ++k) {
        if (k == 0)
            m.place({.depth = 1, .character = ids[0]});
        else
            m.place({.depth = 1, .character = ids[static_cast<size_t>(k)], .move = true});
        m.showFrame();
    }
    return m;
}

int shownFrame(const Player& p) {
    return qRed(frame(p, QSize(10, 10)).pixel(5, 5)) / 10 - 1;
}

} // namespace

TEST(Timeline, SeekingForwardAndBackDrawsTheFrame) {
    Player p(enginetest::load(countingMovie(5)));
    EXPECT_EQ(p.totalFrames(), 5);
    EXPECT_EQ(p.currentFrame(), 0);
    EXPECT_FALSE(p.isPlaying());
    for (int target : {3, 1, 4, 0, 2, 2, 99, -5}) {
        p.gotoFrame(target);
        int expected = std::clamp(target, 0, 4);
        EXPECT_EQ(p.currentFrame(), expected) << target;
        EXPECT_EQ(shownFrame(p), expected) << target;
        EXPECT_FALSE(p.isPlaying());
    }
    p.forward();
    EXPECT_EQ(p.currentFrame(), 1);
    p.back();
    p.back();
    EXPECT_EQ(p.currentFrame(), 0);
}

TEST(Timeline, PlayingLoopsOrHaltsAtTheEnd) {
    auto movie = enginetest::load(countingMovie(3));
    Player p(movie);
    p.advance();
    EXPECT_EQ(p.currentFrame(), 0) << "a stopped player does not move";
    p.play();
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        p.advance();
        seen.push_back(shownFrame(p));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1, 2}));
    p.setLoop(false);
    p.advance();
    EXPECT_EQ(p.currentFrame(), 2);
    EXPECT_FALSE(p.isPlaying());
}

TEST(Timeline, FrameActionsDriveTheTimeline) {
    // Frame 0 jumps to the label "end" (frame 3) and plays; frame 3 goes back to frame 1 and
    // stops there.
    swfw::Movie m = countingMovie(0);
    std::vector<int> ids;
    for (int k = 0; k < 4; ++k)
        ids.push_back(enginetest::square(m, 10, qRgb(10 * (k + 1), 0, 0)));
    m.place({.depth = 1, .character = ids[0]});
    m.doAction(swfw::Actions().gotoLabel("end").play());
    m.showFrame();
    for (int k = 1; k < 4; ++k) {
        m.place({.depth = 1, .character = ids[static_cast<size_t>(k)], .move = true});
        if (k == 3) {
            m.frameLabel("end");
            m.doAction(swfw::Actions().gotoFrame(1).stop());
        }
        m.showFrame();
    }
    Player p(enginetest::load(m), true);
    // Frame 0's actions ran at once; frame 3's actions were run by that jump as well.
    EXPECT_EQ(p.currentFrame(), 1);
    EXPECT_EQ(shownFrame(p), 1);
    EXPECT_FALSE(p.isPlaying());
    p.advance();
    EXPECT_EQ(p.currentFrame(), 1);
}

TEST(Timeline, StopInTheFirstFrameHoldsAutoPlay) {
    swfw::Movie m = countingMovie(0);
    int a = enginetest::square(m, 10, qRgb(10, 0, 0));
    int b = enginetest::square(m, 10, qRgb(20, 0, 0));
    m.place({.depth = 1, .character = a});
    m.doAction(swfw::Actions().stop());
    m.showFrame();
    m.place({.depth = 1, .character = b, .move = true});
    m.showFrame();
    Player p(enginetest::load(m), true);
    EXPECT_FALSE(p.isPlaying());
    p.advance();
    EXPECT_EQ(p.currentFrame(), 0);
}

TEST(Timeline, SpritesMoveWithTheirParentAndKeepTheirOwnActions) {
    swfw::Movie m(8, {10, 10});
    int red = enginetest::square(m, 10, qRgb(255, 0, 0));
    int green = enginetest::square(m, 10, qRgb(0, 255, 0));
    int blue = enginetest::square(m, 10, qRgb(0, 0, 255));
    // A three-frame sprite (red, green, blue) that stops on its last frame.
    swfw::Timeline s;
    s.place({.depth = 1, .character = red});
    s.showFrame();
    s.place({.depth = 1, .character = green, .move = true});
    s.showFrame();
    s.place({.depth = 1, .character = blue, .move = true});
    s.doAction(swfw::Actions().stop());
    s.showFrame();
    int sprite = m.defineSprite(s);
    m.place({.depth = 1, .character = sprite});
    m.showFrame();
    m.showFrame();
    Player p(enginetest::load(m), true);
    std::vector<QRgb> seen;
    for (int i = 0; i < 4; ++i) {
        seen.push_back(frame(p, QSize(10, 10)).pixel(5, 5));
        p.advance();
    }
    // The root loops over its two frames but keeps the sprite it placed in frame 0.
    EXPECT_EQ(seen, (std::vector<QRgb>{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                       qRgb(0, 0, 255)}));
}

TEST(Timeline, SpriteThatPlacesItselfIsBounded) {
    // A sprite that places its own id twice in its first frame would nest without end.
    swfw::Movie m(8, {10, 10});
    int square = enginetest::square(m, 10, qRgb(255, 0, 0));
    int self = m.nextId();
    swfw::Timeline s;
    s.place({.depth = 1, .character = square});
    s.place({.depth = 2, .character = self});
    s.place({.depth = 3, .character = self});
    s.showFrame();
    s.showFrame();
    QByteArray body;
    body.append(static_cast<char>(self & 0xff));
    body.append(static_cast<char>(self >> 8));
    body.append(static_cast<char>(s.frameCount()));
    body.append('\0');
    body.append(s.tags());
    body.append(QByteArray(2, '\0'));
    m.addTag(swfw::tag::DefineSprite, body, true);
    m.place({.depth = 1, .character = self});
    m.showFrame();
    Player p(enginetest::load(m), true);
    for (int i = 0; i < 3; ++i)
        p.advance();
    EXPECT_EQ(frame(p, QSize(10, 10)).pixel(5, 5), qRgb(255, 0, 0));
}

TEST(Timeline, OlderMoviesKeepEveryObjectPlacedAtOneDepth) {
    // Red (left half), green (right half) and blue (the whole stage) are placed at depth 1
    // without a move; each later frame removes depth 1 once. Up to version 5 all stay, each newer
    // one beneath the older, and a removal takes the newest; later versions ignore placements
    // on a taken depth. Each row: what the left and right halves show in frames 0, 1 and 2.
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               white = qRgb(255, 255, 255);
    struct Case {
        int version;
        QRgb shown[3][2];
    };
    for (const Case& c : {Case{4, {{red, green}, {red, green}, {red, white}}},
                          Case{5, {{red, green}, {red, green}, {red, white}}},
                          Case{6, {{red, white}, {white, white}, {white, white}}}}) {
        swfw::Movie m(c.version, {10, 10});
        m.setBackground(white);
        auto half = [&m](int x, QRgb colour) {
            swfw::Shape s;
            s.rectangle(QRect(x, 0, 100, 200), s.addFill(swfw::FillStyle::solid(colour)));
            return m.defineShape(s);
        };
        const int left = half(0, red), right = half(100, green);
        const int whole = enginetest::square(m, 10, blue);
        m.place({.depth = 1, .character = left});
        m.place({.depth = 1, .character = right});
        m.place({.depth = 1, .character = whole});
        m.showFrame();
        m.remove(1);
        m.showFrame();
        m.remove(1);
        m.showFrame();
        Player p(enginetest::load(m));
        for (int pass = 0; pass < 2; ++pass) { // the second pass comes back by rebuilding
            for (int f = 0; f < 3; ++f) {
                p.gotoFrame(f);
                const QImage img = frame(p, QSize(10, 10));
                EXPECT_EQ(img.pixel(2, 5), c.shown[f][0]) << c.version << " frame " << f;
                EXPECT_EQ(img.pixel(7, 5), c.shown[f][1]) << c.version << " frame " << f;
            }
            p.gotoFrame(0);
        }
    }
}
