#include "container/package_layout.h"

#include "container/string_list.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

namespace container {

namespace {

constexpr qint64 kChunk = 256 * 1024;
constexpr qint64 kLoadChunk = 1024 * 1024; // inflate outruns reading; fewer calls
constexpr qint64 kMaxLength = std::numeric_limits<qint32>::max();

[[noreturn]] void fail(const char* message) {
    throw PackageError(QString::fromLatin1(message));
}

QByteArray le32(qint64 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(static_cast<qint32>(value), bytes.data());
    return bytes;
}

} // namespace

QString MovieName(const QString& path) {
    const qsizetype cut =
        std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    return path.mid(cut + 1);
}

// ---- composing -------------------------------------------------------------------------

struct PackageComposer::State {
    QIODevice* out = nullptr;
    z_stream zs{};
    bool zsReady = false;
    bool finished = false;
    qint64 payload = 0;
    qint64 compressed = 0;
    QStringList lines;
    QByteArray outChunk;

    void write(const char* data, qint64 size) {
        if (out->write(data, size) != size)
            fail("Stream write error");
    }

    // Feeds bytes to deflate and writes whatever it produces.
    void deflateBytes(const char* data, qint64 size, int flush) {
        payload += size;
        if (payload > kMaxLength)
            fail("Out of memory"); // P must fit in 31 bits
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zs.avail_in = static_cast<uInt>(size);
        for (;;) {
            zs.next_out = reinterpret_cast<Bytef*>(outChunk.data());
            zs.avail_out = static_cast<uInt>(outChunk.size());
            const int rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR)
                fail("error");
            const qint64 produced = outChunk.size() - zs.avail_out;
            compressed += produced;
            if (compressed > kMaxLength)
                fail("Out of memory");
            write(outChunk.constData(), produced);
            if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_out != 0)
                break;
        }
    }
};

PackageComposer::PackageComposer(QIODevice& out) : d_(std::make_unique<State>()) {
    d_->out = &out;
    d_->outChunk = QByteArray(kChunk, Qt::Uninitialized);
    const int rc = deflateInit2(&d_->zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc == Z_MEM_ERROR)
        fail("Out of memory");
    if (rc != Z_OK)
        fail("error");
    d_->zsReady = true;
}

PackageComposer::~PackageComposer() {
    if (d_->zsReady)
        deflateEnd(&d_->zs);
}

void PackageComposer::copyStub(QIODevice& stub) {
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = stub.read(chunk.data(), chunk.size());
        if (got < 0)
            fail("Stream read error");
        if (got == 0)
            break;
        d_->write(chunk.constData(), got);
    }
}

void PackageComposer::copyStub(QByteArrayView stub) {
    d_->write(stub.data(), stub.size());
}

void PackageComposer::addMovie(const QString& name, QIODevice& movie, qint64 size) {
    QByteArray chunk(std::min(kChunk, std::max<qint64>(size, 1)), Qt::Uninitialized);
    qint64 left = size;
    while (left > 0) {
        const qint64 got = movie.read(chunk.data(), std::min<qint64>(left, chunk.size()));
        if (got <= 0)
            fail("Stream read error");
        d_->deflateBytes(chunk.constData(), got, Z_NO_FLUSH);
        left -= got;
    }
    d_->lines << QString::number(size) + u':' + name;
}

void PackageComposer::addMovie(const QString& name, QByteArrayView bytes) {
    for (qint64 at = 0; at < bytes.size(); at += kChunk)
        d_->deflateBytes(bytes.data() + at, std::min(kChunk, bytes.size() - at), Z_NO_FLUSH);
    d_->lines << QString::number(bytes.size()) + u':' + name;
}

void PackageComposer::finishPayload(bool releaseFlag) {
    const QByteArray directory = EncodeStringList(d_->lines);
    QByteArray tail = directory;
    tail.append(char(releaseFlag ? 1 : 0));
    tail.append(char(0));
    tail.append(8, char(0));
    tail.append(le32(directory.size()));
    d_->deflateBytes(tail.constData(), tail.size(), Z_NO_FLUSH);
}

void PackageComposer::finish() {
    d_->deflateBytes(nullptr, 0, Z_FINISH);
    d_->finished = true;
    const QByteArray trailer = le32(d_->payload) + le32(d_->compressed);
    d_->write(trailer.constData(), trailer.size());
}

qint64 PackageComposer::payloadLength() const {
    return d_->payload;
}
qint64 PackageComposer::compressedLength() const {
    return d_->compressed;
}

QByteArray ComposePackage(QByteArrayView stub, const QList<MovieInput>& movies, bool releaseFlag) {
    QByteArray package;
    QBuffer buffer(&package);
    buffer.open(QIODevice::WriteOnly);
    PackageComposer composer(buffer);
    composer.copyStub(stub);
    for (const MovieInput& movie : movies)
        composer.addMovie(movie.name, movie.bytes);
    composer.finishPayload(releaseFlag);
    composer.finish();
    buffer.close();
    return package;
}

// ---- taking apart ----------------------------------------------------------------------

