#include "engine/sound/mixer.h"

#include <algorithm>
#include <cmath>

namespace engine::sound {

namespace {

// More voices than this at once are not started: no movie needs them, and a movie that starts
// a sound every frame with endless loops must not pile up work without end.
constexpr size_t kMaxEventVoices = 64;
constexpr size_t kMaxStreamVoices = 16;
constexpr float kScale = 1.0f / 32768.0f;

SoundTransform combine(const SoundTransform& outer, const SoundTransform& inner) {
    SoundTransform r;
    r.volume = outer.volume * inner.volume;
    // Output = outer * (inner * input).
    r.leftToLeft = outer.leftToLeft * inner.leftToLeft + outer.rightToLeft * inner.leftToRight;
    r.rightToLeft = outer.leftToLeft * inner.rightToLeft + outer.rightToLeft * inner.rightToRight;
    r.leftToRight = outer.leftToRight * inner.leftToLeft + outer.rightToRight * inner.leftToRight;
    r.rightToRight =
        outer.leftToRight * inner.rightToLeft + outer.rightToRight * inner.rightToRight;
    return r;
}

struct Gains {
    float ll, rl, lr, rr;
};

Gains gains(const SoundTransform& t, double left = 1, double right = 1) {
    const double v = t.volume;
    return {static_cast<float>(t.leftToLeft * v * left),
            static_cast<float>(t.rightToLeft * v * right),
            static_cast<float>(t.leftToRight * v * left),
            static_cast<float>(t.rightToRight * v * right)};
}

// Each input channel to its own speaker, as nearly every sound plays. Four frames a step in
// straight-line code, which the compiler turns into vector instructions.
void addStraight(float* __restrict out, const int16_t* __restrict in, int frames, float l,
                 float r) {
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
        float* o = out + 2 * i;
        const int16_t* s = in + 2 * i;
        o[0] += l * s[0];
        o[1] += r * s[1];
        o[2] += l * s[2];
        o[3] += r * s[3];
        o[4] += l * s[4];
        o[5] += r * s[5];
        o[6] += l * s[6];
        o[7] += r * s[7];
    }
    for (; i < frames; ++i) {
        out[2 * i] += l * in[2 * i];
        out[2 * i + 1] += r * in[2 * i + 1];
    }
}

void addFrames(float* out, const int16_t* in, int frames, const Gains& g) {
    if (g.rl == 0 && g.lr == 0) {
        addStraight(out, in, frames, g.ll * kScale, g.rr * kScale);
        return;
    }
    for (int i = 0; i < frames; ++i) {
        const float l = in[2 * i] * kScale, r = in[2 * i + 1] * kScale;
        out[2 * i] += g.ll * l + g.rl * r;
        out[2 * i + 1] += g.lr * l + g.rr * r;
    }
}

} // namespace

struct Mixer::EventVoice {
    EventStart start;
    std::shared_ptr<DecodedSound> sound;
    int64_t in = 0;
    int64_t out = -1; // -1: to the end of the sound
    int loopsLeft = 1;
    int64_t pos = 0;     // frame of the sound playing next
    int64_t elapsed = 0; // frames played since the start, loops included (the envelope's clock)
    bool done = false;
};

struct Mixer::StreamVoice {
    StreamStart start;
    std::unique_ptr<Decoder> decoder;
    std::vector<int16_t> pcm; // decoded and not yet played
    size_t read = 0;          // samples of pcm already played
    int frame = 0;            // the next frame whose block is decoded
    int64_t framesMade = 0;   // timeline frames decoded since the start
    int64_t made = 0;         // output frames decoded since the start
    int64_t skip = 0;         // output frames still to drop at the start
    int lastBlock = -1;       // the last frame of the timeline that has a block
    int64_t startedAt = 0;
    bool ended = false;
};

Mixer::Mixer(const MovieData& movie, double frameRate) : movie_(movie) {
    double rate = std::isfinite(frameRate) && frameRate >= 1 ? std::min(frameRate, 120.0) : 12.0;
    samplesPerFrame_ = kRate / rate;
}

Mixer::~Mixer() = default;

std::shared_ptr<DecodedSound> Mixer::decoded(int soundId) {
    auto it = decoded_.find(soundId);
    if (it != decoded_.end())
        return it->second;
    const swf::SoundChar* s = nullptr;
    if (auto a = added_.find(soundId); a != added_.end()) {
        s = a->second.get();
    } else {
        const swf::Character* c = movie_.character(soundId);
        s = c ? std::get_if<swf::SoundChar>(c) : nullptr;
    }
    if (!s)
        return nullptr;
    auto d = std::make_shared<DecodedSound>(*s);
    decoded_[soundId] = d;
    return d;
}

