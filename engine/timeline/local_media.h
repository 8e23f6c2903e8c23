// Files a movie's scripts may read as media (MP3 for Sound.loadSound, FLV for NetStream.play):
// local files in the movie's own folder only. Any other address fails as it does in a player
// that is offline.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace engine {

// The bytes of `address` (relative, or a file: URL) resolved in `baseDir`, or nothing when it
// names no readable file there (the network, a path out of the folder, a folder, a file beyond
// `maxBytes`, no folder at all).
std::optional<QByteArray> readLocalMedia(const QString& baseDir, const QString& address,
                                         qint64 maxBytes);

} // namespace engine
