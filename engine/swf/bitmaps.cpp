#include "engine/swf/bitmaps.h"

#include <QBuffer>
#include <QImageReader>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace engine::swf {

namespace {

constexpr int kDefineBits = 6, kJpeg2 = 21, kJpeg3 = 35, kJpeg4 = 90;
constexpr int kLossless = 20, kLossless2 = 36;

bool sizeAllowed(qint64 w, qint64 h) {
    return w > 0 && h > 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide &&
           w * h <= kMaxBitmapPixels;
}

// Inflates at most limit bytes; a damaged or short stream yields what came out before the
// damage. Nothing beyond limit is ever produced, whatever the stream claims.
QByteArray inflateAtMost(const uint8_t* in, size_t inSize, size_t limit) {
    QByteArray out;
    if (limit == 0 || inSize == 0)
        return out;
    out.resize(static_cast<qsizetype>(limit));
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return {};
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(std::min<size_t>(inSize, 0x7fffffffu));
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(limit);
    while (zs.avail_out > 0) {
        int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK)
            break;
    }
    size_t produced = limit - zs.avail_out;
    inflateEnd(&zs);
    out.resize(static_cast<qsizetype>(produced));
    return out;
}

// A deflate stream expands at most about 1032 times; a declared size beyond what the data
// can hold is refused before anything is allocated.
bool couldHold(size_t compressed, size_t expected) {
    return expected <= compressed * 1032 + 64;
}

QRgb clampPremultiplied(int a, int r, int g, int b) {
    return qRgba(std::min(r, a), std::min(g, a), std::min(b, a), a);
}

bool isPng(const QByteArray& d) {
    return d.startsWith("\x89PNG\r\n\x1a\n");
}
bool isGif(const QByteArray& d) {
    return d.startsWith("GIF87a") || d.startsWith("GIF89a");
}

QImage decodeImageData(const QByteArray& data, const char* format) {
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, format);
    QSize size = reader.size();
    if (size.isValid() && !sizeAllowed(size.width(), size.height()))
        return {};
    // Even a flat image needs some bytes per block of pixels: a large size declared by a few
    // bytes is refused before the decoder allocates it.
    const qint64 plausible = std::max<qint64>(qint64(1) << 20, qint64(data.size()) * 2048);
    if (size.isValid() && qint64(size.width()) * size.height() > plausible)
        return {};
    QImage img;
    if (!reader.read(&img) || img.isNull() || !sizeAllowed(img.width(), img.height()))
        return {};
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decodeJpegOrOther(const QByteArray& data) {
    if (isPng(data))
        return decodeImageData(data, "png");
    if (isGif(data))
        return decodeImageData(data, "gif");
    return decodeImageData(normalizeJpeg(data), "jpeg");
}

// The alpha plane holds one byte a pixel. Authoring tools store the JPEG's colours already
// multiplied by it, as the lossless formats do: they are kept, clamped to the alpha.
void applyAlphaPlane(QImage& img, const uint8_t* data, size_t size) {
    size_t count = static_cast<size_t>(img.width()) * static_cast<size_t>(img.height());
    if (size == 0 || !couldHold(size, count))
        return;
    QByteArray alpha = inflateAtMost(data, size, count);
    if (alpha.isEmpty())
        return;
    const auto* a = reinterpret_cast<const uint8_t*>(alpha.constData());
    size_t n = static_cast<size_t>(alpha.size());
    int w = img.width();
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            if (i >= n)
                return; // a short plane leaves the rest opaque
            QRgb c = row[x];
            row[x] = clampPremultiplied(a[i], qRed(c), qGreen(c), qBlue(c));
        }
    }
}

