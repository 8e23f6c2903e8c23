// Coded sound to the mixer's own form: 44.1 kHz interleaved stereo 16-bit samples. The codecs
// and the resampler are FFmpeg's; this file only cuts the movie's data into the packets each
// codec expects.
#pragma once

#include "engine/swf/sounds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine::sound {

constexpr int kRate = 44100; // output frames a second; every frame is two samples

// Output frames that `samples` samples at `rate` Hz last, rounded down.
int64_t toOutputFrames(int64_t samples, int rate);

// What the MPEG audio layer III frames in `data` hold, counted from every frame's header (a
// file of varying bit rate has no one frame size): samples at the first frame's rate. Bytes
// that are no frame are stepped over.
struct Mp3Length {
    int64_t samples = 0; // 0: not one frame
    int rate = 0;
    bool stereo = false;
};
Mp3Length mp3Length(const uint8_t* data, size_t size);

// The most output frames that `bytes` bytes of coded sound can make (0 when the codec does not
// say): a bound for what a sound may hold, whatever its sample count claims.
int64_t mostOutputFrames(const swf::SoundFormat& format, const uint8_t* data, size_t bytes);

class Decoder {
  public:
    explicit Decoder(const swf::SoundFormat& format);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Speex frames are not marked off from each other: a sound of fixed-size frames says their
    // size, and each is then decoded on its own.
    void setFrameBytes(size_t bytes);

    // False when the codec is unknown or cannot be opened: the sound stays silent.
    bool ok() const;
    const swf::SoundFormat& format() const { return format_; }

    // Decodes the next piece of coded data, appending frames (two samples each) to `out`.
    // Pieces follow each other in the coded stream; bytes that do not decode are passed over.
    // ADPCM and Speex data cannot be cut: each of their pieces is one whole sound or block.
    void decode(const uint8_t* data, size_t size, std::vector<int16_t>& out);
    // The end of the data: what the codec and the resampler still hold.
    void finish(std::vector<int16_t>& out);

  private:
    struct Impl;
    swf::SoundFormat format_;
    std::unique_ptr<Impl> d_;
};

} // namespace engine::sound
