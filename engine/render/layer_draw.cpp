#include "engine/render/layer_draw.h"

#include "engine/render/blend.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

// Layers stay within this many pixels, so a hostile object cannot allocate without limit.
constexpr qint64 kMaxLayerPixels = 4096LL * 4096;
// Filter margins may take a layer up to four times the view, and to this size at least.
constexpr qint64 kMinLayerBudget = 512LL * 512;

// How many layers the drawing is inside: alpha and erase need at least one.
thread_local int layerDepth = 0;

QRect deviceRect(const QPainter& painter) {
    const QPaintDevice* d = painter.device();
    return d ? QRect(0, 0, d->width(), d->height()) : QRect();
}

} // namespace

void applyColorTransform(QImage& image, const swf::ColorTransform& cx) {
    if (cx.isIdentity() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0)
                row[x] = qPremultiply(cx.apply(qUnpremultiply(row[x])));
    }
}

LayerEffects layerEffects(const QByteArray& storedFilters, int blendMode) {
    LayerEffects fx;
    fx.filters = swf::parseStoredFilterList(storedFilters);
    fx.blend = swf::blendModeFromByte(static_cast<uint8_t>(std::clamp(blendMode, 0, 255)));
    return fx;
}

void drawInLayer(QPainter& painter, double stageScale, const QRectF& deviceBounds,
                 const LayerEffects& effects, const LayerContent& content) {
    const swf::BlendMode mode = effects.blend;
    if ((mode == swf::BlendMode::Alpha || mode == swf::BlendMode::Erase) && layerDepth == 0)
        return;
    const QRect device = deviceRect(painter);
    if (device.isEmpty())
        return;
    const double scale = std::isfinite(stageScale) && stageScale > 0 ? stageScale : 1.0;
    const QMargins margins = filterMargins(effects.filters, scale, scale);
    // What can reach the device: the object's own pixels beyond the margins never do. Huge
    // filters on a small view would still make a layer far larger than the view, so past a
    // budget the margins shrink until the layer fits: only the filter's faint tails from
    // far outside the view are lost.
    const QRect bounds = deviceBounds.isEmpty() ? device : deviceBounds.toAlignedRect();
    const qint64 budget = std::min(
        kMaxLayerPixels, std::max(kMinLayerBudget, 4 * qint64(device.width()) * device.height()));
    QRect area = bounds.intersected(device.marginsAdded(margins));
    for (QMargins m = margins; !area.isEmpty() && qint64(area.width()) * area.height() > budget;) {
        if (m.isNull()) {
            area = bounds.intersected(device);
            break;
        }
        m = QMargins(m.left() / 2, m.top() / 2, m.right() / 2, m.bottom() / 2);
        area = bounds.intersected(device.marginsAdded(m));
    }
    if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxLayerPixels)
        area = device.intersected(area.isEmpty() ? device : area);
    if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxLayerPixels)
        return;

    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        ++layerDepth;
        content(lp, QTransform::fromTranslate(-area.x(), -area.y()));
        --layerDepth;
    }
    FilterResult r = applyFilters(layer, effects.filters, scale, scale,
                                  spendableWork(effects.workLeft, filterWorkBudget(device.size())));
    spendWork(effects.workLeft, r.work);
    applyColorTransform(r.image, effects.colorAfter);
    const QPoint at = area.topLeft() + r.offset;

    painter.save();
    painter.setTransform(QTransform());
    painter.setOpacity(1);
    if (mode == swf::BlendMode::Normal || mode == swf::BlendMode::Layer) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(at, r.image);
    } else if (painter.device()->devType() == QInternal::Image) {
        // The mode needs what lies below: blend a copy of it, then put the copy back under the
        // painter's clip, so masks still cut the result.
        const QImage* below = static_cast<const QImage*>(painter.device());
        const QRect region = QRect(at, r.image.size()).intersected(below->rect());
        if (!region.isEmpty()) {
            QImage backdrop =
                below->copy(region).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            compositeLayer(backdrop, r.image, at - region.topLeft(), mode);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(region.topLeft(), backdrop);
        }
    } else {
        // A device whose pixels cannot be read: the layer shows as normal.
        painter.drawImage(at, r.image);
    }
    painter.restore();
}

} // namespace engine::render
