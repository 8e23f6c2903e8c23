// The Sound object: a sound bound to a clip (or to the movie as a whole), attached by its
// exported name or loaded from a local MP3 file, started and stopped by script, and the
// volume and channel transform of its clip, which every Sound object of that clip shares.
// A Sound names its clip by path: a clip renamed or removed leaves it with nothing to govern
// (every getter answers undefined), and a new clip at that path is governed afresh.
#include "engine/sound/decoder.h"
#include "engine/sound/sound_channel.h"
#include "engine/sound/sound_stage.h"
#include "engine/timeline/local_media.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/sound_scopes.h"
#include "engine/timeline/textfield_class.h"

#include "engine/script/builtins/builtin_support.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace engine {

using script::Call;
using script::Machine;
using script::NativeFn;
using script::Object;
using script::Value;

namespace {

// The biggest MP3 file loadSound reads.
constexpr qint64 kMaxMp3Bytes = 64 << 20;
// The most MP3 data all loaded files together keep.
constexpr qsizetype kMaxLoadedBytes = 256 << 20;

class SoundObject : public Object {
  public:
    using Object::Object;

    bool global = true;
    QString path;
    // A sound loaded from a file has settings of its own, fresh with each load, that no clip
    // shares and that stay when the clip it was made for is gone (a load while that clip is
    // missing has none).
    bool ownScope = false;
    SoundScope own;
    // The sound: one of the movie's (attached) or one loaded from a file.
    int soundId = 0;
    int64_t durationMs = -1; // -1: no sound
    int handle = 0;
    double startedAt = -1; // the movie clock when it started, for a silent player
    double offsetMs = 0;
    int loops = 1;
    bool completed = false;
    double heldMs = 0; // the position of a sound that stopped
    // Sounds this object started before its latest that still play: each reports its end.
    struct Play {
        int handle = 0;
        double startedAt = 0, offsetMs = 0;
        int loops = 1;
    };
    std::vector<Play> earlier;
    Object* id3 = nullptr;
    Object* loadedId3 = nullptr; // the tags of a load not reported yet
    int64_t bytesTotal = -1;
    bool streaming = false; // starts once its load is reported
    int64_t loadedMs = 0;   // the length of a loaded file, reported with its load
    bool pendingId3 = false, pendingLoad = false, loadOk = false;

    void trace(script::Tracer& t) override {
        Object::trace(t);
        t.mark(id3);
        t.mark(loadedId3);
    }
    // duration, position and id3 are the object's own, answered live, and never listed.
    bool hookGet(Machine& m, script::Name n, Value& out) override;
};

// A file's ID3 tags: an object of no class, that reads as undefined.
class Id3Object : public Object {
  public:
    Id3Object() : Object(nullptr) {}
    bool hookPrimitive(Machine&, int, Value& out) override {
        out = Value();
        return true;
    }
};

struct SoundRegistry {
    explicit SoundRegistry(ScriptStage& s) : stage(s) {}
    ScriptStage& stage;
    SoundScopes scopes;
    std::vector<SoundObject*> live; // with a sound started or a load to report
    std::set<int> ended;            // mixer handles that have played out
    std::map<QString, int> loaded;  // files loaded so far, by address, as the mixer's sounds
    qsizetype loadedBytes = 0;
    Object* proto = nullptr;

    sound::SoundStage* mixer() { return stage.state().sound; }

    void keep(SoundObject* o) {
        if (std::find(live.begin(), live.end(), o) == live.end())
            live.push_back(o);
    }
    void frame();
    void reportLoad(SoundObject* o);
};

SoundRegistry& registryOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host()).extension<SoundRegistry>();
}

SoundObject* self(Call& c) {
    return script::thisAs<SoundObject>(c);
}

// The clip a Sound governs, or null (global, or a path that names nothing now).
TimelineInstance* targetOf(SoundRegistry& r, const SoundObject& o) {
    if (o.global)
        return nullptr;
    return r.stage.resolve(r.stage.state().root.get(), o.path);
}

