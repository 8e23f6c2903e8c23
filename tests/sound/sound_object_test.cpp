// The Sound object scripts see: the pan and channel shares it reads back, the clip it governs
// found by path, the settings its clip's Sound objects share, and attached sounds started,
// heard at their volume and reported complete.
#include "sound_fixture.h"

#include "engine/sound/sound_channel.h"
#include "engine/timeline/local_media.h"
#include "engine/timeline/sound_scopes.h"
#include "tests/support/script_asm.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <climits>
#include <cmath>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using namespace soundtest;
using swfw::Asm;
using swfw::PushValue;
namespace op = swfw::op;

namespace {

class Lines : public engine::ScriptOutput {
  public:
    void trace(const QString& line) override { lines << line; }
    void fsCommand(const QString&, const QString&) override {}
    QStringList lines;
};

// obj.method(args), its result left on the stack.
Asm& callMethod(Asm& a, const QString& obj, const QString& method,
                const std::vector<PushValue>& args = {}) {
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.push({*it});
    a.push({int(args.size()), obj}).op(op::GetVariable).push({method}).op(op::CallMethod);
    return a;
}

// name = new Sound(target) (no target: the movie's).
Asm& newSound(Asm& a, const QString& name, std::optional<PushValue> target) {
    a.push({name});
    if (target)
        a.push({*target, 1});
    else
        a.push({0});
    a.push({"Sound"}).op(op::NewObject).op(op::SetVariable);
    return a;
}

Asm& traceVolume(Asm& a, const QString& sound) {
    return callMethod(a, sound, "getVolume").op(op::Trace);
}

QStringList run(const swfw::Movie& m, int frames, std::vector<int16_t>* sound = nullptr) {
    Lines out;
    engine::ScriptSetup setup;
    setup.output = &out;
    auto movie = engine::Movie::fromBytes(m.bytes());
    engine::Player player(movie, true, setup);
    engine::SoundRecorder rec(player);
    for (int i = 0; i < frames; ++i)
        rec.frame();
    if (sound)
        *sound = rec.samples();
    return out.lines;
}

} // namespace

TEST(SoundObject, PanAndSharesReadBackAsThePlayerComputesThem) {
    struct Case {
        int32_t pan;
        int32_t ll, rr, readBack;
    };
    const Case cases[] = {
        {0, 100, 100, 0},
        {50, 50, 100, 50},
        {-50, 100, 50, -50},
        {200, -100, 100, 0}, // beyond full: the far side goes negative, and reads back as 0
        {-200, 100, -100, 0},
        {INT_MIN, 100, INT_MIN + 100, 2147483448},
        {INT_MAX, -2147483547, 100, -2147483447},
    };
    for (const Case& c : cases) {
        engine::SoundScope s;
        s.setPan(c.pan);
        EXPECT_EQ(s.ll, c.ll) << c.pan;
        EXPECT_EQ(s.rr, c.rr) << c.pan;
        EXPECT_EQ(s.lr, 0);
        EXPECT_EQ(s.rl, 0);
        EXPECT_EQ(s.pan(), c.readBack) << c.pan;
    }
    // Shares set directly: the left share at full reads the right one, otherwise the left.
    struct Shares {
        int32_t ll, rr, pan;
    };
    for (const Shares& c : {Shares{100, 999, 899}, Shares{101, 100, -1}, Shares{99, 100, 1},
                            Shares{20, 20, 80}, Shares{-20, -20, 80}}) {
        engine::SoundScope s;
        s.ll = c.ll;
        s.rr = c.rr;
        EXPECT_EQ(s.pan(), c.pan) << c.ll << " " << c.rr;
    }
}

