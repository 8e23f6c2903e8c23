#include "fuzz/fuzz_entries.h"

#include "engine/sound/mixer.h"
#include "engine/swf/reader.h"
#include "engine/swf/sounds.h"

namespace fuzzing {

// The input: a sound format byte, a sample count, a SoundInfo record (length-prefixed), then
// pieces with 16-bit lengths: the first is a sound character's data, the others the blocks of
// a stream of the same format, one a frame.
void PlaySound(const uint8_t* data, size_t size) {
    using namespace engine;
    MovieData movie;
    movie.info.frameRate = 12;
    swf::SoundInfo info;
    try {
        swf::Reader r(data, size);
        swf::SoundChar sound;
        sound.format = swf::readSoundFormat(r);
        sound.sampleCount = r.u32();
        swf::Reader infoBytes = r.sub(std::min<size_t>(r.u8(), r.remaining()));
        try {
            info = swf::readSoundInfo(infoBytes);
        } catch (const MovieError&) {
        }
        swf::StreamHead head;
        head.stream = sound.format;
        head.playback = sound.format;
        movie.root.streamHead = head;
        bool first = true;
        while (r.remaining() >= 2) {
            swf::Reader piece = r.sub(std::min<size_t>(r.u16(), r.remaining()));
            if (first) {
                if (sound.format.codec == swf::SoundFormat::Mp3 && piece.remaining() >= 2)
                    sound.seekSamples = piece.s16();
                sound.data = piece.bytes(piece.remaining());
                first = false;
                continue;
            }
            swf::Frame f;
            f.streamBlock = swf::readStreamBlock(piece, &head);
            movie.root.frames.push_back(std::move(f));
        }
        movie.dictionary[1] = std::make_shared<swf::Character>(std::move(sound));
    } catch (const MovieError&) {
    }
    if (movie.root.frames.empty())
        movie.root.frames.emplace_back();
    if (!movie.dictionary.count(1))
        return;

    sound::Mixer mixer(movie, 12);
    mixer.startEvent({1, 1, 0, info});
    mixer.startStream({1, &movie.root, 0, true, 0});
    std::vector<float> out(2 * 4096);
    // Three seconds of sound, in the pieces an audio device asks for.
    for (int i = 0; i < 32; ++i)
        mixer.mix(out.data(), 4096);
}

} // namespace fuzzing
