// info: what a movie's header says, and the frames its timeline really has; a projector's movie
// is described as a movie file would be.
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/movie_input.h"
#include "engine/engine.h"

namespace zpack {

int runInfo(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints a movie's version, compression, stage size, frame rate and "
                       "frame count. MOVIE may also be a Flash projector."));
    parser.addPositionalArgument(QStringLiteral("MOVIE"), QStringLiteral("The movie."));
    const QString usage = QStringLiteral("zpack info MOVIE");
    if (const int code = parseCommand(parser, usage, args); code >= 0)
        return code;
    if (parser.positionalArguments().size() != 1) {
        printErr(QStringLiteral("usage: ") + usage);
        return 2;
    }
    const QString path = parser.positionalArguments().first();
    const std::optional<MovieInput> input = readMovieInput(path);
    if (!input)
        return 1;
    std::shared_ptr<const engine::Movie> movie;
    try {
        movie = engine::Movie::fromBytes(input->bytes);
    } catch (const engine::MovieError& e) {
        printErr(path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return 1;
    }
    warnIfTruncated(path, *movie);
    if (input->fromProjector)
        printOut(QStringLiteral("projector: holds a movie of %1 bytes").arg(input->bytes.size()));
    const engine::MovieInfo& info = movie->info();
    const char* compression = info.compression == engine::Compression::Zlib   ? "zlib (CWS)"
                              : info.compression == engine::Compression::Lzma ? "LZMA (ZWS)"
                                                                              : "none (FWS)";
    printOut(QStringLiteral("version: %1").arg(info.version));
    printOut(QStringLiteral("compression: %1").arg(QLatin1String(compression)));
    printOut(QStringLiteral("stage: %1x%2")
                 .arg(info.frameRect.width(), 0, 'g', 10)
                 .arg(info.frameRect.height(), 0, 'g', 10));
    printOut(QStringLiteral("frame rate: %1").arg(info.frameRate, 0, 'g', 10));
    printOut(QStringLiteral("frames: %1").arg(info.frameCount));
    return 0;
}

} // namespace zpack
