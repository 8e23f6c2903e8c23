#include "platform/desktop.h"

#include <QDesktopServices>

namespace platform {

namespace {
UrlOpener& installedOpener() {
    static UrlOpener opener;
    return opener;
}
} // namespace

bool openUrl(const QUrl& url) {
    if (const UrlOpener& opener = installedOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

bool openDocument(const QString& path) {
    return openUrl(QUrl::fromLocalFile(path));
}

void setUrlOpener(UrlOpener opener) {
    installedOpener() = std::move(opener);
}

} // namespace platform
