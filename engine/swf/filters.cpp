#include "engine/swf/filters.h"

#include <algorithm>
#include <cmath>

namespace engine::swf {

BlendMode blendModeFromByte(uint8_t value) {
    if (value >= 2 && value <= 14)
        return static_cast<BlendMode>(value);
    return BlendMode::Normal;
}

namespace {

void need(const Reader& r, size_t bytes) {
    if (r.remaining() < bytes)
        throw MovieError("Unexpected end of movie data");
}

double clampFinite(double v, double lo, double hi) {
    if (!std::isfinite(v))
        return lo;
    return std::clamp(v, lo, hi);
}

float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

double readBlur(Reader& r) {
    return clampFinite(r.fixed16(), 0, kMaxFilterBlur);
}

void readBlurPair(Reader& r, Filter& f) {
    f.blurX = readBlur(r);
    f.blurY = readBlur(r);
}

void readAngleDistance(Reader& r, Filter& f) {
    f.angle = r.fixed16();
    f.distance = clampFinite(r.fixed16(), -kMaxFilterDistance, kMaxFilterDistance);
}

void readStrength(Reader& r, Filter& f) {
    f.strength = clampFinite(r.fixed8(), 0, kMaxFilterStrength);
}

// Shadow and glow kinds: inner, knockout, composite source, then five bits of passes.
void readFlags5(Reader& r, Filter& f) {
    uint8_t b = r.u8();
    f.inner = b & 0x80;
    f.knockout = b & 0x40;
    f.compositeSource = b & 0x20;
    f.passes = std::min<int>(b & 0x1f, kMaxFilterPasses);
}

// Bevel kinds: as above with on-top taking one bit of the passes.
void readFlags4(Reader& r, Filter& f) {
    uint8_t b = r.u8();
    f.inner = b & 0x80;
    f.knockout = b & 0x40;
    f.compositeSource = b & 0x20;
    f.onTop = b & 0x10;
    f.passes = std::min<int>(b & 0x0f, kMaxFilterPasses);
}

void readGradient(Reader& r, Filter& f) {
    size_t count = r.u8();
    need(r, count * 5);
    size_t kept = std::min<size_t>(count, kMaxGradientFilterStops);
    f.gradientColors.reserve(kept);
    f.gradientRatios.reserve(kept);
    for (size_t i = 0; i < count; ++i) {
        QRgb c = r.rgba();
        if (i < kept)
            f.gradientColors.push_back(c);
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t ratio = r.u8();
        if (i < kept)
            f.gradientRatios.push_back(ratio);
    }
}

Filter readFilter(Reader& r) {
    Filter f;
    uint8_t type = r.u8();
    if (type > static_cast<uint8_t>(Filter::Type::GradientBevel))
        throw MovieError("Unknown filter in movie data");
    f.type = static_cast<Filter::Type>(type);
    switch (f.type) {
    case Filter::Type::DropShadow:
        f.color = r.rgba();
        readBlurPair(r, f);
        readAngleDistance(r, f);
        readStrength(r, f);
        readFlags5(r, f);
        break;
    case Filter::Type::Blur: {
        readBlurPair(r, f);
        uint8_t b = r.u8();
        f.passes = std::min<int>(b >> 3, kMaxFilterPasses);
        break;
    }
    case Filter::Type::Glow:
        f.color = r.rgba();
        readBlurPair(r, f);
        readStrength(r, f);
        readFlags5(r, f);
        break;
    case Filter::Type::Bevel:
        // The colour stored first is the one that lights the side facing away from the angle.
        f.highlight = r.rgba();
        f.color = r.rgba();
        readBlurPair(r, f);
        readAngleDistance(r, f);
        readStrength(r, f);
        readFlags4(r, f);
        break;
    case Filter::Type::GradientGlow:
    case Filter::Type::GradientBevel:
        readGradient(r, f);
        readBlurPair(r, f);
        readAngleDistance(r, f);
        readStrength(r, f);
        readFlags4(r, f);
        break;
    case Filter::Type::Convolution: {
        int columns = r.u8();
        int rows = r.u8();
        float divisor = r.f32();
        f.divisor = (std::isfinite(divisor) && divisor != 0) ? divisor : 1.0f;
        f.bias = finiteOr(r.f32(), 0);
        size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
        need(r, count * 4);
        bool keep = columns <= kMaxConvolutionSize && rows <= kMaxConvolutionSize;
        if (keep) {
            f.matrixX = columns;
            f.matrixY = rows;
            f.kernel.reserve(count);
            for (size_t i = 0; i < count; ++i)
                f.kernel.push_back(finiteOr(r.f32(), 0));
        } else {
            r.skip(count * 4);
        }
        f.defaultColor = r.rgba();
        uint8_t b = r.u8();
        f.clamp = b & 0x02;
        f.preserveAlpha = b & 0x01;
        break;
    }
    case Filter::Type::ColorMatrix:
        for (float& v : f.matrix)
            v = finiteOr(r.f32(), 0);
        break;
    }
    return f;
}

} // namespace

std::vector<Filter> parseFilterList(Reader& r) {
    size_t count = r.u8();
    // The smallest filter (blur) takes nine bytes.
    need(r, count * 9);
    std::vector<Filter> filters;
    filters.reserve(count);
    for (size_t i = 0; i < count; ++i)
        filters.push_back(readFilter(r));
    return filters;
}

std::vector<Filter> parseStoredFilterList(const QByteArray& stored) {
    if (stored.isEmpty())
        return {};
    try {
        Reader r(stored);
        return parseFilterList(r);
    } catch (const MovieError&) {
        return {};
    }
}

} // namespace engine::swf
