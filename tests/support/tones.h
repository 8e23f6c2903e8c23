// Sound fixtures made at test time: tones, coded by FFmpeg's own encoders in the forms movies
// store, and measures of what the player puts out (44.1 kHz interleaved stereo).
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace tones {

// A sine tone of the given amplitude (full scale 1.0), the same in every channel.
std::vector<int16_t> sine(double hz, double seconds, int rate, int channels,
                          double amplitude = 0.5);
std::vector<int16_t> silence(double seconds, int rate, int channels);

// Runs an FFmpeg encoder ("libmp3lame", "adpcm_swf", "nellymoser", "libspeex") over the
// samples and returns its packets in order. Empty when the encoder is missing.
std::vector<QByteArray> encode(const char* encoder, const std::vector<int16_t>& pcm, int rate,
                               int channels, int bitRate = 0);
QByteArray joined(const std::vector<QByteArray>& packets);
// The encoder's ADPCM packets (each with its own code-size field) as the one bit stream a
// sound character stores.
QByteArray adpcmSound(const std::vector<QByteArray>& packets, int channels);
QByteArray pcm16(const std::vector<int16_t>& pcm);
QByteArray pcm8(const std::vector<int16_t>& pcm); // unsigned 8-bit

// Measures over one channel of interleaved stereo frames [from, to).
struct Span {
    const std::vector<int16_t>* samples;
    int channel = 0;
    size_t from = 0, to = 0;
};
Span span(const std::vector<int16_t>& stereo, int channel, double fromSec, double toSec);
double frequency(const Span& s); // Hz, from zero crossings; 0 without any
// Hz, from the median time between zero crossings: the tone's pitch even where a device's
// recording has gaps. 0 without two crossings.
double pitch(const Span& s);
double levelDb(const Span& s); // RMS in dB of full scale; -inf for silence
// The first frame at or after `from` whose magnitude passes `threshold` (full scale 1.0), in
// seconds; -1 when none does.
double onset(const std::vector<int16_t>& stereo, int channel, double threshold = 0.05,
             double fromSec = 0);
// The last such frame, in seconds; -1 when none.
double lastSound(const std::vector<int16_t>& stereo, int channel, double threshold = 0.05);

} // namespace tones
