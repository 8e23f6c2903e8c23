// FLV files through scripts: the file's tags and script data as read, cut and hostile files,
// and a NetStream playing a file beside the movie into a placed Video, with the status
// messages it sends.
#include "engine/engine.h"
#include "engine/video/flv.h"
#include "tests/support/script_asm.h"
#include "tests/support/swf_writer.h"
#include "tests/support/tones.h"
#include "tests/support/video_clips.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using engine::video::AmfValue;
using swfw::Asm;
using swfw::PushValue;
namespace op = swfw::op;

// ---- writing FLV files

QByteArray be(uint64_t v, int bytes) {
    QByteArray b;
    for (int i = bytes - 1; i >= 0; --i)
        b.append(char(v >> (8 * i) & 0xff));
    return b;
}
QByteArray amfName(const QString& s) {
    const QByteArray u = s.toUtf8();
    return be(u.size(), 2) + u;
}
QByteArray amfNumber(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return QByteArray(1, 0) + be(bits, 8);
}
QByteArray amfString(const QString& s) {
    return QByteArray(1, 2) + amfName(s);
}
QByteArray amfObject(const std::vector<std::pair<QString, QByteArray>>& members, bool ecma) {
    QByteArray b = ecma ? QByteArray(1, 8) + be(members.size(), 4) : QByteArray(1, 3);
    for (const auto& [k, v] : members)
        b += amfName(k) + v;
    return b + QByteArray("\0\0\x09", 3);
}
QByteArray flvTag(int type, uint32_t ms, const QByteArray& data) {
    return char(type) + be(data.size(), 3) + be(ms & 0xffffff, 3) + char(ms >> 24) + be(0, 3) +
           data + be(11 + data.size(), 4);
}
QByteArray flvFile(const QByteArray& tags) {
    return QByteArray("FLV\x01\x05", 5) + be(9, 4) + be(0, 4) + tags;
}

QByteArray metadata(double seconds) {
    const QByteArray list = QByteArray(1, 10) + be(2, 4) + amfNumber(1) + amfString("two");
    const QByteArray date = QByteArray(1, 11) + amfNumber(1e12).mid(1) + be(0, 2);
    return amfString("onMetaData") + amfObject({{"duration", amfNumber(seconds)},
                                                {"canSeekToEnd", QByteArray("\x01\x01", 2)},
                                                {"creator", amfString("tests")},
                                                {"list", list},
                                                {"made", date},
                                                {"inner", amfObject({{"x", amfNumber(3)}}, false)}},
                                               true);
}

// Solid pictures coded as H.263, a tag every 1/10 s; the first frame a key frame.
QByteArray videoTags(QColor color, int frames, QSize size = {64, 48}) {
    std::vector<QImage> pictures(static_cast<size_t>(frames), clips::solid(size, color));
    QByteArray tags;
    const auto coded = clips::encode("flv", pictures, 5);
    for (size_t i = 0; i < coded.size(); ++i)
        tags += flvTag(9, static_cast<uint32_t>(i * 100),
                       char((coded[i].key ? 0x10 : 0x20) | 2) + coded[i].data);
    return tags;
}

// ---- scripts

class Lines : public engine::ScriptOutput {
  public:
    void trace(const QString& line) override { lines << line; }
    void fsCommand(const QString&, const QString&) override {}
    QStringList lines;
};

Asm& callMethod(Asm& a, const QString& obj, const QString& method,
                const std::vector<PushValue>& args = {}) {
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.push({*it});
    a.push({int(args.size()), obj}).op(op::GetVariable).push({method}).op(op::CallMethod);
    return a;
}

// obj.name = function(info) { trace(prefix + info[member]) }
Asm& handler(Asm& a, const QString& obj, const QString& name, const QString& prefix,
             const QString& member) {
    Asm body;
    body.push({prefix, "info"}).op(op::GetVariable).push({member}).op(op::GetMember);
    body.op(op::Add2).op(op::Trace);
    a.push({obj}).op(op::GetVariable).push({name});
    a.defineFunction("", {"info"}, body);
    return a.op(op::SetMember);
}

