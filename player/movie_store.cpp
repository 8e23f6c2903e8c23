#include "player/movie_store.h"

#include "platform/temp_files.h"

#include <QSaveFile>

#include <lzma.h>
#include <zlib.h>

#include <cstring>

namespace player {

namespace {

constexpr int kSwfHeaderBytes = 8;

// The first `want` bytes that follow a compressed movie's 8-byte header, as many as decompress;
// the rest stays zero. Most movies are compressed, and their raw bytes would give the window a
// meaningless size.
QByteArray inflatedStart(const QByteArray& movie, int want) {
    QByteArray out(want, '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(movie.constData());
    if (movie.startsWith("CWS")) {
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK)
            return out;
        zs.next_in = const_cast<Bytef*>(in + kSwfHeaderBytes);
        zs.avail_in = static_cast<uInt>(movie.size() - kSwfHeaderBytes);
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(want);
        inflate(&zs, Z_SYNC_FLUSH);
        inflateEnd(&zs);
    } else {
        // ZWS: 4 bytes of compressed length, 5 LZMA property bytes, then the raw stream. The
        // .lzma form wants the properties followed by a 64-bit size; "unknown" serves.
        constexpr int kPropsAt = 12, kDataAt = 17;
        if (movie.size() <= kDataAt)
            return out;
        uint8_t head[13];
        std::memcpy(head, in + kPropsAt, 5);
        std::memset(head + 5, 0xff, 8);
        lzma_stream zs = LZMA_STREAM_INIT;
        if (lzma_alone_decoder(&zs, 64u << 20) != LZMA_OK)
            return out;
        zs.next_out = reinterpret_cast<uint8_t*>(out.data());
        zs.avail_out = static_cast<size_t>(want);
        zs.next_in = head;
        zs.avail_in = sizeof head;
        lzma_ret rc = lzma_code(&zs, LZMA_RUN);
        if (rc == LZMA_OK) {
            zs.next_in = in + kDataAt;
            zs.avail_in = static_cast<size_t>(movie.size() - kDataAt);
            // Only the header is wanted: whatever it stops with, the bytes it wrote stand.
            rc = lzma_code(&zs, LZMA_RUN);
            static_cast<void>(rc);
        }
        lzma_end(&zs);
    }
    return out;
}

} // namespace

qint64 ReadBits(const QByteArray& bytes, int first, int count) {
    if (count <= 0 || first < 0)
        return 0;
    quint64 value = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 bit = static_cast<qint64>(first) + i;
        const qint64 index = bit / 8;
        int b = 0;
        if (index < bytes.size())
            b = (static_cast<unsigned char>(bytes[index]) >> (7 - bit % 8)) & 1;
        value = (value << 1) | static_cast<quint64>(b);
    }
    if (count < 64 && (value >> (count - 1)) & 1)
        value |= ~quint64(0) << count; // sign-extend
    return static_cast<qint64>(value);
}

MovieStore::MovieStore(QStringList directory, QByteArray movies, QString tempMoviePath)
    : directory_(std::move(directory)), movies_(std::move(movies)),
      tempMoviePath_(std::move(tempMoviePath)) {}

void MovieStore::setContents(QStringList directory, QByteArray movies) {
    directory_ = std::move(directory);
    movies_ = std::move(movies);
}

void MovieStore::clear() {
    directory_.clear();
    movies_.clear();
}

const QString& MovieStore::line(int k) const {
    if (k < 0 || k >= directory_.size())
        throw MovieStoreError(QStringLiteral("List index out of bounds (%1)").arg(k));
    return directory_[k];
}

QString MovieStore::MovieSizeText(int k) const {
    const QString& l = line(k);
    const qsizetype colon = l.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : l.left(colon);
}

qint64 MovieStore::MovieSize(int k) const {
    const QString text = MovieSizeText(k);
    bool ok = !text.isEmpty() && text.size() <= 10;
    for (QChar c : text)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const qint64 size = ok ? text.toLongLong(&ok) : 0;
    if (!ok || size > 0x7FFFFFFF)
        throw MovieStoreError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return size;
}

QString MovieStore::MovieName(int k) const {
    const QString& l = line(k);
    const qsizetype colon = l.indexOf(QLatin1Char(':'));
    return l.mid(colon + 1);
}

qint64 MovieStore::MovieOffset(int k) const {
    qint64 offset = 0;
    for (int j = 0; j < k; ++j)
        offset += MovieSize(j);
    return offset;
}

QByteArray MovieStore::movieBytes(int k) const {
    const qint64 offset = MovieOffset(k);
    const qint64 size = MovieSize(k);
    if (offset > movies_.size() || size > movies_.size() - offset)
        throw MovieStoreError(QStringLiteral("Stream read error"));
    return movies_.mid(offset, size);
}

QByteArray MovieStore::ExtractMovie(int k) const {
    const QByteArray movie = movieBytes(k);
    if (!platform::writePrivateFile(tempMoviePath_, movie))
        throw MovieStoreError(QStringLiteral("Cannot create file %1").arg(tempMoviePath_));
    if (movie.size() > kSwfHeaderBytes && (movie.startsWith("CWS") || movie.startsWith("ZWS")))
        return inflatedStart(movie, kRectBytes);
    QByteArray rect(kRectBytes, '\0');
    for (int i = 0; i < kRectBytes && kSwfHeaderBytes + i < movie.size(); ++i)
        rect[i] = movie[kSwfHeaderBytes + i];
    return rect;
}

void MovieStore::ReadFrameSize(const QByteArray& rect) {
    const int n = rect.isEmpty() ? 0 : static_cast<unsigned char>(rect[0]) >> 3;
    const qint64 xMin = ReadBits(rect, 5, n);
    const qint64 xMax = ReadBits(rect, 5 + n, n);
    const qint64 yMin = ReadBits(rect, 5 + 2 * n, n);
    const qint64 yMax = ReadBits(rect, 5 + 3 * n, n);
    // Twips to pixels; C++ division truncates toward zero, as wanted.
    MovieWidth = static_cast<int>((xMax - xMin) / 20);
    MovieHeight = static_cast<int>((yMax - yMin) / 20);
}

void MovieStore::ExportMovie(int k, const QString& path) const {
    const QByteArray movie = movieBytes(k);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw MovieStoreError(QStringLiteral("Cannot create file %1").arg(path));
    if (file.write(movie) != movie.size() || !file.commit())
        throw MovieStoreError(QStringLiteral("Stream write error"));
}

} // namespace player