// The scope a Sound's settings live in, or null when its clip is gone.
SoundScope* scopeOf(SoundRegistry& r, SoundObject& o) {
    if (o.ownScope)
        return &o.own;
    if (o.global)
        return &r.scopes.global();
    TimelineInstance* t = targetOf(r, o);
    return t ? &r.scopes.of(*t) : nullptr;
}

// A whole number as the player takes it for volumes and channel shares: newer players turn
// what does not fit (NaN among it) into the lowest integer, older ones wrap it.
int32_t intArg(Call& c, const Value& v) {
    const double d = c.machine.toNumber(v);
    if (c.version() >= 9) {
        if (!std::isfinite(d) || d >= 2147483648.0 || d < -2147483648.0)
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(d);
    }
    return script::toInt32(d);
}

void pushTransforms(SoundRegistry& r) {
    if (sound::SoundStage* mix = r.mixer())
        r.scopes.apply(*mix);
}

Value soundCtor(Call& c) {
    SoundRegistry& r = registryOf(c);
    SoundObject* o = script::constructedAs<SoundObject>(c, r.proto);
    if (c.count() > 0) {
        const Value& t = c.arg(0);
        o->global = false;
        if (TimelineInstance* clip = ScriptStage::instanceOf(t)) {
            o->path = r.stage.dotPathOf(*clip);
        } else if (auto* field = dynamic_cast<TextFieldObject*>(t.asObject());
                   field && field->parent()) {
            // A text field has no sounds of its own: the clip holding it governs them.
            o->path = r.stage.dotPathOf(*field->parent());
        } else if (!t.isUndefined() && !t.isNull()) {
            // A path in a string counts from the root.
            o->path = c.machine.toString(t).text();
        } else {
            o->global = true;
        }
    }
    return Value(o);
}

Value getVolume(Call& c) {
    SoundObject* o = self(c);
    SoundScope* s = o ? scopeOf(registryOf(c), *o) : nullptr;
    return s ? Value(double(s->volume)) : Value();
}

Value setVolume(Call& c) {
    SoundObject* o = self(c);
    SoundRegistry& r = registryOf(c);
    if (SoundScope* s = o ? scopeOf(r, *o) : nullptr) {
        s->volume = c.count() > 0 ? intArg(c, c.arg(0)) : 0;
        pushTransforms(r);
    }
    return Value();
}

Value getPan(Call& c) {
    SoundObject* o = self(c);
    SoundScope* s = o ? scopeOf(registryOf(c), *o) : nullptr;
    return s ? Value(double(s->pan())) : Value();
}

Value setPan(Call& c) {
    SoundObject* o = self(c);
    SoundRegistry& r = registryOf(c);
    if (SoundScope* s = o ? scopeOf(r, *o) : nullptr) {
        s->setPan(c.count() > 0 ? intArg(c, c.arg(0)) : 0);
        pushTransforms(r);
    }
    return Value();
}

Value getTransform(Call& c) {
    SoundObject* o = self(c);
    SoundScope* s = o ? scopeOf(registryOf(c), *o) : nullptr;
    if (!s)
        return Value();
    Machine& m = c.machine;
    Object* t = m.newObject();
    m.set(t, m.name(u"ll"), Value(double(s->ll)));
    m.set(t, m.name(u"lr"), Value(double(s->lr)));
    m.set(t, m.name(u"rr"), Value(double(s->rr)));
    m.set(t, m.name(u"rl"), Value(double(s->rl)));
    return Value(t);
}

