#include "cli/movie_input.h"

#include "cli/cli_support.h"
#include "container/package_layout.h"
#include "container/projector.h"

namespace zpack {

namespace {

// Only a file that is no movie is tried as a package, so movies cost no extra read.
bool isPackage(const QString& path) {
    try {
        container::LoadPackage(path);
        return true;
    } catch (const container::PackageError&) {
        return false;
    }
}

} // namespace

std::optional<MovieInput> readMovieInput(const QString& path) {
    container::MovieFile file;
    try {
        file = container::ReadMovieFile(path);
    } catch (const container::PackageError& e) {
        printErr(path + QStringLiteral(": ") + e.message());
        return std::nullopt;
    }
    if (file.kind == container::MovieFileKind::Other && isPackage(path)) {
        printErr(path + QStringLiteral(": a Zentrope package, not a movie; "
                                       "'zpack list %1' shows the movies it holds")
                            .arg(path));
        return std::nullopt;
    }
    return MovieInput{std::move(file.bytes), file.kind == container::MovieFileKind::Projector};
}

} // namespace zpack
