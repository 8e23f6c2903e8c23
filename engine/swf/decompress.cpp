#include "engine/swf/loader.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace engine::swf {

namespace {

// A declared length is believed only as far as the compressed data could expand to it, so a
// hostile header cannot make us reserve gigabytes.
size_t plausibleLength(quint32 declared, size_t compressedSize) {
    size_t bound = compressedSize * 1100 + 4096;
    return std::min<size_t>(declared, bound);
}

QByteArray inflateZlib(const uint8_t* in, size_t inSize, size_t outLimit) {
    QByteArray out;
    out.resize(static_cast<qsizetype>(std::min<size_t>(outLimit, 1 << 20)));
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw MovieError("Cannot decompress the movie");
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(std::min<size_t>(inSize, 0xffffffffu));
    size_t produced = 0;
    int rc = Z_OK;
    while (produced < outLimit) {
        if (produced == static_cast<size_t>(out.size()))
            out.resize(static_cast<qsizetype>(std::min(outLimit, produced * 2)));
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = static_cast<uInt>(static_cast<size_t>(out.size()) - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = static_cast<size_t>(out.size()) - zs.avail_out;
        if (rc != Z_OK)
            break;
    }
    inflateEnd(&zs);
    if (rc != Z_OK && rc != Z_STREAM_END && produced == 0)
        throw MovieError("Cannot decompress the movie");
    // A truncated stream still yields the tags that arrived whole.
    out.resize(static_cast<qsizetype>(produced));
    return out;
}

QByteArray inflateLzma(const uint8_t* props, const uint8_t* in, size_t inSize, size_t outLimit) {
    // The movie stores the five property bytes but not the 64-bit size of the .lzma header;
    // rebuild that header with the size the movie declares.
    uint8_t header[13];
    std::memcpy(header, props, 5);
    uint64_t size = outLimit;
    for (int i = 0; i < 8; ++i)
        header[5 + i] = static_cast<uint8_t>(size >> (8 * i));
    QByteArray input(reinterpret_cast<const char*>(header), sizeof header);
    input.append(reinterpret_cast<const char*>(in), static_cast<qsizetype>(inSize));
    lzma_stream zs = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&zs, 256u << 20) != LZMA_OK)
        throw MovieError("Cannot decompress the movie");
    QByteArray out;
    out.resize(static_cast<qsizetype>(std::min<size_t>(outLimit, 1 << 20)));
    zs.next_in = reinterpret_cast<const uint8_t*>(input.constData());
    zs.avail_in = static_cast<size_t>(input.size());
    size_t produced = 0;
    lzma_ret rc = LZMA_OK;
    while (produced < outLimit) {
        if (produced == static_cast<size_t>(out.size()))
            out.resize(static_cast<qsizetype>(std::min(outLimit, produced * 2)));
        zs.next_out = reinterpret_cast<uint8_t*>(out.data() + produced);
        zs.avail_out = static_cast<size_t>(out.size()) - produced;
        rc = lzma_code(&zs, LZMA_FINISH);
        produced = static_cast<size_t>(out.size()) - zs.avail_out;
        if (rc != LZMA_OK)
            break;
    }
    lzma_end(&zs);
    if (rc != LZMA_OK && rc != LZMA_STREAM_END && produced == 0)
        throw MovieError("Cannot decompress the movie");
    out.resize(static_cast<qsizetype>(produced));
    return out;
}

} // namespace

QByteArray decompressMovie(const QByteArray& bytes, Compression* compression) {
    if (bytes.size() < 8)
        throw MovieError("The file is too short to be a Flash movie");
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (p[1] != 'W' || p[2] != 'S' || (p[0] != 'F' && p[0] != 'C' && p[0] != 'Z'))
        throw MovieError("The file is not a Flash movie");
    quint32 declared = static_cast<quint32>(p[4]) | (static_cast<quint32>(p[5]) << 8) |
                       (static_cast<quint32>(p[6]) << 16) | (static_cast<quint32>(p[7]) << 24);
    size_t bodyLength = declared > 8 ? declared - 8 : 0;
    QByteArray body;
    Compression kind = Compression::None;
    if (p[0] == 'F') {
        body = bytes.mid(8);
    } else if (p[0] == 'C') {
        kind = Compression::Zlib;
        size_t n = static_cast<size_t>(bytes.size()) - 8;
        body = inflateZlib(p + 8, n, plausibleLength(static_cast<quint32>(bodyLength), n));
    } else {
        kind = Compression::Lzma;
        if (bytes.size() < 17)
            throw MovieError("The file is too short to be a Flash movie");
        size_t n = static_cast<size_t>(bytes.size()) - 17;
        body = inflateLzma(p + 12, p + 17, n, plausibleLength(static_cast<quint32>(bodyLength), n));
    }
    if (compression)
        *compression = kind;
    QByteArray out = bytes.left(8);
    out[0] = 'F';
    out.append(body);
    return out;
}

} // namespace engine::swf
