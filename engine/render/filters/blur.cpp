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

#if defined(__x86_64__) && defined(__GNUC__)
#define ZEP_BLUR_AVX2 1
#include <immintrin.h>

// Processors with 256-bit integer lanes take the narrow boxes sixteen lanes a register.
bool haveAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// Sixteen bytes as sixteen 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i widen(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// One output row of a vertical pass over count bytes, 32 at a time; returns how many it did.
__attribute__((target("avx2"))) int columnRowAvx2(uint8_t* out, uint16_t* sum, const uint8_t* above,
                                                  const uint8_t* below, const uint8_t* leaving,
                                                  int count, int edge, const Divider& div) {
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(div.bias));
    const __m256i mul = _mm256_set1_epi16(static_cast<int16_t>(div.k));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i* sp = reinterpret_cast<__m256i*>(sum + i);
        __m256i s0 = _mm256_loadu_si256(sp), s1 = _mm256_loadu_si256(sp + 1);
        const __m256i bw0 = widen(below + i), bw1 = widen(below + i + 16);
        __m256i t0 = _mm256_slli_epi16(s0, 1), t1 = _mm256_slli_epi16(s1, 1);
        if (edge) {
            t0 = _mm256_add_epi16(t0, _mm256_add_epi16(widen(above + i), bw0));
            t1 = _mm256_add_epi16(t1, _mm256_add_epi16(widen(above + i + 16), bw1));
        }
        const __m256i o0 = _mm256_mulhi_epu16(_mm256_add_epi16(t0, bias), mul);
        const __m256i o1 = _mm256_mulhi_epu16(_mm256_add_epi16(t1, bias), mul);
        // The pack works within each half; the permute puts the bytes back in order.
        const __m256i o = _mm256_permute4x64_epi64(_mm256_packus_epi16(o0, o1), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), o);
        s0 = _mm256_add_epi16(s0, _mm256_sub_epi16(bw0, widen(leaving + i)));
        s1 = _mm256_add_epi16(s1, _mm256_sub_epi16(bw1, widen(leaving + i + 16)));
        _mm256_storeu_si256(sp, s0);
        _mm256_storeu_si256(sp + 1, s1);
    }
    return i;
}

// A row of four-byte pixels, as rowSse2 below, sixteen lanes (four pixels) a register;
// returns how many pixels it did, leaving the window's sums in sum.
__attribute__((target("avx2"))) int rowAvx2(const uint8_t* b, uint8_t* out, int width,
                                            const BoxKernel& k, const Divider& div,
                                            uint32_t sum[4]) {
    const int far = (2 * k.radius + 2) * 4;
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(div.bias));
    const __m256i mul = _mm256_set1_epi16(static_cast<int16_t>(div.k));
    auto s16 = [](uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
    const __m128i s4 = _mm_set_epi16(s16(sum[3]), s16(sum[2]), s16(sum[1]), s16(sum[0]),
                                     s16(sum[3]), s16(sum[2]), s16(sum[1]), s16(sum[0]));
    __m256i carry = _mm256_broadcastsi128_si256(s4);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const uint8_t* at = b + 4 * x;
        const __m256i e = widen(at + far);
        const __m256i d = _mm256_sub_epi16(e, widen(at + 4)); // [d0 d1 | d2 d3]
        // Within each half: [d0, d0+d1 | d2, d2+d3] as pairs, then carried across halves.
        const __m256i pair = _mm256_add_epi16(d, _mm256_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m256i lowPair = _mm256_permute2x128_si256(pair, pair, 0x08); // [0 | d0+d1]
        const __m256i before = _mm256_add_epi16(_mm256_slli_si256(d, 8), lowPair);
        __m256i t = _mm256_slli_epi16(_mm256_add_epi16(carry, before), 1);
        if (k.edge)
            t = _mm256_add_epi16(t, _mm256_add_epi16(widen(at), e));
        const __m256i o = _mm256_mulhi_epu16(_mm256_add_epi16(t, bias), mul);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(o, o), 0xd8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm256_castsi256_si128(packed));
        carry = _mm256_add_epi16(
            carry, _mm256_add_epi16(pair, _mm256_permute2x128_si256(pair, pair, 0x01)));
    }
    alignas(32) uint16_t lanes16[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes16), carry);
    for (int c = 0; c < 4; ++c)
        sum[c] = lanes16[c];
    return x;
}
#endif

