// Turns the bytes of a movie file into MovieData: decompression, header and tag dispatch.
#pragma once

#include "engine/swf/movie_data.h"

#include <QByteArray>

#include <memory>

namespace engine::swf {

// Throws MovieError when the bytes are not a movie or its header cannot be read. Damaged
// content after the header is skipped where it is found; what was read before it stays.
std::unique_ptr<MovieData> loadMovie(const QByteArray& bytes);

// The uncompressed movie: header signature rewritten to FWS. Throws MovieError.
QByteArray decompressMovie(const QByteArray& bytes, Compression* compression = nullptr);

} // namespace engine::swf