// A movie with a 64x48 video at (10, 10) named "vid" whose script plays `file` through a
// connection made with `address`; `later` are the actions of the frames after the first.
QByteArray playingMovie(const QString& file, const PushValue& address,
                        const std::vector<Asm>& later = {}, double bufferTime = 0) {
    swfw::Movie m(8, {100, 100}, 10);
    swfw::VideoStreamDesc v;
    v.size = {64, 48};
    const int id = m.defineVideoStream(v);
    m.place({.depth = 1,
             .character = id,
             .matrix = QTransform::fromTranslate(200, 200),
             .name = QStringLiteral("vid")});
    Asm a;
    a.push({"nc", 0, "NetConnection"}).op(op::NewObject).op(op::SetVariable);
    callMethod(a, "nc", "connect", {address}).op(op::Pop);
    a.push({"ns", "nc"}).op(op::GetVariable).push({1, "NetStream"}).op(op::NewObject);
    a.op(op::SetVariable);
    handler(a, "ns", "onStatus", "", "code");
    handler(a, "ns", "onMetaData", "duration ", "duration");
    a.push({"ns"}).op(op::GetVariable).push({1, "vid"}).op(op::GetVariable);
    a.push({"attachVideo"}).op(op::CallMethod).op(op::Pop);
    callMethod(a, "ns", "play", {file}).op(op::Pop);
    if (bufferTime > 0)
        callMethod(a, "ns", "setBufferTime", {bufferTime}).op(op::Pop);
    if (later.empty())
        a.op(op::Stop);
    m.doAction(a.actions());
    m.showFrame();
    for (size_t i = 0; i < later.size(); ++i) {
        Asm code = later[i];
        if (i + 1 == later.size())
            code.op(op::Stop);
        m.doAction(code.actions());
        m.showFrame();
    }
    return m.bytes();
}

struct Played {
    QStringList lines;
    QImage first; // the stage after the first frame
};

Played play(const QByteArray& movie, const QByteArray& flv, const QString& flvName, int frames) {
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("movie.swf", movie);
    if (!flv.isEmpty())
        write(flvName, flv);
    Lines out;
    engine::ScriptSetup setup;
    setup.output = &out;
    engine::Player p(engine::Movie::fromFile(dir.filePath("movie.swf")), true, setup);
    Played r;
    engine::ViewOptions view;
    view.quality = engine::Quality::Low;
    r.first = p.renderImage({100, 100}, view).convertToFormat(QImage::Format_ARGB32);
    for (int i = 1; i < frames; ++i)
        p.advance();
    r.lines = out.lines;
    return r;
}

} // namespace

TEST(Flv, ReadsTagsAndScriptData) {
    const QByteArray file = flvFile(flvTag(18, 0, metadata(0.5)) + videoTags(Qt::red, 3) +
                                    flvTag(8, 0, QByteArray("\x2e", 1) + QByteArray(100, 0)));
    const auto flv = engine::video::readFlv(file);
    ASSERT_TRUE(flv);
    EXPECT_TRUE(flv->hasAudio);
    EXPECT_TRUE(flv->hasVideo);
    ASSERT_EQ(flv->tags.size(), 4u);
    EXPECT_EQ(flv->tags[2].timeMs, 200);
    EXPECT_EQ(flv->lastTimeMs, 200);
    ASSERT_EQ(flv->scripts.size(), 1u);
    const AmfValue& meta = flv->scripts[0].value;
    EXPECT_EQ(flv->scripts[0].name, "onMetaData");
    ASSERT_EQ(meta.members.size(), 6u);
    struct Member {
        const char* name;
        AmfValue::Type type;
    };
    const Member kinds[] = {
        {"duration", AmfValue::Type::Number}, {"canSeekToEnd", AmfValue::Type::Boolean},
        {"creator", AmfValue::Type::String},  {"list", AmfValue::Type::Array},
        {"made", AmfValue::Type::Date},       {"inner", AmfValue::Type::Object}};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(meta.members[i].name, kinds[i].name);
        EXPECT_EQ(meta.members[i].value.type, kinds[i].type) << kinds[i].name;
    }
    EXPECT_EQ(meta.members[0].value.number, 0.5);
    EXPECT_EQ(meta.members[3].value.items.size(), 2u);
    EXPECT_EQ(meta.members[4].value.number, 1e12);
    EXPECT_EQ(meta.members[5].value.members[0].value.number, 3);

    // Cut anywhere: no failure, and the tags before the cut are kept.
    size_t last = 0;
    for (qsizetype n = 0; n <= file.size(); ++n) {
        const auto cut = engine::video::readFlv(file.left(n));
        const size_t tags = cut ? cut->tags.size() + cut->scripts.size() : 0;
        EXPECT_GE(tags, last) << n;
        last = tags;
    }
    EXPECT_EQ(last, 5u);
}

