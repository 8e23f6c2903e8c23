// A loaded JPEG, PNG or GIF file as the one-frame movie the player makes of it: the image as a
// bitmap, shown at the clip's origin at its own size.
#include "engine/timeline/load_stage.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>

namespace engine {

namespace {

class Bits {
  public:
    QByteArray out;
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ == 0)
                out.append('\0');
            if ((value >> i) & 1)
                out[out.size() - 1] = char(uchar(out[out.size() - 1]) | (0x80 >> used_));
            used_ = (used_ + 1) % 8;
        }
    }
    void putSigned(int32_t value, int count) { put(uint32_t(value) & ((1u << count) - 1), count); }
    void align() { used_ = 0; }
    void u8(int v) {
        align();
        out.append(char(v));
    }
    void u16(int v) {
        u8(v & 0xff);
        u8((v >> 8) & 0xff);
    }

  private:
    int used_ = 0;
};

// Bits a signed value needs.
int signedBits(int32_t v) {
    int n = 1;
    while (n < 31 && (v < -(1 << (n - 1)) || v >= (1 << (n - 1))))
        ++n;
    return n;
}

void rect(Bits& b, int w, int h) {
    const int n = std::max(signedBits(w), signedBits(h));
    b.put(uint32_t(n), 5);
    b.putSigned(0, n);
    b.putSigned(w, n);
    b.putSigned(0, n);
    b.putSigned(h, n);
    b.align();
}

void tag(QByteArray& out, int code, const QByteArray& body) {
    Bits b;
    b.u16((code << 6) | 0x3f);
    const uint32_t n = uint32_t(body.size());
    b.u16(int(n & 0xffff));
    b.u16(int(n >> 16));
    out += b.out + body;
}

void edge(Bits& b, int dx, int dy) {
    const int n = std::max(2, std::max(signedBits(dx), signedBits(dy)));
    b.put(1, 1); // edge
    b.put(1, 1); // straight
    b.put(uint32_t(n - 2), 4);
    b.put(0, 1); // not general: vertical or horizontal
    b.put(dx == 0 ? 1 : 0, 1);
    b.putSigned(dx == 0 ? dy : dx, n);
}

} // namespace

std::optional<QByteArray> imageAsMovie(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    if (format != "jpeg" && format != "png" && format != "gif")
        return std::nullopt;
    const QSize size = reader.size();
    // The reference player's largest bitmap side.
    if (size.isEmpty() || size.width() > 8191 || size.height() > 8191)
        return std::nullopt;
    const int w = size.width() * 20, h = size.height() * 20;

    QByteArray tags;
    Bits bitmap;
    bitmap.u16(1);
    tag(tags, 21, bitmap.out + data); // DefineBitsJPEG2: JPEG, PNG or GIF data

    Bits shape;
    shape.u16(2);
    rect(shape, w, h);
    shape.u8(1);    // one fill
    shape.u8(0x41); // clipped bitmap
    shape.u16(1);
    shape.put(1, 1); // a scale of 20: a bitmap pixel is a pixel
    shape.put(24, 5);
    shape.putSigned(20 << 16, 24);
    shape.putSigned(20 << 16, 24);
    shape.put(0, 1); // no rotation
    shape.put(0, 5); // no translation
    shape.align();
    shape.u8(0);    // no lines
    shape.u8(0x10); // one fill bit, no line bits
    shape.put(0, 1);
    shape.put(0, 1); // no new styles
    shape.put(0, 1); // no line style
    shape.put(1, 1); // fill style 1
    shape.put(0, 1); // no fill style 0
    shape.put(1, 1); // move to the origin
    shape.put(1, 5);
    shape.putSigned(0, 1);
    shape.putSigned(0, 1);
    shape.put(1, 1);
    edge(shape, w, 0);
    edge(shape, 0, h);
    edge(shape, -w, 0);
    edge(shape, 0, -h);
    shape.put(0, 6); // end of shape
    shape.align();
    tag(tags, 2, shape.out);

    Bits place;
    place.u8(0x02); // a character
    place.u16(1);
    place.u16(2);
    tag(tags, 26, place.out);
    tag(tags, 1, {});
    tag(tags, 0, {});

    Bits head;
    rect(head, w, h);
    head.u16(12 << 8); // 12 frames a second
    head.u16(1);
    QByteArray movie("FWS\x08", 4);
    const uint32_t length = uint32_t(8 + head.out.size() + tags.size());
    for (int i = 0; i < 4; ++i)
        movie.append(char((length >> (8 * i)) & 0xff));
    return movie + head.out + tags;
}

} // namespace engine