Value setTransform(Call& c) {
    SoundObject* o = self(c);
    SoundRegistry& r = registryOf(c);
    SoundScope* s = o ? scopeOf(r, *o) : nullptr;
    Object* from = c.arg(0).asObject();
    if (!s || !from)
        return Value();
    Machine& m = c.machine;
    const std::pair<const char16_t*, int32_t*> fields[] = {
        {u"ll", &s->ll}, {u"lr", &s->lr}, {u"rr", &s->rr}, {u"rl", &s->rl}};
    for (const auto& [name, field] : fields) {
        // Only the object's own shares count, not those of its prototypes.
        const script::Property* own = m.findVisible(from, m.name(QStringView(name)));
        if (!own)
            continue;
        const Value v = own->accessor() ? m.get(from, m.name(QStringView(name))) : own->value;
        // A share with a fraction is not taken.
        if (v.isNumber() && std::isfinite(v.number()) && std::trunc(v.number()) != v.number())
            continue;
        *field = m.toInt32(v);
    }
    pushTransforms(r);
    return Value();
}

Value attachSound(Call& c) {
    SoundObject* o = self(c);
    if (!o || c.count() == 0)
        return Value();
    SoundRegistry& r = registryOf(c);
    const MovieData& movie = r.stage.state().movie;
    const int id = movie.exportedId(c.string(0).text());
    const swf::Character* ch = movie.character(id);
    const auto* sc = ch ? std::get_if<swf::SoundChar>(ch) : nullptr;
    if (!sc)
        return Value();
    o->soundId = id;
    const int rate = sc->format.codedRate();
    o->durationMs = rate > 0 ? std::llround(double(sc->sampleCount) * 1000 / rate) : 0;
    o->handle = 0;
    o->startedAt = -1;
    return Value();
}

// The mixer tells when a sound has played out; the next frame reports it.
void watchEnd(SoundRegistry& r, sound::SoundStage& mix, int handle) {
    if (handle)
        mix.onFinished(handle, [&r, handle] { r.ended.insert(handle); });
}

double clockOf(SoundRegistry& r) {
    return r.stage.state().clockMs;
}

Value start(Call& c) {
    SoundObject* o = self(c);
    if (!o || !o->soundId)
        return Value();
    SoundRegistry& r = registryOf(c);
    if (!o->global && !targetOf(r, *o))
        return Value();
    double offset = c.count() > 0 ? c.number(0) : 0;
    if (!std::isfinite(offset) || offset < 0)
        offset = 0;
    offset = std::min(offset, 86400.0);
    double loops = c.count() > 1 ? c.number(1) : 1;
    if (o->startedAt >= 0 && !o->completed && o->earlier.size() < 64)
        o->earlier.push_back({o->handle, o->startedAt, o->offsetMs, o->loops});
    o->loops = std::isfinite(loops) ? static_cast<int>(std::clamp(loops, 1.0, 65535.0)) : 1;
    o->offsetMs = offset * 1000;
    o->heldMs = 0;
    o->startedAt = clockOf(r);
    o->completed = false;
    o->handle = 0;
    o->completed = false;
    if (sound::SoundStage* mix = r.mixer()) {
        swf::SoundInfo info;
        info.inPoint = static_cast<uint32_t>(offset * sound::kRate);
        info.loops = static_cast<uint16_t>(o->loops);
        TimelineInstance* t = targetOf(r, *o);
        const int group = t ? r.scopes.groupOf(*t) : 0;
        pushTransforms(r);
        o->handle = mix->startSound(o->soundId, info, group);
        watchEnd(r, *mix, o->handle);
    }
    r.keep(o);
    return Value();
}

double positionMs(SoundRegistry& r, SoundObject& o);
// Stops the object's sound where it is: its position stays.
void halt(SoundRegistry& r, SoundObject& o);

Value stop(Call& c) {
    SoundObject* o = self(c);
    if (!o)
        return Value();
    SoundRegistry& r = registryOf(c);
    sound::SoundStage* mix = r.mixer();
    if (c.count() > 0 && !c.arg(0).isUndefined()) {
        const int id = r.stage.state().movie.exportedId(c.string(0).text());
        if (!id)
            return Value();
        if (mix)
            mix->stopSound(id);
        for (SoundObject* s : r.live)
            if (s->soundId == id)
                halt(r, *s);
        return Value();
    }
    TimelineInstance* t = targetOf(r, *o);
    if (!o->global && !t)
        return Value();
    if (mix) {
        if (o->global)
            mix->stopEventSounds();
        else
            mix->stopGroup(r.scopes.groupOf(*t));
    }
    if (o->global) {
        for (SoundObject* s : r.live)
            halt(r, *s);
    }
    halt(r, *o);
    return Value();
}

