// audio: plays a movie headless and writes the sound it makes, as the player would send it to
// the audio device, to a 44.1 kHz 16-bit stereo WAV file.
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/movie_input.h"
#include "engine/engine.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace zpack {

namespace {

constexpr double kMaxSeconds = 3600;

QByteArray wavFile(const std::vector<int16_t>& samples) {
    const auto dataBytes = static_cast<quint32>(samples.size() * 2);
    QByteArray out;
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](quint32 v) {
        out.append(static_cast<char>(v & 0xff));
        out.append(static_cast<char>((v >> 8) & 0xff));
    };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(2);
    u32(engine::AudioSource::kRate);
    u32(engine::AudioSource::kRate * 4);
    u16(4);
    u16(16);
    out.append("data");
    u32(dataBytes);
    out.reserve(out.size() + static_cast<qsizetype>(dataBytes));
    for (int16_t s : samples)
        u16(static_cast<quint16>(s));
    return out;
}

// The input events file: a JSON list of events applied in order while the movie plays. Each
// "Wait" lets one frame run; the others are checked here and have no effect on the sound.
bool readInput(const QString& path, int* waits, QString* error) {
    static const QSet<QString> kKinds = {
        "MouseMove", "MouseDown", "MouseUp",     "MouseWheel", "KeyDown",          "KeyUp",
        "TextInput", "Wait",      "FocusGained", "FocusLost",  "SetClipboardText", "TextControl"};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isArray()) {
        *error = QStringLiteral("%1: not a JSON list of input events").arg(path);
        return false;
    }
    *waits = 0;
    const QJsonArray events = doc.array();
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QString kind = events[i].toObject().value(QStringLiteral("type")).toString();
        if (!kKinds.contains(kind)) {
            *error =
                QStringLiteral("%1: event %2 has unknown type '%3'").arg(path).arg(i).arg(kind);
            return false;
        }
        if (kind == u"Wait")
            ++*waits;
    }
    return true;
}

} // namespace

int runAudio(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays a movie without a display or an audio device and writes the sound it makes as a "
        "44.1 kHz 16-bit stereo WAV file."));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Seconds of sound, the movie looping (default: "
                                                    "play once to the last frame)."),
                                     QStringLiteral("S"));
    const QCommandLineOption input(QStringLiteral("input"),
                                   QStringLiteral("A JSON list of input events to apply first."),
                                   QStringLiteral("FILE"));
    parser.addOptions({seconds, input});
    parser.addPositionalArgument(QStringLiteral("MOVIE"), QStringLiteral("The movie."));
    parser.addPositionalArgument(QStringLiteral("OUT.wav"), QStringLiteral("The file to write."));
    const QString usage = QStringLiteral("zpack audio [--seconds S] [--input FILE] MOVIE OUT.wav");
    if (const int code = parseCommand(parser, usage, args); code >= 0)
        return code;
    const QStringList pos = parser.positionalArguments();
    double duration = -1;
    if (parser.isSet(seconds)) {
        bool ok = false;
        duration = parser.value(seconds).toDouble(&ok);
        if (!ok || !std::isfinite(duration) || duration <= 0 || duration > kMaxSeconds) {
            printErr(QStringLiteral("bad seconds '%1', expected a number from 0 to %2")
                         .arg(parser.value(seconds))
                         .arg(kMaxSeconds));
            return 2;
        }
    }
    if (pos.size() != 2) {
        printErr(QStringLiteral("usage: ") + usage);
        return 2;
    }
    int waits = 0;
    if (parser.isSet(input)) {
        QString error;
        if (!readInput(parser.value(input), &waits, &error)) {
            printErr(error);
            return 2;
        }
    }
    const std::optional<MovieInput> movieInput = readMovieInput(pos[0]);
    if (!movieInput)
        return 1;
    std::vector<int16_t> samples;
    try {
        auto movie =
            engine::Movie::fromBytes(movieInput->bytes, QFileInfo(pos[0]).absolutePath());
        engine::Player player(movie, true);
        player.setLoop(duration > 0);
        engine::SoundRecorder rec(player);
        for (int i = 0; i < waits; ++i)
            rec.frame();
        const int64_t cap = static_cast<int64_t>(kMaxSeconds * engine::AudioSource::kRate);
        if (duration > 0) {
            const auto want =
                static_cast<int64_t>(std::llround(duration * engine::AudioSource::kRate));
            while (rec.frames() < want)
                rec.frame();
            samples = rec.samples();
            samples.resize(static_cast<size_t>(want) * 2);
        } else {
            // Once through: the last frame (or the frame the movie halts on) sounds its share,
            // then the recording ends.
            const int last = player.totalFrames() - 1;
            while (rec.frames() < cap) {
                const bool ending = !player.isPlaying() || player.currentFrame() >= last;
                rec.frame();
                if (ending)
                    break;
            }
            samples = rec.samples();
        }
    } catch (const engine::MovieError& e) {
        printErr(pos[0] + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return 1;
    }
    QSaveFile out(pos[1]);
    if (!out.open(QIODevice::WriteOnly) || out.write(wavFile(samples)) < 0 || !out.commit()) {
        printErr(QStringLiteral("cannot write %1").arg(pos[1]));
        return 1;
    }
    return 0;
}

} // namespace zpack
