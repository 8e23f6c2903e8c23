#include "engine/sound/sound_stage.h"

#include <algorithm>
#include <cmath>

namespace engine::sound {

namespace {
// Instructions waiting for an audio thread that never comes (a player that only draws) are
// dropped past this many, so they cannot pile up.
constexpr size_t kMaxQueued = 4096;
} // namespace

SoundStage::SoundStage(std::shared_ptr<const Movie> movie)
    : movie_(std::move(movie)), mixer_(movie_->data(), movie_->info().frameRate) {}

SoundStage::~SoundStage() = default;

double SoundStage::samplesPerFrame() const {
    double rate = movie_->info().frameRate;
    rate = std::isfinite(rate) && rate >= 1 ? std::min(rate, 120.0) : 12.0;
    return kRate / rate;
}

void SoundStage::post(Command c) {
    std::lock_guard lock(queueLock_);
    if (queue_.size() < kMaxQueued)
        queue_.push_back(std::move(c));
}

const swf::SoundChar* SoundStage::sound(int id) const {
    if (id < 0) {
        auto it = added_.find(id);
        return it == added_.end() ? nullptr : it->second.get();
    }
    const swf::Character* c = movie().character(id);
    return c ? std::get_if<swf::SoundChar>(c) : nullptr;
}

int SoundStage::addSound(swf::SoundChar s, int64_t frames) {
    const int id = nextAdded_--;
    addedFrames_[id] = frames;
    auto shared = std::make_shared<const swf::SoundChar>(std::move(s));
    added_[id] = shared;
    post([id, shared](Mixer& m) { m.addSound(id, shared); });
    return id;
}

void SoundStage::onFinished(int handle, std::function<void()> call) {
    // Bounded like the queue: handles whose end nobody will see are not kept for ever.
    if (onFinished_.size() < kMaxQueued)
        onFinished_[handle] = std::move(call);
}

void SoundStage::deliverFinished() {
    if (onFinished_.empty()) {
        takeFinished();
        return;
    }
    for (int handle : takeFinished()) {
        auto it = onFinished_.find(handle);
        if (it == onFinished_.end())
            continue;
        auto call = std::move(it->second);
        onFinished_.erase(it);
        if (call)
            call();
    }
}

int SoundStage::startSound(int soundId, const swf::SoundInfo& info, int group) {
    if (!sound(soundId))
        return 0;
    const int handle = nextHandle_.fetch_add(1);
    EventStart s{handle, soundId, group, info};
    post([s](Mixer& m) {
        if (!m.startEvent(s))
            m.finished().push_back(s.handle);
    });
    return handle;
}

int SoundStage::startSound(const swf::StartSoundTag& tag, int group) {
    int id = tag.soundId;
    if (id == 0 && !tag.className.isEmpty())
        id = movie().exportedId(tag.className);
    return startSound(id, tag.info, group);
}

int SoundStage::startButtonSound(int buttonId, int transition) {
    const swf::Character* c = movie().character(buttonId);
    const auto* button = c ? std::get_if<swf::ButtonChar>(c) : nullptr;
    if (!button || transition < 0 || transition >= static_cast<int>(button->sounds.size()))
        return 0;
    const auto& s = button->sounds[static_cast<size_t>(transition)];
    return s ? startSound(s->soundId, s->info) : 0;
}

void SoundStage::setBufferSeconds(double seconds) {
    if (std::isfinite(seconds))
        bufferSeconds_ = std::clamp(seconds, 0.0, 3600.0);
}

void SoundStage::stopSound(int soundId) {
    post([soundId](Mixer& m) { m.stopSound(soundId); });
}

void SoundStage::stopHandle(int handle) {
    post([handle](Mixer& m) { m.stopHandle(handle); });
}

void SoundStage::stopGroup(int group) {
    post([group](Mixer& m) { m.stopGroup(group); });
}

void SoundStage::stopEventSounds() {
    post([](Mixer& m) { m.stopEvents(); });
}

void SoundStage::stopAll() {
    ++silences_;
    post([](Mixer& m) {
        m.stopEvents();
        m.stopStreams();
    });
}

void SoundStage::setPaused(bool paused) {
    if (paused == paused_)
        return;
    paused_ = paused;
    post([paused](Mixer& m) { m.setPaused(paused); });
}

void SoundStage::startStream(const StreamStart& s) {
    post([s](Mixer& m) { m.startStream(s); });
}

void SoundStage::stopStream(uint64_t key) {
    post([key](Mixer& m) { m.stopStream(key); });
}

void SoundStage::setTransform(int group, const SoundTransform& t) {
    transforms_[group] = t;
    post([group, t](Mixer& m) { m.setTransform(group, t); });
}

SoundTransform SoundStage::transform(int group) const {
    auto it = transforms_.find(group);
    return it == transforms_.end() ? SoundTransform() : it->second;
}

std::optional<int64_t> SoundStage::position(int handle) const {
    std::lock_guard lock(stateLock_);
    auto it = positions_.find(handle);
    if (it == positions_.end())
        return std::nullopt;
    return it->second;
}

std::optional<Mixer::StreamState> SoundStage::stream(uint64_t key) const {
    std::lock_guard lock(stateLock_);
    auto it = streams_.find(key);
    if (it == streams_.end())
        return std::nullopt;
    return it->second;
}

std::vector<int> SoundStage::takeFinished() {
    std::lock_guard lock(stateLock_);
    std::vector<int> out;
    out.swap(finished_);
    return out;
}

int64_t SoundStage::declaredFrames(int soundId) const {
    if (auto it = addedFrames_.find(soundId); it != addedFrames_.end())
        return it->second;
    const swf::SoundChar* s = sound(soundId);
    return s ? toOutputFrames(s->sampleCount, s->format.codedRate()) : 0;
}

void SoundStage::renderFloat(float* out, int frames) {
    if (frames <= 0)
        return;
    {
        std::lock_guard lock(queueLock_);
        taken_.swap(queue_);
    }
    for (auto& c : taken_)
        c(mixer_);
    taken_.clear();
    std::fill(out, out + static_cast<ptrdiff_t>(frames) * 2, 0.0f);
    mixer_.mix(out, frames);
    // Every voice adds into one sum; the sum is clamped once, here.
    for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(frames) * 2; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    {
        std::lock_guard lock(stateLock_);
        mixer_.positions(positions_);
        mixer_.streams(streams_);
        auto& done = mixer_.finished();
        finished_.insert(finished_.end(), done.begin(), done.end());
        done.clear();
        // Nobody may be collecting them: keep the newest.
        if (finished_.size() > kMaxQueued)
            finished_.erase(finished_.begin(),
                            finished_.begin() +
                                static_cast<ptrdiff_t>(finished_.size() - kMaxQueued));
    }
    rendered_.store(mixer_.rendered(), std::memory_order_release);
}

void SoundStage::render(int16_t* out, int frames) {
    if (frames <= 0)
        return;
    scratch_.resize(static_cast<size_t>(frames) * 2);
    renderFloat(scratch_.data(), frames);
    for (size_t i = 0; i < scratch_.size(); ++i)
        out[i] = static_cast<int16_t>(std::lrint(scratch_[i] * 32767.0f));
}

} // namespace engine::sound
