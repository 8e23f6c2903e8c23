// The pixel operations behind applyFilters, one source file each. Images are premultiplied ARGB32.
#pragma once

#include "engine/swf/filters.h"

#include <QImage>
#include <QMargins>
#include <QPointF>

#include <array>
#include <cstdint>
#include <vector>

namespace engine::render {

// A single 8-bit channel, rows packed without padding.
struct AlphaPlane {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;

    AlphaPlane() = default;
    AlphaPlane(int w, int h, uint8_t fill = 0)
        : width(w), height(h), data(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
    uint8_t at(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
    uint8_t* row(int y) { return data.data() + static_cast<size_t>(y) * width; }
    const uint8_t* row(int y) const { return data.data() + static_cast<size_t>(y) * width; }
};

AlphaPlane alphaOf(const QImage& image);
AlphaPlane invertedAlphaOf(const QImage& image);
// The plane moved by (dx, dy) whole pixels; uncovered pixels take fill.
AlphaPlane shifted(const AlphaPlane& plane, int dx, int dy, uint8_t fill);

// blur.cpp -------------------------------------------------------------------------------------
// One pass of a box filter of a whole number of pixels: an odd width is centred; an even one
// counts the pixel at each end at half weight, which keeps it centred too. Wider requests are
// rounded to the nearest whole pixel.
struct BoxKernel {
    int radius = 0; // whole pixels each side of the centre
    int edge = 0;   // 1: the pixels at radius + 1 count half
    bool identity() const { return radius == 0 && edge == 0; }
    int width() const { return 2 * radius + 1 + edge; }
    int reach() const { return radius + edge; } // pixels one pass spreads
};
BoxKernel boxKernel(double width);

// How many pixels passes of a box of this width spread an image on each side.
int blurReach(double width, int passes);

// Box blur passes, separable, in place; pixels outside the image count as transparent.
void blurImage(QImage& image, double width, double height, int passes);
// The same on one channel; pixels outside count as outside.
void blurPlane(AlphaPlane& plane, double width, double height, int passes, uint8_t outside = 0);

// shadow_glow.cpp --------------------------------------------------------------------------------
// Drop shadow, glow (a shadow at distance 0) and gradient glow. The image already has room for
// the effect (see filterMargins).
QImage dropShadow(const QImage& source, const swf::Filter& filter, QPointF offset, double blurX,
                  double blurY);
QImage gradientGlow(const QImage& source, const swf::Filter& filter, QPointF offset, double blurX,
                    double blurY);

// Premultiplied colours for each of 256 ratios: the gradient stops spread as the ratios say.
std::array<QRgb, 256> gradientTable(const std::vector<QRgb>& colors,
                                    const std::vector<uint8_t>& ratios);

// Puts an effect (premultiplied, same size as source) together with its object as the flags say.
// inner: the effect lies inside the object; outerOnly: an outer effect lies outside the object
// only (shadows, glows, outer bevels); otherwise it covers both (full bevel, on top).
QImage composeEffect(const QImage& source, const QImage& effect, const swf::Filter& filter,
                     bool outerOnly);

// bevel.cpp ------------------------------------------------------------------------------------
QImage bevel(const QImage& source, const swf::Filter& filter, QPointF offset, double blurX,
             double blurY);

// color_matrix.cpp ------------------------------------------------------------------------------
void applyColorMatrix(QImage& image, const std::array<float, 20>& matrix);

// convolution.cpp --------------------------------------------------------------------------------
QImage convolve(const QImage& source, const swf::Filter& filter);

} // namespace engine::render
