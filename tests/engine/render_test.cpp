// Drawing without antialiasing, checked pixel by pixel: fill sides, masks, colour transforms,
// stage scaling.
#include "engine_test_util.h"

#include "engine/timeline/player_state.h"

#include <gtest/gtest.h>

using engine::Player;
using enginetest::frame;

namespace {

int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

std::vector<QPoint> box(int x0, int y0, int x1, int y1, bool clockwise) {
    std::vector<QPoint> p{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (!clockwise)
        std::reverse(p.begin(), p.end());
    return p;
}

} // namespace

TEST(Render, RegionsFromEitherFillSide) {
    // Left: a square filled from its fill1 side. Middle: the same from fill0, drawn the other
    // way round. Right: a ring whose hole carries a second fill, edges shared by both.
    swfw::Movie m(8, {60, 20});
    m.setBackground(qRgb(255, 255, 255));
    swfw::Shape s;
    int red = s.addFill(swfw::FillStyle::solid(qRgb(255, 0, 0)));
    int blue = s.addFill(swfw::FillStyle::solid(qRgb(0, 0, 255)));
    s.polygon(box(0, 0, 400, 400, true), red);
    s.polygon(box(400, 0, 800, 400, false), 0, red);
    s.polygon(box(800, 0, 1200, 400, true), red);
    s.polygon(box(900, 100, 1100, 300, true), blue, red);
    int id = m.defineShape(s);
    m.place({.depth = 1, .character = id});
    m.showFrame();
    Player p(enginetest::load(m));
    QImage img = frame(p, QSize(60, 20));
    struct Probe {
        int x, y;
        QRgb want;
    } probes[] = {{10, 10, qRgb(255, 0, 0)}, {30, 10, qRgb(255, 0, 0)}, {42, 2, qRgb(255, 0, 0)},
                  {50, 10, qRgb(0, 0, 255)}, {58, 18, qRgb(255, 0, 0)}, {0, 19, qRgb(255, 0, 0)},
                  {44, 5, qRgb(255, 0, 0)},  {45, 5, qRgb(0, 0, 255)},  {54, 14, qRgb(0, 0, 255)},
                  {55, 14, qRgb(255, 0, 0)}};
    for (const Probe& pr : probes)
        EXPECT_EQ(img.pixel(pr.x, pr.y), pr.want) << pr.x << "," << pr.y;
}

TEST(Render, ClipDepthMasksTheLayersAbove) {
    swfw::Movie m(8, {20, 20});
    m.setBackground(qRgb(255, 255, 255));
    swfw::Shape half;
    half.rectangle(QRect(0, 0, 200, 400), half.addFill(swfw::FillStyle::solid(qRgb(0, 0, 0))));
    int mask = m.defineShape(half);
    int red = enginetest::square(m, 20, qRgb(255, 0, 0));
    int green = enginetest::square(m, 20, qRgb(0, 255, 0));
    m.place({.depth = 1, .character = mask, .clipDepth = 2});
    m.place({.depth = 2, .character = red});
    m.place({.depth = 3, .character = green, .matrix = QTransform::fromTranslate(0, 300)});
    m.showFrame();
    Player p(enginetest::load(m));
    QImage img = frame(p, QSize(20, 20));
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));      // inside the mask
    EXPECT_EQ(img.pixel(15, 5), qRgb(255, 255, 255)); // masked away; the mask itself not drawn
    EXPECT_EQ(img.pixel(15, 17), qRgb(0, 255, 0));    // above the mask's range
}

