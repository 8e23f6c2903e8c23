// Files a movie's scripts may read as media (MP3 for Sound.loadSound, FLV for NetStream.play):
// local files beside the movie only. Any other address fails as it does in a player that is
// offline.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace engine {

// The bytes of `address` resolved against the movie's own address `movieUrl`, or nothing when
// it names no readable local file (the network, a folder, a file beyond `maxBytes`).
std::optional<QByteArray> readLocalMedia(const QString& movieUrl, const QString& address,
                                         qint64 maxBytes);

} // namespace engine