namespace {

void readExactly(QIODevice& device, char* into, qint64 size) {
    while (size > 0) {
        const qint64 got = device.read(into, size);
        if (got <= 0)
            fail("Stream read error");
        into += got;
        size -= got;
    }
}

struct Inflater {
    z_stream zs{};
    bool ready = false;
    Inflater() {
        const int rc = inflateInit(&zs);
        if (rc == Z_MEM_ERROR)
            fail("Out of memory");
        if (rc != Z_OK)
            fail("error");
        ready = true;
    }
    ~Inflater() {
        if (ready)
            inflateEnd(&zs);
    }
};

} // namespace

LoadedPackage LoadPackage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PackageError(QStringLiteral("Cannot open file %1").arg(path));
    return LoadPackage(file);
}

// Above deflate's own limit of 1032 to 1, with room to spare.
constexpr qint64 kMaxInflateRatio = 1040;

LoadedPackage LoadPackage(QIODevice& device) {
    const qint64 fileSize = device.size();
    if (device.isSequential() || fileSize < kPackageTrailerSize ||
        !device.seek(fileSize - kPackageTrailerSize))
        fail("Stream read error");
    char trailer[kPackageTrailerSize];
    readExactly(device, trailer, kPackageTrailerSize);
    const qint64 payloadLength = qFromLittleEndian<qint32>(trailer);
    const qint64 compressedLength = qFromLittleEndian<qint32>(trailer + 4);
    // A stream that would start before the file does is a read past the start.
    if (compressedLength < 0 || compressedLength > fileSize - kPackageTrailerSize)
        fail("Stream read error");
    if (payloadLength < 0)
        fail("Out of memory");
    // Deflate cannot expand data more than about 1032 times, so a stream of C bytes never holds
    // more; a larger claim would only end in a short stream, after allocating all of it.
    if (payloadLength > compressedLength * kMaxInflateRatio + 4096)
        fail("Stream read error");

    QByteArray payload;
    try {
        payload = QByteArray(payloadLength, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        fail("Out of memory");
    }
    if (!device.seek(fileSize - kPackageTrailerSize - compressedLength))
        fail("Stream read error");

    // Inflate chunk by chunk straight into the payload; stop at exactly P bytes, whatever the
    // stream carries after them.
    Inflater inflater;
    z_stream& zs = inflater.zs;
    zs.next_out = reinterpret_cast<Bytef*>(payload.data());
    zs.avail_out = static_cast<uInt>(payloadLength);
    QByteArray chunk(std::min(kLoadChunk, std::max<qint64>(compressedLength, 1)),
                     Qt::Uninitialized);
    qint64 unread = compressedLength;
    while (zs.avail_out > 0) {
        if (zs.avail_in == 0) {
            if (unread == 0)
                fail("Stream read error"); // the stream ran out before P bytes
            const qint64 want = std::min<qint64>(unread, chunk.size());
            readExactly(device, chunk.data(), want);
            unread -= want;
            zs.next_in = reinterpret_cast<Bytef*>(chunk.data());
            zs.avail_in = static_cast<uInt>(want);
        }
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_MEM_ERROR)
            fail("Out of memory");
        if (rc == Z_STREAM_END && zs.avail_out > 0)
            fail("Stream read error"); // ended before P bytes
        // No progress with input and room left means the stream is broken.
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && zs.avail_in == 0))
            fail("error");
    }

    if (payloadLength < kPayloadTrailerSize)
        fail("Stream read error");
    const char* tail = payload.constData() + payloadLength - kPayloadTrailerSize;
    const qint64 directoryLength = qFromLittleEndian<qint32>(tail + 10);
    if (directoryLength < 0 || directoryLength > payloadLength - kPayloadTrailerSize)
        fail("Stream read error");
    const qint64 movieLength = payloadLength - kPayloadTrailerSize - directoryLength;

    LoadedPackage loaded;
    loaded.releaseFlag = tail[0] != 0;
    loaded.directory =
        DecodeStringList(QByteArrayView(payload.constData() + movieLength, directoryLength));
    payload.truncate(movieLength); // keeps the same buffer: no second copy
    loaded.movieBytes = std::move(payload);
    return loaded;
}

// ---- directory lines -------------------------------------------------------------------

DirectoryEntry ParseDirectoryLine(const QString& line) {
    const qsizetype colon = line.indexOf(u':');
    const QString sizeText = colon < 0 ? QString() : line.left(colon);
    bool digits = !sizeText.isEmpty() && sizeText.size() <= 10;
    for (QChar c : sizeText)
        digits = digits && c >= u'0' && c <= u'9';
    const qint64 size = digits ? sizeText.toLongLong() : -1;
    if (size < 0 || size > kMaxLength)
        throw PackageError(QStringLiteral("'%1' is not a valid integer value").arg(sizeText));
    DirectoryEntry entry;
    entry.size = size;
    entry.name = line.mid(colon + 1);
    return entry;
}

QList<DirectoryEntry> ParseDirectory(const QStringList& lines) {
    QList<DirectoryEntry> entries;
    entries.reserve(lines.size());
    qint64 offset = 0;
    for (const QString& line : lines) {
        DirectoryEntry entry = ParseDirectoryLine(line);
        entry.offset = offset;
        offset += entry.size;
        entries << entry;
    }
    return entries;
}

} // namespace container
