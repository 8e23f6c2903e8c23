// Box blur passes with running sums: each pass costs the same per pixel whatever the width, so a
// 255-pixel blur is as cheap as a 2-pixel one. Several passes approach a Gaussian, as quality does.
#include "engine/render/filters/filter_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::render {

namespace {

// Sums of up to this many bytes, doubled, fit in 16 bits: such boxes run eight lanes a register.
constexpr int kNarrowWidth = 128;

// Division of a box sum by twice the width as a 16-bit multiply: (sum + width) * k >> 16.
struct Divider {
    uint32_t bias, k;
    explicit Divider(int width)
        : bias(static_cast<uint32_t>(width)),
          k(static_cast<uint32_t>((65536 + 2 * width - 1) / (2 * width))) {}
    uint8_t operator()(uint32_t doubledSum) const {
        return static_cast<uint8_t>(std::min<uint32_t>(255, ((doubledSum + bias) * k) >> 16));
    }
};

#if defined(__SSE2__)
// Two pixels (or four bytes from each of two rows) as eight 16-bit lanes.
inline __m128i lanes(const uint8_t* a, const uint8_t* b) {
    int32_t va, vb;
    std::memcpy(&va, a, 4);
    std::memcpy(&vb, b, 4);
    const __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(va), _mm_cvtsi32_si128(vb));
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

// Two rows of four-byte pixels side by side.
void rowPairPass(const uint8_t* a, const uint8_t* b, uint8_t* outA, uint8_t* outB, int width,
                 const BoxKernel& k) {
    const int r = k.radius;
    const int far = (2 * r + 2) * 4;
    const Divider div(k.width());
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(div.bias));
    const __m128i mul = _mm_set1_epi16(static_cast<int16_t>(div.k));
    __m128i sum = _mm_setzero_si128();
    for (int i = 1; i <= 2 * r + 1; ++i)
        sum = _mm_add_epi16(sum, lanes(a + 4 * i, b + 4 * i));
    for (int x = 0; x < width; ++x, a += 4, b += 4) {
        const __m128i entering = lanes(a + far, b + far);
        __m128i t = _mm_slli_epi16(sum, 1);
        if (k.edge)
            t = _mm_add_epi16(t, _mm_add_epi16(lanes(a, b), entering));
        __m128i o = _mm_mulhi_epu16(_mm_add_epi16(t, bias), mul);
        o = _mm_packus_epi16(o, o);
        const int32_t pa = _mm_cvtsi128_si32(o);
        const int32_t pb = _mm_cvtsi128_si32(_mm_srli_si128(o, 4));
        std::memcpy(outA + 4 * x, &pa, 4);
        std::memcpy(outB + 4 * x, &pb, 4);
        sum = _mm_add_epi16(sum, _mm_sub_epi16(entering, lanes(a + 4, b + 4)));
    }
}
#endif

// One row of C-byte pixels, one lane at a time.
template <int C> void rowScalar(const uint8_t* b, uint8_t* out, int width, const BoxKernel& k) {
    const int r = k.radius;
    const int far = (2 * r + 2) * C;
    const Divider div(k.width());
    uint32_t sum[C];
    for (int c = 0; c < C; ++c) {
        sum[c] = 0;
        for (int i = 1; i <= 2 * r + 1; ++i)
            sum[c] += b[i * C + c];
    }
    for (int x = 0; x < width; ++x, b += C) {
        for (int c = 0; c < C; ++c) {
            out[x * C + c] = div(2 * sum[c] + k.edge * (b[c] + b[far + c]));
            sum[c] += b[far + c];
            sum[c] -= b[C + c];
        }
    }
}

// One horizontal pass over every row. Each row is first copied between margins of fill so the
// sums never test for the ends.
// Scratch rows for the horizontal pass, placed so that no two start at the same offset within a
// 4 KiB page: loads that trail stores by a multiple of 4 KiB stall the pipeline, and rows taken
// straight from the image hit that for some image addresses.
class RowScratch {
  public:
    RowScratch(size_t rowBytes, uint8_t fill) : rowBytes_(rowBytes) {
        const size_t slot = (rowBytes + 64 + 4095) / 4096 * 4096 + 1024;
        storage_.assign(slot * kRows + 4096, fill);
        uint8_t* base = storage_.data();
        base += (4096 - reinterpret_cast<uintptr_t>(base) % 4096) % 4096;
        for (int i = 0; i < kRows; ++i)
            rows_[i] = base + slot * i;
    }
    uint8_t* operator[](int i) { return rows_[i]; }

  private:
    static constexpr int kRows = 4;
    size_t rowBytes_;
    std::vector<uint8_t> storage_;
    uint8_t* rows_[kRows];
};

// One horizontal pass over every row. Each row is first copied between margins of fill so the
// sums never test for the ends.
template <int C>
void rowPass(uint8_t* data, int width, int height, qsizetype stride, const BoxKernel& k,
             uint8_t fill) {
    const int pad = k.radius + 1;
    const size_t bytes = static_cast<size_t>(width) * C;
    RowScratch scratch(static_cast<size_t>(width + 2 * pad) * C, fill);
    uint8_t* inA = scratch[0];
    uint8_t* inB = scratch[1];
    uint8_t* outA = scratch[2];
    uint8_t* outB = scratch[3];
    int y = 0;
#if defined(__SSE2__)
    if (C == 4 && k.width() <= kNarrowWidth) {
        for (; y + 1 < height; y += 2) {
            uint8_t* rowA = data + y * stride;
            uint8_t* rowB = rowA + stride;
            std::memcpy(inA + pad * C, rowA, bytes);
            std::memcpy(inB + pad * C, rowB, bytes);
            rowPairPass(inA, inB, outA, outB, width, k);
            std::memcpy(rowA, outA, bytes);
            std::memcpy(rowB, outB, bytes);
        }
    }
#endif
    for (; y < height; ++y) {
        uint8_t* row = data + y * stride;
        std::memcpy(inA + pad * C, row, bytes);
        rowScalar<C>(inA, outA, width, k);
        std::memcpy(row, outA, bytes);
    }
}

