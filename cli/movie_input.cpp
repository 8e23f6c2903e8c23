#include "cli/movie_input.h"

#include "cli/cli_support.h"
#include "container/package_layout.h"
#include "container/projector.h"
#include "engine/engine.h"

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

void warnIfTruncated(const QString& path, const engine::Movie& movie) {
    const std::optional<engine::Truncation> cut = movie.truncation();
    if (!cut)
        return;
    const QString where =
        cut->code < 0 ? QStringLiteral("after tag %1, before its End tag").arg(cut->tag - 1)
                      : QStringLiteral("in tag %1 (code %2) of frame %3, which is cut short")
                            .arg(cut->tag)
                            .arg(cut->code)
                            .arg(cut->frame + 1);
    printErr(QStringLiteral("%1: warning: the file ends early, %2; only what comes before it is "
                            "used")
                 .arg(path, where));
}

} // namespace zpack
