// Filters of placed objects (drop shadow, blur, glow, bevel, gradient glow and bevel, convolution,
// colour matrix) applied to an object drawn into its own premultiplied ARGB32 layer.
#pragma once

#include "engine/swf/filters.h"

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <vector>

namespace engine::render {

// The most pixels, counting each blur pass, one object's filters ever touch.
inline constexpr double kMaxFilterWork = 400.0 * 1000 * 1000;

struct FilterResult {
    QImage image;    // premultiplied ARGB32
    QPoint offset;   // where image's top-left lies relative to the source's top-left
    double work = 0; // pixels touched, counting each blur pass
};

// Applies the filters in order, each to the previous one's output. scaleX and scaleY take filter
// sizes (blur, distance) from movie pixels to device pixels: pass the stage-to-device scale, as
// filters do not follow the object's own transform. The source is not changed.
// workBudget bounds the pixels the list may touch, counting each blur pass: past it a filter
// spreads less far, and a filter that cannot fit at all is left out with those after it.
FilterResult applyFilters(const QImage& source, const std::vector<swf::Filter>& filters,
                          double scaleX, double scaleY, double workBudget = kMaxFilterWork);

// The work one object's filters may take when drawn into a view of this size: enough for many
// times the view's pixels, so small views do not pay for filters that spread far beyond them.
double filterWorkBudget(QSize view);

// A frame's filters together may do this many objects' budgets of work.
inline constexpr double kFrameFilterBudgets = 4;

// What an object may spend: its own budget, or less if the frame has less left (workLeft may
// be null: no frame bound). spendWork takes the work done off what is left.
inline double spendableWork(const double* workLeft, double budget) {
    return workLeft ? std::min(budget, std::max(0.0, *workLeft)) : budget;
}
inline void spendWork(double* workLeft, double work) {
    if (workLeft)
        *workLeft -= work;
}

// How far the filters can spread beyond an object's device bounds, so the caller can size the
// layer it draws the object into.
QMargins filterMargins(const std::vector<swf::Filter>& filters, double scaleX, double scaleY);

// The device area the filtered object covers.
inline QRect filteredRect(const QRect& bounds, const std::vector<swf::Filter>& filters,
                          double scaleX, double scaleY) {
    return bounds.marginsAdded(filterMargins(filters, scaleX, scaleY));
}

} // namespace engine::render
