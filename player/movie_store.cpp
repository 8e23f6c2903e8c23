#include "player/movie_store.h"

#include "platform/temp_files.h"

#include <QSaveFile>

namespace player {

namespace {

constexpr int kSwfHeaderBytes = 8;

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