QImage decodeLossless(int tagCode, Reader& body) {
    bool withAlpha = tagCode == kLossless2;
    int format = body.u8();
    int w = body.u16(), h = body.u16();
    if (!sizeAllowed(w, h))
        return {};
    int tableSize = 0;
    size_t stride = 0, tableBytes = 0;
    int entry = withAlpha ? 4 : 3;
    switch (format) {
    case 3:
        tableSize = body.u8() + 1;
        tableBytes = static_cast<size_t>(tableSize * entry);
        stride = (static_cast<size_t>(w) + 3) & ~size_t(3);
        break;
    case 4:
        stride = (static_cast<size_t>(w) * 2 + 3) & ~size_t(3);
        break;
    case 5:
        stride = static_cast<size_t>(w) * 4;
        break;
    default:
        return {};
    }
    size_t expected = tableBytes + stride * static_cast<size_t>(h);
    if (!couldHold(body.remaining(), expected))
        return {};
    QByteArray raw = inflateAtMost(body.current(), body.remaining(), expected);
    body.skip(body.remaining());
    // The last row's padding is sometimes left out; anything shorter is damaged.
    size_t rowBytes =
        format == 3 ? static_cast<size_t>(w) : static_cast<size_t>(w) * (format == 4 ? 2 : 4);
    if (static_cast<size_t>(raw.size()) < expected - stride + rowBytes)
        return {};
    raw.resize(static_cast<qsizetype>(expected)); // zero padding for a missing tail

    const auto* d = reinterpret_cast<const uint8_t*>(raw.constData());
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return {};
    QRgb palette[256];
    if (format == 3) {
        for (int i = 0; i < 256; ++i)
            palette[i] = withAlpha ? 0 : qRgb(0, 0, 0);
        for (int i = 0; i < tableSize; ++i) {
            const uint8_t* e = d + i * entry;
            palette[i] =
                withAlpha ? clampPremultiplied(e[3], e[0], e[1], e[2]) : qRgb(e[0], e[1], e[2]);
        }
        d += tableBytes;
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = d + stride * static_cast<size_t>(y);
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (format == 3) {
                dst[x] = palette[src[x]];
            } else if (format == 4) {
                unsigned v = unsigned(src[2 * x]) << 8 | src[2 * x + 1];
                auto five = [](unsigned c) { return static_cast<int>((c << 3) | (c >> 2)); };
                dst[x] = qRgb(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
            } else {
                const uint8_t* p = src + 4 * x;
                dst[x] =
                    withAlpha ? clampPremultiplied(p[0], p[1], p[2], p[3]) : qRgb(p[1], p[2], p[3]);
            }
        }
    }
    return img;
}

QImage decode(int tagCode, Reader& body, const QByteArray& jpegTables) {
    switch (tagCode) {
    case kDefineBits: {
        QByteArray data = body.bytes(body.remaining());
        return decodeImageData(normalizeJpeg(jpegTables + data), "jpeg");
    }
    case kJpeg2:
        return decodeJpegOrOther(body.bytes(body.remaining()));
    case kJpeg3:
    case kJpeg4: {
        uint32_t imageSize = body.u32();
        if (tagCode == kJpeg4)
            body.u16(); // deblocking strength: a smoothing hint we do not apply
        if (imageSize > body.remaining())
            return {};
        QByteArray data = body.bytes(imageSize);
        QImage img = decodeJpegOrOther(data);
        // PNG and GIF data carry their own transparency; the alpha plane belongs to JPEGs.
        if (!img.isNull() && !isPng(data) && !isGif(data))
            applyAlphaPlane(img, body.current(), body.remaining());
        return img;
    }
    case kLossless:
    case kLossless2:
        return decodeLossless(tagCode, body);
    default:
        return {};
    }
}

} // namespace

QByteArray normalizeJpeg(const QByteArray& data) {
    const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
    const size_t n = static_cast<size_t>(data.size());
    QByteArray out("\xff\xd8", 2);
    size_t i = 0;
    bool sawFrame = false;
    while (i < n) {
        if (d[i] != 0xff)
            return data; // not a marker stream we understand: let the decoder judge
        if (i + 1 >= n)
            break;
        uint8_t m = d[i + 1];
        if (m == 0xff) { // fill byte
            ++i;
            continue;
        }
        if (m == 0xd8 || m == 0xd9) { // SOI / EOI anywhere: dropped, added once at the ends
            i += 2;
            continue;
        }
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) {
            out.append(reinterpret_cast<const char*>(d + i), 2);
            i += 2;
            continue;
        }
        if (i + 4 > n)
            return data;
        size_t len = size_t(d[i + 2]) << 8 | d[i + 3];
        if (len < 2 || i + 2 + len > n)
            return data;
        if ((m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc))
            sawFrame = true;
        out.append(reinterpret_cast<const char*>(d + i), static_cast<qsizetype>(2 + len));
        i += 2 + len;
        if (m == 0xda) { // entropy-coded data runs to the next real marker
            size_t start = i;
            while (i < n) {
                if (d[i] == 0xff && i + 1 < n && d[i + 1] != 0 &&
                    !(d[i + 1] >= 0xd0 && d[i + 1] <= 0xd7))
                    break;
                ++i;
            }
            out.append(reinterpret_cast<const char*>(d + start), static_cast<qsizetype>(i - start));
        }
    }
    if (!sawFrame)
        return data;
    out.append("\xff\xd9", 2);
    return out;
}

QImage decodeBitmapTag(int tagCode, Reader& body, const QByteArray& jpegTables) {
    try {
        return decode(tagCode, body, jpegTables);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace engine::swf
