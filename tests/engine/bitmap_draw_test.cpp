// Bitmap fills drawn from prepared copies: tints that change between frames, pictures shown
// far smaller than they are.
#include "tests/engine/engine_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QImage checkerboard(int side) {
    QImage img(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            img.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return img;
}

int pictureShape(swfw::Movie& m, int bitmap, int side) {
    swfw::Shape s;
    s.addFill(swfw::FillStyle::bitmap(bitmap, QTransform::fromScale(20, 20), true, true));
    s.rectangle(QRect(0, 0, side * 20, side * 20), 1);
    return m.defineShape(s);
}

TEST(BitmapDraw, APictureShownFarSmallerAveragesItsPixels) {
    // A one-pixel checkerboard at about a quarter and a ninth of its size: each pixel shown
    // covers some 20 or 80 of the picture's, half of them black, so it is mid grey; sampling
    // only the four nearest would show nearly black or white.
    for (double scale : {0.23, 0.11}) {
        SCOPED_TRACE(scale);
        swfw::Movie m(8, {100, 100}, 24);
        const int shape = pictureShape(m, m.defineBitsLossless(checkerboard(256)), 256);
        m.place({.depth = 1, .character = shape, .matrix = QTransform::fromScale(scale, scale)});
        m.showFrame();
        engine::Player p(enginetest::load(m));
        engine::ViewOptions view;
        view.quality = engine::Quality::Best;
        const QImage img = p.renderImage({100, 100}, view).convertToFormat(QImage::Format_RGB32);
        const int side = static_cast<int>(256 * scale);
        for (int y = 1; y < side - 1; ++y)
            for (int x = 1; x < side - 1; ++x)
                ASSERT_NEAR(qGray(img.pixel(x, y)), 128, 24) << x << "," << y;
    }
}

TEST(BitmapDraw, EachFrameShowsItsOwnTint) {
    swfw::Movie m(8, {40, 40}, 24);
    m.setBackground(qRgb(255, 255, 255));
    QImage grey(40, 40, QImage::Format_ARGB32);
    grey.fill(qRgb(100, 100, 100));
    const int shape = pictureShape(m, m.defineBitsLossless(grey), 40);
    swfw::ColorTransform red, blue, half;
    red.add[0] = 100;
    blue.add[2] = 100;
    blue.mul[0] = 0.5;
    half.mul[3] = 0.5; // a fade: half of the picture over the white stage
    const std::pair<std::optional<swfw::ColorTransform>, QRgb> frames[] = {
        {swfw::ColorTransform(), qRgb(100, 100, 100)},
        {red, qRgb(200, 100, 100)},
        {blue, qRgb(50, 100, 200)},
        {red, qRgb(200, 100, 100)},
        {half, qRgb(178, 178, 178)},
        {swfw::ColorTransform(), qRgb(100, 100, 100)},
    };
    bool first = true;
    for (const auto& [cx, colour] : frames) {
        m.place({.depth = 1, .character = first ? shape : 0, .move = !first, .cxform = cx});
        m.showFrame();
        first = false;
    }
    engine::Player p(enginetest::load(m), true);
    for (const auto& [cx, colour] : frames) {
        const QImage img = enginetest::frame(p, {40, 40});
        const QRgb got = img.pixel(20, 20);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR((got >> shift) & 0xff, (colour >> shift) & 0xff, 1) << p.currentFrame();
        p.advance();
    }
}

} // namespace
