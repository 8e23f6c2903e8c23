// Bounds-checked reading of SWF data: bytes, little-endian integers, bit fields and records.
// Reading past the end never touches memory outside the buffer: it throws MovieError, so
// a truncated or hostile file fails cleanly.
#pragma once

#include "engine/engine.h"
#include "engine/swf/types.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace engine::swf {

class Reader {
  public:
    Reader() = default;
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit Reader(const QByteArray& bytes)
        : data_(reinterpret_cast<const uint8_t*>(bytes.constData())),
          size_(static_cast<size_t>(bytes.size())) {}

    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    const uint8_t* data() const { return data_; }
    const uint8_t* current() const { return data_ + pos_; }

    void seek(size_t pos);
    void skip(size_t count);
    // A reader over the next count bytes; this one moves past them.
    Reader sub(size_t count);

    // Byte-aligned reads (each first drops any partly read bit byte).
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int16_t s16() { return static_cast<int16_t>(u16()); }
    int32_t s32() { return static_cast<int32_t>(u32()); }
    double fixed8(); // 8.8 fixed point, signed
    double fixed16(); // 16.16 fixed point, signed
    float f32();
    double f64();
    uint32_t encodedU32(); // variable-length, 7 bits a byte
    QByteArray bytes(size_t count);
    QByteArray cString(); // up to and without the NUL; the rest of the data without one

    // Bit fields, most significant bit first.
    uint32_t ub(int bits);
    int32_t sb(int bits);
    double fb(int bits); // signed 16.16 fixed point in a bit field
    bool flag() { return ub(1) != 0; }
    void align() { bitCount_ = 0; }

    // Records.
    QRectF rect();                  // in twips
    Matrix matrix();                // translation in twips
    ColorTransform cxform(bool withAlpha);
    QRgb rgb();                     // opaque
    QRgb rgba();                    // straight, not premultiplied
    QRgb argb();                    // alpha first, as bitmaps and filters store it

  private:
    void need(size_t count) const;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

} // namespace engine::swf
