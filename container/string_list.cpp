/*
 * Converts between string lists and CR LF terminated 8-bit text. The file forms read or write a
 * whole file at once and report each failure as a PackageError.
 */
#include "container/string_list.h"

#include "container/package_layout.h"

#include <QFile>
#include <QSaveFile>

namespace container {

QByteArray EncodeStringList(const QStringList& lines) {
    QByteArray text;
    for (const QString& line : lines) {
        text += line.toLocal8Bit();
        text += "\r\n";
    }
    return text;
}

QStringList DecodeStringList(QByteArrayView text) {
    // Everything from the first NUL byte on is ignored, so "a\r\n\0b" decodes to just "a".
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines << QString::fromLocal8Bit(text.sliced(start, end - start));
        // A CR followed directly by LF counts as one line end, and a lone CR or LF also ends a
        // line. So "a\r\r\n" gives "a" and an empty line, and empty text gives an empty list.
        if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

QStringList ReadStringListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PackageError(QStringLiteral("Cannot open file %1").arg(path));
    const qint64 size = file.size();
    const QByteArray text = file.read(size);
    if (text.size() != size)
        throw PackageError(QStringLiteral("Stream read error"));
    return DecodeStringList(text);
}

void WriteStringListFile(const QString& path, const QStringList& lines) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PackageError(QStringLiteral("Cannot create file %1").arg(path));
    const QByteArray text = EncodeStringList(lines);
    if (file.write(text) != text.size())
        throw PackageError(QStringLiteral("Stream write error"));
    // An uncommitted QSaveFile is discarded when it is destroyed, so a throw before this point
    // leaves any existing file as it was.
    if (!file.commit())
        throw PackageError(QStringLiteral("Cannot create file %1").arg(path));
}

} // namespace container
