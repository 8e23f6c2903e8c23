// Bevels: the blurred alpha seen from two sides. Where it rises along the angle the edge faces
// the light (the highlight), where it falls it faces away (the shadow).
#include "engine/render/filters/filter_ops.h"
#include "engine/render/premultiplied.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

// For each pixel the lit amount: -255 (full shadow) .. 255 (full highlight).
std::vector<int16_t> relief(const QImage& source, const swf::Filter& f, QPointF offset,
                            double blurX, double blurY) {
    AlphaPlane plane = alphaOf(source);
    blurPlane(plane, blurX, blurY, f.passes, 0);
    const int ox = static_cast<int>(std::lround(offset.x()));
    const int oy = static_cast<int>(std::lround(offset.y()));
    const AlphaPlane ahead = shifted(plane, -ox, -oy, 0); // the alpha at p + offset
    const AlphaPlane behind = shifted(plane, ox, oy, 0);  // the alpha at p - offset
    std::vector<int16_t> out(plane.data.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const double v = (int(ahead.data[i]) - int(behind.data[i])) * f.strength;
        out[i] = static_cast<int16_t>(std::clamp(std::lround(v), -255L, 255L));
    }
    return out;
}

} // namespace

QImage bevel(const QImage& source, const swf::Filter& f, QPointF offset, double blurX,
             double blurY) {
    const std::vector<int16_t> lit = relief(source, f, offset, blurX, blurY);
    std::array<QRgb, 511> shade; // indexed by lit + 255
    if (f.type == swf::Filter::Type::GradientBevel) {
        const auto colors = gradientTable(f.gradientColors, f.gradientRatios);
        // The first stop lights, the last shades, the middle is the flat face.
        for (int v = -255; v <= 255; ++v)
            shade[v + 255] = colors[std::clamp((256 - v) / 2, 0, 255)];
    } else {
        const QRgb highlight = qPremultiply(f.highlight), shadow = qPremultiply(f.color);
        for (int v = -255; v <= 255; ++v)
            shade[v + 255] = v >= 0 ? scalePixel(highlight, v) : scalePixel(shadow, -v);
    }
    QImage effect(source.size(), QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const int16_t* l = lit.data() + static_cast<size_t>(y) * w;
        QRgb* d = reinterpret_cast<QRgb*>(effect.scanLine(y));
        for (int x = 0; x < w; ++x)
            d[x] = shade[l[x] + 255];
    }
    return composeEffect(source, effect, f, !f.onTop);
}

} // namespace engine::render
