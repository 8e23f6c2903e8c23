// Opening a document or a web address with the desktop's default action.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

// Opens a web address, or a local file given as a file URL. Returns false when the desktop
// could not. A test can install an opener that records the requests instead.
bool openUrl(const QUrl& url);
bool openDocument(const QString& path); // a local file by its path

using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener); // an empty function restores the desktop's

} // namespace platform
