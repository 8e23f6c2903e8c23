// Video from scripts: NetConnection (connect(null) for local files; a player that is offline
// reaches no server), NetStream playing a local FLV file by the movie's clock with the status
// messages the reference player sends, and Video objects drawing a stream's pictures where the
// movie placed them. The FLV's sound plays through the movie's mixer.
#include "engine/script/builtins/builtin_support.h"
#include "engine/sound/decoder.h"
#include "engine/sound/sound_stage.h"
#include "engine/timeline/local_media.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/video/flv.h"
#include "engine/video/flv_video.h"

#include "engine/script/builtins/builtin_support.h"

#include <QImage>

#include <cmath>

namespace engine {

using script::Call;
using script::Machine;
using script::Name;
using script::NativeFn;
using script::Object;
using script::Value;

namespace {

// The biggest FLV file a stream reads.
constexpr qint64 kMaxFlvBytes = 256 << 20;
// A new stream's bufferTime, in seconds. Play.Start compares it with the file's last tag time to
// decide whether Buffer.Full is sent.
constexpr double kDefaultBufferSeconds = 0.1;

// A NetConnection. Only a null or undefined address connects. Any other address leaves the
// connection closed, with a failure that MediaRegistry::frame reports on the next frame.
class ConnectionObject : public Object {
  public:
    using Object::Object;
    bool connected = false;
    bool attempted = false; // connect was called since the last close
    Value uri;
    // What the next frame reports of a connection to a server, which an offline player never
    // reaches: HTTP gateways answer with an empty status, others fail to connect.
    enum class Failure { None, Empty, ConnectFailed } failure = Failure::None;
    // isConnected and uri come from these fields unless the object has an own property of that
    // name, which then wins. uri shows only after a connect, and disappears after a close or a
    // reported Connect.Failed.
    bool hookGet(Machine& m, Name n, Value& out) override {
        if (findOwn(n, m.version()))
            return false;
        if (n == m.name(u"isConnected")) {
            out = Value(connected);
            return true;
        }
        if (n == m.name(u"uri") && attempted) {
            out = uri;
            return true;
        }
        return false;
    }
};

// An onStatus message: a code naming the event and a level of "status" or "error". The level
// decides whether an unhandled message goes on to System.onStatus.
struct Status {
    QString code;
    QString level;
};

// A NetStream's playback state. play() reads the file and sets pendingPlay, and the next
// MediaRegistry::frame turns that into Play.Start or StreamNotFound. From then on the stream time
// is the movie clock minus startClock, and it is held in pausedAt while paused or after the end.
class StreamObject : public Object {
  public:
    using Object::Object;
    ~StreamObject() override = default;

    // The constructor's first argument, whatever it is. play reads a file only when this is a
    // ConnectionObject that is connected.
    Object* connection = nullptr;
    std::optional<video::FlvFile> flv;
    // The size of the file read by the last play, reported as bytesLoaded and bytesTotal. It is 0
    // when nothing was read.
    int64_t bytes = 0;
    double bufferTime = kDefaultBufferSeconds;
    bool playing = false; // between Play.Start and Play.Stop
    bool paused = false;
    bool started = false;     // Play.Start has been sent
    bool notFound = false;    // the play to report failed
    bool bufferFull = false;  // Buffer.Full was sent for this play
    bool pendingPlay = false; // a play waits for the next frame
    double startClock = 0;    // the movie clock at time 0 of the stream
    double pausedAt = 0;      // the stream's time while paused (ms)
    // The index in flv->tags of the first tag not yet taken. takeTags moves it forward by time,
    // and seek moves it back to a key frame.
    size_t nextTag = 0;       // the next audio/video tag to take
    size_t nextScript = 0;    // the next script data tag to report
    video::FlvVideo video;
    // fpsClock and fpsFrames hold the clock and the picture count at the start of the current
    // one-second window. fps holds the pictures per second of the last finished window.
    double fpsClock = 0;
    int fpsFrames = 0;
    double fps = 0;
    // soundId is the mixer sound made from the file, reused by pause and seek until the next play.
    // soundHandle is the instance playing now, or 0 when none plays.
    int soundId = 0, soundHandle = 0;
    // Notices from pause and seek. The next advance delivers them, after any Play.Start, rather
    // than during the script call that queued them.
    std::vector<Status> queued;

