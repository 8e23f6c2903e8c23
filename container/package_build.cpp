#include "container/package_build.h"

#include "container/package_layout.h"
#include "container/projector.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>

namespace container {

namespace {

constexpr int kStagePause = 300;

// Reads a movie to its end without composing, so that a build whose stub or target already
// failed still reports a movie failure first, as the build order would.
void drainMovie(QIODevice& movie, qint64 size) {
    QByteArray chunk(std::min<qint64>(256 * 1024, std::max<qint64>(size, 1)), Qt::Uninitialized);
    while (size > 0) {
        const qint64 got = movie.read(chunk.data(), std::min<qint64>(size, chunk.size()));
        if (got <= 0)
            throw PackageError(QStringLiteral("Stream read error"));
        size -= got;
    }
}

// A package must run when double-clicked: rwxr-xr-x less what the umask takes away.
void makeExecutable(QSaveFile& file) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.handle(), 0755 & ~mask) != 0)
        throw PackageError(QStringLiteral("Cannot create file %1").arg(file.fileName()));
}

QString build(const QStringList& moviePaths, bool releaseFlag, const QString& targetPath,
              const QString& stubPath, const BuildHooks& hooks) {
    const auto stage = [&](int value) {
        if (hooks.progress)
            hooks.progress(value);
        if (hooks.pause)
            hooks.pause(kStagePause);
    };
    stage(10);
    stage(30);

    // Streaming puts the stub in front of the stream, so stub and target are opened now; their
    // failures are still reported where the build order puts them.
    const QString stubFullPath = QFileInfo(stubPath).absoluteFilePath();
    QFile stub(stubPath);
    const bool stubOpen = QFileInfo(stubPath).isFile() && stub.open(QIODevice::ReadOnly);
    QSaveFile target(targetPath);
    target.setDirectWriteFallback(false);
    const bool targetOpen = stubOpen && target.open(QIODevice::WriteOnly);
    std::optional<PackageComposer> composer;
    if (targetOpen) {
        composer.emplace(target);
        composer->copyStub(stub);
    }
    stub.close();

    for (const QString& path : moviePaths) {
        if (!QFileInfo(path).isFile())
            continue; // gone since the list was checked
        QFile movie(path);
        if (!movie.open(QIODevice::ReadOnly))
            throw PackageError(QStringLiteral("Cannot open file %1").arg(path));
        // A projector gives its movie, not itself, under its own name as a movie's.
        if (const std::optional<QByteArray> inner = ReadProjectorMovie(movie)) {
            if (composer)
                composer->addMovie(ProjectorMovieName(path), *inner);
            continue;
        }
        if (!movie.isSequential() && !movie.seek(0))
            throw PackageError(QStringLiteral("Stream read error"));
        const qint64 size = movie.size();
        if (composer)
            composer->addMovie(MovieName(path), movie, size);
        else
            drainMovie(movie, size);
    }

    stage(60);
    if (composer)
        composer->finishPayload(releaseFlag);
    stage(70);
    if (composer)
        composer->finish();

    if (!stubOpen)
        throw PackageError(QStringLiteral("Cannot open file %1").arg(stubFullPath));
    stage(90);
    if (!targetOpen)
        throw PackageError(QStringLiteral("Cannot create file %1").arg(targetPath));
    makeExecutable(target);
    if (!target.commit())
        throw PackageError(target.error() == QFileDevice::WriteError
                               ? QStringLiteral("Stream write error")
                               : QStringLiteral("Cannot create file %1").arg(targetPath));
    return QString::fromLatin1(kBuildSucceeded);
}

} // namespace

QString BuildPackage(const QStringList& moviePaths, bool releaseFlag, const QString& targetPath,
                     const QString& stubPath, const BuildHooks& hooks) {
    try {
        return build(moviePaths, releaseFlag, targetPath, stubPath, hooks);
    } catch (const PackageError& e) {
        return QStringLiteral("Error: ") + e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Error: Out of memory");
    } catch (const std::exception& e) {
        return QStringLiteral("Error: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Error: unknown failure");
    }
}

} // namespace container
