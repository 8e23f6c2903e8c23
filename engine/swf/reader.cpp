#include "engine/swf/reader.h"

#include <cstring>

namespace engine::swf {

void Reader::need(size_t count) const {
    if (count > size_ - pos_)
        throw MovieError("Unexpected end of movie data");
}

void Reader::seek(size_t pos) {
    if (pos > size_)
        throw MovieError("Unexpected end of movie data");
    pos_ = pos;
    bitCount_ = 0;
}

void Reader::skip(size_t count) {
    align();
    need(count);
    pos_ += count;
}

Reader Reader::sub(size_t count) {
    align();
    need(count);
    Reader r(data_ + pos_, count);
    pos_ += count;
    return r;
}

uint8_t Reader::u8() {
    align();
    need(1);
    return data_[pos_++];
}

uint16_t Reader::u16() {
    align();
    need(2);
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t Reader::u32() {
    align();
    need(4);
    uint32_t v = static_cast<uint32_t>(data_[pos_]) |
                 (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
                 (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
}

double Reader::fixed8() {
    return s16() / 256.0;
}

double Reader::fixed16() {
    return s32() / 65536.0;
}

float Reader::f32() {
    uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

double Reader::f64() {
    // Stored as two little-endian 32-bit halves, the high half first.
    uint64_t hi = u32();
    uint64_t lo = u32();
    uint64_t v = (hi << 32) | lo;
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

uint32_t Reader::encodedU32() {
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t b = u8();
        v |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
        if (!(b & 0x80))
            break;
    }
    return v;
}

QByteArray Reader::bytes(size_t count) {
    align();
    need(count);
    QByteArray r(reinterpret_cast<const char*>(data_ + pos_), static_cast<qsizetype>(count));
    pos_ += count;
    return r;
}

QByteArray Reader::cString() {
    align();
    const uint8_t* start = data_ + pos_;
    const void* nul = std::memchr(start, 0, size_ - pos_);
    size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - start) : size_ - pos_;
    QByteArray r(reinterpret_cast<const char*>(start), static_cast<qsizetype>(len));
    pos_ += nul ? len + 1 : len;
    return r;
}

uint32_t Reader::ub(int bits) {
    if (bits <= 0)
        return 0;
    if (bits > 32)
        throw MovieError("Bad bit field width");
    uint64_t v = 0;
    for (int i = 0; i < bits; ++i) {
        if (bitCount_ == 0) {
            need(1);
            bitBuffer_ = data_[pos_++];
            bitCount_ = 8;
        }
        --bitCount_;
        v = (v << 1) | ((bitBuffer_ >> bitCount_) & 1);
    }
    return static_cast<uint32_t>(v);
}

int32_t Reader::sb(int bits) {
    if (bits <= 0)
        return 0;
    uint32_t v = ub(bits);
    if (bits < 32 && (v & (1u << (bits - 1))))
        v |= ~((1u << bits) - 1);
    return static_cast<int32_t>(v);
}

double Reader::fb(int bits) {
    return sb(bits) / 65536.0;
}

QRectF Reader::rect() {
    align();
    int n = static_cast<int>(ub(5));
    double xmin = sb(n), xmax = sb(n), ymin = sb(n), ymax = sb(n);
    align();
    return QRectF(QPointF(xmin, ymin), QPointF(xmax, ymax));
}

Matrix Reader::matrix() {
    align();
    double sx = 1, sy = 1, r0 = 0, r1 = 0;
    if (flag()) {
        int n = static_cast<int>(ub(5));
        sx = fb(n);
        sy = fb(n);
    }
    if (flag()) {
        int n = static_cast<int>(ub(5));
        r0 = fb(n);
        r1 = fb(n);
    }
    int n = static_cast<int>(ub(5));
    double tx = sb(n), ty = sb(n);
    align();
    // x' = sx*x + r1*y + tx ; y' = r0*x + sy*y + ty
    return Matrix(sx, r0, r1, sy, tx, ty);
}

ColorTransform Reader::cxform(bool withAlpha) {
    align();
    ColorTransform c;
    bool hasAdd = flag();
    bool hasMul = flag();
    int n = static_cast<int>(ub(4));
    int channels = withAlpha ? 4 : 3;
    if (hasMul)
        for (int i = 0; i < channels; ++i)
            c.mul[i] = sb(n) / 256.0;
    if (hasAdd)
        for (int i = 0; i < channels; ++i)
            c.add[i] = sb(n);
    align();
    return c;
}

QRgb Reader::rgb() {
    uint8_t r = u8(), g = u8(), b = u8();
    return qRgb(r, g, b);
}

QRgb Reader::rgba() {
    uint8_t r = u8(), g = u8(), b = u8(), a = u8();
    return qRgba(r, g, b, a);
}

QRgb Reader::argb() {
    uint8_t a = u8(), r = u8(), g = u8(), b = u8();
    return qRgba(r, g, b, a);
}

} // namespace engine::swf
