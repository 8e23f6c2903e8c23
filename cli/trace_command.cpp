// trace: plays a movie headless for N frames and prints what its scripts trace.
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/input_events.h"
#include "cli/movie_input.h"
#include "engine/engine.h"

#include <QFileInfo>

#include <cstdio>

namespace zpack {

namespace {

// UTF-8 as the player writes it: a surrogate without its partner (a script can make one with
// fromCharCode) is written as the three bytes of its own code rather than replaced.
QByteArray traceBytes(const QString& line) {
    QByteArray out;
    const qsizetype n = line.size();
    qsizetype done = 0; // the characters before this are written
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = line[i];
        if (!ch.isSurrogate())
            continue;
        if (ch.isHighSurrogate() && i + 1 < n && line[i + 1].isLowSurrogate()) {
            ++i; // a pair: plain UTF-8 writes it
            continue;
        }
        out += QStringView(line).mid(done, i - done).toUtf8();
        const char16_t c = ch.unicode();
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
        done = i + 1;
    }
    out += QStringView(line).mid(done).toUtf8();
    out += '\n';
    return out;
}

// Writes each trace() line to stdout as it comes, and notes a request to quit.
class TraceWriter : public engine::ScriptOutput {
  public:
    void trace(const QString& line) override {
        const QByteArray bytes = traceBytes(line);
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    }
    void fsCommand(const QString& command, const QString& args) override {
        (void)args;
        if (command.compare(QLatin1String("quit"), Qt::CaseInsensitive) == 0)
            quit = true;
    }
    bool quit = false;
};

} // namespace

int runTrace(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loads a movie (or a Flash projector's movie) without a display, plays N "
                       "frames as a playing player would, the first frame included, with no "
                       "waiting between them (each frame moves the scripts' clock on one frame "
                       "interval), and prints every line its scripts trace. A movie that calls "
                       "fscommand(\"quit\") ends the run after that frame."));
    const QCommandLineOption frames(QStringLiteral("frames"),
                                    QStringLiteral("Frames to play (default 1)."),
                                    QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption input(QStringLiteral("input"),
                                   QStringLiteral("Mouse and keyboard events to inject: a "
                                                  "JSON list, applied after the first frame; "
                                                  "each Wait lets one more frame run."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption url(QStringLiteral("url"),
                                 QStringLiteral("The address the movie sees as its own (_url); "
                                                "default file:/// and the movie's file name."),
                                 QStringLiteral("URL"));
    parser.addOptions({frames, input, url});
    parser.addPositionalArgument(QStringLiteral("MOVIE"), QStringLiteral("The movie."));
    const QString usage =
        QStringLiteral("zpack trace [--frames N] [--input FILE] [--url URL] MOVIE");
    if (const int code = parseCommand(parser, usage, args); code >= 0)
        return code;
    const QStringList pos = parser.positionalArguments();
    bool ok = false;
    const int count = parser.value(frames).toInt(&ok);
    if (pos.size() != 1 || !ok || count < 1) {
        printErr(QStringLiteral("usage: ") + usage);
        return 2;
    }
    if (parser.isSet(input) && !QFileInfo(parser.value(input)).isReadable()) {
        printErr(QStringLiteral("cannot read %1").arg(parser.value(input)));
        return 1;
    }
    std::vector<InputEvent> events;
    if (parser.isSet(input)) {
        QString error;
        auto read = readInputEvents(parser.value(input), error);
        if (!read) {
            printErr(error);
            return 2;
        }
        events = std::move(*read);
    }
    InputFeed feed(std::move(events));
    const std::optional<MovieInput> movieInput = readMovieInput(pos[0]);
    if (!movieInput)
        return 1;
    TraceWriter writer;
    try {
        auto movie = engine::Movie::fromBytes(movieInput->bytes, QFileInfo(pos[0]).absolutePath());
        engine::ScriptSetup setup;
        setup.output = &writer;
        setup.baseDir = QFileInfo(pos[0]).absolutePath();
        setup.url = parser.isSet(url) ? parser.value(url)
                                      : QStringLiteral("file:///") + QFileInfo(pos[0]).fileName();
        engine::Player player(movie, true, setup);
        player.setLoop(true);
        if (!writer.quit)
            feed.applyUntilWait(player);
        for (int i = 1; i < count && !writer.quit; ++i) {
            player.advance();
            if (!writer.quit)
                feed.applyUntilWait(player);
        }
        if (!writer.quit)
            player.completeLoads();
    } catch (const engine::MovieError& e) {
        std::fflush(stdout);
        printErr(pos[0] + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return 1;
    }
    std::fflush(stdout);
    return 0;
}

} // namespace zpack