TEST(Render, ColourTransformsMultiplyThenAdd) {
    struct Case {
        engine::swf::ColorTransform cx;
        QRgb want; // over white
    };
    auto make = [](std::array<double, 4> mul, std::array<double, 4> add) {
        engine::swf::ColorTransform c;
        for (int i = 0; i < 4; ++i) {
            c.mul[i] = mul[static_cast<size_t>(i)];
            c.add[i] = add[static_cast<size_t>(i)];
        }
        return c;
    };
    const Case cases[] = {
        {make({1, 1, 1, 1}, {0, 0, 0, 0}), qRgb(200, 40, 0)},
        {make({0.5, 1, 1, 1}, {0, 100, 0, 0}), qRgb(100, 140, 0)},
        {make({1, 1, 1, 1}, {-255, 255, 255, 0}), qRgb(0, 255, 255)},
        // Half alpha: straight colour (100, 40, 0) over white.
        {make({0.5, 1, 1, 0.5}, {0, 0, 0, 0}), qRgb(177, 147, 127)},
        // Alpha taken to nothing by the add term.
        {make({1, 1, 1, 1}, {0, 0, 0, -255}), qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        swfw::Movie m(8, {10, 10});
        m.setBackground(qRgb(255, 255, 255));
        int sq = enginetest::square(m, 10, qRgb(200, 40, 0));
        m.place({.depth = 1, .character = sq, .cxform = c.cx});
        m.showFrame();
        Player p(enginetest::load(m));
        QRgb got = frame(p, QSize(10, 10)).pixel(5, 5);
        EXPECT_LE(channelDistance(got, c.want), 2)
            << std::hex << got << " want " << c.want << " mul " << c.cx.mul[0];
    }
}

TEST(Render, NestedColourTransformsCompose) {
    swfw::Movie m(8, {10, 10});
    m.setBackground(qRgb(0, 0, 0));
    int sq = enginetest::square(m, 10, qRgb(200, 200, 200));
    swfw::Timeline s;
    engine::swf::ColorTransform inner;
    inner.add[0] = 40; // applied first, then the outer halving
    s.place({.depth = 1, .character = sq, .cxform = inner});
    s.showFrame();
    int sprite = m.defineSprite(s);
    engine::swf::ColorTransform outer;
    outer.mul[0] = outer.mul[1] = 0.5;
    m.place({.depth = 1, .character = sprite, .cxform = outer});
    m.showFrame();
    Player p(enginetest::load(m));
    EXPECT_LE(channelDistance(frame(p, QSize(10, 10)).pixel(5, 5), qRgb(120, 100, 200)), 1);
}

TEST(Render, ShowAllCentresTheStage) {
    swfw::Movie m(8, {10, 10});
    m.setBackground(qRgb(0, 0, 255));
    int sq = enginetest::square(m, 10, qRgb(255, 0, 0));
    m.place({.depth = 1, .character = sq});
    m.showFrame();
    Player p(enginetest::load(m));
    QImage wide = frame(p, QSize(40, 20));
    // Scaled by two and centred: stage pixels 10..29, background colour beside it.
    EXPECT_EQ(wide.pixel(9, 10), qRgb(0, 0, 255));
    EXPECT_EQ(wide.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(wide.pixel(29, 19), qRgb(255, 0, 0));
    EXPECT_EQ(wide.pixel(30, 0), qRgb(0, 0, 255));

    engine::ViewOptions exact;
    exact.quality = engine::Quality::Low;
    exact.scaleMode = engine::ScaleMode::ExactFit;
    QImage fit = p.renderImage(QSize(40, 20), exact).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(fit.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(fit.pixel(39, 19), qRgb(255, 0, 0));

    engine::ViewOptions zoomed = exact;
    zoomed.scaleMode = engine::ScaleMode::ShowAll;
    zoomed.zoom = 2; // shows twice the area: the stage is half as large
    QImage out = p.renderImage(QSize(20, 20), zoomed).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(out.pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(10, 10), qRgb(255, 0, 0));
}

TEST(Render, GradientBlendsStraightColoursBeforeAlpha) {
    // Clear black to opaque white across 256 pixels over white: half way the ramp is grey at
    // half alpha (191 over white), not white at half alpha as premultiplied stops would give.
    swfw::Movie m(8, {256, 4});
    m.setBackground(qRgb(255, 255, 255));
    swfw::Shape s;
    QTransform g = QTransform::fromScale(5120.0 / 32768, 1).translate(2560 / (5120.0 / 32768), 0);
    s.rectangle(QRect(0, 0, 5120, 80),
                s.addFill(swfw::FillStyle::linear(
                    g, {{0, qRgba(0, 0, 0, 0)}, {255, qRgba(255, 255, 255, 255)}})));
    m.place({.depth = 1, .character = m.defineShape(s)});
    m.showFrame();
    Player p(enginetest::load(m));
    QImage img = frame(p, QSize(256, 4));
    for (int x : {64, 128, 192}) {
        const double a = x / 255.0;
        const int want = static_cast<int>(std::lround(255 * (a * a + (1 - a))));
        EXPECT_LE(channelDistance(img.pixel(x, 2), qRgb(want, want, want)), 3) << x;
    }
}

TEST(Render, GradientStopsFillTheRampInFileOrder) {
    // A ramp rising up the frame, one pixel per entry: entry e shows on row 296 - e, the pad
    // above row 40. Stops that do not rise still take one entry each, coloured by the stop
    // before them; stops left without room are dropped, the last one placed colours the pad.
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               white = qRgb(255, 255, 255);
    struct Case {
        const char* name;
        std::vector<swfw::GradientStop> stops;
        std::vector<std::pair<int, QRgb>> entries; // entry, colour; -1: the pad
    } cases[] = {
        {"same ratios",
         {{0, red}, {128, green}, {128, blue}, {128, white}, {255, qRgb(0, 0, 0)}},
         {{128, green}, {129, green}, {130, blue}, {131, qRgb(249, 249, 249)}}},
        {"out of order",
         {{0, red}, {100, green}, {50, blue}, {200, white}},
         {{100, green}, {101, green}, {102, qRgb(88, 88, 255)}, {200, white}}},
        {"no room at the end", {{254, red}, {0, blue}, {0, green}}, {{254, red}, {-1, blue}}},
    };
    const double span = 256 * 20.0 / 32768;
    for (const Case& c : cases) {
        swfw::Movie m(8, {4, 300});
        m.setBackground(qRgb(0, 0, 0));
        swfw::Shape s;
        s.rectangle(QRect(0, 0, 80, 300 * 20),
                    s.addFill(swfw::FillStyle::linear(
                        QTransform(0, -span, span, 0, 2 * 20, 168 * 20), c.stops)));
        m.place({.depth = 1, .character = m.defineShape(s)});
        m.showFrame();
        Player p(enginetest::load(m));
        const QImage img = frame(p, QSize(4, 300));
        for (const auto& [entry, want] : c.entries) {
            const int y = entry < 0 ? 10 : 296 - entry;
            EXPECT_LE(channelDistance(img.pixel(2, y), want), 2)
                << c.name << " entry " << entry << ": " << std::hex << img.pixel(2, y);
        }
    }
}

namespace {

// A triangle whose slanted edge crosses pixels, and beside it a two-pixel black and white
// bitmap that the movie marks unsmoothed, stretched over 20 pixels. `toggle`: the first frame
// runs ToggleQuality.
swfw::Movie qualityMovie(bool toggle, int version = 8, bool smoothFill = false) {
    swfw::Movie m(version, {40, 20});
    m.setBackground(qRgb(255, 255, 255));
    swfw::Shape tri;
    tri.polygon({{0, 0}, {400, 400}, {0, 400}}, tri.addFill(swfw::FillStyle::solid(qRgb(0, 0, 0))));
    m.place({.depth = 1, .character = m.defineShape(tri)});
    QImage pixels(2, 1, QImage::Format_ARGB32);
    pixels.setPixel(0, 0, qRgb(0, 0, 0));
    pixels.setPixel(1, 0, qRgb(255, 255, 255));
    const int bitmap = m.defineBitsLossless(pixels);
    swfw::Shape pic;
    // Bitmap pixels to twips: each pixel 10 stage pixels wide and 20 high.
    const QTransform stretch = QTransform::fromScale(200, 400) * QTransform::fromTranslate(400, 0);
    pic.rectangle(QRect(400, 0, 400, 400),
                  pic.addFill(swfw::FillStyle::bitmap(bitmap, stretch, true, smoothFill)));
    m.place({.depth = 2, .character = m.defineShape(pic)});
    if (toggle)
        m.doAction(swfw::Actions().raw(0x08));
    m.showFrame();
    return m;
}

bool antialiased(const QImage& img) {
    // Below the triangle's diagonal some pixels are neither black nor white.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (qRed(img.pixel(x, y)) != 0 && qRed(img.pixel(x, y)) != 255)
                return true;
    return false;
}

bool smoothed(const QImage& img) {
    // The bitmap's two pixels meet half way; smoothing blends them into a ramp.
    return qRed(img.pixel(28, 10)) > 8 && qRed(img.pixel(28, 10)) < 247;
}

} // namespace

TEST(Render, QualityLevelsAntialiasAndSmoothBitmaps) {
    struct Case {
        engine::Quality quality;
        bool antialias, smooth;
    };
    Player p(enginetest::load(qualityMovie(false)));
    for (const Case& c :
         {Case{engine::Quality::Low, false, false}, Case{engine::Quality::Medium, true, false},
          Case{engine::Quality::High, true, false}, Case{engine::Quality::Best, true, true}}) {
        engine::ViewOptions view;
        view.quality = c.quality;
        const QImage img =
            p.renderImage(QSize(40, 20), view).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(antialiased(img), c.antialias) << int(c.quality);
        EXPECT_EQ(smoothed(img), c.smooth) << int(c.quality);
    }
}

TEST(Render, HighQualitySmoothsMarkedBitmapsFromVersion8On) {
    // Before version 8 a movie could not mark a bitmap smoothed or not: the reference player
    // smooths its bitmaps only at best quality. From 8 on high smooths the marked ones.
    struct Case {
        int version;
        bool marked;
        engine::Quality quality;
        bool smooth;
    } cases[] = {
        {7, true, engine::Quality::High, false},   {7, true, engine::Quality::Best, true},
        {6, true, engine::Quality::High, false},   {8, true, engine::Quality::High, true},
        {8, false, engine::Quality::High, false},  {8, false, engine::Quality::Best, true},
        {8, true, engine::Quality::Medium, false}, {10, true, engine::Quality::High, true},
    };
    for (const Case& c : cases) {
        Player p(enginetest::load(qualityMovie(false, c.version, c.marked)));
        engine::ViewOptions view;
        view.quality = c.quality;
        const QImage img =
            p.renderImage(QSize(40, 20), view).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(smoothed(img), c.smooth)
            << "version " << c.version << " marked " << c.marked << " quality " << int(c.quality);
    }
}

TEST(Render, ToggleQualitySwitchesBetweenLowAndHigh) {
    Player p(enginetest::load(qualityMovie(true)));
    for (engine::Quality host :
         {engine::Quality::High, engine::Quality::Best, engine::Quality::Low}) {
        engine::ViewOptions view;
        view.quality = host;
        const QImage img =
            p.renderImage(QSize(40, 20), view).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(antialiased(img), host == engine::Quality::Low) << int(host);
    }
    p.state().quality.toggled = false; // toggled back
    engine::ViewOptions high;
    EXPECT_TRUE(
        antialiased(p.renderImage(QSize(40, 20), high).convertToFormat(QImage::Format_ARGB32)));
}

TEST(Render, StrokesUnderASkewFollowTheAxisThatShrinksMost) {
    // A 5 pixel line under a matrix that stretches one axis to 1.66 and the other to 0.75 and
    // skews them: the stroke is 0.75 x 5 = 3.7 pixels wide, about 3.9 down a column of the
    // slanted line, not the 6.5 of the two scales' mean.
    swfw::Movie m(8, {100, 60});
    m.setBackground(qRgb(255, 255, 255));
    swfw::Shape s;
    s.line(s.addLine(swfw::LineStyle::solid(100, qRgb(0, 0, 0)))).moveTo(0, 0).lineTo(1000, 0);
    const int id = m.defineShape(s);
    m.place({.depth = 1, .character = id, .matrix = QTransform(1.6, -0.46, -0.43, 0.61, 400, 600)});
    m.showFrame();
    Player p(enginetest::load(m));
    const QImage img =
        p.renderImage(QSize(100, 60), engine::ViewOptions()).convertToFormat(QImage::Format_ARGB32);
    double dark = 0;
    for (int y = 0; y < 60; ++y)
        dark += (255 - qRed(img.pixel(45, y))) / 255.0;
    EXPECT_NEAR(dark, 3.9, 0.4);
}

TEST(Render, StageOfPartPixelsIsShownWholeAndUnscaled) {
    // A 101.3 by 25.3 pixel stage in a 101 by 25 image: drawn 1:1 from the top left, so a red
    // band over pixels 0..99 ends exactly at pixel 100 on both sides of the frame.
    swfw::Movie m(8);
    m.setStageTwips(QRect(0, 0, 2026, 506));
    m.setBackground(qRgb(255, 255, 255));
    swfw::Shape band;
    band.rectangle(QRect(0, 0, 2000, 400), band.addFill(swfw::FillStyle::solid(qRgb(255, 0, 0))));
    m.place({.depth = 1, .character = m.defineShape(band)});
    m.showFrame();
    Player p(enginetest::load(m));
    const QImage img = frame(p, QSize(101, 25));
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(99, 19), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(100, 10), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(50, 20), qRgb(255, 255, 255));
}
