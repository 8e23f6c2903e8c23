/*
 * Resolves a script's media address against the movie's folder and returns the file's bytes only
 * when its canonical path lies inside that folder and the file fits within maxBytes. Every failure
 * gives nothing.
 */
#include "engine/timeline/local_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace engine {

std::optional<QByteArray> readLocalMedia(const QString& baseDir, const QString& address,
                                         qint64 maxBytes) {
    if (address.isEmpty() || baseDir.isEmpty())
        return std::nullopt;
    const QString folder = QDir(baseDir).canonicalPath();
    if (folder.isEmpty())
        return std::nullopt;
    const QUrl base = QUrl::fromLocalFile(folder + u'/');
    QUrl target(QString(address).replace(u'\\', u'/'));
    // One letter before a colon is a drive, not a scheme.
    if (target.scheme().size() == 1)
        return std::nullopt;
    const QUrl resolved = base.resolved(target);
    if (!resolved.isLocalFile())
        return std::nullopt;
    const QFileInfo info(resolved.toLocalFile());
    const QString path = info.canonicalFilePath();
    // Canonical paths resolve symbolic links and "..", so a path that leads out of the folder
    // fails the prefix test. The trailing '/' keeps a sibling such as /a/bc from passing as inside
    // /a/b.
    if (path.isEmpty() || !path.startsWith(folder + u'/') || !info.isFile() ||
        info.size() > maxBytes)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.read(maxBytes);
}

} // namespace engine