bool Mixer::startEvent(const EventStart& s) {
    if (s.info.syncStop) {
        stopSound(s.soundId);
        return false;
    }
    if (s.info.syncNoMultiple)
        for (const auto& v : events_)
            if (!v->done && v->start.soundId == s.soundId)
                return false;
    if (events_.size() >= kMaxEventVoices)
        return false;
    auto sound = decoded(s.soundId);
    if (!sound)
        return false;
    auto v = std::make_unique<EventVoice>();
    v->start = s;
    v->sound = std::move(sound);
    v->in = s.info.inPoint.value_or(0);
    if (s.info.outPoint)
        v->out = *s.info.outPoint;
    v->loopsLeft = std::max(1, s.info.loops);
    v->pos = v->in;
    events_.push_back(std::move(v));
    return true;
}

void Mixer::stopSound(int soundId) {
    for (auto& v : events_)
        if (v->start.soundId == soundId)
            v->done = true;
}

void Mixer::stopHandle(int handle) {
    for (auto& v : events_)
        if (v->start.handle == handle)
            v->done = true;
}

void Mixer::stopGroup(int group) {
    for (auto& v : events_)
        if (v->start.group == group)
            v->done = true;
}

void Mixer::stopEvents() {
    for (auto& v : events_)
        v->done = true;
}

void Mixer::startStream(const StreamStart& s) {
    stopStream(s.key);
    auto v = std::make_unique<StreamVoice>();
    v->start = s;
    v->frame = s.frame;
    v->startedAt = rendered_;
    // A stream that cannot play is still kept, as one that has ended: whoever follows its
    // clock learns that it will not sound.
    v->ended = true;
    const size_t live = static_cast<size_t>(
        std::count_if(streams_.begin(), streams_.end(), [](const auto& x) { return !x->ended; }));
    const swf::Timeline* tl = s.timeline;
    if (tl && tl->streamHead && live < kMaxStreamVoices && s.frame >= 0 &&
        s.frame < static_cast<int>(tl->frames.size())) {
        const auto& frames = tl->frames;
        int firstBlock = -1;
        for (int f = 0; f < static_cast<int>(frames.size()); ++f)
            if (frames[static_cast<size_t>(f)].streamBlock) {
                if (firstBlock < 0)
                    firstBlock = f;
                v->lastBlock = f;
            }
        if (firstBlock >= 0) {
            const swf::StreamHead& head = *tl->streamHead;
            v->decoder = std::make_unique<Decoder>(head.stream);
            // Starting mid-stream drops the samples of the block's first frame that belong to
            // the frames before; the stream's first block drops the encoder's delay.
            int skip = 0;
            if (s.frame <= firstBlock)
                skip = head.latencySeek;
            else if (const auto& b = frames[static_cast<size_t>(s.frame)].streamBlock)
                skip = b->seekSamples;
            v->skip = toOutputFrames(std::clamp(skip, 0, 1 << 16), head.stream.codedRate());
            v->ended = false;
        }
    }
    streams_.push_back(std::move(v));
}

void Mixer::stopStream(uint64_t key) {
    std::erase_if(streams_, [key](const auto& v) { return v->start.key == key; });
}

void Mixer::stopStreams() {
    streams_.clear();
}

void Mixer::addSound(int id, std::shared_ptr<const swf::SoundChar> sound) {
    added_[id] = std::move(sound);
}

void Mixer::setTransform(int group, const SoundTransform& t) {
    if (t == SoundTransform())
        transforms_.erase(group);
    else
        transforms_[group] = t;
}

const SoundTransform& Mixer::transform(int group) const {
    static const SoundTransform kNone;
    auto it = transforms_.find(group);
    return it == transforms_.end() ? kNone : it->second;
}

void Mixer::mix(float* out, int frames) {
    if (paused_) {
        rendered_ += frames;
        return;
    }
    for (auto& v : events_)
        if (!v->done)
            mixEvent(*v, out, frames);
    for (auto& v : streams_)
        mixStream(*v, out, frames);
    for (const auto& v : events_)
        if (v->done)
            finished_.push_back(v->start.handle);
    std::erase_if(events_, [](const auto& v) { return v->done; });
    rendered_ += frames;
}