    // Only the connection is a script object reached from here. The stream is marked through the
    // registry's list while it is listed.
    void trace(script::Tracer& t) override {
        Object::trace(t);
        t.mark(connection);
    }
};

// The script object for a video the timeline placed. display() finds the placed object again each
// time through the parent clip and depth, so it finds nothing once that place is empty or holds
// another kind of character.
class VideoObject : public Object {
  public:
    using Object::Object;
    std::weak_ptr<TimelineInstance> parent;
    int depth = 0;
    StreamObject* source = nullptr;
    bool cleared = false;
    void trace(script::Tracer& t) override {
        Object::trace(t);
        t.mark(source);
    }
    DisplayObject* display() const {
        std::shared_ptr<TimelineInstance> p = parent.lock();
        if (!p)
            return nullptr;
        auto it = p->list.find(depth);
        if (it == p->list.end() || !it->second.character ||
            !std::holds_alternative<swf::VideoStreamChar>(*it->second.character))
            return nullptr;
        return &it->second;
    }
    bool hookGet(Machine& m, Name n, Value& out) override;
    bool hookSet(Machine& m, Name n, const Value& v) override;
    // A smoothing value set by script overrides the video character's own flag only once
    // smoothingSet is true. deblocking is only stored and read back.
    int deblocking = 0;
    bool smoothing = false;
    bool smoothingSet = false;
};

// Per-stage state shared by the three classes: their prototypes and the lists that frame() walks.
// The lists hold raw pointers, and onMark marks every listed object so the collector keeps it
// while it is listed.
struct MediaRegistry {
    explicit MediaRegistry(ScriptStage& s) : stage(s) {}
    ScriptStage& stage;
    Object* connectionProto = nullptr;
    Object* streamProto = nullptr;
    Object* videoProto = nullptr;
    // keep() adds streams here. frame() drops a stream when it has no pending play, no queued
    // notices and nothing playing.
    std::vector<StreamObject*> streams; // playing or with something to report
    // Videos made by videoFor, dropped by frame() once their parent clip is gone.
    std::vector<VideoObject*> videos;
    // Connections whose connect did not succeed. frame() reports all of them and empties the list.
    std::vector<ConnectionObject*> connections; // with a failure to report

    // Stream times are measured in milliseconds on the movie's clock, so streams advance only as
    // that clock does.
    double clock() const { return stage.state().clockMs; }
    sound::SoundStage* mixer() { return stage.state().sound; }
    void frame();
    void send(StreamObject* s, const Status& st);
    void advance(StreamObject* s);
    VideoObject* videoFor(TimelineInstance& parent, DisplayObject& obj);
};

MediaRegistry& registryOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host()).extension<MediaRegistry>();
}

Object* statusObject(Machine& m, const Status& st) {
    Object* info = m.newObject();
    // Listed newest first: the level comes out before the code.
    m.set(info, m.name(u"code"), Value(st.code));
    m.set(info, m.name(u"level"), Value(st.level));
    return info;
}

void sendConnection(Machine& m, ConnectionObject* nc, const Status& st) {
    const Value args[] = {Value(statusObject(m, st))};
    m.callMethodFromHost(nc, m.name(u"onStatus"), args);
}

// ---- NetConnection

Value connectionCtor(Call& c) {
    return Value(script::constructedAs<ConnectionObject>(c, registryOf(c).connectionProto));
}

