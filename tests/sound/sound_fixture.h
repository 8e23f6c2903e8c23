// Movies that play one sound, and the sound they make when played headless.
#pragma once

#include "engine/engine.h"
#include "tests/support/swf_writer.h"
#include "tests/support/tones.h"

#include <gtest/gtest.h>

#include <cmath>

namespace soundtest {

constexpr double kFps = 12;
constexpr double kFrame = 1 / kFps;

// Plays the movie for `seconds` and returns what it sounds like.
inline std::vector<int16_t> record(const QByteArray& swf, double seconds, bool loop = false) {
    auto movie = engine::Movie::fromBytes(swf);
    engine::Player player(movie, true);
    player.setLoop(loop);
    engine::SoundRecorder rec(player);
    while (rec.frames() < static_cast<int64_t>(seconds * 44100))
        rec.frame();
    return rec.samples();
}

// A movie of `frames` empty frames whose frame `at` starts the sound.
inline QByteArray movieWithSound(const swfw::SoundDesc& sound, int at = 0, int frames = 24,
                                 const swfw::SoundInfoDesc& info = {}) {
    swfw::Movie m(10, {100, 100}, kFps);
    const int id = m.defineSound(sound);
    for (int f = 0; f < frames; ++f) {
        if (f == at)
            m.startSound(id, info);
        m.showFrame();
    }
    return m.bytes();
}

// A coded 440 Hz tone at half scale: the fixture most tests play.
inline swfw::SoundDesc pcmTone(double seconds, double hz = 440, int rateCode = swfw::sound::Rate44k,
                               bool stereo = false) {
    static const int kRates[] = {5512, 11025, 22050, 44100};
    const int rate = kRates[rateCode];
    const int ch = stereo ? 2 : 1;
    auto pcm = tones::sine(hz, seconds, rate, ch);
    swfw::SoundDesc d;
    d.format = swfw::sound::PcmLittle;
    d.rate = rateCode;
    d.stereo = stereo;
    d.sampleCount = static_cast<uint32_t>(pcm.size() / static_cast<size_t>(ch));
    d.data = tones::pcm16(pcm);
    return d;
}

inline double halfScaleDb() {
    return 20 * std::log10(0.5 / std::sqrt(2.0));
}

} // namespace soundtest
