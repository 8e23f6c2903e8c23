// Sound records as movies store them: sound characters, the instructions that start and stop
// them, streamed sound heads and blocks, and button sounds. Decoding lives in engine/sound.
#pragma once

#include "engine/swf/reader.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace engine::swf {

// How sound data is coded. `codec` keeps the movie's own format number.
struct SoundFormat {
    enum Codec {
        PcmNative = 0, // written on little-endian machines: little-endian in practice
        Adpcm = 1,
        Mp3 = 2,
        PcmLittle = 3,
        Nelly16k = 4,
        Nelly8k = 5,
        Nelly = 6,
        Speex = 11,
    };
    int codec = PcmNative;
    int rate = 5512; // Hz, from the two-bit rate code
    bool sixteenBit = true;
    bool stereo = false;

    // The rate the data really has: some codecs fix their own whatever the rate code says.
    int codedRate() const;
    int channels() const { return stereo && !fixedMono() ? 2 : 1; }
    bool fixedMono() const; // Nellymoser and Speex are mono only
};

// Reads format (4 bits), rate (2), size (1) and type (1) from the bit fields at r.
SoundFormat readSoundFormat(Reader& r);
int soundRateHz(int code); // 0 5512, 1 11025, 2 22050, 3 44100

struct SoundChar {
    SoundFormat format;
    uint32_t sampleCount = 0; // as declared; may lie
    int seekSamples = 0;      // MP3: samples of encoder delay to skip at the start
    QByteArray data;          // the coded samples (MP3: the frames after the seek field)
};

struct SoundEnvelopePoint {
    uint32_t pos44 = 0; // position in 44.1 kHz samples from the sound's start
    int left = 32768;   // 0..32768
    int right = 32768;
};

struct SoundInfo {
    bool syncStop = false;
    bool syncNoMultiple = false;
    std::optional<uint32_t> inPoint;  // 44.1 kHz samples
    std::optional<uint32_t> outPoint; // 44.1 kHz samples
    int loops = 1;                    // times played (0 in the file means once)
    std::vector<SoundEnvelopePoint> envelope;
};
SoundInfo readSoundInfo(Reader& r);

// StartSound names the sound by id; StartSound2 by exported class name.
struct StartSoundTag {
    int soundId = 0;
    QString className;
    SoundInfo info;
};

struct StreamHead {
    SoundFormat playback; // the rate a player is advised to mix at
    SoundFormat stream;   // how the blocks are coded
    int sampleCount = 0;  // samples a frame, average
    int latencySeek = 0;  // MP3: samples to skip at the start of the stream
};
StreamHead readStreamHead(Reader& r);

// One frame's stream block. For MP3 the two fields in front of the frames are split off.
struct StreamBlock {
    QByteArray data;
    int sampleCount = 0; // MP3: samples the block's frames hold
    int seekSamples = 0; // MP3: samples of the block's first frame belonging to earlier frames
};
StreamBlock readStreamBlock(Reader& r, const StreamHead* head);

// DefineButtonSound: a sound for each transition (0 over-up to idle, 1 idle to over-up,
// 2 over-up to over-down, 3 over-down to over-up).
struct ButtonSound {
    int soundId = 0;
    SoundInfo info;
};
using ButtonSounds = std::array<std::optional<ButtonSound>, 4>;
ButtonSounds readButtonSounds(Reader& r);

} // namespace engine::swf