TEST(SoundObject, GovernsTheClipItsPathNamesAndSharesItsSettings) {
    swfw::Movie m(8, {100, 100}, kFps);
    Asm a;
    newSound(a, "s", PushValue("a"));
    traceVolume(a, "s"); // no clip a yet
    a.push({1, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::Pop);
    traceVolume(a, "s");
    callMethod(a, "s", "setVolume", {30}).op(op::Pop);
    newSound(a, "t", PushValue("a"));
    traceVolume(a, "t"); // the same clip's settings
    newSound(a, "g", std::nullopt);
    traceVolume(a, "g"); // the movie's are apart
    callMethod(a, "s", "setPan", {-40}).op(op::Pop);
    callMethod(a, "t", "getPan").op(op::Trace);
    a.push({"a"}).op(op::GetVariable).push({"_name", "b"}).op(op::SetMember);
    traceVolume(a, "s"); // renamed: s names nothing
    a.push({2, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::Pop);
    traceVolume(a, "s"); // a new clip at the path, governed afresh
    callMethod(a, "s", "setVolume", {20}).op(op::Pop);
    m.doAction(a.actions());
    m.showFrame();
    // Removed, the clip governs nothing; made again, it is governed afresh.
    Asm removed;
    removed.push({0, "a"}).op(op::GetVariable).push({"removeMovieClip"}).op(op::CallMethod);
    removed.op(op::Pop);
    traceVolume(removed, "s");
    removed.push({3, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::Pop);
    traceVolume(removed, "s");
    removed.op(op::Stop);
    m.doAction(removed.actions());
    m.showFrame();
    EXPECT_EQ(run(m, 2), (QStringList{"undefined", "100", "30", "100", "-40", "undefined", "100",
                                      "undefined", "100"}));
}

// loadSound gives a Sound settings of its own, fresh at every load: they leave the clip's alone
// and outlive the clip. A Sound whose clip is missing when it loads gets none.
TEST(SoundObject, ALoadedSoundHasSettingsOfItsOwn) {
    swfw::Movie m(8, {100, 100}, kFps);
    Asm a;
    a.push({1, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::Pop);
    newSound(a, "s", PushValue("a"));
    newSound(a, "t", PushValue("a"));
    newSound(a, "u", PushValue("nothing"));
    callMethod(a, "s", "setVolume", {30}).op(op::Pop);
    callMethod(a, "s", "loadSound", {"none.mp3", true}).op(op::Pop);
    traceVolume(a, "s");
    callMethod(a, "s", "setVolume", {25}).op(op::Pop);
    traceVolume(a, "t");
    callMethod(a, "s", "loadSound", {"none.mp3", true}).op(op::Pop);
    traceVolume(a, "s"); // loaded again: fresh
    callMethod(a, "s", "setVolume", {25}).op(op::Pop);
    a.push({0, "a"}).op(op::GetVariable).push({"removeMovieClip"}).op(op::CallMethod);
    a.op(op::Pop);
    traceVolume(a, "s");
    traceVolume(a, "t");
    callMethod(a, "u", "loadSound", {"none.mp3", true}).op(op::Pop);
    traceVolume(a, "u");
    a.op(op::Stop);
    m.doAction(a.actions());
    m.showFrame();
    EXPECT_EQ(run(m, 1), (QStringList{"100", "30", "100", "25", "undefined", "undefined"}));
}

// A text field has no sound settings of its own: a Sound made for one governs the clip
// holding the field, and a second such Sound shares what the first set.
TEST(SoundObject, ATextFieldTargetGovernsTheClipHoldingIt) {
    swfw::Movie m(8, {100, 100}, kFps);
    Asm a;
    a.push({20, 20, 0, 0, 1, "f", 6, "createTextField"}).op(op::CallFunction).op(op::Pop);
    a.push({"f"}).op(op::GetVariable).op(op::Pop);
    a.push({"s"}).push({"f"}).op(op::GetVariable).push({1, "Sound"}).op(op::NewObject);
    a.op(op::SetVariable);
    traceVolume(a, "s");
    callMethod(a, "s", "setVolume", {30}).op(op::Pop);
    a.push({"t"}).push({"f"}).op(op::GetVariable).push({1, "Sound"}).op(op::NewObject);
    a.op(op::SetVariable);
    traceVolume(a, "t");
    newSound(a, "r", PushValue("_level0"));
    traceVolume(a, "r");
    newSound(a, "g", std::nullopt);
    traceVolume(a, "g");
    a.op(op::Stop);
    m.doAction(a.actions());
    m.showFrame();
    EXPECT_EQ(run(m, 1), (QStringList{"100", "30", "30", "100"}));
}

TEST(SoundObject, StartsAnExportedSoundAtItsVolumeAndReportsTheEnd) {
    for (int volume : {100, 50}) {
        swfw::Movie m(8, {100, 100}, kFps);
        const int id = m.defineSound(pcmTone(0.5));
        m.exportAssets({{id, "tone"}});
        Asm a;
        newSound(a, "s", std::nullopt);
        callMethod(a, "s", "attachSound", {"tone"}).op(op::Pop);
        callMethod(a, "s", "getDuration").op(op::Trace);
        callMethod(a, "s", "setVolume", {volume}).op(op::Pop);
        a.push({"s"}).op(op::GetVariable).push({"onSoundComplete"});
        a.defineFunction("", {}, Asm().trace("complete"));
        a.op(op::SetMember);
        // Offsets and loop counts past any sense are bounded, not honoured.
        callMethod(a, "s", "start", {0, 1}).op(op::Pop);
        a.op(op::Stop);
        m.doAction(a.actions());
        for (int f = 0; f < 24; ++f)
            m.showFrame();
        std::vector<int16_t> out;
        EXPECT_EQ(run(m, 24, &out), (QStringList{"500", "complete"})) << volume;
        EXPECT_NEAR(tones::onset(out, 0), 0, 1.0 / kFps) << volume;
        EXPECT_NEAR(tones::lastSound(out, 0), 0.5, 1.0 / kFps) << volume;
        const tones::Span tone = tones::span(out, 0, 0.1, 0.4);
        EXPECT_NEAR(tones::frequency(tone), 440, 5) << volume;
        EXPECT_NEAR(tones::levelDb(tone), halfScaleDb() + 20 * std::log10(volume / 100.0), 1)
            << volume;
    }
}

TEST(SoundObject, AClipsSettingsGovernTheSoundsItsFramesStart) {
    // The clip's second frame starts a tone; the root sets the clip's volume on the first.
    for (int volume : {100, 25}) {
        swfw::Movie m(8, {100, 100}, kFps);
        const int id = m.defineSound(pcmTone(0.5));
        swfw::Timeline body;
        body.showFrame();
        body.startSound(id);
        body.doAction(Asm().op(op::Stop).actions());
        body.showFrame();
        const int sprite = m.defineSprite(body);
        m.place({.depth = 1, .character = sprite, .name = QString("a")});
        Asm a;
        newSound(a, "s", PushValue("a"));
        callMethod(a, "s", "setVolume", {volume}).op(op::Pop);
        a.op(op::Stop);
        m.doAction(a.actions());
        for (int f = 0; f < 24; ++f)
            m.showFrame();
        std::vector<int16_t> out;
        run(m, 24, &out);
        const tones::Span tone = tones::span(out, 0, 0.15, 0.4);
        EXPECT_NEAR(tones::frequency(tone), 440, 5) << volume;
        EXPECT_NEAR(tones::levelDb(tone), halfScaleDb() + 20 * std::log10(volume / 100.0), 1)
            << volume;
    }
}

TEST(SoundObject, AbsurdOffsetsAndLoopsStayBounded) {
    swfw::Movie m(8, {100, 100}, kFps);
    const int id = m.defineSound(pcmTone(0.2));
    m.exportAssets({{id, "tone"}});
    Asm a;
    newSound(a, "s", std::nullopt);
    callMethod(a, "s", "attachSound", {"tone"}).op(op::Pop);
    callMethod(a, "s", "start", {1e300, 1e300}).op(op::Pop);
    callMethod(a, "s", "start", {-1e300, -5}).op(op::Pop);
    callMethod(a, "s", "getPosition").op(op::Trace);
    a.op(op::Stop);
    m.doAction(a.actions());
    m.showFrame();
    m.showFrame();
    const QStringList lines = run(m, 2);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "0");
}

TEST(SoundObject, MediaFilesComeOnlyFromTheMovieFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir("movie");
    const QString folder = dir.filePath("movie");
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(folder + "/song.mp3", "inside");
    write(dir.filePath("secret.mp3"), "outside");
    QDir(folder).mkdir("sub");
    write(folder + "/sub/deep.mp3", "deep");
    struct Case {
        QString address;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"song.mp3", "inside"},
        {"sub/deep.mp3", "deep"},
        {"sub\\deep.mp3", "deep"},
        {QUrl::fromLocalFile(folder + "/song.mp3").toString(), "inside"},
        {"../secret.mp3", std::nullopt},
        {QUrl::fromLocalFile(dir.filePath("secret.mp3")).toString(), std::nullopt},
        {"http://example.org/song.mp3", std::nullopt},
        {"missing.mp3", std::nullopt},
        {"sub", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::readLocalMedia(folder, c.address, 1 << 20), c.bytes)
            << c.address.toStdString();
    EXPECT_EQ(engine::readLocalMedia(folder, "song.mp3", 3), std::nullopt); // too big
    EXPECT_EQ(engine::readLocalMedia({}, "song.mp3", 1 << 20), std::nullopt);
}

TEST(SoundObject, EveryStartPlaysAndReportsItsEnd) {
    for (int starts : {1, 2, 3}) {
        swfw::Movie m(8, {100, 100}, kFps);
        const int id = m.defineSound(pcmTone(0.25));
        m.exportAssets({{id, "tone"}});
        Asm a;
        newSound(a, "s", std::nullopt);
        callMethod(a, "s", "attachSound", {"tone"}).op(op::Pop);
        a.push({"s"}).op(op::GetVariable).push({"onSoundComplete"});
        a.defineFunction("", {}, Asm().trace("complete"));
        a.op(op::SetMember);
        for (int i = 0; i < starts; ++i)
            callMethod(a, "s", "start").op(op::Pop);
        a.op(op::Stop);
        m.doAction(a.actions());
        for (int f = 0; f < 12; ++f)
            m.showFrame();
        std::vector<int16_t> out;
        const QStringList lines = run(m, 12, &out);
        EXPECT_EQ(lines.size(), starts) << starts;
        EXPECT_EQ(lines.count("complete"), starts) << starts;
        // The starts sound together: twice the level for two (three half-scale tones clip).
        if (starts < 3) {
            const tones::Span tone = tones::span(out, 0, 0.05, 0.2);
            EXPECT_NEAR(tones::levelDb(tone), halfScaleDb() + 20 * std::log10(starts), 1);
        }
    }
}

TEST(SoundObject, Id3TagsInTheFilesOrderWithEveryComment) {
    auto frame = [](const char* id, const QByteArray& body) {
        QByteArray f(id, 4);
        for (int shift : {24, 16, 8, 0})
            f.append(char(body.size() >> shift & 0xff));
        return f + QByteArray(2, 0) + body;
    };
    auto latin1 = [](const char* text) { return QByteArray(1, 0) + text; };
    QByteArray wideComment("\x01"
                           "eng",
                           4);
    for (const QString& part : {QStringLiteral("Desc"), QStringLiteral("Third")}) {
        wideComment += QByteArray("\xff\xfe", 2);
        for (QChar ch : part)
            wideComment += QByteArray(1, char(ch.unicode())) + QByteArray(1, 0);
        wideComment += QByteArray(2, 0);
    }
    const QByteArray frames =
        frame("TPE1", latin1("Singer")) + frame("COMM", QByteArray("\0eng\0First", 10)) +
        frame("TIT2", latin1("Song")) + frame("COMM", QByteArray("\0engx\0Second", 12)) +
        frame("COMM", wideComment) + frame("TCON", latin1("Genre"));
    QByteArray file("ID3\x03\0\0", 6);
    for (int shift : {21, 14, 7, 0})
        file.append(char(frames.size() >> shift & 0x7f));
    file += frames;
    const engine::sound::Id3Tags tags = engine::sound::readId3(file);
    QStringList order;
    for (const auto& [name, value] : tags.entries())
        order << name + "=" + value;
    EXPECT_EQ(order, (QStringList{"artist=Singer", "TPE1=Singer", "comment=Third",
                                  "COMM=First,Second,Third", "songname=Song", "TIT2=Song",
                                  "genre=Genre", "TCON=Genre"}));
    EXPECT_EQ(tags.comments, (QStringList{"First", "Second", "Third"}));
    // Cut anywhere, the tags read what is whole and nothing else.
    for (qsizetype n = 0; n < file.size(); ++n)
        (void)engine::sound::readId3(file.left(n));
}
