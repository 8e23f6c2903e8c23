// The player's copy of every packaged movie with the directory that describes them: where each
// movie lies, handing one to the control through the temporary movie file, its frame size, and
// saving one to a file of the user's choice.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace player {

// A failed store operation. what() is the user-facing text.
class MovieStoreError : public std::runtime_error {
  public:
    explicit MovieStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Reads `count` bits of `bytes` from bit `first` on, most significant first (bit 0 is the top
// bit of bytes[0]), as a two's-complement number. Bits past the end read as 0; count 0 gives 0.
qint64 ReadBits(const QByteArray& bytes, int first, int count);

class MovieStore {
  public:
    // Bytes following the 8-byte SWF header that can hold the frame rectangle: 5 + 4 * 31 bits.
    static constexpr int kRectBytes = 17;

    MovieStore() = default;
    // `tempMoviePath` is the file each extraction writes.
    MovieStore(QStringList directory, QByteArray movies, QString tempMoviePath);

    void setContents(QStringList directory, QByteArray movies);
    void setTempMoviePath(const QString& path) { tempMoviePath_ = path; }
    QString tempMoviePath() const { return tempMoviePath_; }
    void clear();

    int MovieCount() const { return static_cast<int>(directory_.size()); }
    qint64 MovieSize(int k) const;      // "'x' is not a valid integer value" for a bad size
    QString MovieName(int k) const;     // the text after the first ':'
    QString MovieSizeText(int k) const; // the size as the directory writes it
    qint64 MovieOffset(int k) const;

    // Writes movie k to the temporary movie file; returns the kRectBytes bytes after its
    // header, zero-filled past the movie's end.
    QByteArray ExtractMovie(int k) const;
    // Sets MovieWidth and MovieHeight from the frame rectangle's bytes.
    void ReadFrameSize(const QByteArray& rect);
    // Writes movie k to `path`, exactly the bytes that were packaged.
    void ExportMovie(int k, const QString& path) const;

    int MovieWidth = 0;
    int MovieHeight = 0;

    const QStringList& directory() const { return directory_; }
    const QByteArray& movies() const { return movies_; }

  private:
    const QString& line(int k) const;   // "List index out of bounds (k)"
    QByteArray movieBytes(int k) const; // "Stream read error" past the store's end

    QStringList directory_;
    QByteArray movies_;
    QString tempMoviePath_;
};

} // namespace player
