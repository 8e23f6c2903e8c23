// The sound of one running movie. The thread that runs the timeline (and later the scripts)
// tells the stage what to start and stop; the audio thread pulls the mix. Instructions wait in
// a short queue, so the timeline never waits on decoding or on the device; what the audio
// thread knows (where each sound is, which have ended) is published back after every pull.
#pragma once

#include "engine/engine.h"
#include "engine/sound/mixer.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace engine::sound {

class SoundStage : public AudioSource {
  public:
    explicit SoundStage(std::shared_ptr<const Movie> movie);
    ~SoundStage() override;

    const MovieData& movie() const { return movie_->data(); }
    double samplesPerFrame() const;

    // ---- From the timeline's thread.
    // Starts an event sound; returns its handle (0 when there is no such sound). `group` is
    // the sound's owner for volume and stop by owner (0: the movie as a whole).
    int startSound(int soundId, const swf::SoundInfo& info, int group = 0);
    int startSound(const swf::StartSoundTag& tag, int group = 0); // by id, or by exported name
    // The sound a button makes on one of its transitions, in DefineButtonSound's order (0 over
    // to idle, 1 idle to over, 2 over to down, 3 down to over); 0 when it makes none.
    int startButtonSound(int buttonId, int transition);
    // A sound from outside the movie (an MP3 file) and its length as far as it is known;
    // returns the id to start it by.
    int addSound(swf::SoundChar sound, int64_t frames);
    // Calls `call` on this thread, from deliverFinished, once the sound `handle` has ended.
    void onFinished(int handle, std::function<void()> call);
    void deliverFinished();
    void stopSound(int soundId);
    void stopHandle(int handle);
    void stopGroup(int group);
    void stopEventSounds();
    void stopAll(); // every event sound and stream (the StopSounds action)
    // The viewer's pause: every sound holds where it is until resumed.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    int silences() const { return silences_; } // how many times stopAll has run
    void startStream(const StreamStart& s);
    void stopStream(uint64_t key);
    // _soundbuftime: seconds of streamed sound to gather before a stream sounds. A movie's
    // stream blocks are all in memory here, so nothing waits on it; it is kept for scripts
    // that read it back.
    double bufferSeconds() const { return bufferSeconds_; }
    void setBufferSeconds(double seconds);
    // Volume 0..1 and channel shares for a group; group 0 is every sound.
    void setTransform(int group, const SoundTransform& t);
    SoundTransform transform(int group) const;

    // ---- From any thread: the state after the audio thread's last pull.
    std::optional<int64_t> position(int handle) const; // frames from the sound's start
    std::optional<Mixer::StreamState> stream(uint64_t key) const;
    int64_t rendered() const { return rendered_.load(std::memory_order_acquire); }
    // Handles of event sounds that have ended since the last call.
    std::vector<int> takeFinished();
    // A sound's length as it declares itself, in frames of the output (0 when unknown).
    int64_t declaredFrames(int soundId) const;

    // ---- From the audio thread.
    void render(int16_t* out, int frames) override;
    // The same mix as floats (full scale 1.0), clamped to -1..1.
    void renderFloat(float* out, int frames);

  private:
    using Command = std::function<void(Mixer&)>;
    void post(Command c);
    const swf::SoundChar* sound(int id) const;

    std::shared_ptr<const Movie> movie_;
    Mixer mixer_; // audio thread only

    mutable std::mutex queueLock_;
    std::vector<Command> queue_;
    std::vector<Command> taken_; // audio thread only

    mutable std::mutex stateLock_;
    std::map<int, int64_t> positions_;
    std::map<uint64_t, Mixer::StreamState> streams_;
    std::vector<int> finished_;
    std::atomic<int64_t> rendered_{0};

    std::atomic<int> nextHandle_{1};
    int silences_ = 0;
    bool paused_ = false;
    double bufferSeconds_ = 5;
    std::map<int, SoundTransform> transforms_; // the timeline thread's view
    std::map<int, std::shared_ptr<const swf::SoundChar>> added_;
    std::map<int, int64_t> addedFrames_;
    int nextAdded_ = -1;
    std::map<int, std::function<void()>> onFinished_;
    std::vector<float> scratch_;
};

} // namespace engine::sound