// Where the sound this object started last is, in ms.
double positionMs(SoundRegistry& r, SoundObject& o) {
    if (o.completed)
        return double(o.durationMs);
    if (o.startedAt < 0)
        return o.heldMs;
    if (sound::SoundStage* mix = r.mixer(); mix && o.handle && mix->rendered() > 0) {
        const auto frames = mix->position(o.handle);
        return frames ? double(*frames) * 1000 / sound::kRate : 0;
    }
    const double played = clockOf(r) - o.startedAt + o.offsetMs;
    if (o.durationMs <= 0)
        return 0;
    return std::fmod(std::min(played, double(o.durationMs) * o.loops), double(o.durationMs) + 1);
}

void halt(SoundRegistry& r, SoundObject& o) {
    o.heldMs = positionMs(r, o);
    o.startedAt = -1;
    o.completed = false;
    o.earlier.clear();
}

Value getPosition(Call& c) {
    SoundObject* o = self(c);
    if (!o || o->durationMs < 0)
        return Value();
    SoundRegistry& r = registryOf(c);
    if (!o->global && !targetOf(r, *o))
        return Value();
    return Value(std::floor(positionMs(r, *o)));
}

Value getDuration(Call& c) {
    SoundObject* o = self(c);
    if (!o || o->durationMs < 0)
        return Value();
    SoundRegistry& r = registryOf(c);
    if (!o->global && !targetOf(r, *o))
        return Value();
    return Value(double(o->durationMs));
}

Value getId3(Call& c) {
    SoundObject* o = self(c);
    return o && o->id3 ? Value(o->id3) : Value();
}

Value getBytesLoaded(Call& c) {
    SoundObject* o = self(c);
    return o && o->bytesTotal >= 0 && !o->pendingLoad ? Value(double(o->bytesTotal)) : Value();
}

Value getBytesTotal(Call& c) {
    SoundObject* o = self(c);
    return o && o->bytesTotal >= 0 ? Value(double(o->bytesTotal)) : Value();
}

Value noop(Call&);

