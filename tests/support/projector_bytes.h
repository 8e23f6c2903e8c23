// Flash projector files made in code: a stand-in player program, the movie, the four marker
// bytes 56 34 12 FA and the movie's length (32-bit little-endian). Header-only so that every
// test folder can use it without linking the SWF writer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

#include <zlib.h>

#include <stdexcept>

namespace projector_bytes {

// Bytes that look like the start of a Windows program, as real projectors begin.
inline QByteArray stub(qsizetype size = 300) {
    QByteArray bytes("MZ\x90\0", 4);
    while (bytes.size() < size)
        bytes.append(static_cast<char>((bytes.size() * 31 + 7) & 0xff));
    bytes.truncate(size);
    return bytes;
}

inline QByteArray trailer(quint32 movieLength) {
    QByteArray bytes("\x56\x34\x12\xFA", 4);
    char length[4];
    qToLittleEndian<quint32>(movieLength, length);
    bytes.append(length, 4);
    return bytes;
}

inline QByteArray wrap(QByteArrayView movie, QByteArrayView player = {}) {
    QByteArray bytes = player.isNull() ? stub() : player.toByteArray();
    bytes.append(movie);
    bytes.append(trailer(static_cast<quint32>(movie.size())));
    return bytes;
}

// An uncompressed movie of exactly `size` bytes (at least 8) that declares its own length;
// the body is filler, enough for everything that only reads headers.
inline QByteArray fwsMovie(qsizetype size, char fill = 'm') {
    QByteArray bytes("FWS\x0a", 4);
    char length[4];
    qToLittleEndian<quint32>(static_cast<quint32>(size), length);
    bytes.append(length, 4);
    bytes.append(QByteArray(size - 8, fill));
    return bytes;
}

// The same body zlib-compressed behind a CWS header that declares the inflated length.
inline QByteArray cwsMovie(qsizetype inflatedSize, char fill = 'c') {
    const QByteArray body(inflatedSize - 8, fill);
    uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
    QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(body.constData()), static_cast<uLong>(body.size()),
                  9) != Z_OK)
        throw std::runtime_error("compress2");
    packed.truncate(static_cast<qsizetype>(packedSize));
    QByteArray bytes("CWS\x0a", 4);
    char length[4];
    qToLittleEndian<quint32>(static_cast<quint32>(inflatedSize), length);
    bytes.append(length, 4);
    bytes.append(packed);
    return bytes;
}

} // namespace projector_bytes