void Mixer::mixEvent(EventVoice& v, float* out, int frames) {
    const SoundTransform t =
        v.start.group == 0 ? transform(0) : combine(transform(0), transform(v.start.group));
    const auto& env = v.start.info.envelope;
    int done = 0;
    // Each pass plays frames or ends a loop; a loop that plays nothing ends the voice, so a
    // huge loop count over an empty range cannot spin.
    while (done < frames && !v.done) {
        DecodedSound& s = *v.sound;
        int64_t end = v.out >= 0 ? v.out : DecodedSound::kMaxFrames;
        int64_t want = std::min(end, v.pos + (frames - done));
        int64_t have = s.ensure(want);
        end = std::min(end, have);
        if (v.pos >= end) {
            bool emptyLoop = v.pos <= v.in;
            if (--v.loopsLeft <= 0 || emptyLoop || v.in >= end) {
                v.done = true;
                break;
            }
            v.pos = v.in;
            continue;
        }
        const int n = static_cast<int>(std::min<int64_t>(end - v.pos, frames - done));
        const int16_t* in = s.data() + v.pos * 2;
        float* o = out + static_cast<ptrdiff_t>(done) * 2;
        if (env.empty()) {
            addFrames(o, in, n, gains(t));
        } else {
            // The envelope's levels, straight lines between its points, over the time played.
            size_t seg = 0;
            for (int i = 0; i < n; ++i) {
                const int64_t at = v.elapsed + i;
                while (seg < env.size() && env[seg].pos44 <= at)
                    ++seg;
                double left, right;
                if (seg == 0) {
                    left = env.front().left;
                    right = env.front().right;
                } else if (seg == env.size()) {
                    left = env.back().left;
                    right = env.back().right;
                } else {
                    const auto& a = env[seg - 1];
                    const auto& b = env[seg];
                    const double span = static_cast<double>(b.pos44) - a.pos44;
                    const double f = span > 0 ? (at - static_cast<double>(a.pos44)) / span : 1;
                    left = a.left + (b.left - a.left) * f;
                    right = a.right + (b.right - a.right) * f;
                }
                addFrames(o + 2 * i, in + 2 * i, 1, gains(t, left / 32768.0, right / 32768.0));
            }
        }
        v.pos += n;
        v.elapsed += n;
        done += n;
    }
}

void Mixer::produceStreamFrame(StreamVoice& v) {
    const auto& frames = v.start.timeline->frames;
    if (v.frame >= static_cast<int>(frames.size())) {
        if (!v.start.wrap) {
            v.ended = true;
            return;
        }
        v.frame = 0;
    }
    if (!v.start.wrap && v.frame > v.lastBlock) {
        v.ended = true;
        return;
    }
    const int64_t expected = std::llround((v.framesMade + 1) * samplesPerFrame_);
    const auto& block = frames[static_cast<size_t>(v.frame)].streamBlock;
    const size_t before = v.pcm.size();
    if (block && !block->data.isEmpty())
        v.decoder->decode(reinterpret_cast<const uint8_t*>(block->data.constData()),
                          static_cast<size_t>(block->data.size()), v.pcm);
    int64_t got = static_cast<int64_t>(v.pcm.size() - before) / 2;
    if (v.skip > 0) {
        const int64_t n = std::min(v.skip, got);
        v.pcm.erase(v.pcm.begin() + static_cast<ptrdiff_t>(before),
                    v.pcm.begin() + static_cast<ptrdiff_t>(before + n * 2));
        v.skip -= n;
        got -= n;
    }
    v.made += got;
    // A frame without a block is a frame of silence; blocks that hold too little are padded
    // once they fall more than a frame behind, so the stream keeps in step with its frames.
    // (Blocks of whole MP3 frames are a little short or long by turns; that is not padded.)
    const int64_t slack = std::max<int64_t>(std::llround(samplesPerFrame_), 2304);
    int64_t pad = 0;
    if (!block || block->data.isEmpty())
        pad = expected - v.made;
    else if (v.made < expected - slack)
        pad = expected - slack - v.made;
    if (pad > 0) {
        v.pcm.insert(v.pcm.end(), static_cast<size_t>(pad) * 2, 0);
        v.made += pad;
    }
    ++v.frame;
    ++v.framesMade;
}

void Mixer::mixStream(StreamVoice& v, float* out, int frames) {
    if (v.ended && v.read >= v.pcm.size())
        return;
    const SoundTransform t =
        v.start.group == 0 ? transform(0) : combine(transform(0), transform(v.start.group));
    const size_t want = static_cast<size_t>(frames) * 2;
    // Each produced frame advances through the timeline; a whole pass of frames that makes
    // nothing (a looping timeline of empty blocks) makes silence and so still moves on.
    for (int guard = 0; v.pcm.size() - v.read < want && !v.ended && guard < 100000; ++guard)
        produceStreamFrame(v);
    const size_t avail = std::min(want, v.pcm.size() - v.read);
    addFrames(out, v.pcm.data() + v.read, static_cast<int>(avail / 2), gains(t));
    v.read += avail;
    if (v.read > 1 << 16) {
        v.pcm.erase(v.pcm.begin(), v.pcm.begin() + static_cast<ptrdiff_t>(v.read));
        v.read = 0;
    }
    if (v.ended && v.read >= v.pcm.size())
        v.pcm.clear();
}

void Mixer::positions(std::map<int, int64_t>& out) const {
    out.clear();
    for (const auto& v : events_)
        if (v->start.handle)
            out[v->start.handle] = v->pos;
}

void Mixer::streams(std::map<uint64_t, StreamState>& out) const {
    out.clear();
    for (const auto& v : streams_)
        out[v->start.key] = {v->startedAt, v->ended && v->read >= v->pcm.size()};
}

} // namespace engine::sound
