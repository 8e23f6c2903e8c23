// Damaged sound data plays what decodes and is silent for the rest: never a crash, a hang or
// memory out of proportion to the data.
#include "sound_fixture.h"

#include "engine/sound/decoded_sound.h"
#include "engine/swf/movie_data.h"

#include <QElapsedTimer>

#include <random>

using namespace soundtest;
namespace snd = swfw::sound;

namespace {

swfw::SoundDesc mp3Tone(double seconds) {
    auto pcm = tones::sine(440, seconds, 44100, 1);
    swfw::SoundDesc d;
    d.format = snd::Mp3;
    d.rate = snd::Rate44k;
    d.sampleCount = static_cast<uint32_t>(pcm.size());
    d.data = tones::joined(tones::encode("libmp3lame", pcm, 44100, 1, 128000));
    d.seekSamples = 1105;
    return d;
}

QByteArray noise(int size, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray b(size, 0);
    for (auto& c : b)
        c = static_cast<char>(rng());
    return b;
}

} // namespace

TEST(BadSound, TruncatedDataPlaysWhatDecodes) {
    struct Case {
        const char* name;
        swfw::SoundDesc sound;
        double heard; // seconds of tone expected before silence
    };
    std::vector<Case> cases;
    {
        auto d = mp3Tone(1.0);
        d.data.truncate(d.data.size() / 2 + 77); // mid-frame
        cases.push_back({"mp3 cut in half", d, 0.5});
    }
    {
        auto d = mp3Tone(1.0);
        // A run of garbage in the middle: frames before and after it still play, the later
        // ones earlier by the frames lost.
        d.data.replace(d.data.size() / 2, 600, noise(600, 1));
        cases.push_back({"mp3 with garbage inside", d, 0.92});
    }
    {
        auto pcm = tones::sine(440, 1.0, 22050, 1);
        swfw::SoundDesc d;
        d.format = snd::Adpcm;
        d.rate = snd::Rate22k;
        d.sampleCount = static_cast<uint32_t>(pcm.size());
        d.data = tones::adpcmSound(tones::encode("adpcm_swf", pcm, 22050, 1), 1);
        d.data.truncate(d.data.size() / 2); // blocks shorter than their header says
        cases.push_back({"adpcm cut in half", d, 0.5});
    }
    {
        auto d = pcmTone(0.5);
        d.sampleCount = 0xffffffff; // says far more than it holds
        cases.push_back({"sample count too large", d, 0.5});
    }
    {
        auto d = pcmTone(0.5);
        d.data.chop(1); // half a sample at the end
        cases.push_back({"odd byte count", d, 0.5});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = record(movieWithSound(c.sound), 2.0);
        EXPECT_NEAR(tones::onset(out, 0), 0, kFrame);
        EXPECT_NEAR(tones::lastSound(out, 0), c.heard, 0.06);
    }
}

TEST(BadSound, HostileSoundsAreSilentAndQuick) {
    std::vector<std::pair<const char*, swfw::SoundDesc>> cases;
    for (int format : {0, 1, 2, 3, 4, 5, 6, 7, 11, 15})
        for (int size : {0, 1, 3, 64, 5000}) {
            swfw::SoundDesc d;
            d.format = format;
            d.rate = format % 4;
            d.stereo = size % 2;
            d.sampleCount = 0xffffffff;
            d.data = noise(size, static_cast<unsigned>(format * 100 + size));
            cases.push_back({"noise", d});
        }
    QElapsedTimer clock;
    clock.start();
    for (const auto& [name, sound] : cases) {
        SCOPED_TRACE(testing::Message()
                     << name << " format " << sound.format << " bytes " << sound.data.size());
        auto out = record(movieWithSound(sound, 0, 24, {.loops = 65535}), 1.0);
        EXPECT_EQ(out.size(), 2u * 44100);
    }
    // Each is at most a second of a few thousand bytes of data: far below a second of work.
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST(BadSound, ASoundHoldsNoMoreThanItsDataMakesWhateverItsCountSays) {
    struct Case {
        const char* name;
        swfw::SoundDesc sound;
    };
    auto lying = [](swfw::SoundDesc d) {
        d.sampleCount = 0xffffffff;
        return d;
    };
    auto noisy = [](int format, int size) {
        swfw::SoundDesc d;
        d.format = format;
        d.rate = snd::Rate11k;
        d.data = noise(size, static_cast<unsigned>(format));
        return d;
    };
    const Case cases[] = {
        {"pcm", pcmTone(0.5)},
        {"pcm, count too large", lying(pcmTone(0.5))},
        {"mp3, count too large", lying(mp3Tone(0.5))},
        {"adpcm noise", lying(noisy(snd::Adpcm, 5000))},
        {"mp3 noise", lying(noisy(snd::Mp3, 5000))},
        {"nellymoser noise", lying(noisy(snd::Nelly, 5000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = engine::Movie::fromBytes(movieWithSound(c.sound));
        const engine::swf::SoundChar* sound = nullptr;
        for (const auto& [id, ch] : movie->data().dictionary)
            if (auto* s = std::get_if<engine::swf::SoundChar>(ch.get()))
                sound = s;
        ASSERT_NE(sound, nullptr);
        engine::sound::DecodedSound decoded(*sound);
        const int64_t frames = decoded.ensure(engine::sound::DecodedSound::kMaxFrames);
        // Room for what decodes, with at most one doubling of a buffer that grew.
        EXPECT_LE(decoded.bytesHeld(), static_cast<size_t>(frames + 64) * 4 * 2) << frames;
    }
}

TEST(BadSound, WrongReferencesAreSilent) {
    swfw::Movie m(10, {100, 100}, kFps);
    swfw::Shape sh;
    sh.addFill(swfw::FillStyle::solid(qRgb(0, 0, 0)));
    sh.rectangle(QRect(0, 0, 100, 100), 1);
    const int shape = m.defineShape(sh);
    m.startSound(shape);         // not a sound
    m.startSound(999);           // nothing
    m.startSound2("nosuchname"); // no export of that name
    // A stream block before any head, and a head of a codec that does not exist.
    m.soundStreamBlock(noise(300, 7));
    m.showFrame();
    swfw::Timeline sprite;
    sprite.soundStreamHead({.format = 15, .sampleCount = 100});
    sprite.soundStreamBlock(noise(300, 8));
    sprite.showFrame();
    m.place({.depth = 1, .character = m.defineSprite(sprite)});
    m.showFrame();
    auto out = record(m.bytes(), 1.0);
    EXPECT_LT(tones::onset(out, 0, 0.0001), 0);
}

TEST(BadSound, EnvelopeOutOfOrderAndFullOfPoints) {
    swfw::SoundInfoDesc info;
    for (int i = 0; i < 255; ++i)
        info.envelope.push_back({static_cast<uint32_t>((i * 7919) % 44100), 40000, i * 128});
    auto out = record(movieWithSound(pcmTone(0.5), 0, 24, info), 1.0);
    EXPECT_EQ(out.size(), 2u * 44100);
    EXPECT_NEAR(tones::lastSound(out, 0), 0.5, 0.01);
}