Value loadSound(Call& c) {
    SoundObject* o = self(c);
    if (!o || c.count() == 0)
        return Value();
    SoundRegistry& r = registryOf(c);
    Machine& m = c.machine;
    const bool streaming = c.boolean(1);
    // A loading sound answers duration and position itself from now on: what a script
    // stores there is not kept, unless it stored both before.
    const script::Name durationName = m.name(u"duration"), positionName = m.name(u"position");
    if (!o->findOwn(durationName, m.version()) || !o->findOwn(positionName, m.version())) {
        m.defineAccessor(o, u"duration", getDuration, noop, script::attr::Hidden);
        m.defineAccessor(o, u"position", getPosition, noop, script::attr::Hidden);
    }
    if (!o->findOwn(m.name(u"id3"), m.version()))
        m.defineAccessor(o, u"id3", getId3, noop, script::attr::Hidden);
    o->ownScope = o->ownScope || scopeOf(r, *o);
    o->own = SoundScope();
    o->soundId = 0;
    o->durationMs = 0; // until the load is reported
    o->handle = 0;
    o->startedAt = -1;
    o->id3 = o->loadedId3 = nullptr;
    o->pendingLoad = true;
    o->loadOk = false;
    o->bytesTotal = -1;
    const auto bytes =
        readLocalMedia(r.stage.state().movie.baseDir, c.string(0).text(), kMaxMp3Bytes);
    if (bytes) {
        const sound::Id3Tags tags = sound::readId3(*bytes);
        const QByteArray frames = sound::mp3Frames(*bytes);
        sound::Mp3Length len =
            sound::mp3Length(reinterpret_cast<const uint8_t*>(frames.constData()),
                             static_cast<size_t>(frames.size()));
        if (len.samples > 0 && len.rate > 0) {
            o->loadOk = true;
            o->bytesTotal = bytes->size();
            o->loadedMs = std::llround(double(len.samples) * 1000 / len.rate);
            // The movie's own table has no such sound: keep the file's as an added one, once
            // however often it loads, and only as many as the budget holds.
            sound::SoundStage* mix = r.mixer();
            const QString key = c.string(0).text();
            if (auto it = r.loaded.find(key); mix && it != r.loaded.end()) {
                o->soundId = it->second;
            } else if (mix && r.loadedBytes + frames.size() > kMaxLoadedBytes) {
                o->loadOk = false;
                o->bytesTotal = -1;
            } else if (mix) {
                r.loadedBytes += frames.size();
                swf::SoundChar s;
                s.format.codec = swf::SoundFormat::Mp3;
                s.format.rate = len.rate;
                s.format.stereo = len.stereo;
                s.data = frames;
                o->soundId =
                    mix->addSound(std::move(s), sound::toOutputFrames(len.samples, len.rate));
                r.loaded.emplace(key, o->soundId);
            } else {
                o->soundId = -1;
            }
            if (o->loadOk && (!tags.isEmpty() || bytes->startsWith("ID3"))) {
                // An object of no class: it reads as undefined and equals it.
                Object* id3 = m.make<Id3Object>();
                for (const auto& [name, value] : tags.entries()) {
                    if (name == u"COMM") {
                        // Every comment, in an array.
                        std::vector<Value> all;
                        for (const QString& text : tags.comments)
                            all.emplace_back(text);
                        m.set(id3, m.name(name), Value(m.newArray(std::move(all))));
                        continue;
                    }
                    m.set(id3, m.name(name), Value(value));
                }
                o->loadedId3 = id3;
                o->pendingId3 = true;
            }
        }
    }
    o->streaming = streaming;
    r.keep(o);
    return Value();
}

bool SoundObject::hookGet(Machine& m, script::Name n, Value& out) {
    if (m.version() < 6)
        return false;
    NativeFn fn = nullptr;
    if (n == m.name(u"duration"))
        fn = getDuration;
    else if (n == m.name(u"position"))
        fn = getPosition;
    else if (n == m.name(u"id3"))
        fn = getId3;
    if (!fn || findOwn(n, m.version()))
        return false;
    Call c{m, Value(this), {}};
    out = fn(c);
    return true;
}

Value noop(Call&) {
    return Value();
}

Value checkPolicyFile(Call& c) {
    return self(c) ? Value(false) : Value();
}

Value areSoundsInaccessible(Call&) {
    return Value(false);
}

void SoundRegistry::reportLoad(SoundObject* o) {
    Machine& m = stage.machine();
    sound::SoundStage* mix = mixer();
    o->pendingLoad = false;
    if (o->pendingId3) {
        o->pendingId3 = false;
        o->id3 = std::exchange(o->loadedId3, nullptr);
        const Value yes[] = {Value(true)};
        m.callMethodFromHost(o, m.name(u"onID3"), yes);
    }
    o->durationMs = o->loadedMs;
    if (o->streaming && o->loadOk) {
        o->offsetMs = 0;
        o->loops = 1;
        o->startedAt = clockOf(*this);
        o->completed = false;
        if (mix && o->soundId > 0) {
            o->handle = mix->startSound(o->soundId, swf::SoundInfo{}, 0);
            watchEnd(*this, *mix, o->handle);
        }
    }
    const Value ok[] = {Value(o->loadOk)};
    m.callMethodFromHost(o, m.name(u"onLoad"), ok);
}

