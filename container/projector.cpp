#include "container/projector.h"

#include "container/package_layout.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace container {

namespace {

constexpr char kMarker[] = {'\x56', '\x34', '\x12', '\xFA'};
constexpr qint64 kSwfHeaderSize = 8;      // signature, version, declared length
constexpr qint64 kLzmaHeaderSize = 17;    // and the compressed length, the five LZMA properties
constexpr qint64 kMaxInflateRatio = 1032; // deflate cannot expand further than this

quint32 le32At(QByteArrayView bytes, qint64 at) {
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

// Counts what a zlib stream inflates to, stopping once it passes `limit`; -1 when the stream
// is broken or does not end within `in`.
qint64 inflatedLength(QByteArrayView in, qint64 limit) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return -1;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    char sink[64 * 1024];
    qint64 total = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total <= limit) {
        zs.next_out = reinterpret_cast<Bytef*>(sink);
        zs.avail_out = sizeof sink;
        rc = inflate(&zs, Z_NO_FLUSH);
        total += static_cast<qint64>(sizeof sink - zs.avail_out);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break; // the input ended before the stream did
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? total : -1;
}

// Whether `movie`, exactly this long, is what its own header says it is. An uncompressed movie
// declares its length; a zlib one the length it inflates to; an LZMA one its compressed length.
bool headerAgrees(QByteArrayView movie) {
    if (movie.size() < kSwfHeaderSize || !HasSwfSignature(movie))
        return false;
    const qint64 declared = le32At(movie, 4);
    switch (movie.front()) {
    case 'F':
        return declared == movie.size();
    case 'C': {
        const QByteArrayView stream = movie.sliced(kSwfHeaderSize);
        const qint64 body = declared - kSwfHeaderSize;
        // A length no stream of this size could reach is refused before any work is done.
        if (body < 0 || body > stream.size() * kMaxInflateRatio + 64)
            return false;
        return inflatedLength(stream, body) == body;
    }
    default:
        return declared >= kSwfHeaderSize && movie.size() >= kLzmaHeaderSize &&
               kLzmaHeaderSize + static_cast<qint64>(le32At(movie, 8)) == movie.size();
    }
}

// The movie's length from a trailer, or -1 when `trailer` is none or the length cannot fit in
// the `fileSize - 8` bytes in front of it.
qint64 movieLengthIn(QByteArrayView trailer, qint64 fileSize) {
    if (trailer.size() != kProjectorTrailerSize ||
        !std::equal(std::begin(kMarker), std::end(kMarker), trailer.begin()))
        return -1;
    const qint64 length = le32At(trailer, 4);
    if (length < kSwfHeaderSize || length > fileSize - kProjectorTrailerSize)
        return -1;
    return length;
}

void readExactly(QIODevice& device, char* into, qint64 size) {
    while (size > 0) {
        const qint64 got = device.read(into, size);
        if (got <= 0)
            throw PackageError(QStringLiteral("Stream read error"));
        into += got;
        size -= got;
    }
}

void openMovieFile(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        throw PackageError(QStringLiteral("Cannot open file %1").arg(file.fileName()));
}

} // namespace

bool HasSwfSignature(QByteArrayView bytes) {
    return bytes.size() >= 3 && bytes[1] == 'W' && bytes[2] == 'S' &&
           (bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z');
}

std::optional<QByteArray> ProjectorMovie(QByteArrayView file) {
    if (file.size() < kProjectorTrailerSize)
        return std::nullopt;
    const qint64 trailerAt = file.size() - kProjectorTrailerSize;
    const qint64 length = movieLengthIn(file.sliced(trailerAt), file.size());
    if (length < 0)
        return std::nullopt;
    const QByteArrayView movie = file.sliced(trailerAt - length, length);
    if (!headerAgrees(movie))
        return std::nullopt;
    return movie.toByteArray();
}

std::optional<QByteArray> ReadProjectorMovie(QIODevice& device) {
    if (device.isSequential())
        return std::nullopt; // the trailer is at an end we cannot seek to
    const qint64 size = device.size();
    if (size < kProjectorTrailerSize)
        return std::nullopt;
    const qint64 trailerAt = size - kProjectorTrailerSize;
    char trailer[kProjectorTrailerSize];
    if (!device.seek(trailerAt))
        throw PackageError(QStringLiteral("Stream read error"));
    readExactly(device, trailer, sizeof trailer);
    const qint64 length = movieLengthIn(QByteArrayView(trailer, sizeof trailer), size);
    if (length < 0)
        return std::nullopt;

    // Look at the signature before reading what may be megabytes of something else.
    char signature[3];
    if (!device.seek(trailerAt - length))
        throw PackageError(QStringLiteral("Stream read error"));
    readExactly(device, signature, sizeof signature);
    if (!HasSwfSignature(QByteArrayView(signature, sizeof signature)))
        return std::nullopt;

    QByteArray movie(length, Qt::Uninitialized);
    if (!device.seek(trailerAt - length))
        throw PackageError(QStringLiteral("Stream read error"));
    readExactly(device, movie.data(), length);
    if (!headerAgrees(movie))
        return std::nullopt;
    return movie;
}

MovieFile ReadMovieFile(const QString& path) {
    QFile file(path);
    openMovieFile(file);
    if (std::optional<QByteArray> movie = ReadProjectorMovie(file))
        return {MovieFileKind::Projector, std::move(*movie)};
    if (!file.isSequential() && !file.seek(0))
        throw PackageError(QStringLiteral("Stream read error"));
    MovieFile result;
    result.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PackageError(QStringLiteral("Stream read error"));
    result.kind = HasSwfSignature(result.bytes) ? MovieFileKind::Movie : MovieFileKind::Other;
    return result;
}

MovieFileKind MovieFileKindOf(const QString& path) {
    QFile file(path);
    openMovieFile(file);
    if (ReadProjectorMovie(file))
        return MovieFileKind::Projector;
    if (!file.isSequential() && !file.seek(0))
        throw PackageError(QStringLiteral("Stream read error"));
    const QByteArray start = file.read(3);
    return HasSwfSignature(start) ? MovieFileKind::Movie : MovieFileKind::Other;
}

QString WithSwfExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot > 0 ? fileName.left(dot) : fileName) + QStringLiteral(".swf");
}

QString ProjectorMovieName(const QString& path) {
    return WithSwfExtension(MovieName(path));
}

} // namespace container
