// Box blur passes with running sums: each pass costs the same per pixel whatever the width, so a
// 255-pixel blur is as cheap as a 2-pixel one. Several passes approach a Gaussian, as quality does.
#include "engine/render/filters/filter_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::render {

namespace {

constexpr int kFullWeight = 16;
constexpr int kShift = 23;

// 2^kShift / total, so that (sum * inverse) >> kShift divides by the total weight; rounded down
// so that the product stays within 32 bits for any sum of bytes.
uint32_t inverseOf(int total) {
    return static_cast<uint32_t>((1u << kShift) / total);
}

int totalWeight(const BoxKernel& k) {
    return kFullWeight * (2 * k.radius + 1) + 2 * k.edgeWeight;
}

// One horizontal pass over every row; channels interleaved C to a pixel.
template <int C>
void rowPass(uint8_t* data, int width, int height, qsizetype stride, const BoxKernel& k,
             uint8_t fill) {
    const int r = k.radius;
    const int pad = r + 1;
    const int e = k.edgeWeight;
    const uint32_t inv = inverseOf(totalWeight(k));
    const uint32_t half = 1u << (kShift - 1);
    std::vector<uint8_t> buf(static_cast<size_t>(width + 2 * pad) * C, fill);
    const int far = (2 * r + 2) * C; // from the left edge pixel to the right edge pixel
    for (int y = 0; y < height; ++y) {
        uint8_t* row = data + y * stride;
        std::memcpy(buf.data() + pad * C, row, static_cast<size_t>(width) * C);
        int sum[C];
        for (int c = 0; c < C; ++c) {
            sum[c] = 0;
            for (int i = 1; i <= 2 * r + 1; ++i)
                sum[c] += buf[i * C + c];
        }
        const uint8_t* b = buf.data();
        if (e == 0) {
            for (int x = 0; x < width; ++x, b += C) {
                for (int c = 0; c < C; ++c) {
                    row[x * C + c] = static_cast<uint8_t>(
                        (static_cast<uint32_t>(kFullWeight * sum[c]) * inv + half) >> kShift);
                    sum[c] += b[far + c] - b[C + c];
                }
            }
        } else {
            for (int x = 0; x < width; ++x, b += C) {
                for (int c = 0; c < C; ++c) {
                    uint32_t v =
                        static_cast<uint32_t>(kFullWeight * sum[c] + e * (b[c] + b[far + c]));
                    row[x * C + c] = static_cast<uint8_t>((v * inv + half) >> kShift);
                    sum[c] += b[far + c] - b[C + c];
                }
            }
        }
    }
}

// One vertical pass from src to dst; rows of count bytes, whatever the channels, so all columns
// run side by side and the loops vectorise.
void columnPass(const uint8_t* src, uint8_t* dst, int count, int height, qsizetype srcStride,
                qsizetype dstStride, const BoxKernel& k, uint8_t fill) {
    const int r = k.radius;
    const int e = k.edgeWeight;
    const uint32_t inv = inverseOf(totalWeight(k));
    const uint32_t half = 1u << (kShift - 1);
    std::vector<uint8_t> fillRow(static_cast<size_t>(count), fill);
    auto rowAt = [&](int y) -> const uint8_t* {
        return (y < 0 || y >= height) ? fillRow.data() : src + y * srcStride;
    };
    std::vector<int32_t> sums(static_cast<size_t>(count), 0);
    int32_t* sum = sums.data();
    for (int y = -r; y <= r; ++y) {
        const uint8_t* s = rowAt(y);
        for (int i = 0; i < count; ++i)
            sum[i] += s[i];
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* out = dst + y * dstStride;
        const uint8_t* above = rowAt(y - r - 1);
        const uint8_t* below = rowAt(y + r + 1);
        const uint8_t* leaving = rowAt(y - r);
        if (e == 0) {
            for (int i = 0; i < count; ++i) {
                uint32_t v = static_cast<uint32_t>(kFullWeight * sum[i]);
                out[i] = static_cast<uint8_t>((v * inv + half) >> kShift);
                sum[i] += below[i] - leaving[i];
            }
        } else {
            for (int i = 0; i < count; ++i) {
                uint32_t v =
                    static_cast<uint32_t>(kFullWeight * sum[i] + e * (above[i] + below[i]));
                out[i] = static_cast<uint8_t>((v * inv + half) >> kShift);
                sum[i] += below[i] - leaving[i];
            }
        }
    }
}

} // namespace

