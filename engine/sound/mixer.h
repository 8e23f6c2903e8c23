// The voices that sound at one time and their mix. Everything here runs on the thread that
// makes the audio; the sound stage hands it its instructions.
#pragma once

#include "engine/sound/decoded_sound.h"
#include "engine/swf/movie_data.h"

#include <map>
#include <memory>
#include <vector>

namespace engine::sound {

// How a group of voices reaches the speakers: volume and the share of each input channel in
// each output channel (leftToRight: how much of the left input the right speaker plays).
struct SoundTransform {
    double volume = 1;
    double leftToLeft = 1, rightToLeft = 0, rightToRight = 1, leftToRight = 0;
    bool operator==(const SoundTransform&) const = default;
};

struct EventStart {
    int handle = 0;
    int soundId = 0;
    int group = 0;
    swf::SoundInfo info;
};

struct StreamStart {
    uint64_t key = 0;
    const swf::Timeline* timeline = nullptr;
    int frame = 0;
    bool wrap = false; // the timeline loops: after its last frame the stream goes on at frame 0
    int group = 0;
};

class Mixer {
  public:
    Mixer(const MovieData& movie, double frameRate);
    ~Mixer();

    // Returns false when the sound is not started (no such sound, or already playing and the
    // start asks for no second copy).
    bool startEvent(const EventStart& s);
    void stopSound(int soundId); // every voice playing it
    void stopHandle(int handle);
    void stopGroup(int group); // the event sounds of a group
    void stopEvents();         // every event sound
    void startStream(const StreamStart& s);
    void stopStream(uint64_t key);
    void stopStreams();
    void setTransform(int group, const SoundTransform& t);
    // Paused, every voice holds where it is and the mix is silence; the output clock goes on.
    void setPaused(bool paused) { paused_ = paused; }
    // A sound from outside the movie, under an id of its own (negative).
    void addSound(int id, std::shared_ptr<const swf::SoundChar> sound);

    // Adds `frames` frames of the mix to `out` (interleaved stereo, full scale 1.0).
    void mix(float* out, int frames);

    // Voices that ended during the last mix, by handle.
    std::vector<int>& finished() { return finished_; }
    // Where each event voice is, in frames from the sound's start, by handle.
    void positions(std::map<int, int64_t>& out) const;
    struct StreamState {
        int64_t startedAt = 0; // output frame at which the stream began to sound
        bool ended = false;
    };
    void streams(std::map<uint64_t, StreamState>& out) const;
    int64_t rendered() const { return rendered_; }

  private:
    struct EventVoice;
    struct StreamVoice;
    std::shared_ptr<DecodedSound> decoded(int soundId);
    const SoundTransform& transform(int group) const;
    void mixEvent(EventVoice& v, float* out, int frames);
    void mixStream(StreamVoice& v, float* out, int frames);
    void produceStreamFrame(StreamVoice& v);

    const MovieData& movie_;
    double samplesPerFrame_;
    std::map<int, std::shared_ptr<DecodedSound>> decoded_;
    std::map<int, std::shared_ptr<const swf::SoundChar>> added_;
    std::vector<std::unique_ptr<EventVoice>> events_;
    std::vector<std::unique_ptr<StreamVoice>> streams_;
    std::map<int, SoundTransform> transforms_;
    std::vector<int> finished_;
    int64_t rendered_ = 0;
    bool paused_ = false;
};

} // namespace engine::sound
