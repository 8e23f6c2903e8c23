// One build of a package from movie files: the builder's pipeline without its window.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace container {

inline constexpr char kBuildSucceeded[] = "Mission Accomplished";

struct BuildHooks {
    std::function<void(int)> progress; // 10, 30, 60, 70, 90, in that order
    std::function<void(int)> pause;    // milliseconds; the library never sleeps itself
};

// Composes the package of `moviePaths` (missing files are skipped; a Flash projector gives the
// movie inside it, named as ProjectorMovieName says) behind the stub and writes
// it to `targetPath` through a temp file and rename, so a failed build leaves the target as it
// was and the target may be one of the movies. Returns "Mission Accomplished" or "Error: "
// followed by the failure's message; never throws.
QString BuildPackage(const QStringList& moviePaths, bool releaseFlag, const QString& targetPath,
                     const QString& stubPath, const BuildHooks& hooks = {});

} // namespace container