BoxKernel boxKernel(double width) {
    BoxKernel k;
    if (!(width > 1))
        return k;
    width = std::min(width, 2 * swf::kMaxFilterBlur + 1);
    k.radius = static_cast<int>(std::floor((width - 1) / 2));
    double frac = (width - (2 * k.radius + 1)) / 2; // weight of each end pixel, 0..1
    k.edgeWeight = static_cast<int>(std::lround(frac * kFullWeight));
    if (k.edgeWeight >= kFullWeight) {
        ++k.radius;
        k.edgeWeight = 0;
    }
    return k;
}

int blurReach(double width, int passes) {
    return boxKernel(width).reach() * std::max(passes, 0);
}

void blurImage(QImage& image, double width, double height, int passes) {
    if (image.isNull() || passes <= 0)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const BoxKernel kx = boxKernel(width), ky = boxKernel(height);
    if (kx.identity() && ky.identity())
        return;
    const int w = image.width(), h = image.height();
    QImage other;
    for (int p = 0; p < passes; ++p) {
        if (!kx.identity())
            rowPass<4>(image.bits(), w, h, image.bytesPerLine(), kx, 0);
        if (!ky.identity()) {
            if (other.isNull())
                other = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            columnPass(image.constBits(), other.bits(), w * 4, h, image.bytesPerLine(),
                       other.bytesPerLine(), ky, 0);
            std::swap(image, other);
        }
    }
}

void blurPlane(AlphaPlane& plane, double width, double height, int passes, uint8_t outside) {
    if (plane.data.empty() || passes <= 0)
        return;
    const BoxKernel kx = boxKernel(width), ky = boxKernel(height);
    if (kx.identity() && ky.identity())
        return;
    std::vector<uint8_t> other;
    for (int p = 0; p < passes; ++p) {
        if (!kx.identity())
            rowPass<1>(plane.data.data(), plane.width, plane.height, plane.width, kx, outside);
        if (!ky.identity()) {
            other.resize(plane.data.size());
            columnPass(plane.data.data(), other.data(), plane.width, plane.height, plane.width,
                       plane.width, ky, outside);
            plane.data.swap(other);
        }
    }
}

AlphaPlane alphaOf(const QImage& image) {
    AlphaPlane a(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* d = a.row(y);
        for (int x = 0; x < image.width(); ++x)
            d[x] = static_cast<uint8_t>(s[x] >> 24);
    }
    return a;
}

AlphaPlane invertedAlphaOf(const QImage& image) {
    AlphaPlane a = alphaOf(image);
    for (uint8_t& v : a.data)
        v = static_cast<uint8_t>(255 - v);
    return a;
}

AlphaPlane shifted(const AlphaPlane& plane, int dx, int dy, uint8_t fill) {
    if (dx == 0 && dy == 0)
        return plane;
    AlphaPlane out(plane.width, plane.height, fill);
    // Rows and columns that land inside.
    int x0 = std::max(0, dx), x1 = std::min(plane.width, plane.width + dx);
    int y0 = std::max(0, dy), y1 = std::min(plane.height, plane.height + dy);
    if (x0 >= x1)
        return out;
    for (int y = y0; y < y1; ++y)
        std::memcpy(out.row(y) + x0, plane.row(y - dy) + (x0 - dx), static_cast<size_t>(x1 - x0));
    return out;
}

} // namespace engine::render
