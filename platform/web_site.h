// The maker's web site. Every web address the programs open is built from this one setting.
#pragma once

#include <QString>
#include <QUrl>

namespace platform {

inline constexpr const char* kMakerWebSite = "https://zentrope.example/";

// The maker's page at `path` ("/exepackager/"); an empty path gives the home page.
inline QUrl makerPage(const QString& path = QString()) {
    QString base = QString::fromLatin1(kMakerWebSite);
    QString rest = path;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return QUrl(base + rest);
}

} // namespace platform
