// build, list and extract: the commands that work on packages through the container library.
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "container/package_build.h"
#include "container/package_layout.h"
#include "container/projector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <elf.h>
#include <sys/stat.h>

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

#if defined(__x86_64__)
constexpr int kNativeMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kNativeMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int kNativeMachine = EM_386;
#else
constexpr int kNativeMachine = -1; // not checked
#endif

// Why `path` is no program for this machine, or an empty text when it is one: the player stub
// is run by whoever opens the package, so it must be this machine's kind of executable.
QString notAProgram(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {}; // the build reports it
    const QByteArray head = file.read(EI_NIDENT + 4);
    if (head.size() < SELFMAG || !head.startsWith(QByteArrayView(ELFMAG, SELFMAG)))
        return QStringLiteral("not a program for this machine (no ELF header)");
    const bool wide = sizeof(void*) == 8;
    if (head.size() < EI_NIDENT + 4 || head[EI_CLASS] != (wide ? ELFCLASS64 : ELFCLASS32))
        return QStringLiteral("an ELF file for another word size");
    const int machine =
        static_cast<uchar>(head[EI_NIDENT + 2]) | (static_cast<uchar>(head[EI_NIDENT + 3]) << 8);
    if (kNativeMachine >= 0 && head[EI_DATA] == ELFDATA2LSB && machine != kNativeMachine)
        return QStringLiteral("an ELF program for another kind of processor");
    return {};
}

// The same file by device and inode, so that links and other spellings of a path count.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isPackage(const QString& path) {
    try {
        container::LoadPackage(path);
        return true;
    } catch (const container::PackageError&) {
        return false;
    }
}

// Checks what build was told to package before anything is written; prints the first problem.
bool checkBuildInputs(const QStringList& movies, const QString& stubPath, const QString& target,
                      bool force) {
    for (const QString& movie : movies) {
        const QFileInfo info(movie);
        if (!info.exists()) {
            printErr(movie + QStringLiteral(": no such file"));
            return false;
        }
        if (!info.isFile()) {
            printErr(movie + QStringLiteral(": not a file"));
            return false;
        }
        try {
            if (container::MovieFileKindOf(movie) == container::MovieFileKind::Other) {
                printErr(movie + QStringLiteral(": neither a Flash movie (FWS, CWS or ZWS) nor a "
                                                "Flash projector"));
                return false;
            }
        } catch (const container::PackageError& e) {
            printErr(movie + QStringLiteral(": ") + e.message());
            return false;
        }
    }
    if (const QString why = notAProgram(stubPath); !why.isEmpty() && !force) {
        printErr(QStringLiteral("%1: the player stub is %2 (use --force to package it anyway)")
                     .arg(stubPath, why));
        return false;
    }
    for (const QString& movie : movies) {
        if (sameFile(target, movie)) {
            printErr(QStringLiteral("%1: the package would replace its own movie %2")
                         .arg(target, movie));
            return false;
        }
    }
    if (sameFile(target, stubPath)) {
        printErr(QStringLiteral("%1: the package would replace its own player stub").arg(target));
        return false;
    }
    const QFileInfo existing(target);
    if (existing.exists() && !force && !(existing.isFile() && isPackage(target))) {
        printErr(QStringLiteral("%1 already exists and is not a package (use --force to replace "
                                "it)")
                     .arg(target));
        return false;
    }
    return true;
}

// For a file that is a movie or a projector rather than a package, what to tell the user.
QString movieKind(const QString& path) {
    try {
        switch (container::MovieFileKindOf(path)) {
        case container::MovieFileKind::Movie:
            return QStringLiteral(": a Flash movie, not a package; 'zpack info %1' describes it")
                .arg(path);
        case container::MovieFileKind::Projector:
            return QStringLiteral(": a Flash projector, not a package; 'zpack import %1' writes "
                                  "its movie out")
                .arg(path);
        case container::MovieFileKind::Other:
            break;
        }
    } catch (const container::PackageError&) {
        // loading it as a package says what is wrong
    }
    return {};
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
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Take a stub that is no program for this "
                                                  "machine, and replace an existing OUT that is "
                                                  "not a package."));
    parser.addOptions({output, release, stub, force});
    parser.addPositionalArgument(QStringLiteral("MOVIE"),
                                 QStringLiteral("Movies (or Flash projectors), in order."),
                                 QStringLiteral("MOVIE..."));
    const QString usage =
        QStringLiteral("zpack build -o OUT [--release] [--stub FILE] [--force] MOVIE...");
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
    if (!checkBuildInputs(parser.positionalArguments(), stubPath, parser.value(output),
                          parser.isSet(force)))
        return 1;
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
    const QString packagePath = parser.positionalArguments().first();
    if (const QString kind = movieKind(packagePath); !kind.isEmpty()) {
        printErr(packagePath + kind);
        return 1;
    }
    container::LoadedPackage loaded;
    QList<container::DirectoryEntry> entries;
    if (!loadOrReport(packagePath, loaded, entries))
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
