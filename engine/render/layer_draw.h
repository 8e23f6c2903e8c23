// Drawing an object through an offscreen layer: filters, blend modes other than normal, and
// groups whose children blend with alpha or erase. The display-list code decides what an object
// is and draws it; this decides where it is drawn and how the result joins what lies below.
#pragma once

#include "engine/render/filters/filters.h"
#include "engine/swf/filters.h"
#include "engine/swf/types.h"

#include <QByteArray>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <vector>

namespace engine::render {

struct LayerEffects {
    std::vector<swf::Filter> filters;
    swf::BlendMode blend = swf::BlendMode::Normal;
    // Applied to the layer after its filters, so shadows and glows take the object's tint and
    // alpha too.
    swf::ColorTransform colorAfter;
    // The frame's filter work still to spend, taken down as the filters run; none: unbounded.
    double* workLeft = nullptr;

    // Normal objects without filters draw straight onto the painter.
    bool needsLayer() const { return !filters.empty() || blend != swf::BlendMode::Normal; }
};

// A colour transform over a premultiplied image's pixels.
void applyColorTransform(QImage& image, const swf::ColorTransform& cx);

// From a placed object's stored filter list and blend mode byte.
LayerEffects layerEffects(const QByteArray& storedFilters, int blendMode);

// Paints the object's content. layerPainter draws into the layer; the object's usual device
// transform must be followed by toLayer.
using LayerContent = std::function<void(QPainter& layerPainter, const QTransform& toLayer)>;

// Draws content into a layer covering deviceBounds (device pixels; an empty rectangle means the
// whole device) plus what the filters spread, applies the filters with sizes scaled by
// stageScale (device pixels per stage pixel), and composites the result onto painter's device
// under its clip with the blend mode. Alpha and erase act on the layer the painter draws into;
// with no enclosing layer they have nothing to act on and draw nothing.
void drawInLayer(QPainter& painter, double stageScale, const QRectF& deviceBounds,
                 const LayerEffects& effects, const LayerContent& content);

} // namespace engine::render