#if defined(__SSE2__)
// The pixels of a row four at a time with 128-bit lanes: the window's changes for the four are
// taken at once and added up across the register, so only the carried sum waits on the step
// before. Returns how many pixels it did, leaving the window's sums in sum.
int rowSse2(const uint8_t* b, uint8_t* out, int width, const BoxKernel& k, const Divider& div,
            uint32_t sum[4]) {
    const int far = (2 * k.radius + 2) * 4;
    const __m128i z = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(div.bias));
    const __m128i mul = _mm_set1_epi16(static_cast<int16_t>(div.k));
    int x = 0;
    auto s16 = [](uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
    __m128i carry = _mm_set_epi16(s16(sum[3]), s16(sum[2]), s16(sum[1]), s16(sum[0]), s16(sum[3]),
                                  s16(sum[2]), s16(sum[1]), s16(sum[0]));
    auto load = [](const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    for (; x + 4 <= width; x += 4) {
        const uint8_t* at = b + 4 * x;
        const __m128i e = load(at + far), l = load(at + 4);
        const __m128i eLo = _mm_unpacklo_epi8(e, z), eHi = _mm_unpackhi_epi8(e, z);
        const __m128i dLo = _mm_sub_epi16(eLo, _mm_unpacklo_epi8(l, z));
        const __m128i dHi = _mm_sub_epi16(eHi, _mm_unpackhi_epi8(l, z));
        // Sums before each of the four pixels' changes: carry, +d0, +d0+d1, +d0+d1+d2.
        const __m128i pair = _mm_add_epi16(dLo, _mm_shuffle_epi32(dLo, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m128i sLo = _mm_add_epi16(carry, _mm_slli_si128(dLo, 8));
        const __m128i sHi = _mm_add_epi16(carry, _mm_add_epi16(pair, _mm_slli_si128(dHi, 8)));
        __m128i tLo = _mm_slli_epi16(sLo, 1), tHi = _mm_slli_epi16(sHi, 1);
        if (k.edge) {
            const __m128i a = load(at);
            tLo = _mm_add_epi16(tLo, _mm_add_epi16(_mm_unpacklo_epi8(a, z), eLo));
            tHi = _mm_add_epi16(tHi, _mm_add_epi16(_mm_unpackhi_epi8(a, z), eHi));
        }
        const __m128i oLo = _mm_mulhi_epu16(_mm_add_epi16(tLo, bias), mul);
        const __m128i oHi = _mm_mulhi_epu16(_mm_add_epi16(tHi, bias), mul);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(oLo, oHi));
        const __m128i four = _mm_add_epi16(
            pair, _mm_add_epi16(dHi, _mm_shuffle_epi32(dHi, _MM_SHUFFLE(1, 0, 3, 2))));
        carry = _mm_add_epi16(carry, four);
    }
    alignas(16) uint16_t lanes16[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes16), carry);
    for (int c = 0; c < 4; ++c)
        sum[c] = lanes16[c];
    return x;
}

// One row of four-byte pixels: whole registers of four, then the rest one at a time.
void rowVectorPass(const uint8_t* b, uint8_t* out, int width, const BoxKernel& k) {
    const int r = k.radius;
    const int far = (2 * r + 2) * 4;
    const Divider div(k.width());
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int i = 1; i <= 2 * r + 1; ++i)
        for (int c = 0; c < 4; ++c)
            sum[c] += b[i * 4 + c];
#if defined(ZEP_BLUR_AVX2)
    int x = haveAvx2() ? rowAvx2(b, out, width, k, div, sum) : rowSse2(b, out, width, k, div, sum);
#else
    int x = rowSse2(b, out, width, k, div, sum);
#endif
    for (b += 4 * x; x < width; ++x, b += 4) {
        for (int c = 0; c < 4; ++c) {
            out[x * 4 + c] = div(2 * sum[c] + k.edge * (b[c] + b[far + c]));
            sum[c] = static_cast<uint16_t>(sum[c] + b[far + c] - b[4 + c]);
        }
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

// Scratch rows for the horizontal pass, placed so that no two start at the same offset within a
// 4 KiB page: loads that trail stores by a multiple of 4 KiB stall the pipeline, and rows taken
// straight from the image hit that for some image addresses.
class RowScratch {
  public:
    RowScratch(size_t rowBytes, uint8_t fill) {
        const size_t slot = (rowBytes + 64 + 4095) / 4096 * 4096 + 1024;
        storage_.assign(slot * kRows + 4096, fill);
        uint8_t* base = storage_.data();
        base += (4096 - reinterpret_cast<uintptr_t>(base) % 4096) % 4096;
        for (int i = 0; i < kRows; ++i)
            rows_[i] = base + slot * i;
    }
    uint8_t* operator[](int i) { return rows_[i]; }

  private:
    static constexpr int kRows = 2;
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
    int y = 0;
#if defined(__SSE2__)
    if (C == 4 && k.width() <= kNarrowWidth) {
        for (; y < height; ++y) {
            uint8_t* row = data + y * stride;
            std::memcpy(scratch[0] + pad * C, row, bytes);
            rowVectorPass(scratch[0], row, width, k); // the row is read from its copy
        }
    }
#endif
    uint8_t* inA = scratch[0];
    uint8_t* outA = scratch[1];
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
#if defined(ZEP_BLUR_AVX2)
            if (haveAvx2())
                i = columnRowAvx2(out, sum, above, below, leaving, count, e, div);
#endif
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
