// The executable package: the player stub, one zlib stream holding the payload, and an 8-byte
// trailer (payload length P, compressed length C) through which a reader finds the stream from
// the end of the file.
//
//   package = stub | zlib(payload) | P | C
//   payload = movie bytes (M) | directory text (D) | release flag | 0 | 8 zero bytes | D
//
// All integers are 32-bit two's-complement little-endian. Failures throw PackageError whose
// what() is the user-facing text ("Stream read error", "error", "Out of memory", ...).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QIODevice;

namespace container {

class PackageError : public std::runtime_error {
  public:
    explicit PackageError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

inline constexpr int kPackageTrailerSize = 8;  // P, C
inline constexpr int kPayloadTrailerSize = 14; // release flag, reserved flag, stamp, D

// The name a movie is listed under: the part of its path after the last '/', '\' or ':'.
QString MovieName(const QString& path);

// Streams one package into `out`: the stub first, then the movies, deflated in chunks as they
// arrive, so memory stays flat however large the movies are. Call in this order:
// copyStub (optional), addMovie..., finishPayload, finish. Any failure throws PackageError and
// leaves the output unusable.
class PackageComposer {
  public:
    explicit PackageComposer(QIODevice& out);
    ~PackageComposer();
    PackageComposer(const PackageComposer&) = delete;
    PackageComposer& operator=(const PackageComposer&) = delete;

    void copyStub(QIODevice& stub);
    void copyStub(QByteArrayView stub);
    // Reads exactly `size` bytes of the movie; fewer is "Stream read error".
    void addMovie(const QString& name, QIODevice& movie, qint64 size);
    void addMovie(const QString& name, QByteArrayView bytes);
    // Appends the directory text and the payload trailer.
    void finishPayload(bool releaseFlag);
    // Ends the zlib stream and writes P and C.
    void finish();

    qint64 payloadLength() const;
    qint64 compressedLength() const;

  private:
    struct State;
    std::unique_ptr<State> d_;
};

struct MovieInput {
    QString name;
    QByteArray bytes;
};

// The whole package in memory; the same bytes the composer streams.
QByteArray ComposePackage(QByteArrayView stub, const QList<MovieInput>& movies, bool releaseFlag);

// A package taken apart. movieBytes is the inflated payload cut down to its first M bytes.
struct LoadedPackage {
    bool releaseFlag = false;
    QStringList directory;
    QByteArray movieBytes;
};

// Reads the trailer, inflates the stream in chunks straight into one buffer of exactly P bytes
// and splits it. Nothing is returned from a package that fails anywhere.
LoadedPackage LoadPackage(const QString& path);
LoadedPackage LoadPackage(QIODevice& device); // random-access device, opened for reading

// One directory line: `size` before the first ':', `name` after it.
struct DirectoryEntry {
    qint64 offset = 0; // in the movie bytes: the sum of the sizes before it
    qint64 size = 0;
    QString name;
};

// Throws PackageError("'<text>' is not a valid integer value") when the size is not a
// non-negative decimal integer below 2^31.
DirectoryEntry ParseDirectoryLine(const QString& line);
// Every line in order, with offsets. Offsets are not checked against the movie bytes.
QList<DirectoryEntry> ParseDirectory(const QStringList& lines);

} // namespace container
