// render: draws a movie's frame after N ticks of a playing, looping player into a PNG file.
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/input_events.h"
#include "cli/movie_input.h"
#include "engine/engine.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace zpack {

namespace {
constexpr int kMaxImageSide = 16384;

std::optional<engine::Quality> qualityNamed(const QString& name) {
    if (name == u"low")
        return engine::Quality::Low;
    if (name == u"medium")
        return engine::Quality::Medium;
    if (name == u"high")
        return engine::Quality::High;
    if (name == u"best")
        return engine::Quality::Best;
    return std::nullopt;
}

} // namespace

int runRender(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loads a movie (or a Flash projector's movie), shows its first frame, "
                       "advances N frames as a playing, looping player would, and writes the "
                       "stage as a PNG image."));
    const QCommandLineOption advance(QStringLiteral("advance"),
                                     QStringLiteral("Frames to advance (default 0)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption quality(
        QStringLiteral("quality"), QStringLiteral("low, medium, high or best (default high)."),
        QStringLiteral("low|medium|high|best"), QStringLiteral("high"));
    const QCommandLineOption size(QStringLiteral("size"),
                                  QStringLiteral("Image size, the stage scaled to fit (default: "
                                                 "the stage size)."),
                                  QStringLiteral("WxH"));
    const QCommandLineOption inputFile(
        QStringLiteral("input"),
        QStringLiteral("Mouse and keyboard events to inject: a JSON list, applied after the "
                       "first frame; each Wait lets one more frame run."),
        QStringLiteral("FILE"));
    parser.addOptions({advance, quality, size, inputFile});
    parser.addPositionalArgument(QStringLiteral("MOVIE"), QStringLiteral("The movie."));
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("The image to write."));
    const QString usage = QStringLiteral(
        "zpack render [--advance N] [--quality low|medium|high|best] [--size WxH] [--input FILE] "
        "MOVIE OUT.png");
    if (const int code = parseCommand(parser, usage, args); code >= 0)
        return code;
    const QStringList pos = parser.positionalArguments();
    bool ok = false;
    const int ticks = parser.value(advance).toInt(&ok);
    const std::optional<engine::Quality> level = qualityNamed(parser.value(quality));
    if (pos.size() != 2 || !ok || ticks < 0 || !level) {
        printErr(QStringLiteral("usage: ") + usage);
        return 2;
    }
    QSize imageSize;
    if (parser.isSet(size)) {
        const auto m =
            QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(parser.value(size));
        // Digits beyond int's range do not parse: too large as well.
        bool wOk = false, hOk = false;
        const int w = m.hasMatch() ? m.captured(1).toInt(&wOk) : 0;
        const int h = m.hasMatch() ? m.captured(2).toInt(&hOk) : 0;
        if (!m.hasMatch() || (wOk && w < 1) || (hOk && h < 1)) {
            printErr(QStringLiteral("bad size '%1', expected WxH").arg(parser.value(size)));
            return 2;
        }
        if (!wOk || !hOk || w > kMaxImageSide || h > kMaxImageSide) {
            printErr(QStringLiteral("size '%1' is too large: at most %2 pixels a side")
                         .arg(parser.value(size))
                         .arg(kMaxImageSide));
            return 2;
        }
        imageSize = QSize(w, h);
    }
    std::vector<InputEvent> events;
    if (parser.isSet(inputFile)) {
        QString error;
        auto read = readInputEvents(parser.value(inputFile), error);
        if (!read) {
            printErr(error);
            return 2;
        }
        events = std::move(*read);
    }
    InputFeed feed(std::move(events));
    const std::optional<MovieInput> input = readMovieInput(pos[0]);
    if (!input)
        return 1;
    try {
        auto movie = engine::Movie::fromBytes(input->bytes, QFileInfo(pos[0]).absolutePath());
        warnIfTruncated(pos[0], *movie);
        if (!imageSize.isValid()) {
            const QRectF stage = movie->info().frameRect;
            imageSize = QSize(std::clamp(static_cast<int>(std::lround(stage.width())), 1, 8192),
                              std::clamp(static_cast<int>(std::lround(stage.height())), 1, 8192));
        }
        engine::ScriptSetup setup;
        setup.baseDir = QFileInfo(pos[0]).absolutePath(); // what the movie loads lies beside it
        engine::Player player(movie, true, setup);
        player.setLoop(true);
        feed.applyUntilWait(player);
        for (int i = 0; i < ticks; ++i) {
            player.advance();
            feed.applyUntilWait(player);
        }
        engine::ViewOptions view;
        view.quality = *level;
        const QImage image = player.renderImage(imageSize, view);
        QSaveFile out(pos[1]);
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
            printErr(QStringLiteral("cannot write %1").arg(pos[1]));
            return 1;
        }
    } catch (const engine::MovieError& e) {
        printErr(pos[0] + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return 1;
    }
    return 0;
}

} // namespace zpack
