// Convolution over straight colour: each pixel becomes the weighted sum of its neighbourhood,
// divided and biased. Neighbours beyond the edge repeat the edge pixel (clamp) or take the
// default colour.
#include "engine/render/filters/filter_ops.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

// Returns the source untouched when there is nothing to do: a null image, an empty kernel, a
// non-positive size, or a kernel whose length differs from matrixX * matrixY (a 3x3 kernel given 8
// weights, say).
QImage convolve(const QImage& source, const swf::Filter& f) {
    if (source.isNull() || f.kernel.empty() || f.matrixX <= 0 || f.matrixY <= 0 ||
        f.kernel.size() != static_cast<size_t>(f.matrixX) * f.matrixY)
        return source;
    const int w = source.width(), h = source.height();
    // Straight colour with a ring of default colour (or the clamped edge) around it.
    const int padX = f.matrixX / 2, padY = f.matrixY / 2;
    // The window for output pixel x spans padded columns x to x + matrixX - 1, so this width holds
    // every window; for a 3x3 kernel, padX is 1 and output x reads source x - 1 to x + 1.
    const int pw = w + f.matrixX, ph = h + f.matrixY;
    std::vector<float> px(static_cast<size_t>(pw) * ph * 4);
    // Written as given, with no unpremultiply step, whereas image pixels are unpremultiplied
    // before use.
    const QRgb fallback = f.defaultColor;
    for (int y = 0; y < ph; ++y) {
        const int sy = y - padY;
        for (int x = 0; x < pw; ++x) {
            const int sx = x - padX;
            QRgb c;
            // Inside the image the pixel is read directly. With clamp, the nearest edge pixel is
            // read instead.
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                c = qUnpremultiply(reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx]);
            else if (f.clamp)
                c = qUnpremultiply(reinterpret_cast<const QRgb*>(
                    source.constScanLine(std::clamp(sy, 0, h - 1)))[std::clamp(sx, 0, w - 1)]);
            else
                c = fallback;
            // Four straight floats per padded pixel, in red, green, blue, alpha order.
            float* d = &px[(static_cast<size_t>(y) * pw + x) * 4];
            d[0] = qRed(c);
            d[1] = qGreen(c);
            d[2] = qBlue(c);
            d[3] = qAlpha(c);
        }
    }
    const float scale = 1.0f / f.divisor;
    auto channel = [](float v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int ky = 0; ky < f.matrixY; ++ky) {
                // Padded row y + ky at column x is the window's top-left, so kernel weight (kx,
                // ky) meets source pixel (x + kx - padX, y + ky - padY).
                const float* row = &px[(static_cast<size_t>(y + ky) * pw + x) * 4];
                const float* k = &f.kernel[static_cast<size_t>(ky) * f.matrixX];
                for (int kx = 0; kx < f.matrixX; ++kx)
                    for (int c = 0; c < 4; ++c)
                        acc[c] += row[kx * 4 + c] * k[kx];
            }
            // preserveAlpha keeps the source pixel's alpha; otherwise alpha is convolved like the
            // colours. The bias is added after dividing, in 0..255 units: a sum of 510 with
            // divisor 2 and bias 10 gives 265, clamped to 255.
            const int a = f.preserveAlpha ? qAlpha(s[x]) : channel(acc[3] * scale + f.bias);
            o[x] = qPremultiply(qRgba(channel(acc[0] * scale + f.bias),
                                      channel(acc[1] * scale + f.bias),
                                      channel(acc[2] * scale + f.bias), a));
        }
    }
    return out;
}

} // namespace engine::render
