// String-list text: lines stored with CR LF after every line (the last one too), in the
// system's 8-bit encoding. Reading accepts CR LF, LF or CR and stops at the first NUL byte.
// The movie directory and project files both use it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace container {

QByteArray EncodeStringList(const QStringList& lines);
// A final line end does not make an extra empty line.
QStringList DecodeStringList(QByteArrayView text);

// File forms. Throw PackageError: "Cannot open file %s", "Stream read error",
// "Cannot create file %s", "Stream write error". Writing replaces the file through QSaveFile.
QStringList ReadStringListFile(const QString& path);
void WriteStringListFile(const QString& path, const QStringList& lines);

} // namespace container
