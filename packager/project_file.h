// Project files (.pak): one movie path per line as string-list text, nothing else.
#pragma once

#include <QString>
#include <QStringList>

namespace packager {

// Every line of the file, each taken as a path; the file is not validated. Throws
// container::PackageError ("Cannot open file %s", "Stream read error").
QStringList readProject(const QString& path);

// Replaces the file through a temporary file, so a failed write keeps the old project. Throws
// container::PackageError ("Cannot create file %s", "Stream write error").
void writeProject(const QString& path, const QStringList& moviePaths);

} // namespace packager
