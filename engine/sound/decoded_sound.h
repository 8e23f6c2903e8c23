// An event sound's samples, decoded only as far as playing has needed them so far. Every voice
// that plays the sound shares them, so a sound played many times, or looped, is decoded once
// and held once. Used on the audio thread only.
#pragma once

#include "engine/sound/decoder.h"

namespace engine::sound {

class DecodedSound {
  public:
    // A sound longer than this plays its first ten minutes.
    static constexpr int64_t kMaxFrames = int64_t(kRate) * 600;

    // The sound must outlive this (the stage keeps the movie).
    explicit DecodedSound(const swf::SoundChar& sound);

    // Decodes until `frames` frames exist or the data has ended; returns the frames there are.
    int64_t ensure(int64_t frames);
    int64_t frames() const { return static_cast<int64_t>(pcm_.size() / 2); }
    bool complete() const { return done_; }
    const int16_t* data() const { return pcm_.data(); }
    size_t bytesHeld() const { return pcm_.capacity() * sizeof(int16_t); }
    // The length the sound declares, in output frames (the real length may differ).
    int64_t declaredFrames() const { return declared_; }

  private:
    void step();

    const swf::SoundChar& sound_;
    Decoder decoder_;
    std::vector<int16_t> pcm_;
    std::vector<int16_t> scratch_;
    size_t codedPos_ = 0;
    int64_t skip_ = 0;     // frames still to drop at the start (MP3 encoder delay)
    int64_t limit_ = 0;    // frames kept at most
    int64_t declared_ = 0; // frames the sample count declares
    bool done_ = false;
};

} // namespace engine::sound
