// The colour matrix works on straight colour: each output channel is a weighted sum of the four
// input channels plus an offset in 0..255.
#include "engine/render/filters/filter_ops.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

void applyColorMatrix(QImage& image, const std::array<float, 20>& m) {
    static constexpr std::array<float, 20> identity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                                    0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    if (image.isNull() || m == identity)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto channel = [](float v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
    // Transparent pixels all read as (0, 0, 0, 0), so one result serves them all.
    const QRgb clear =
        qPremultiply(qRgba(channel(m[4]), channel(m[9]), channel(m[14]), channel(m[19])));
    for (int y = 0; y < image.height(); ++y) {
        QRgb* p = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0, w = image.width(); x < w; ++x) {
            if (qAlpha(p[x]) == 0) {
                p[x] = clear;
                continue;
            }
            const QRgb c = qUnpremultiply(p[x]);
            const float r = qRed(c), g = qGreen(c), b = qBlue(c), a = qAlpha(c);
            auto row = [&](int i) {
                return channel(m[i] * r + m[i + 1] * g + m[i + 2] * b + m[i + 3] * a + m[i + 4]);
            };
            p[x] = qPremultiply(qRgba(row(0), row(5), row(10), row(15)));
        }
    }
}

} // namespace engine::render
