// Flash projectors: the old player program with a movie appended, as Flash once made them for
// people without the plug-in. The last eight bytes of such a file are a trailer:
//
//   projector = player program | movie | 56 34 12 FA | movie length (32-bit little-endian)
//
// A file counts as a projector only when the trailer is there, the length fits in front of it,
// and the bytes it points at start a SWF movie (FWS, CWS or ZWS) whose header agrees with that
// length. Anything else is "not a projector".
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QIODevice;

namespace container {

inline constexpr int kProjectorTrailerSize = 8; // the four marker bytes, the movie's length

// True when `bytes` start with a SWF signature: FWS, CWS or ZWS.
bool HasSwfSignature(QByteArrayView bytes);

// The movie inside a projector's bytes, or nothing when they are not a projector.
std::optional<QByteArray> ProjectorMovie(QByteArrayView file);

// The same from a random-access device opened for reading: reads only the trailer and the movie.
// Throws PackageError("Stream read error") when a read stops short.
std::optional<QByteArray> ReadProjectorMovie(QIODevice& device);

// What a movie file holds: a movie of its own, a projector, or neither.
enum class MovieFileKind { Movie, Projector, Other };

struct MovieFile {
    MovieFileKind kind = MovieFileKind::Other;
    QByteArray bytes; // the movie: a projector's movie, otherwise the whole file
};

// Reads a file given as a movie. Throws PackageError("Cannot open file <path>") when it cannot
// be opened and "Stream read error" when it cannot be read.
MovieFile ReadMovieFile(const QString& path);
// Only the kind, reading the file's start and trailer (and a projector's movie, to check it).
MovieFileKind MovieFileKindOf(const QString& path);

// A file name with ".swf" in place of its extension, or added when it has none: "game.exe" and
// "game" both give "game.swf". A leading dot starts no extension.
QString WithSwfExtension(const QString& fileName);
// The name a projector's movie is packaged under: WithSwfExtension of its MovieName, so
// "C:\old\game.exe" gives "game.swf".
QString ProjectorMovieName(const QString& path);

} // namespace container
