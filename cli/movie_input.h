// Movie arguments of info and render: a SWF file, or the movie inside a Flash projector.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace engine {
class Movie;
}

namespace zpack {

struct MovieInput {
    QByteArray bytes;
    bool fromProjector = false;
};

// The movie `path` names. When it cannot be read, or is one of our packages (which holds
// movies but is none), prints why on stderr and returns nothing; anything else is returned
// for the engine to judge.
std::optional<MovieInput> readMovieInput(const QString& path);

// Warns on stderr when the movie's file ends early; what came before still loads.
void warnIfTruncated(const QString& path, const engine::Movie& movie);

} // namespace zpack
