// import: the movie out of a Flash projector, written as a SWF file.
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "container/package_layout.h"
#include "container/projector.h"

#include <QFileInfo>
#include <QSaveFile>

namespace zpack {

namespace {

// The projector's own folder, as it was typed, and its name with ".swf".
QString defaultMoviePath(const QString& projectorPath) {
    const QString fileName = QFileInfo(projectorPath).fileName();
    return projectorPath.left(projectorPath.size() - fileName.size()) +
           container::WithSwfExtension(fileName);
}

bool sameFile(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

int runImport(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the movie inside a Flash projector as a SWF file (default: beside "
                       "the projector, under its name with .swf)."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Overwrite OUT.swf if it exists."));
    parser.addOption(force);
    parser.addPositionalArgument(QStringLiteral("PROJECTOR"),
                                 QStringLiteral("The projector (.exe or Linux projector)."));
    parser.addPositionalArgument(QStringLiteral("OUT.swf"), QStringLiteral("The movie to write."),
                                 QStringLiteral("[OUT.swf]"));
    const QString usage = QStringLiteral("zpack import PROJECTOR [OUT.swf] [--force]");
    if (const int code = parseCommand(parser, usage, args); code >= 0)
        return code;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty() || positional.size() > 2) {
        printErr(QStringLiteral("usage: ") + usage);
        return 2;
    }
    const QString projector = positional[0];
    const QString out = positional.size() > 1 ? positional[1] : defaultMoviePath(projector);

    container::MovieFile file;
    try {
        file = container::ReadMovieFile(projector);
    } catch (const container::PackageError& e) {
        printErr(projector + QStringLiteral(": ") + e.message());
        return 1;
    }
    if (file.kind == container::MovieFileKind::Movie) {
        printErr(projector + QStringLiteral(": already a Flash movie, not a projector"));
        return 1;
    }
    if (file.kind != container::MovieFileKind::Projector) {
        printErr(projector + QStringLiteral(": not a Flash projector (no whole movie before a "
                                            "projector trailer at its end)"));
        return 1;
    }
    if (sameFile(out, projector)) {
        printErr(out + QStringLiteral(" is the projector itself"));
        return 1;
    }
    const QFileInfo target(out);
    if (!parser.isSet(force) && (target.exists() || target.isSymLink())) {
        printErr(out + QStringLiteral(" already exists (use --force)"));
        return 1;
    }
    QSaveFile save(out);
    if (!save.open(QIODevice::WriteOnly)) {
        printErr(QStringLiteral("Cannot create file %1").arg(out));
        return 1;
    }
    if (save.write(file.bytes) != file.bytes.size() || !save.commit()) {
        printErr(QStringLiteral("Stream write error"));
        return 1;
    }
    printOut(out);
    return 0;
}

} // namespace zpack