void SoundRegistry::frame() {
    Machine& m = stage.machine();
    sound::SoundStage* mix = mixer();
    // A local file loads at once: loads that a report starts are reported in the same pass,
    // a bounded number of times over.
    for (int pass = 0; pass < 16; ++pass) {
        const std::vector<SoundObject*> now = live;
        bool any = false;
        for (SoundObject* o : now) {
            if (!o->pendingLoad)
                continue;
            any = true;
            reportLoad(o);
        }
        if (!any)
            break;
    }
    // Reports run scripts that may start, stop or drop sounds: work on a copy.
    const std::vector<SoundObject*> now = live;
    for (SoundObject* o : now) {
        // Earlier sounds first: they started first.
        for (size_t i = 0; i < o->earlier.size();) {
            const SoundObject::Play p = o->earlier[i];
            const bool over =
                mix && p.handle && mix->rendered() > 0
                    ? ended.erase(p.handle) > 0
                    : clockOf(*this) - p.startedAt + p.offsetMs >= double(o->durationMs) * p.loops;
            if (!over) {
                ++i;
                continue;
            }
            o->earlier.erase(o->earlier.begin() + static_cast<std::ptrdiff_t>(i));
            m.callMethodFromHost(o, m.name(u"onSoundComplete"), {});
        }
        if (o->startedAt < 0 || o->completed)
            continue;
        bool done = false;
        if (mix && o->handle && mix->rendered() > 0)
            done = ended.erase(o->handle) > 0;
        else if (o->durationMs >= 0)
            done = clockOf(*this) - o->startedAt + o->offsetMs >= double(o->durationMs) * o->loops;
        if (done) {
            o->completed = true;
            o->startedAt = -1;
            m.callMethodFromHost(o, m.name(u"onSoundComplete"), {});
        }
    }
    std::erase_if(live, [](SoundObject* o) {
        return !o->pendingLoad && o->startedAt < 0 && o->earlier.empty();
    });
    if (live.empty())
        ended.clear();
}

} // namespace

void installSound(ScriptStage& stage, Object& global) {
    Machine& m = stage.machine();
    SoundRegistry& r = stage.extension<SoundRegistry>();
    r.proto = m.newObject();
    script::NativeFunction* ctor = m.newClass(soundCtor, r.proto);
    m.defineValue(&global, u"Sound", Value(ctor));
    using namespace script::attr;
    constexpr uint16_t kMethod = Hidden | ReadOnly;
    struct Method {
        const char16_t* name;
        script::NativeFn fn;
        uint16_t since = 0;
    };
    const Method methods[] = {
        {u"attachSound", attachSound},
        {u"getBytesLoaded", getBytesLoaded, Version6Up},
        {u"getBytesTotal", getBytesTotal, Version6Up},
        {u"getDuration", getDuration, Version6Up},
        {u"getPan", getPan},
        {u"getPosition", getPosition, Version6Up},
        {u"getTransform", getTransform},
        {u"getVolume", getVolume},
        {u"loadSound", loadSound, Version6Up},
        {u"setDuration", noop, Version6Up},
        {u"setPan", setPan},
        {u"setPosition", noop, Version6Up},
        {u"setTransform", setTransform},
        {u"setVolume", setVolume},
        {u"start", start},
        {u"stop", stop},
    };
    for (const Method& me : methods)
        m.defineMethod(r.proto, QStringView(me.name), me.fn, kMethod | me.since);
    m.defineMethod(r.proto, u"areSoundsInaccessible", areSoundsInaccessible, kMethod | Version6Up);
    // Everything so far is constant, the prototype link and constructor too.
    m.addAttrsToAll(r.proto, ReadOnly);
    m.defineAccessor(r.proto, u"checkPolicyFile", checkPolicyFile, noop, Hidden);
    stage.onFrame([&r] { r.frame(); });
    // A clip's Sound objects govern what its frames start too.
    stage.state().soundGroupOf = [&r](const TimelineInstance& t) { return r.scopes.governing(t); };
    stage.onMark([&r](script::Tracer& t) {
        t.mark(r.proto);
        for (SoundObject* o : r.live)
            t.mark(o);
    });
}

} // namespace engine