TEST(Flv, HostileScriptDataIsRefusedNotFollowed) {
    struct Case {
        const char* what;
        QByteArray value;
    };
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += QByteArray(1, 3) + amfName("x");
    const Case cases[] = {
        {"nesting past any sense", deep},
        {"an array claiming 4 billion items", QByteArray(1, 10) + be(0xffffffff, 4) + amfNumber(1)},
        {"a string longer than the data", QByteArray(1, 12) + be(0x7fffffff, 4) + "abc"},
        {"an unknown type", QByteArray(1, 0x7f)},
    };
    for (const Case& c : cases) {
        qsizetype at = 0;
        EXPECT_FALSE(engine::video::readAmf0(c.value, at)) << c.what;
        const auto flv = engine::video::readFlv(
            flvFile(flvTag(18, 0, amfString("onMetaData") + c.value) + videoTags(Qt::red, 1)));
        ASSERT_TRUE(flv) << c.what;
        EXPECT_EQ(flv->tags.size(), 1u) << c.what; // the file reads on past the bad tag
    }
    EXPECT_FALSE(engine::video::readFlv("FLV"));
    EXPECT_FALSE(engine::video::readFlv(QByteArray("FLV\x01\x05\0\0\0\x02", 9)));
}

TEST(NetStream, PlaysAFileBesideTheMovieIntoThePlacedVideo) {
    const QByteArray flv = flvFile(flvTag(18, 0, metadata(0.5)) + videoTags(Qt::red, 6));
    const Played r = play(playingMovie("clip.flv", PushValue::null()), flv, "clip.flv", 12);
    EXPECT_EQ(r.lines, (QStringList{"NetStream.Play.Start", "NetStream.Buffer.Full", "duration 0.5",
                                    "NetStream.Buffer.Flush", "NetStream.Play.Stop",
                                    "NetStream.Buffer.Empty"}));
    // A buffer longer than the whole stream never fills, so it never runs empty either.
    const Played longer =
        play(playingMovie("clip.flv", PushValue::null(), {}, 5), flv, "clip.flv", 12);
    EXPECT_EQ(longer.lines, (QStringList{"NetStream.Play.Start", "duration 0.5",
                                         "NetStream.Buffer.Flush", "NetStream.Play.Stop"}));
    // The first picture shows at once, stretched over the video's rectangle.
    const QColor inside = r.first.pixelColor(10 + 32, 10 + 24);
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 60);
    EXPECT_EQ(r.first.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(r.first.pixelColor(80, 65), QColor(Qt::white));
}

TEST(NetStream, AnAdpcmSoundTrackIsHeard) {
    // A second of a 440 Hz tone in ADPCM tags (each its own coded piece), mono at 22 kHz.
    const auto packets = tones::encode("adpcm_swf", tones::sine(440, 1.0, 22050, 1), 22050, 1);
    if (packets.empty())
        GTEST_SKIP() << "FFmpeg has no ADPCM encoder here";
    QByteArray tags;
    double at = 0;
    for (const QByteArray& p : packets) {
        tags += flvTag(8, static_cast<uint32_t>(at * 1000), char(0x1a) + p);
        at += 4096.0 / 22050;
    }
    QTemporaryDir dir;
    QFile flv(dir.filePath("tone.flv"));
    ASSERT_TRUE(flv.open(QIODevice::WriteOnly));
    flv.write(flvFile(videoTags(Qt::red, 1) + tags));
    flv.close();
    QFile movie(dir.filePath("movie.swf"));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.write(playingMovie("tone.flv", PushValue::null()));
    movie.close();
    engine::Player p(engine::Movie::fromFile(dir.filePath("movie.swf")), true);
    engine::SoundRecorder rec(p);
    for (int i = 0; i < 15; ++i)
        rec.frame();
    const tones::Span tone = tones::span(rec.samples(), 0, 0.2, 0.8);
    EXPECT_NEAR(tones::frequency(tone), 440, 5);
    EXPECT_GT(tones::levelDb(tone), -20);
    EXPECT_LT(tones::onset(rec.samples(), 0), 0.15);
}

