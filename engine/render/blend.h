// Compositing an offscreen layer onto what lies below it, in each blend mode of placed objects.
#pragma once

#include "engine/swf/filters.h"

#include <QImage>
#include <QPoint>

namespace engine::render {

// Composites layer onto destination with its top-left at `at` (both premultiplied ARGB32; other
// formats are converted). Only pixels under the layer change. With a transparent backdrop every
// mode shows the layer as Normal would; over an opaque one the mode's rule mixes the two colours
// in proportion to the layer's alpha. Alpha and Erase change only the destination's alpha (and
// with it its premultiplied colour): destination is then the parent layer.
void compositeLayer(QImage& destination, const QImage& layer, QPoint at, swf::BlendMode mode);

// One premultiplied pixel of the layer (source) over one of the destination.
QRgb blendPixel(QRgb source, QRgb destination, swf::BlendMode mode);

} // namespace engine::render
