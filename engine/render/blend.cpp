// Blend modes on premultiplied pixels. With straight colours Cs (layer) and Cb (below), alphas as
// and ab and a mode's mix B(Cs, Cb), the result is
//     colour = Cs*as*(1 - ab) + Cb*ab*(1 - as) + as*ab*B(Cs, Cb),   alpha = as + ab - as*ab,
// which each mode below expresses in premultiplied terms (s = Cs*as, d = Cb*ab) so that no
// division by alpha is needed. Add, subtract and invert work on the stored (premultiplied) values
// instead, which is what the player's output shows when the layer below is partly transparent.
// Values are bytes, so the sum of products is 255 times the result.
#include "engine/render/blend.h"
#include "engine/render/premultiplied.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

namespace engine::render {

namespace {

using swf::BlendMode;

inline int div255(int v) {
    return (v + 127) / 255;
}

// as*ab*B(Cs, Cb) as a byte times 255, from premultiplied s and d.
template <BlendMode mode> inline int mixed(int s, int sa, int d, int da) {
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

template <BlendMode mode> inline QRgb blendOne(QRgb src, QRgb dst) {
    const int sa = static_cast<int>(src >> 24);
    const int da = static_cast<int>(dst >> 24);
    if constexpr (mode == BlendMode::Alpha) {
        return scalePixel(dst, static_cast<uint32_t>(sa));
    } else if constexpr (mode == BlendMode::Erase) {
        return scalePixel(dst, static_cast<uint32_t>(255 - sa));
    } else if constexpr (mode == BlendMode::Normal || mode == BlendMode::Layer) {
        return sa == 0 ? dst : over(src, dst);
    } else if constexpr (mode == BlendMode::Add) {
        // Premultiplied sums, as the player adds light: a half-transparent layer adds half.
        auto ch = [&](int shift) {
            return std::min<QRgb>(255, ((src >> shift) & 0xff) + ((dst >> shift) & 0xff)) << shift;
        };
        return ch(24) | ch(16) | ch(8) | ch(0);
    } else {
        if (sa == 0)
            return dst;
        const int alpha = sa + da - div255(sa * da);
        auto ch = [&](int shift) {
            const int s = static_cast<int>((src >> shift) & 0xff);
            const int d = static_cast<int>((dst >> shift) & 0xff);
            int v;
            if constexpr (mode == BlendMode::Invert) {
                // The inverse of what lies below as it is stored, so over nothing it shows white.
                v = div255((255 - d) * sa + d * (255 - sa));
            } else if constexpr (mode == BlendMode::Subtract) {
                // Premultiplied differences, as add sums: a half-transparent layer takes away
                // half its light. Over nothing the layer shows as it is.
                v = div255(s * (255 - da)) + std::max(0, d - div255(s * da));
            } else {
                v = div255(s * (255 - da) + d * (255 - sa) + mixed<mode>(s, sa, d, da));
            }
            return static_cast<QRgb>(std::clamp(v, 0, alpha)) << shift;
        };
        return (static_cast<QRgb>(alpha) << 24) | ch(16) | ch(8) | ch(0);
    }
}

template <BlendMode mode>
void compositeRows(QImage& destination, const QImage& src, QPoint at, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* s =
            reinterpret_cast<const QRgb*>(src.constScanLine(y - at.y())) + (area.left() - at.x());
        QRgb* d = reinterpret_cast<QRgb*>(destination.scanLine(y)) + area.left();
        for (int x = 0, w = area.width(); x < w; ++x) {
            if constexpr (mode == BlendMode::Normal || mode == BlendMode::Layer) {
                const QRgb p = s[x];
                if (p >= 0xff000000u)
                    d[x] = p;
                else if (p)
                    d[x] = over(p, d[x]);
            } else {
                d[x] = blendOne<mode>(s[x], d[x]);
            }
        }
    }
}

// Calls f with the mode as a compile-time constant, so each mode gets its own pixel loop.
template <typename F> auto withMode(BlendMode mode, F&& f) {
    using B = BlendMode;
    switch (mode) {
    case B::Layer:
        return f(std::integral_constant<B, B::Layer>());
    case B::Multiply:
        return f(std::integral_constant<B, B::Multiply>());
    case B::Screen:
        return f(std::integral_constant<B, B::Screen>());
    case B::Lighten:
        return f(std::integral_constant<B, B::Lighten>());
    case B::Darken:
        return f(std::integral_constant<B, B::Darken>());
    case B::Difference:
        return f(std::integral_constant<B, B::Difference>());
    case B::Add:
        return f(std::integral_constant<B, B::Add>());
    case B::Subtract:
        return f(std::integral_constant<B, B::Subtract>());
    case B::Invert:
        return f(std::integral_constant<B, B::Invert>());
    case B::Alpha:
        return f(std::integral_constant<B, B::Alpha>());
    case B::Erase:
        return f(std::integral_constant<B, B::Erase>());
    case B::Overlay:
        return f(std::integral_constant<B, B::Overlay>());
    case B::Hardlight:
        return f(std::integral_constant<B, B::Hardlight>());
    case B::Normal:
        break;
    }
    return f(std::integral_constant<B, B::Normal>());
}

} // namespace

QRgb blendPixel(QRgb source, QRgb destination, swf::BlendMode mode) {
    return withMode(mode,
                    [&](auto m) { return blendOne<decltype(m)::value>(source, destination); });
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
    withMode(mode, [&](auto m) { compositeRows<decltype(m)::value>(destination, src, at, area); });
}

} // namespace engine::render