TEST(NetStream, WhatIsNoLocalFileIsNotFound) {
    const QByteArray flv = flvFile(videoTags(Qt::red, 2));
    struct Case {
        const char* what;
        QString file;
        PushValue address;
    };
    const Case cases[] = {
        {"no such file", "missing.flv", PushValue::null()},
        {"a network address", "http://example.org/clip.flv", PushValue::null()},
        {"a file out of the folder", "../clip.flv", PushValue::null()},
        {"a connection to a server", "clip.flv", PushValue("rtmp://example.org/app")},
        {"not an FLV file", "movie.swf", PushValue::null()},
    };
    for (const Case& c : cases) {
        const Played r = play(playingMovie(c.file, c.address), flv, "clip.flv", 4);
        EXPECT_EQ(r.lines, QStringList{"NetStream.Play.StreamNotFound"}) << c.what;
        EXPECT_EQ(r.first.pixelColor(42, 34), QColor(Qt::white)) << c.what;
    }
}

TEST(NetStream, PausesHoldTheTimeAndSeeksMoveIt) {
    const QByteArray flv = flvFile(videoTags(Qt::red, 20)); // two seconds
    auto traceTime = [](Asm& a) {
        return a.push({"t "})
            .push({"ns"})
            .op(op::GetVariable)
            .push({"time"})
            .op(op::GetMember)
            .op(op::Add2)
            .op(op::Trace);
    };
    Asm nothing;
    Asm pause;
    traceTime(pause);
    callMethod(pause, "ns", "pause", {true}).op(op::Pop);
    Asm check;
    traceTime(check);
    callMethod(check, "ns", "seek", {0.5}).op(op::Pop);
    traceTime(check);
    callMethod(check, "ns", "pause", {false}).op(op::Pop);
    Asm resumed;
    traceTime(resumed);
    const Played r = play(playingMovie("clip.flv", PushValue::null(),
                                       {nothing, pause, nothing, check, nothing, resumed}),
                          flv, "clip.flv", 8);
    ASSERT_EQ(r.lines.size(), 9) << r.lines.join(" | ").toStdString();
    EXPECT_EQ(r.lines[0], "NetStream.Play.Start");
    EXPECT_EQ(r.lines[1], "NetStream.Buffer.Full");
    const double paused = r.lines[2].mid(2).toDouble();
    EXPECT_GT(paused, 0);
    EXPECT_EQ(r.lines[3], "NetStream.Pause.Notify");
    EXPECT_EQ(r.lines[4], r.lines[2]); // paused: the time holds
    EXPECT_EQ(r.lines[5], "t 0.5");    // a seek moves it at once
    EXPECT_EQ(r.lines[6], "NetStream.Seek.Notify");
    EXPECT_EQ(r.lines[7], "NetStream.Unpause.Notify");
    EXPECT_GT(r.lines[8].mid(2).toDouble(), 0.5); // and it runs on from there
    EXPECT_LT(r.lines[8].mid(2).toDouble(), 1.0);
}

TEST(NetConnection, ReportsAsAnOfflinePlayerDoes) {
    struct Case {
        const char* what;
        std::vector<PushValue> addresses; // connect is called with each in turn
        bool close;
        QStringList expected;
    };
    const Case cases[] = {
        {"local files", {PushValue::null()}, false, {"NetConnection.Connect.Success"}},
        {"connected again",
         {PushValue::null(), PushValue::null()},
         false,
         {"NetConnection.Connect.Success", "NetConnection.Connect.Closed",
          "NetConnection.Connect.Success"}},
        {"closed",
         {PushValue::null()},
         true,
         {"NetConnection.Connect.Success", "NetConnection.Connect.Closed"}},
        {"a server",
         {PushValue("rtmp://example.org/app")},
         false,
         {"NetConnection.Connect.Failed"}},
        {"a gateway", {PushValue("http://example.org/gateway")}, false, {"undefined"}},
        {"a gateway closed",
         {PushValue("http://example.org/gateway")},
         true,
         {"NetConnection.Connect.Closed", "undefined"}},
    };
    for (const Case& c : cases) {
        swfw::Movie m(8, {100, 100}, 10);
        Asm a;
        a.push({"nc", 0, "NetConnection"}).op(op::NewObject).op(op::SetVariable);
        handler(a, "nc", "onStatus", "", "code");
        for (const PushValue& address : c.addresses)
            callMethod(a, "nc", "connect", {address}).op(op::Pop);
        if (c.close)
            callMethod(a, "nc", "close").op(op::Pop);
        a.op(op::Stop);
        m.doAction(a.actions());
        m.showFrame();
        EXPECT_EQ(play(m.bytes(), {}, {}, 3).lines, c.expected) << c.what;
    }
}
