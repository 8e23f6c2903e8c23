#include "engine/timeline/local_media.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace engine {

std::optional<QByteArray> readLocalMedia(const QString& movieUrl, const QString& address,
                                         qint64 maxBytes) {
    if (address.isEmpty())
        return std::nullopt;
    const QUrl base(movieUrl);
    QUrl target(address);
    // A bare Windows-style path or a name with a colon is not a scheme here.
    if (target.scheme().size() <= 1)
        target = QUrl(QString(address).replace(u'\\', u'/'));
    const QUrl resolved = base.resolved(target);
    if (!resolved.isLocalFile())
        return std::nullopt;
    const QFileInfo info(resolved.toLocalFile());
    if (!info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.read(maxBytes);
    return bytes;
}

} // namespace engine
