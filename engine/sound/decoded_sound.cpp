#include "engine/sound/decoded_sound.h"

#include <algorithm>

namespace engine::sound {

using swf::SoundFormat;

DecodedSound::DecodedSound(const swf::SoundChar& sound) : sound_(sound), decoder_(sound.format) {
    const int rate = sound.format.codedRate();
    declared_ = toOutputFrames(sound.sampleCount, rate);
    skip_ = toOutputFrames(std::max(0, sound.seekSamples), rate);
    // A sample count that says less than the data holds cuts the sound there; one that says more
    // changes nothing: what decodes plays.
    limit_ = declared_ > 0 ? std::min(declared_, kMaxFrames) : kMaxFrames;
    // Room for the whole sound at once, as far as its data can make it: grown step by step,
    // its samples would be copied over again and again while it plays.
    const int64_t most =
        mostOutputFrames(sound.format, reinterpret_cast<const uint8_t*>(sound.data.constData()),
                         static_cast<size_t>(sound.data.size()));
    if (most > 0)
        pcm_.reserve(static_cast<size_t>(std::min(limit_, most)) * 2);
    done_ = !decoder_.ok() || sound.data.isEmpty();
    if (sound.format.codec == SoundFormat::Speex && sound.sampleCount > 0) {
        // Frames of 320 samples; when the data divides evenly among them, that is their size.
        const uint64_t frames = (uint64_t(sound.sampleCount) + 319) / 320;
        const auto size = static_cast<uint64_t>(sound.data.size());
        if (size % frames == 0)
            decoder_.setFrameBytes(size / frames);
    }
}

void DecodedSound::step() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(sound_.data.constData());
    const size_t size = static_cast<size_t>(sound_.data.size());
    size_t piece;
    switch (sound_.format.codec) {
    case SoundFormat::Adpcm:
        piece = size; // one bit stream, not divisible
        break;
    case SoundFormat::Speex:
        piece = 4096;
        break;
    case SoundFormat::Mp3:
        piece = 2048;
        break;
    default:
        piece = 16384;
        break;
    }
    piece = std::min(piece, size - codedPos_);
    scratch_.clear();
    decoder_.decode(bytes + codedPos_, piece, scratch_);
    codedPos_ += piece;
    if (codedPos_ >= size) {
        decoder_.finish(scratch_);
        done_ = true;
    }
    size_t from = 0;
    const int64_t have = static_cast<int64_t>(scratch_.size() / 2);
    if (skip_ > 0) {
        const int64_t n = std::min(skip_, have);
        skip_ -= n;
        from = static_cast<size_t>(n) * 2;
    }
    const int64_t room = limit_ - frames();
    const size_t keep =
        std::min(scratch_.size() - from, static_cast<size_t>(std::max<int64_t>(0, room)) * 2);
    pcm_.insert(pcm_.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(from),
                scratch_.begin() + static_cast<std::ptrdiff_t>(from + keep));
    if (frames() >= limit_)
        done_ = true;
}

int64_t DecodedSound::ensure(int64_t want) {
    while (!done_ && frames() < want)
        step();
    return frames();
}

} // namespace engine::sound
