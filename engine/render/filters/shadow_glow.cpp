// Drop shadows and glows: the object's alpha (inverted for inner effects, where the outside casts
// the shadow), moved, blurred, strengthened and coloured, then put together with the object.
#include "engine/render/filters/filter_ops.h"
#include "engine/render/premultiplied.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

QRgb premultiplied(QRgb c) {
    return qPremultiply(c);
}

// The alpha the effect starts from, moved and blurred.
AlphaPlane effectPlane(const QImage& source, const swf::Filter& f, QPointF offset, double blurX,
                       double blurY) {
    // Inner effects start from the inverted alpha, so the area outside the object casts the
    // shadow. The fill of 255 treats pixels shifted or blurred in from beyond the layer as outside
    // too.
    const uint8_t fill = f.inner ? 255 : 0;
    AlphaPlane plane = f.inner ? invertedAlphaOf(source) : alphaOf(source);
    // The offset is rounded to whole pixels: (2.6, -0.4) moves the plane by (3, 0).
    plane = shifted(plane, static_cast<int>(std::lround(offset.x())),
                    static_cast<int>(std::lround(offset.y())), fill);
    blurPlane(plane, blurX, blurY, f.passes, fill);
    return plane;
}

// Maps each alpha level to level times strength, clamped. With strength 2, 100 becomes 200 and 200
// becomes 255; with strength 0 every level becomes 0.
std::array<uint8_t, 256> strengthTable(double strength) {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(std::clamp(std::lround(i * strength), 0L, 255L));
    return t;
}

} // namespace

std::array<QRgb, 256> gradientTable(const std::vector<QRgb>& colors,
                                    const std::vector<uint8_t>& ratios) {
    std::array<QRgb, 256> table{};
    // Only stops present in both lists are used. With none, every entry stays zero and the
    // gradient is fully transparent.
    const size_t n = std::min(colors.size(), ratios.size());
    if (n == 0)
        return table;
    for (int i = 0; i < 256; ++i) {
        QRgb c;
        if (i <= ratios[0]) {
            c = colors[0];
        } else if (i >= ratios[n - 1]) {
            c = colors[n - 1];
        } else {
            // Finds the first stop from index 1 with ratio >= i, capped at the last stop. With
            // ratios 0, 128, 255 and i = 64, j is 1 and t is 0.5, halfway between the first two
            // colours.
            size_t j = 1;
            while (j < n - 1 && ratios[j] < i)
                ++j;
            const int r0 = ratios[j - 1], r1 = ratios[j];
            // Two stops with equal ratios give t = 1, the later colour, and avoid dividing by
            // zero.
            const double t = r1 > r0 ? double(i - r0) / (r1 - r0) : 1.0;
            auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
            const QRgb a = colors[j - 1], b = colors[j];
            c = qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)),
                      mix(qAlpha(a), qAlpha(b)));
        }
        // Mixed in straight colour, then premultiplied once for the table.
        table[i] = premultiplied(c);
    }
    return table;
}

QImage composeEffect(const QImage& source, const QImage& effect, const swf::Filter& f,
                     bool outerOnly) {
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    const bool objectShown = f.compositeSource && !f.knockout;
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const QRgb* e = reinterpret_cast<const QRgb*>(effect.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0, w = source.width(); x < w; ++x) {
            const uint32_t sa = s[x] >> 24;
            const uint32_t ea = e[x] >> 24;
            QRgb r;
            // For inner effects, the effect is scaled by the object's alpha and the object by what
            // the effect leaves.
            if (f.inner) {
                // The effect shows only over the object, which it darkens or lights.
                const QRgb inside = scalePixel(e[x], sa);
                r = objectShown ? addSaturated(inside, scalePixel(s[x], 255 - ea)) : inside;
            } else if (outerOnly) {
                // For outer effects, the effect is scaled by the object's inverse alpha. Knockout
                // keeps only that outside part, compositeSource off keeps the raw effect, and
                // otherwise the object is added to it.
                const QRgb outside = scalePixel(e[x], 255 - sa);
                if (f.knockout)
                    r = outside;
                else if (!f.compositeSource)
                    r = e[x];
                else
                    r = addSaturated(s[x], outside);
            } else {
                // In full mode the effect lies over the object.
                r = objectShown ? over(e[x], s[x]) : e[x];
            }
            o[x] = r;
        }
    }
    return out;
}

QImage dropShadow(const QImage& source, const swf::Filter& f, QPointF offset, double blurX,
                  double blurY) {
    const AlphaPlane plane = effectPlane(source, f, offset, blurX, blurY);
    const auto strength = strengthTable(f.strength);
    const QRgb color = premultiplied(f.color);
    // One lookup table replaces a per-pixel multiply: the colour scaled by each strengthened alpha
    // level.
    std::array<QRgb, 256> shade;
    for (int i = 0; i < 256; ++i)
        shade[i] = scalePixel(color, strength[i]);
    QImage effect(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const uint8_t* a = plane.row(y);
        QRgb* d = reinterpret_cast<QRgb*>(effect.scanLine(y));
        for (int x = 0, w = source.width(); x < w; ++x)
            d[x] = shade[a[x]];
    }
    return composeEffect(source, effect, f, true);
}

QImage gradientGlow(const QImage& source, const swf::Filter& f, QPointF offset, double blurX,
                    double blurY) {
    const AlphaPlane plane = effectPlane(source, f, offset, blurX, blurY);
    const auto strength = strengthTable(f.strength);
    const auto colors = gradientTable(f.gradientColors, f.gradientRatios);
    QImage effect(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const uint8_t* a = plane.row(y);
        QRgb* d = reinterpret_cast<QRgb*>(effect.scanLine(y));
        for (int x = 0, w = source.width(); x < w; ++x)
            d[x] = colors[strength[a[x]]];
    }
    // onTop selects the full mode, which draws the glow over the object.
    return composeEffect(source, effect, f, !f.onTop);
}

} // namespace engine::render