// A second connect on an open connection reports Closed first. A null or undefined address
// connects and reports Success within the call and returns true. An http: or https: address
// schedules an empty onStatus for the next frame, and any other address schedules Connect.Failed;
// both return false.
Value connect(Call& c) {
    auto* nc = script::thisAs<ConnectionObject>(c);
    if (!nc || c.count() == 0)
        return Value();
    Machine& m = c.machine;
    if (nc->connected)
        sendConnection(m, nc,
                       {QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status")});
    nc->attempted = true;
    nc->uri = c.arg(0);
    if (c.arg(0).isNull() || c.arg(0).isUndefined()) {
        nc->failure = ConnectionObject::Failure::None;
        nc->connected = true;
        sendConnection(m, nc,
                       {QStringLiteral("NetConnection.Connect.Success"), QStringLiteral("status")});
        return Value(true);
    }
    // No server is ever reached: the attempt stays open until closed.
    nc->connected = false;
    const QString address = c.string(0).text();
    nc->failure = address.startsWith(u"http:", Qt::CaseInsensitive) ||
                          address.startsWith(u"https:", Qt::CaseInsensitive)
                      ? ConnectionObject::Failure::Empty
                      : ConnectionObject::Failure::ConnectFailed;
    MediaRegistry& r = registryOf(c);
    // A connection is listed once, even when connect is called again before the frame. The later
    // call's failure kind replaces the earlier one.
    if (std::find(r.connections.begin(), r.connections.end(), nc) == r.connections.end())
        r.connections.push_back(nc);
    return Value(false);
}

// Only a connection that connect was called on reports Closed, so a second close, or a close after
// a reported failure, does nothing. A pending Connect.Failed is dropped without a report.
Value closeConnection(Call& c) {
    auto* nc = script::thisAs<ConnectionObject>(c);
    if (!nc || !nc->attempted)
        return Value();
    nc->attempted = false;
    nc->connected = false;
    sendConnection(c.machine, nc,
                   {QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status")});
    // Closing a gateway's connection answers its pending status at once.
    if (std::exchange(nc->failure, ConnectionObject::Failure::None) ==
        ConnectionObject::Failure::Empty)
        c.machine.callMethodFromHost(nc, c.machine.name(u"onStatus"), {});
    return Value();
}

// ---- NetStream

StreamObject* stream(Call& c) {
    return script::thisAs<StreamObject>(c);
}

// The stream position in milliseconds. It is 0 before Play.Start, pausedAt while paused or after
// the end, and otherwise the clock minus startClock. Example: a stream started at clock 5000 reads
// 2250 at clock 7250, and pausing then stores 2250.
double streamTimeMs(const MediaRegistry& r, const StreamObject& s) {
    if (!s.started)
        return 0;
    if (s.paused || !s.playing)
        return s.pausedAt;
    return std::max(0.0, r.clock() - s.startClock);
}

// The stream's figures, read through the prototype; a stream made without a connection has
// none.
Value streamFigure(Call& c) {
    // Each accessor's magic is its index in kFigures: 0 time in seconds, 1 and 2 the file size, 3
    // bufferTime, 4 bufferLength, 5 currentFps, 6 liveDelay.
    StreamObject* s = script::thisAs<StreamObject>(c);
    if (!s || !s->connection)
        return Value();
    const MediaRegistry& r = registryOf(c);
    auto* self = static_cast<script::NativeFunction*>(c.callee);
    switch (self ? self->magic : -1) {
    case 0:
        return Value(streamTimeMs(r, *s) / 1000);
    case 1:
    case 2:
        return Value(double(s->bytes));
    case 3:
        return Value(s->bufferTime);
    // bufferLength is what remains of the file, capped at bufferTime. Example: with lastTimeMs
    // 10000, time 9700 and bufferTime 0.1, left is 0.3 and the answer is 0.1.
    case 4: {
        double left = 0;
        if (s->flv && s->playing)
            left = std::max(0.0, double(s->flv->lastTimeMs) - streamTimeMs(r, *s)) / 1000;
        return Value(std::min(left, s->bufferTime));
    }
    case 5:
        return Value(s->fps);
    case 6:
        return Value(0.0); // liveDelay: nothing is live
    }
    return Value();
}

// The figures join the class's prototype (whichever it is now) when the first stream over
// a connection that is open is made, as the reference player adds them.
void addFigures(Machine& m, Object* proto) {
    static const char16_t* const kFigures[] = {u"time",       u"bytesLoaded",  u"bytesTotal",
                                               u"bufferTime", u"bufferLength", u"currentFps",
                                               u"liveDelay"};
    // An own time property on the prototype means the figures are there already, so each prototype
    // gets them once.
    if (!proto || proto->findOwn(m.name(u"time"), m.version()))
        return;
    for (int i = 0; i < int(std::size(kFigures)); ++i)
        m.defineAccessor(proto, QStringView(kFigures[i]), streamFigure, nullptr,
                         script::attr::Hidden, i);
}

Value streamCtor(Call& c) {
    MediaRegistry& r = registryOf(c);
    StreamObject* s = script::constructedAs<StreamObject>(c, r.streamProto);
    s->connection = c.arg(0).asObject();
    if (auto* nc = dynamic_cast<ConnectionObject*>(s->connection); nc && nc->connected)
        addFigures(c.machine, s->proto());
    return Value(s);
}

// Stops the instance playing now and keeps soundId, so a later startSound reuses the mixer sound.
void stopSound(MediaRegistry& r, StreamObject& s) {
    if (s.soundHandle)
        if (sound::SoundStage* mix = r.mixer())
            mix->stopHandle(s.soundHandle);
    s.soundHandle = 0;
}

// ADPCM and Speex tags each hold a whole coded piece of their own: decoded one by one and
// joined as the mixer's own 16-bit stereo frames. Bounded as any one sound is.
int addDecodedFlvSound(sound::SoundStage& mix, const video::FlvFile& f, int codec) {
    swf::SoundChar s;
    s.format.codec = swf::SoundFormat::PcmLittle;
    s.format.rate = sound::kRate;
    s.format.sixteenBit = true;
    s.format.stereo = true;
    std::vector<int16_t> frames;
    // Counted in 16-bit values, two to each stereo frame of s.
    constexpr size_t kMostSamples = size_t(sound::kRate) * 2 * 600; // ten minutes
    for (const video::FlvTag& t : f.tags) {
        if (t.type != video::FlvTag::Audio || t.data.size() < 2)
            continue;
        const auto head = static_cast<uint8_t>(t.data[0]);
        if ((head >> 4) != codec)
            break; // the format changes: what came before plays
        swf::SoundFormat fmt;
        fmt.codec = codec;
        fmt.rate = codec == swf::SoundFormat::Speex ? 16000 : swf::soundRateHz((head >> 2) & 3);
        fmt.sixteenBit = true;
        fmt.stereo = codec != swf::SoundFormat::Speex && (head & 1);
        // A fresh decoder for each tag: the tag is decoded from its own start, flushed by finish,
        // and its samples are appended to frames.
        sound::Decoder decoder(fmt);
        // A tag the decoder cannot take gives no sound at all, and what earlier tags decoded is
        // dropped.
        if (!decoder.ok())
            return 0;
        decoder.decode(reinterpret_cast<const uint8_t*>(t.data.constData()) + 1,
                       static_cast<size_t>(t.data.size() - 1), frames);
        decoder.finish(frames);
        if (frames.size() >= kMostSamples) {
            frames.resize(kMostSamples);
            break;
        }
    }
    if (frames.empty())
        return 0;
    // count is in stereo frames, half the number of 16-bit values.
    const int64_t count = static_cast<int64_t>(frames.size() / 2);
    s.data = QByteArray(reinterpret_cast<const char*>(frames.data()),
                        static_cast<qsizetype>(frames.size() * sizeof(int16_t)));
    return mix.addSound(std::move(s), count);
}

// The FLV's sound as one sound of the mixer: codecs whose packets follow on from each other
// (MP3, PCM, Nellymoser) are joined; ADPCM and Speex tags are decoded each on its own.
int addFlvSound(sound::SoundStage& mix, const video::FlvFile& f) {
    // The first audio tag alone decides the path. ADPCM or Speex there sends the whole file to the
    // tag-by-tag decoder.
    for (const video::FlvTag& t : f.tags)
        if (t.type == video::FlvTag::Audio && t.data.size() >= 2) {
            const int codec = static_cast<uint8_t>(t.data[0]) >> 4;
            if (codec == swf::SoundFormat::Adpcm || codec == swf::SoundFormat::Speex)
                return addDecodedFlvSound(mix, f, codec);
            break;
        }
    swf::SoundChar s;
    bool have = false;
    for (const video::FlvTag& t : f.tags) {
        if (t.type != video::FlvTag::Audio || t.data.size() < 2)
            continue;
        // The header byte holds the codec in its top four bits, then two bits for the rate, one
        // for 16-bit samples and one for stereo.
        const auto head = static_cast<uint8_t>(t.data[0]);
        swf::SoundFormat fmt;
        fmt.codec = head >> 4;
        fmt.rate = swf::soundRateHz((head >> 2) & 3);
        fmt.sixteenBit = head & 2;
        fmt.stereo = head & 1;
        if (fmt.codec == 14) { // MP3 at 8 kHz
            fmt.codec = swf::SoundFormat::Mp3;
            fmt.rate = 8000;
        }
        const bool joinable =
            fmt.codec == swf::SoundFormat::Mp3 || fmt.codec == swf::SoundFormat::PcmNative ||
            fmt.codec == swf::SoundFormat::PcmLittle || fmt.codec == swf::SoundFormat::Nelly ||
            fmt.codec == swf::SoundFormat::Nelly8k || fmt.codec == swf::SoundFormat::Nelly16k;
        // Any codec that cannot be joined gives no sound at all, even when earlier tags could be
        // joined.
        if (!joinable)
            return 0;
        if (!have) {
            s.format = fmt;
            have = true;
        } else if (fmt.codec != s.format.codec || fmt.rate != s.format.rate) {
            break; // the format changes: what came before plays
        }
        // The header byte is dropped, and the rest of each tag is appended to one buffer in the
        // first tag's format.
        s.data.append(t.data.constData() + 1, t.data.size() - 1);
    }
    if (!have || s.data.isEmpty())
        return 0;
    // Only MP3 gets a length in output frames, from its frame headers. The other codecs pass 0 to
    // addSound.
    int64_t frames = 0;
    if (s.format.codec == swf::SoundFormat::Mp3) {
        const sound::Mp3Length len =
            sound::mp3Length(reinterpret_cast<const uint8_t*>(s.data.constData()),
                             static_cast<size_t>(s.data.size()));
        frames = sound::toOutputFrames(len.samples, len.rate);
    }
    return mix.addSound(std::move(s), frames);
}

// Restarts the file's sound at fromMs, converted to an in-point in mixer frames (fromMs × kRate /
// 1000) after clamping to between 0 and one day. The mixer sound is made on the first start after
// a play and reused after that.
void startSound(MediaRegistry& r, StreamObject& s, double fromMs) {
    stopSound(r, s);
    sound::SoundStage* mix = r.mixer();
    if (!mix || !s.flv || !s.flv->hasAudio)
        return;
    if (!s.soundId)
        s.soundId = addFlvSound(*mix, *s.flv);
    if (!s.soundId)
        return;
    swf::SoundInfo info;
    info.inPoint = static_cast<uint32_t>(std::clamp(fromMs, 0.0, 86400000.0) * sound::kRate / 1000);
    s.soundHandle = mix->startSound(s.soundId, info, 0);
}

// Takes the tags up to `toMs`: pictures decoded, script data left to report.
void takeTags(StreamObject& s, double toMs) {
    if (!s.flv)
        return;
    const auto& tags = s.flv->tags;
    // Tags are taken in file order while their time is at most toMs. Only video tags reach the
    // decoder: sound plays through the mixer, and advance reports script data through nextScript.
    while (s.nextTag < tags.size() && double(tags[s.nextTag].timeMs) <= toMs) {
        const video::FlvTag& t = tags[s.nextTag++];
        if (t.type == video::FlvTag::Video)
            s.video.feed(t.data);
    }
}

// Returns the stream to its state before any play. The file, its size and soundId stay; play and
// close clear those themselves.
void resetPlayback(MediaRegistry& r, StreamObject& s) {
    stopSound(r, s);
    s.playing = s.paused = s.started = s.pendingPlay = s.notFound = s.bufferFull = false;
    s.pausedAt = 0;
    s.nextTag = s.nextScript = 0;
    s.video.reset();
    s.queued.clear();
    s.fps = 0;
}

// Adds the stream to the list that frame() advances, once.
void keep(MediaRegistry& r, StreamObject* s) {
    if (std::find(r.streams.begin(), r.streams.end(), s) == r.streams.end())
        r.streams.push_back(s);
}

// Drops everything of the previous play and reads the file only through a connected NetConnection.
// Whether the file was found is decided now, but the notice (Play.Start or StreamNotFound) waits
// for the next frame. A file that cannot be read, or is not FLV, counts as not found.
Value play(Call& c) {
    StreamObject* s = stream(c);
    if (!s)
        return Value();
    MediaRegistry& r = registryOf(c);
    resetPlayback(r, *s);
    s->flv.reset();
    s->bytes = 0;
    s->soundId = 0;
    auto* nc = dynamic_cast<ConnectionObject*>(s->connection);
    std::optional<QByteArray> bytes;
    if (nc && nc->connected && c.count() > 0)
        bytes = readLocalMedia(r.stage.state().movie.baseDir, c.string(0).text(), kMaxFlvBytes);
    if (bytes)
        s->flv = video::readFlv(*bytes);
    s->pendingPlay = true;
    s->notFound = !s->flv;
    if (s->flv) {
        s->bytes = bytes->size();
        // The first picture shows at once, before the stream's clock starts.
        const auto& tags = s->flv->tags;
        // Feeds the tags up to each video tag's time until a picture decodes, and nextTag stays
        // after them.
        for (size_t i = 0; i < tags.size() && !s->video.picture(); ++i)
            if (tags[i].type == video::FlvTag::Video)
                takeTags(*s, double(tags[i].timeMs));
    }
    keep(r, s);
    return Value();
}

// pause() with no argument toggles, and pause(true) or pause(false) sets. Only a playing stream
// pauses, and asking for the current state sends nothing. Unpausing moves startClock so the time
// carries on from pausedAt, and the sound restarts there.
Value pause(Call& c) {
    StreamObject* s = stream(c);
    if (!s || !s->playing)
        return Value();
    MediaRegistry& r = registryOf(c);
    const bool want = c.count() > 0 && !c.arg(0).isUndefined() ? c.boolean(0) : !s->paused;
    if (want == s->paused)
        return Value();
    if (want) {
        s->pausedAt = streamTimeMs(r, *s);
        s->paused = true;
        stopSound(r, *s);
        s->queued.push_back({QStringLiteral("NetStream.Pause.Notify"), QStringLiteral("status")});
    } else {
        s->paused = false;
        s->startClock = r.clock() - s->pausedAt;
        startSound(r, *s, s->pausedAt);
        s->queued.push_back({QStringLiteral("NetStream.Unpause.Notify"), QStringLiteral("status")});
    }
    keep(r, s);
    return Value();
}

// seek(seconds) clamps the target to between 0 and lastTimeMs and restarts the decoder at the last
// key frame at or before it. It then decodes forward to the target, so the picture shown is the
// one at that time. Script data before the target is skipped, and a script tag exactly at the
// target is reported by the next advance.
Value seek(Call& c) {
    StreamObject* s = stream(c);
    if (!s || !s->flv || !s->started)
        return Value();
    MediaRegistry& r = registryOf(c);
    double to = c.number(0) * 1000;
    if (!std::isfinite(to) || to < 0)
        to = 0;
    to = std::min(to, double(s->flv->lastTimeMs));
    // Decode from the last key frame at or before the target.
    const auto& tags = s->flv->tags;
    size_t from = 0;
    // Example: with key frames at 0 and 4000 ms and a target of 5500 ms, from is the 4000 ms tag,
    // and tags from there up to 5500 ms are decoded.
    for (size_t i = 0; i < tags.size() && double(tags[i].timeMs) <= to; ++i)
        if (tags[i].type == video::FlvTag::Video &&
            (static_cast<uint8_t>(tags[i].data[0]) >> 4) == 1)
            from = i;
    s->nextTag = from;
    s->video.restart();
    takeTags(*s, to);
    s->nextScript = 0;
    while (s->nextScript < s->flv->scripts.size() &&
           double(s->flv->scripts[s->nextScript].timeMs) < to)
        ++s->nextScript;
    if (!s->playing) {
        // Seeking a stream that has ended plays it again from there.
        s->playing = true;
    }
    s->pausedAt = to;
    // startClock is set so that streamTimeMs gives the target now. While paused, pausedAt gives
    // it.
    s->startClock = r.clock() - to;
    if (!s->paused)
        startSound(r, *s, to);
    s->queued.push_back({QStringLiteral("NetStream.Seek.Notify"), QStringLiteral("status")});
    keep(r, s);
    return Value();
}

// Ends playback and forgets the file, with no notice. A close called from a handler during advance
// is caught there by the flv checks.
Value closeStream(Call& c) {
    StreamObject* s = stream(c);
    if (!s)
        return Value();
    resetPlayback(registryOf(c), *s);
    s->flv.reset();
    s->bytes = 0;
    return Value();
}

// A value that is not finite, or is zero or below, sets 0. With 0, any file that was read fills
// the buffer at Play.Start.
Value setBufferTime(Call& c) {
    if (StreamObject* s = stream(c)) {
        const double t = c.number(0);
        s->bufferTime = std::isfinite(t) && t > 0 ? t : 0;
    }
    return Value();
}

Value noop(Call&) {
    return Value();
}

// Script data as script values: objects keep the file's order, dates are Date objects.
Value amfValue(Machine& m, const video::AmfValue& a) {
    using T = video::AmfValue::Type;
    switch (a.type) {
    case T::Undefined:
        return Value();
    case T::Null:
        return Value(static_cast<Object*>(nullptr));
    case T::Number:
        return Value(a.number);
    case T::Boolean:
        // Booleans are held in the number field, and any nonzero value is true.
        return Value(a.number != 0);
    case T::String:
        return Value(a.string);
    // A Date is built from its millisecond number through the global Date constructor. Without
    // one, the number itself is returned.
    case T::Date: {
        if (Object* ctor = m.global() ? m.get(m.global(), m.name(u"Date")).asObject() : nullptr) {
            const Value args[] = {Value(a.number)};
            return m.construct(Value(ctor), args);
        }
        return Value(a.number);
    }
    case T::Array: {
        std::vector<Value> items;
        for (const video::AmfValue& i : a.items)
            items.push_back(amfValue(m, i));
        return Value(m.newArray(std::move(items)));
    }
    case T::Object: {
        Object* o = m.newObject();
        for (const auto& [name, v] : a.members)
            m.set(o, m.name(name), amfValue(m, v));
        return Value(o);
    }
    }
    return Value();
}

void MediaRegistry::send(StreamObject* s, const Status& st) {
    Machine& m = stage.machine();
    const Value args[] = {Value(statusObject(m, st))};
    // callMethodFromHost returns false when the stream does not handle the call, and only then
    // does the level matter.
    if (m.callMethodFromHost(s, m.name(u"onStatus"), args))
        return;
    // Errors nobody on the stream listens for go to System.onStatus.
    if (st.level == u"error")
        if (Object* system = m.get(m.global(), m.name(u"System")).asObject())
            m.callMethodFromHost(system, m.name(u"onStatus"), args);
}

// One frame of a stream, in a fixed order: the pending play's outcome, then queued notices, then
// pictures and script data up to the stream time, then the fps window, and last the end of the
// file. Handlers called along the way may close or replay the stream, so flv is checked again
// after them.
void MediaRegistry::advance(StreamObject* s) {
    Machine& m = stage.machine();
    if (s->pendingPlay) {
        s->pendingPlay = false;
        if (s->notFound) {
            send(s, {QStringLiteral("NetStream.Play.StreamNotFound"), QStringLiteral("error")});
            return;
        }
        s->started = s->playing = true;
        s->startClock = clock();
        s->fpsClock = clock();
        s->fpsFrames = s->video.pictures();
        send(s, {QStringLiteral("NetStream.Play.Start"), QStringLiteral("status")});
        startSound(*this, *s, 0);
        // The whole file is at hand: the buffer fills when the stream holds as much as it
        // asks for, and otherwise the stream plays from what it has.
        s->bufferFull = s->flv && double(s->flv->lastTimeMs) >= s->bufferTime * 1000;
        if (s->bufferFull)
            send(s, {QStringLiteral("NetStream.Buffer.Full"), QStringLiteral("status")});
    }
    std::vector<Status> queued;
    // Swapped out first, so notices queued by handlers during this loop wait for the next frame.
    queued.swap(s->queued);
    for (const Status& st : queued)
        send(s, st);
    if (!s->flv || !s->playing)
        return;
    const double now = streamTimeMs(*this, *s);
    takeTags(*s, now);
    // Each script data tag becomes a call, on the stream, of the method the tag names, with the
    // tag's value converted.
    while (s->flv && s->nextScript < s->flv->scripts.size() &&
           double(s->flv->scripts[s->nextScript].timeMs) <= now) {
        const video::FlvScript& sc = s->flv->scripts[s->nextScript++];
        const Value args[] = {amfValue(m, sc.value)};
        m.callMethodFromHost(s, m.name(sc.name), args);
        if (!s->flv)
            return; // the handler closed the stream
    }
    // Once a second of movie clock has passed, fps is recomputed from the pictures decoded in that
    // window. Example: 24 pictures over 1000 ms give 24.
    if (clock() - s->fpsClock >= 1000) {
        s->fps = (s->video.pictures() - s->fpsFrames) * 1000 / (clock() - s->fpsClock);
        s->fpsClock = clock();
        s->fpsFrames = s->video.pictures();
    }
    // The end comes once the stream time reaches the last tag and every tag has been taken. The
    // stream stops at lastTimeMs and sends Flush and Stop, then Empty only when Full was sent for
    // this play.
    if (!s->paused && s->flv && now >= double(s->flv->lastTimeMs) &&
        s->nextTag >= s->flv->tags.size()) {
        s->pausedAt = double(s->flv->lastTimeMs);
        s->playing = false;
        s->fps = 0;
        send(s, {QStringLiteral("NetStream.Buffer.Flush"), QStringLiteral("status")});
        send(s, {QStringLiteral("NetStream.Play.Stop"), QStringLiteral("status")});
        if (s->bufferFull)
            send(s, {QStringLiteral("NetStream.Buffer.Empty"), QStringLiteral("status")});
        s->bufferFull = false;
    }
}

// Runs once a frame: first last frame's connection failures, then each stream, then the videos'
// pictures. The connection and stream lists are swapped out or copied before their loops, because
// handlers may connect or play again and add to them.
void MediaRegistry::frame() {
    Machine& m = stage.machine();
    std::vector<ConnectionObject*> failing;
    failing.swap(connections);
    for (ConnectionObject* nc : failing) {
        const auto failure = std::exchange(nc->failure, ConnectionObject::Failure::None);
        if (failure == ConnectionObject::Failure::Empty) {
            m.callMethodFromHost(nc, m.name(u"onStatus"), {});
        } else if (failure == ConnectionObject::Failure::ConnectFailed) {
            // A failed attempt counts as closed: uri hides and close sends nothing.
            nc->attempted = false;
            sendConnection(
                m, nc, {QStringLiteral("NetConnection.Connect.Failed"), QStringLiteral("error")});
        }
    }
    const std::vector<StreamObject*> now = streams;
    for (StreamObject* s : now)
        advance(s);
    // Streams with nothing left to do leave the list. A later play, pause or seek adds them back
    // through keep.
    std::erase_if(streams, [](StreamObject* s) {
        return !s->pendingPlay && s->queued.empty() && (!s->playing || !s->flv);
    });
    for (VideoObject* v : videos)
        if (DisplayObject* d = v->display()) {
            // Each video's place shows its stream's current picture, or none once cleared. While a
            // picture shows, the whole view is redrawn, because the stream may have moved on.
            d->scriptedPicture = v->source && !v->cleared ? v->source->video.picture() : nullptr;
            // A playing stream's picture moves on with the frame clock.
            if (d->scriptedPicture)
                stage.state().changes.markAll();
        }
    std::erase_if(videos, [](VideoObject* v) { return v->parent.expired(); });
}

// ---- Video

void addVideoFigures(Machine& m, Object* proto);

// One VideoObject for each parent clip and depth, found again when the timeline asks about the
// same place and made otherwise. Making one also adds width, height, smoothing and deblocking to
// the prototype, once.
VideoObject* MediaRegistry::videoFor(TimelineInstance& parent, DisplayObject& obj) {
    for (VideoObject* v : videos)
        if (v->parent.lock().get() == &parent && v->depth == obj.depth)
            return v;
    auto* v = stage.machine().make<VideoObject>(videoProto);
    addVideoFigures(stage.machine(), videoProto);
    v->parent = parent.weak_from_this();
    v->depth = obj.depth;
    videos.push_back(v);
    return v;
}

// Own properties win. Otherwise _x, _y, _visible, _name and _parent come from the placed object,
// with positions turned from the matrix's twips into pixels. Other names, or a video whose place
// is gone, fall through to the ordinary lookup.
bool VideoObject::hookGet(Machine& m, Name n, Value& out) {
    if (findOwn(n, m.version()))
        return false;
    DisplayObject* d = display();
    if (!d)
        return false;
    if (n == m.name(u"_x")) {
        out = Value(d->matrix.dx() / 20.0);
    } else if (n == m.name(u"_y")) {
        out = Value(d->matrix.dy() / 20.0);
    } else if (n == m.name(u"_visible")) {
        out = Value(d->visible);
    } else if (n == m.name(u"_name")) {
        out = Value(d->name);
    } else if (n == m.name(u"_parent")) {
        std::shared_ptr<TimelineInstance> p = parent.lock();
        out = p && p->object ? Value(p->object) : Value();
    } else {
        return false;
    }
    return true;
}

// _x and _y replace only the matrix's translation, rounded to whole twips and clamped to ±1e9, and
// a value that is not finite sets 0. Example: _x = 12.34 stores 247 twips. Other names, or a place
// that is gone, return false to the machine.
bool VideoObject::hookSet(Machine& m, Name n, const Value& v) {
    DisplayObject* d = display();
    if (!d)
        return false;
    auto twips = [&](double px) {
        return std::isfinite(px) ? std::round(std::clamp(px * 20, -1e9, 1e9)) : 0.0;
    };
    const QTransform& t = d->matrix;
    if (n == m.name(u"_x")) {
        d->matrix.setMatrix(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(),
                            twips(m.toNumber(v)), t.dy(), t.m33());
    } else if (n == m.name(u"_y")) {
        d->matrix.setMatrix(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.dx(),
                            twips(m.toNumber(v)), t.m33());
    } else if (n == m.name(u"_visible")) {
        d->visible = m.toBoolean(v);
    } else {
        return false;
    }
    return true;
}

// width, height, smoothing and deblocking: read through the prototype, listed with a video's
// properties. The player adds them when the first video is placed on stage.
Value videoFigure(Call& c) {
    // Magic 0 and 1 give the shown picture's size in pixels, which is 0 when cleared or with no
    // stream. Magic 2 gives smoothing, from the script if it set it and otherwise from the video
    // character. Magic 3 gives deblocking as set.
    auto* v = script::thisAs<VideoObject>(c);
    DisplayObject* d = v ? v->display() : nullptr;
    if (!d)
        return Value();
    auto* self = static_cast<script::NativeFunction*>(c.callee);
    const QImage* pic = v->source && v->source->video.picture() && !v->cleared
                            ? v->source->video.picture().get()
                            : nullptr;
    const auto* stream = std::get_if<swf::VideoStreamChar>(d->character);
    switch (self ? self->magic : -1) {
    case 0:
        return Value(pic ? double(pic->width()) : 0.0);
    case 1:
        return Value(pic ? double(pic->height()) : 0.0);
    case 2:
        return Value(v->smoothingSet ? v->smoothing : stream && stream->smoothing);
    case 3:
        return Value(double(v->deblocking));
    }
    return Value();
}

// Only smoothing and deblocking take a write; a write to width or height has no effect.
Value setVideoFigure(Call& c) {
    auto* v = script::thisAs<VideoObject>(c);
    auto* self = static_cast<script::NativeFunction*>(c.callee);
    if (!v || !self)
        return Value();
    if (self->magic == 2) {
        v->smoothing = c.boolean(0);
        v->smoothingSet = true;
    } else if (self->magic == 3) {
        v->deblocking = c.int32(0);
    }
    return Value();
}

void addVideoFigures(Machine& m, Object* proto) {
    static const char16_t* const kFigures[] = {u"width", u"height", u"smoothing", u"deblocking"};
    if (!proto || proto->findOwn(m.name(u"width"), m.version()))
        return;
    for (int i = 0; i < 4; ++i)
        m.defineAccessor(proto, QStringView(kFigures[i]), videoFigure, setVideoFigure, 0, i);
}

Value videoCtor(Call& c) {
    return Value(script::constructedAs<VideoObject>(c, registryOf(c).videoProto));
}

// Anything that is not a NetStream detaches the video, leaving source null. The picture is set at
// once, so a stream's first picture, decoded in play, shows before the next frame.
Value attachVideo(Call& c) {
    auto* v = script::thisAs<VideoObject>(c);
    if (!v)
        return Value();
    v->source = dynamic_cast<StreamObject*>(c.arg(0).asObject());
    v->cleared = false;
    if (DisplayObject* d = v->display())
        d->scriptedPicture = v->source ? v->source->video.picture() : nullptr;
    return Value();
}

// The video stays blank until attachVideo is called again, even while its stream plays on.
Value clearVideo(Call& c) {
    if (auto* v = script::thisAs<VideoObject>(c)) {
        v->cleared = true;
        if (DisplayObject* d = v->display())
            d->scriptedPicture.reset();
    }
    return Value();
}

// ---- Camera and Microphone: a player with no devices has none to give.

Value nullResult(Call&) {
    // Camera.get and Microphone.get answer null.
    return Value(static_cast<Object*>(nullptr));
}

Value emptyNames(Call& c) {
    return Value(c.machine.newArray());
}

Value plainCtor(Call&) {
    return Value();
}

// A device class whose constructor does nothing, with get(), a names list that is always empty,
// and setter methods that do nothing.
void installDevice(Machine& m, Object& global, const char16_t* name,
                   std::initializer_list<const char16_t*> methods) {
    Object* proto = m.newObject();
    script::NativeFunction* ctor = m.newClass(plainCtor, proto);
    // Players before version 6 had no devices to offer.
    m.defineValue(&global, QStringView(name), Value(ctor),
                  script::attr::Hidden | script::attr::Version6Up);
    // `get` is a plain (enumerable, deletable) function with a prototype of its own.
    script::giveOwnPrototype(m, m.defineMethod(ctor, u"get", nullResult, 0));
    m.defineAccessor(ctor, u"names", emptyNames, nullptr);
    for (const char16_t* method : methods)
        m.defineMethod(proto, QStringView(method), noop);
}

} // namespace

// Makes the three classes and the two device stubs, then hooks the registry into the stage. The
// hooks are frame() on each frame, marking of the prototypes and listed objects for the collector,
// and a VideoObject for a placed object only when it shows a video character.
void installNetStream(ScriptStage& stage, Object& global) {
    Machine& m = stage.machine();
    MediaRegistry& r = stage.extension<MediaRegistry>();
    using namespace script::attr;
    // Video and connections came with version 6 players.
    constexpr uint16_t kSince = Hidden | Version6Up;

    r.connectionProto = m.newObject();
    m.defineValue(&global, u"NetConnection", Value(m.newClass(connectionCtor, r.connectionProto)),
                  kSince);
    m.defineMethod(r.connectionProto, u"connect", connect);
    m.defineMethod(r.connectionProto, u"close", closeConnection);
    m.defineMethod(r.connectionProto, u"call", noop);
    m.defineMethod(r.connectionProto, u"addHeader", noop);

    r.streamProto = m.newObject();
    m.defineValue(&global, u"NetStream", Value(m.newClass(streamCtor, r.streamProto)), kSince);
    struct Method {
        const char16_t* name;
        NativeFn fn;
    };
    const Method streamMethods[] = {
        {u"play", play},
        {u"pause", pause},
        {u"seek", seek},
        {u"close", closeStream},
        {u"setBufferTime", setBufferTime},
        {u"attachAudio", noop},
        {u"attachVideo", noop},
        {u"publish", noop},
        {u"send", noop},
        {u"receiveAudio", noop},
        {u"receiveVideo", noop},
    };
    for (const Method& me : streamMethods)
        m.defineMethod(r.streamProto, QStringView(me.name), me.fn);
    r.videoProto = m.newObject();
    m.defineValue(&global, u"Video", Value(m.newClass(videoCtor, r.videoProto)), kSince);
    m.defineMethod(r.videoProto, u"attachVideo", attachVideo);
    m.defineMethod(r.videoProto, u"clear", clearVideo);

    installDevice(m, global, u"Camera",
                  {u"setCursor", u"setKeyFrameInterval", u"setLoopback", u"setMode",
                   u"setMotionLevel", u"setQuality"});
    installDevice(m, global, u"Microphone",
                  {u"setGain", u"setRate", u"setSilenceLevel", u"setUseEchoSuppression"});

    stage.onFrame([&r] { r.frame(); });
    stage.onMark([&r](script::Tracer& t) {
        t.mark(r.connectionProto);
        t.mark(r.streamProto);
        t.mark(r.videoProto);
        for (StreamObject* s : r.streams)
            t.mark(s);
        for (VideoObject* v : r.videos)
            t.mark(v);
        for (ConnectionObject* nc : r.connections)
            t.mark(nc);
    });
    stage.onNamedObject([&r](TimelineInstance& parent, DisplayObject& obj) -> Object* {
        if (!obj.character || !std::holds_alternative<swf::VideoStreamChar>(*obj.character))
            return nullptr;
        return r.videoFor(parent, obj);
    });
}

} // namespace engine
