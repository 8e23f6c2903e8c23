/*
 * Tests drawInLayer, which draws content through a layer that carries a blend mode and filters,
 * and layerEffects, which builds those effects from stored filter bytes and a blend code. Each
 * test paints into a small 8x4 premultiplied image from device and hands drawInLayer content that
 * fills rectangles in device pixels. It then reads single pixels back to check blending, clipping,
 * alpha inside and outside a layer, filters scaled by the stage scale, and bounds far larger than
 * the device.
 */
#include "engine/render/layer_draw.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using engine::render::drawInLayer;
using engine::render::LayerEffects;
using engine::render::layerEffects;
using engine::swf::BlendMode;
using engine::swf::Filter;

namespace {

QImage device(QRgb fill) {
    QImage img(8, 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// Content that fills a rectangle given in device pixels.
engine::render::LayerContent fill(QRect r, QRgb c) {
    // The content sets the transform it is given, so a rectangle in device pixels lands at the
    // same place inside the layer.
    return [r, c](QPainter& p, const QTransform& toLayer) {
        p.setTransform(toLayer);
        p.fillRect(r, QColor::fromRgba(c));
    };
}

LayerEffects mode(BlendMode m) {
    LayerEffects fx;
    fx.blend = m;
    return fx;
}

TEST(LayerDraw, BlendModeMixesWithWhatIsBelow) {
    QImage img = device(0xff808080);
    {
        QPainter p(&img);
        // Multiply of grey 0x80 over grey 0x80 gives 128 * 128 / 255, about 64 or 0x40. Only x 2
        // to 5 are covered, so x 1 and x 6 keep the plain grey.
        drawInLayer(p, 1, QRectF(2, 0, 4, 4), mode(BlendMode::Multiply),
                    fill(QRect(2, 0, 4, 4), 0xff808080));
    }
    EXPECT_EQ(img.pixel(1, 1), 0xff808080u);
    EXPECT_EQ(img.pixel(2, 1), 0xff404040u);
    EXPECT_EQ(img.pixel(5, 3), 0xff404040u);
    EXPECT_EQ(img.pixel(6, 1), 0xff808080u);
}

TEST(LayerDraw, ClipCutsTheResult) {
    QImage img = device(0xffffffff);
    {
        QPainter p(&img);
        p.setClipRect(QRect(0, 0, 4, 4));
        // Difference of white over white is black. The painter's clip at x below 4 leaves x 4
        // white, even though the bounds are empty and the fill spans all 8 columns.
        drawInLayer(p, 1, QRectF(), mode(BlendMode::Difference),
                    fill(QRect(0, 0, 8, 4), 0xffffffff));
    }
    EXPECT_EQ(img.pixel(3, 0), 0xff000000u);
    EXPECT_EQ(img.pixel(4, 0), 0xffffffffu);
}

TEST(LayerDraw, AlphaNeedsAnEnclosingLayer) {
    QImage img = device(0xff000000);
    {
        QPainter p(&img);
        // Alone, an alpha object has no layer to act on and shows nothing.
        drawInLayer(p, 1, QRectF(), mode(BlendMode::Alpha), fill(QRect(0, 0, 8, 4), 0xffffffff));
    }
    EXPECT_EQ(img.pixel(0, 0), 0xff000000u);
    {
        QPainter p(&img);
        // Inside a layer it keeps the layer's white only where it is opaque.
        drawInLayer(p, 1, QRectF(), mode(BlendMode::Layer), [](QPainter& lp, const QTransform& t) {
            lp.setTransform(t);
            lp.fillRect(QRect(0, 0, 8, 4), Qt::white);
            drawInLayer(lp, 1, QRectF(), mode(BlendMode::Alpha),
                        fill(QRect(0, 0, 4, 4), 0xffffffff));
        });
    }
    EXPECT_EQ(img.pixel(1, 1), 0xffffffffu);
    EXPECT_EQ(img.pixel(6, 1), 0xff000000u);
}

TEST(LayerDraw, FiltersFollowTheStageScaleAndMayReachBeyondTheObject) {
    QImage img = device(0xffffffff);
    Filter shadow;
    shadow.type = Filter::Type::DropShadow;
    shadow.color = 0xff000000;
    shadow.distance = 2; // stage pixels: 4 device pixels at a scale of 2
    LayerEffects fx;
    fx.filters = {shadow};
    {
        QPainter p(&img);
        // The red square is 2x2 device pixels at a stage scale of 2. The checks find the shadow at
        // x 4 and 5, beyond the object's own bounds, with x 2 and 3 still white.
        drawInLayer(p, 2, QRectF(0, 0, 2, 2), fx, fill(QRect(0, 0, 2, 2), 0xffff0000));
    }
    EXPECT_EQ(img.pixel(0, 0), 0xffff0000u);
    EXPECT_EQ(img.pixel(2, 0), 0xffffffffu);
    EXPECT_EQ(img.pixel(4, 0), 0xff000000u);
    EXPECT_EQ(img.pixel(5, 1), 0xff000000u);
    EXPECT_EQ(img.pixel(6, 0), 0xffffffffu);
}

TEST(LayerDraw, HugeBoundsAreCutToTheDevice) {
    QImage img = device(0xff000000);
    bool drawn = false;
    {
        QPainter p(&img);
        // Bounds of two billion pixels must be cut to the device before a layer is made, which the
        // content checks through the layer device's width. Blue added onto black stays blue.
        drawInLayer(p, 1, QRectF(-1e9, -1e9, 2e9, 2e9), mode(BlendMode::Add),
                    [&](QPainter& lp, const QTransform& t) {
                        drawn = true;
                        EXPECT_LE(lp.device()->width(), 8);
                        lp.setTransform(t);
                        lp.fillRect(QRect(0, 0, 8, 4), QColor(0, 0, 255));
                    });
    }
    EXPECT_TRUE(drawn);
    EXPECT_EQ(img.pixel(7, 3), 0xff0000ffu);
}

TEST(LayerDraw, EffectsFromStoredBytes) {
    QByteArray blur("\x01\x01\x00\x00\x04\x00\x00\x00\x04\x00\x08", 11); // one blur, 4x4, 1 pass
    // The second argument picks the blend mode: 0 gives Normal here, and 3 gives Multiply below.
    const LayerEffects fx = layerEffects(blur, 0);
    ASSERT_EQ(fx.filters.size(), 1u);
    EXPECT_EQ(fx.filters[0].type, Filter::Type::Blur);
    EXPECT_EQ(fx.blend, BlendMode::Normal);
    EXPECT_TRUE(fx.needsLayer());
    EXPECT_FALSE(layerEffects(QByteArray(), 1).needsLayer());
    EXPECT_TRUE(layerEffects(QByteArray("\x05\x01", 2), 3).filters.empty()); // unreadable list
    EXPECT_EQ(layerEffects(QByteArray(), 3).blend, BlendMode::Multiply);
}

} // namespace
