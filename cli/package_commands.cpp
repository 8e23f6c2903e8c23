// build, list and extract: the commands that work on packages through the container library.
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "container/package_build.h"
#include "container/package_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace zpack {

namespace {

constexpr int kMaxFileNameBytes = 255;

// Control characters are shown escaped, so a hostile name cannot rewrite the terminal.
QString shown(const QString& name) {
    QString text;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return u'"' + text + u'"';
}

// A name from a package is used only as one plain file name inside the chosen folder.
bool isSafeFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u".." ||
        name.toLocal8Bit().size() > kMaxFileNameBytes)
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool loadOrReport(const QString& path, container::LoadedPackage& loaded,
                  QList<container::DirectoryEntry>& entries) {
    try {
        loaded = container::LoadPackage(path);
        entries = container::ParseDirectory(loaded.directory);
    } catch (const container::PackageError& e) {
        printErr(path + QStringLiteral(": ") + e.message());
        return false;
    }
    return true;
}

} // namespace

int runBuild(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Builds a package: the player stub followed by the given movies."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The package to write."), QStringLiteral("OUT"));
    const QCommandLineOption release(QStringLiteral("release"),
                                     QStringLiteral("Let the package's users save its movies."));
    const QCommandLineOption stub(QStringLiteral("stub"),
                                  QStringLiteral("The player stub (default: player.dat beside "
                                                 "zpack)."),
                                  QStringLiteral("FILE"));
    parser.addOptions({output, release, stub});
    parser.addPositionalArgument(QStringLiteral("MOVIE"), QStringLiteral("Movies, in order."),
                                 QStringLiteral("MOVIE..."));
    const QString usage = QStringLiteral("zpack build -o OUT [--release] [--stub FILE] MOVIE...");
    if (const int code = parseCommand(parser, usage, args); code >= 0)
        return code;
    if (!parser.isSet(output) || parser.positionalArguments().isEmpty()) {
        printErr(QStringLiteral("usage: ") + usage);
        return 2;
    }
    const QString stubPath =
        parser.isSet(stub)
            ? parser.value(stub)
            : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("player.dat"));
    const QString result = container::BuildPackage(
        parser.positionalArguments(), parser.isSet(release), parser.value(output), stubPath);
    if (result != QLatin1String(container::kBuildSucceeded)) {
        std::fputs((result + u'\n').toLocal8Bit().constData(), stderr);
        return 1;
    }
    printOut(result);
    return 0;
}

int runList(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints a package's release flag and one line per movie: number, size "
                       "in bytes, name."));
    parser.addPositionalArgument(QStringLiteral("PACKAGE"), QStringLiteral("The package."));
    const QString usage = QStringLiteral("zpack list PACKAGE");
    if (const int code = parseCommand(parser, usage, args); code >= 0)
        return code;
    if (parser.positionalArguments().size() != 1) {
        printErr(QStringLiteral("usage: ") + usage);
        return 2;
    }
    container::LoadedPackage loaded;
    QList<container::DirectoryEntry> entries;
    if (!loadOrReport(parser.positionalArguments().first(), loaded, entries))
        return 1;
    printOut(QStringLiteral("release flag: %1").arg(loaded.releaseFlag ? 1 : 0));
    for (qsizetype i = 0; i < entries.size(); ++i)
        printOut(QStringLiteral("%1\t%2\t%3").arg(i + 1).arg(entries[i].size).arg(entries[i].name));
    return 0;
}

int runExtract(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes each movie of a package into DIR (default: the current folder). "
                       "Unsafe or clashing names are replaced by movie-N.swf."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Overwrite files that already exist."));
    parser.addOption(force);
    parser.addPositionalArgument(QStringLiteral("PACKAGE"), QStringLiteral("The package."));
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The folder to write to."),
                                 QStringLiteral("[DIR]"));
    const QString usage = QStringLiteral("zpack extract PACKAGE [DIR] [--force]");
    if (const int code = parseCommand(parser, usage, args); code >= 0)
        return code;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty() || positional.size() > 2) {
        printErr(QStringLiteral("usage: ") + usage);
        return 2;
    }
    const QString packagePath = positional[0];
    const QDir dir(positional.size() > 1 ? positional[1] : QDir::currentPath());

    container::LoadedPackage loaded;
    QList<container::DirectoryEntry> entries;
    if (!loadOrReport(packagePath, loaded, entries))
        return 1;
    if (!loaded.releaseFlag) {
        printErr(packagePath +
                 QStringLiteral(": the package does not allow saving its movies (release flag 0)"));
        return 1;
    }

    // First the names kept as they are (first use of each safe name), then replacements that
    // clash with none of them.
    QStringList fileNames(entries.size());
    QSet<QString> used;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& name = entries[i].name;
        if (isSafeFileName(name) && !used.contains(name)) {
            fileNames[i] = name;
            used.insert(name);
        }
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!fileNames[i].isEmpty())
            continue;
        QString candidate = QStringLiteral("movie-%1.swf").arg(i + 1);
        for (int n = 2; used.contains(candidate); ++n)
            candidate = QStringLiteral("movie-%1-%2.swf").arg(i + 1).arg(n);
        fileNames[i] = candidate;
        used.insert(candidate);
    }

    // Check everything before writing anything.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].offset + entries[i].size > loaded.movieBytes.size()) {
            printErr(packagePath + QStringLiteral(": movie %1 lies outside the package's movie "
                                                  "bytes")
                                       .arg(i + 1));
            return 1;
        }
        const QFileInfo target(dir.filePath(fileNames[i]));
        if (!parser.isSet(force) && (target.exists() || target.isSymLink())) {
            printErr(target.filePath() + QStringLiteral(" already exists (use --force)"));
            return 1;
        }
    }
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        printErr(QStringLiteral("Cannot create folder %1").arg(dir.path()));
        return 1;
    }

    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (fileNames[i] != entries[i].name)
            printOut(QStringLiteral("movie %1: name %2 is not usable here; saved as %3")
                         .arg(i + 1)
                         .arg(shown(entries[i].name), fileNames[i]));
        const QString path = dir.filePath(fileNames[i]);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            printErr(QStringLiteral("Cannot create file %1").arg(path));
            return 1;
        }
        const char* bytes = loaded.movieBytes.constData() + entries[i].offset;
        if (file.write(bytes, entries[i].size) != entries[i].size || !file.commit()) {
            printErr(QStringLiteral("Stream write error"));
            return 1;
        }
        printOut(path);
    }
    return 0;
}

} // namespace zpack