// One vertical pass in place; rows of count bytes, whatever the channels, so all columns run side
// by side, sixteen bytes at a time. The rows above the one being written are still needed as they
// were, so the last radius + 2 of them are kept in a small ring rather than copying the image.
void columnPass(uint8_t* data, int count, int height, qsizetype stride, const BoxKernel& k,
                uint8_t fill) {
    const int r = k.radius;
    const int e = k.edge;
    const Divider div(k.width());
    std::vector<uint8_t> fillRow(static_cast<size_t>(count), fill);
    const int ringRows = r + 2;
    std::vector<uint8_t> ring(static_cast<size_t>(count) * ringRows);
    auto original = [&](int y) -> const uint8_t* {
        if (y < 0 || y >= height)
            return fillRow.data();
        return ring.data() + static_cast<size_t>(y % ringRows) * count;
    };
    auto rowAt = [&](int y) -> const uint8_t* {
        return (y < 0 || y >= height) ? fillRow.data() : data + y * stride;
    };
    std::vector<uint32_t> sums(static_cast<size_t>(count), 0);
    for (int y = -r; y <= r; ++y) {
        const uint8_t* s = rowAt(y);
        for (int i = 0; i < count; ++i)
            sums[i] += s[i];
    }
#if defined(__SSE2__)
    const bool narrow = k.width() <= kNarrowWidth;
    std::vector<uint16_t> narrowSums;
    if (narrow)
        narrowSums.assign(sums.begin(), sums.end());
    const __m128i z = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(div.bias));
    const __m128i mul = _mm_set1_epi16(static_cast<int16_t>(div.k));
#endif
    for (int y = 0; y < height; ++y) {
        uint8_t* out = data + y * stride;
        std::memcpy(ring.data() + static_cast<size_t>(y % ringRows) * count, out,
                    static_cast<size_t>(count));
        const uint8_t* above = original(y - r - 1);
        const uint8_t* below = rowAt(y + r + 1);
        const uint8_t* leaving = original(y - r);
        int i = 0;
#if defined(__SSE2__)
        if (narrow) {
            uint16_t* sum = narrowSums.data();
            for (; i + 16 <= count; i += 16) {
                __m128i* sp = reinterpret_cast<__m128i*>(sum + i);
                __m128i s0 = _mm_loadu_si128(sp), s1 = _mm_loadu_si128(sp + 1);
                const __m128i bw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
                const __m128i lv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + i));
                const __m128i bwLo = _mm_unpacklo_epi8(bw, z), bwHi = _mm_unpackhi_epi8(bw, z);
                __m128i t0 = _mm_slli_epi16(s0, 1), t1 = _mm_slli_epi16(s1, 1);
                if (e) {
                    const __m128i ab = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
                    t0 = _mm_add_epi16(t0, _mm_add_epi16(_mm_unpacklo_epi8(ab, z), bwLo));
                    t1 = _mm_add_epi16(t1, _mm_add_epi16(_mm_unpackhi_epi8(ab, z), bwHi));
                }
                const __m128i o0 = _mm_mulhi_epu16(_mm_add_epi16(t0, bias), mul);
                const __m128i o1 = _mm_mulhi_epu16(_mm_add_epi16(t1, bias), mul);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(o0, o1));
                s0 = _mm_add_epi16(s0, _mm_sub_epi16(bwLo, _mm_unpacklo_epi8(lv, z)));
                s1 = _mm_add_epi16(s1, _mm_sub_epi16(bwHi, _mm_unpackhi_epi8(lv, z)));
                _mm_storeu_si128(sp, s0);
                _mm_storeu_si128(sp + 1, s1);
            }
            for (; i < count; ++i) {
                out[i] = div(2u * sum[i] + e * (above[i] + below[i]));
                sum[i] = static_cast<uint16_t>(sum[i] + below[i] - leaving[i]);
            }
            continue;
        }
#endif
        uint32_t* sum = sums.data();
        for (; i < count; ++i) {
            out[i] = div(2 * sum[i] + e * (above[i] + below[i]));
            sum[i] += below[i];
            sum[i] -= leaving[i];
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
    // What is left beyond the odd box, in halves of a pixel at each end.
    const long halves = std::lround(width - (2 * k.radius + 1));
    if (halves >= 2)
        ++k.radius;
    else
        k.edge = static_cast<int>(halves);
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
    for (int p = 0; p < passes; ++p) {
        if (!kx.identity())
            rowPass<4>(image.bits(), w, h, image.bytesPerLine(), kx, 0);
        if (!ky.identity())
            columnPass(image.bits(), w * 4, h, image.bytesPerLine(), ky, 0);
    }
}

void blurPlane(AlphaPlane& plane, double width, double height, int passes, uint8_t outside) {
    if (plane.data.empty() || passes <= 0)
        return;
    const BoxKernel kx = boxKernel(width), ky = boxKernel(height);
    if (kx.identity() && ky.identity())
        return;
    for (int p = 0; p < passes; ++p) {
        if (!kx.identity())
            rowPass<1>(plane.data.data(), plane.width, plane.height, plane.width, kx, outside);
        if (!ky.identity())
            columnPass(plane.data.data(), plane.width, plane.height, plane.width, ky, outside);
    }
}

AlphaPlane alphaOf(const QImage& image) {
    AlphaPlane a(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* d = a.row(y);
        for (int x = 0, w = image.width(); x < w; ++x)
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
