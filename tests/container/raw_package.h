// Packages assembled byte by byte with zlib's own API, independent of the container library,
// so tests can check its output and feed it packages it would never write.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QtEndian>

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace rawpkg {

inline QByteArray le32(qint64 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(static_cast<qint32>(value), bytes.data());
    return bytes;
}

inline qint32 readLe32(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<qint32>(bytes.data() + at);
}

// One zlib stream: level 9, deflate, 15-bit window with header, memory level 8, default
// strategy, in a single deflate call.
inline QByteArray deflate9(QByteArrayView data) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, data.size())), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

inline QByteArray inflateAll(QByteArrayView stream, qsizetype expected) {
    QByteArray out(expected, Qt::Uninitialized);
    uLongf outLength = static_cast<uLongf>(expected);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                   reinterpret_cast<const Bytef*>(stream.data()),
                   static_cast<uLong>(stream.size())) != Z_OK ||
        outLength != static_cast<uLongf>(expected))
        throw std::runtime_error("uncompress");
    return out;
}

// Movie bytes, directory text and the 14-byte payload trailer.
inline QByteArray payload(QByteArrayView movieBytes, QByteArrayView directoryText,
                          char releaseFlag = 1) {
    QByteArray p(movieBytes.data(), movieBytes.size());
    p.append(directoryText.data(), directoryText.size());
    p.append(releaseFlag);
    p.append(char(0));
    p.append(8, char(0));
    p.append(le32(directoryText.size()));
    return p;
}

inline QByteArray directoryText(const QStringList& lines) {
    QByteArray text;
    for (const QString& line : lines)
        text += line.toLocal8Bit() + "\r\n";
    return text;
}

// stub | stream | P | C, with P and C given explicitly so tests can lie about them.
inline QByteArray package(QByteArrayView stub, QByteArrayView stream, qint64 p, qint64 c) {
    QByteArray out(stub.data(), stub.size());
    out.append(stream.data(), stream.size());
    out.append(le32(p));
    out.append(le32(c));
    return out;
}

inline QByteArray package(QByteArrayView stub, QByteArrayView payloadBytes) {
    const QByteArray stream = deflate9(payloadBytes);
    return package(stub, stream, payloadBytes.size(), stream.size());
}

// Compressible but not trivial bytes, the same for the same seed.
inline QByteArray movieLike(qsizetype size, uint32_t seed = 1) {
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>((x >> 24) % 23 + 'a');
        if ((x >> 8) % 7 == 0 && i >= 64) // repeats, as real movies have
            bytes[i] = bytes[i - 64];
    }
    return bytes;
}

} // namespace rawpkg
