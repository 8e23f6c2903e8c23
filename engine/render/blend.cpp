// Blend modes on premultiplied pixels. With straight colours Cs (layer) and Cb (below), alphas as
// and ab and a mode's mix B(Cs, Cb), the result is
//     colour = Cs*as*(1 - ab) + Cb*ab*(1 - as) + as*ab*B(Cs, Cb),   alpha = as + ab - as*ab,
// which each mode below expresses in premultiplied terms (s = Cs*as, d = Cb*ab) so that no
// division by alpha is needed. Add and invert work on the stored (premultiplied) values instead,
// which is what the player's output shows when the layer below is partly transparent.
// Values are bytes, so the sum of products is 255 times the result.
#include "engine/render/blend.h"
#include "engine/render/premultiplied.h"

#include <algorithm>
#include <cstdlib>

namespace engine::render {

namespace {

using swf::BlendMode;

inline int div255(int v) {
    return (v + 127) / 255;
}

// as*ab*B(Cs, Cb) as a byte times 255, from premultiplied s and d.
inline int mixed(BlendMode mode, int s, int sa, int d, int da) {
    switch (mode) {
    case BlendMode::Multiply:
        return s * d;
    case BlendMode::Screen:
        return s * da + d * sa - s * d;
    case BlendMode::Lighten:
        return std::max(s * da, d * sa);
    case BlendMode::Darken:
        return std::min(s * da, d * sa);
    case BlendMode::Difference:
        return std::abs(s * da - d * sa);
    case BlendMode::Subtract:
        return std::max(0, d * sa - s * da);
    case BlendMode::Overlay:
        if (2 * d <= da)
            return 2 * s * d;
        return sa * da - 2 * (sa - s) * (da - d);
    case BlendMode::Hardlight:
        if (2 * s <= sa)
            return 2 * s * d;
        return sa * da - 2 * (sa - s) * (da - d);
    default: // Normal, Layer
        return s * da;
    }
}

inline QRgb blendOne(QRgb src, QRgb dst, BlendMode mode) {
    const int sa = static_cast<int>(src >> 24);
    const int da = static_cast<int>(dst >> 24);
    if (mode == BlendMode::Alpha)
        return scalePixel(dst, static_cast<uint32_t>(sa));
    if (mode == BlendMode::Erase)
        return scalePixel(dst, static_cast<uint32_t>(255 - sa));
    if (sa == 0)
        return dst;
    if (mode == BlendMode::Normal || mode == BlendMode::Layer)
        return over(src, dst);
    if (mode == BlendMode::Add) {
        // Premultiplied sums, as the player adds light: a half-transparent layer adds half.
        auto ch = [&](int shift) {
            return std::min<QRgb>(255, ((src >> shift) & 0xff) + ((dst >> shift) & 0xff)) << shift;
        };
        return ch(24) | ch(16) | ch(8) | ch(0);
    }
    const int alpha = sa + da - div255(sa * da);
    if (mode == BlendMode::Invert) {
        // The layer's alpha mixes in the inverse of what lies below as it is stored, so over
        // nothing it shows white.
        auto ch = [&](int shift) {
            const int d = static_cast<int>((dst >> shift) & 0xff);
            const int v = div255((255 - d) * sa + d * (255 - sa));
            return static_cast<QRgb>(std::clamp(v, 0, alpha)) << shift;
        };
        return (static_cast<QRgb>(alpha) << 24) | ch(16) | ch(8) | ch(0);
    }
    auto ch = [&](int shift) {
        const int s = static_cast<int>((src >> shift) & 0xff);
        const int d = static_cast<int>((dst >> shift) & 0xff);
        const int v = div255(s * (255 - da) + d * (255 - sa) + mixed(mode, s, sa, d, da));
        return static_cast<QRgb>(std::clamp(v, 0, alpha)) << shift;
    };
    return (static_cast<QRgb>(alpha) << 24) | ch(16) | ch(8) | ch(0);
}

} // namespace

QRgb blendPixel(QRgb source, QRgb destination, swf::BlendMode mode) {
    return blendOne(source, destination, mode);
}

void compositeLayer(QImage& destination, const QImage& layer, QPoint at, swf::BlendMode mode) {
    if (destination.isNull() || layer.isNull())
        return;
    if (destination.format() != QImage::Format_ARGB32_Premultiplied)
        destination = destination.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage src = layer.format() == QImage::Format_ARGB32_Premultiplied
                           ? layer
                           : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect area = QRect(at, src.size()).intersected(destination.rect());
    if (area.isEmpty())
        return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* s =
            reinterpret_cast<const QRgb*>(src.constScanLine(y - at.y())) + (area.left() - at.x());
        QRgb* d = reinterpret_cast<QRgb*>(destination.scanLine(y)) + area.left();
        if (mode == BlendMode::Normal || mode == BlendMode::Layer) {
            for (int x = 0, w = area.width(); x < w; ++x) {
                const QRgb p = s[x];
                if (p >= 0xff000000u)
                    d[x] = p;
                else if (p)
                    d[x] = over(p, d[x]);
            }
        } else {
            for (int x = 0, w = area.width(); x < w; ++x)
                d[x] = blendOne(s[x], d[x], mode);
        }
    }
}

} // namespace engine::render
