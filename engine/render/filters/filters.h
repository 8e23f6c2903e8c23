// Filters of placed objects (drop shadow, blur, glow, bevel, gradient glow and bevel, convolution,
// colour matrix) applied to an object drawn into its own premultiplied ARGB32 layer.
#pragma once

#include "engine/swf/filters.h"

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>

#include <vector>

namespace engine::render {

struct FilterResult {
    QImage image;  // premultiplied ARGB32
    QPoint offset; // where image's top-left lies relative to the source's top-left
};

// Applies the filters in order, each to the previous one's output. scaleX and scaleY take filter
// sizes (blur, distance) from movie pixels to device pixels: pass the stage-to-device scale, as
// filters do not follow the object's own transform. The source is not changed.
FilterResult applyFilters(const QImage& source, const std::vector<swf::Filter>& filters,
                          double scaleX, double scaleY);

// How far the filters can spread beyond an object's device bounds, so the caller can size the
// layer it draws the object into.
QMargins filterMargins(const std::vector<swf::Filter>& filters, double scaleX, double scaleY);

// The device area the filtered object covers.
inline QRect filteredRect(const QRect& bounds, const std::vector<swf::Filter>& filters,
                          double scaleX, double scaleY) {
    return bounds.marginsAdded(filterMargins(filters, scaleX, scaleY));
}

} // namespace engine::render
