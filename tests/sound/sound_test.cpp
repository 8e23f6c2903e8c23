// Event sounds: every coded form a movie can hold comes out as the tone that went in, starts on
// its frame, and follows its SoundInfo.
#include "sound_fixture.h"

#include "engine/sound/sound_stage.h"
#include "engine/swf/movie_data.h"
#include "engine/timeline/player_state.h"

#include <functional>

using namespace soundtest;
namespace snd = swfw::sound;

namespace {

struct Coded {
    const char* name;
    std::function<swfw::SoundDesc()> make;
};

swfw::SoundDesc coded(int format, int rateCode, int rate, bool stereo, const QByteArray& data,
                      size_t samples, bool sixteen = true) {
    swfw::SoundDesc d;
    d.format = format;
    d.rate = rateCode;
    d.stereo = stereo;
    d.sixteenBit = sixteen;
    d.sampleCount = static_cast<uint32_t>(samples);
    d.data = data;
    (void)rate;
    return d;
}

swfw::SoundDesc viaEncoder(const char* encoder, int format, int rateCode, int rate, bool stereo,
                           int bitRate = 0) {
    const int ch = stereo ? 2 : 1;
    auto pcm = tones::sine(440, 0.5, rate, ch);
    auto packets = tones::encode(encoder, pcm, rate, ch, bitRate);
    QByteArray data =
        format == snd::Adpcm ? tones::adpcmSound(packets, ch) : tones::joined(packets);
    auto d = coded(format, rateCode, rate, stereo, data, pcm.size() / static_cast<size_t>(ch));
    // LAME's delay (its own 576 samples and the decoder's 529), as movie tools record it.
    if (format == snd::Mp3)
        d.seekSamples = 1105;
    // Speex codes 320 samples a frame; the sound holds whole frames.
    if (format == snd::Speex)
        d.sampleCount = static_cast<uint32_t>(packets.size() * 320);
    return d;
}

const std::vector<Coded>& codedTones() {
    static const std::vector<Coded> table = {
        {"pcm little-endian 16-bit mono 44 kHz", [] { return pcmTone(0.5); }},
        {"pcm native 16-bit stereo 22 kHz",
         [] {
             auto d = pcmTone(0.5, 440, snd::Rate22k, true);
             d.format = snd::PcmNative;
             return d;
         }},
        {"pcm 16-bit mono 5.5 kHz", [] { return pcmTone(0.5, 440, snd::Rate5k); }},
        {"pcm 8-bit mono 11 kHz",
         [] {
             auto pcm = tones::sine(440, 0.5, 11025, 1);
             return coded(snd::PcmLittle, snd::Rate11k, 11025, false, tones::pcm8(pcm), pcm.size(),
                          false);
         }},
        {"adpcm mono 22 kHz",
         [] { return viaEncoder("adpcm_swf", snd::Adpcm, snd::Rate22k, 22050, false); }},
        {"adpcm stereo 44 kHz",
         [] { return viaEncoder("adpcm_swf", snd::Adpcm, snd::Rate44k, 44100, true); }},
        {"adpcm mono 11 kHz",
         [] { return viaEncoder("adpcm_swf", snd::Adpcm, snd::Rate11k, 11025, false); }},
        {"mp3 stereo 44 kHz",
         [] { return viaEncoder("libmp3lame", snd::Mp3, snd::Rate44k, 44100, true, 128000); }},
        {"mp3 mono 22 kHz",
         [] { return viaEncoder("libmp3lame", snd::Mp3, snd::Rate22k, 22050, false, 64000); }},
        {"mp3 mono 11 kHz",
         [] { return viaEncoder("libmp3lame", snd::Mp3, snd::Rate11k, 11025, false, 32000); }},
        {"nellymoser 8 kHz",
         [] { return viaEncoder("nellymoser", snd::Nelly8k, snd::Rate5k, 8000, false); }},
        {"nellymoser 16 kHz",
         [] { return viaEncoder("nellymoser", snd::Nelly16k, snd::Rate5k, 16000, false); }},
        {"nellymoser 22 kHz",
         [] { return viaEncoder("nellymoser", snd::Nelly, snd::Rate22k, 22050, false); }},
        {"nellymoser 11 kHz",
         [] { return viaEncoder("nellymoser", snd::Nelly, snd::Rate11k, 11025, false); }},
        {"speex 16 kHz",
         [] { return viaEncoder("libspeex", snd::Speex, snd::Rate5k, 16000, false); }},
    };
    return table;
}

} // namespace

TEST(EventSound, EveryCodedFormPlaysItsToneAtItsLevel) {
    for (const Coded& c : codedTones()) {
        SCOPED_TRACE(c.name);
        swfw::SoundDesc d = c.make();
        ASSERT_FALSE(d.data.isEmpty());
        auto out = record(movieWithSound(d), 1.0);
        for (int ch = 0; ch < 2; ++ch) {
            auto s = tones::span(out, ch, 0.1, 0.4);
            EXPECT_NEAR(tones::frequency(s), 440, 4.4);
            EXPECT_NEAR(tones::levelDb(s), halfScaleDb(), 1.0);
            EXPECT_NEAR(tones::onset(out, ch), 0, kFrame);
            // And it ends with the sound, not a loop or a tail of noise.
            EXPECT_NEAR(tones::lastSound(out, ch), 0.5, kFrame);
        }
    }
}

TEST(EventSound, AdpcmOfEveryCodeWidthDecodesToItsLength) {
    // Blocks of zero codes after a header: 4096 samples a block whatever the width.
    for (int bits = 2; bits <= 5; ++bits) {
        SCOPED_TRACE(bits);
        swfw::BitWriter w;
        w.ub(static_cast<uint32_t>(bits - 2), 2);
        for (int block = 0; block < 3; ++block) {
            w.sb(16000, 16); // initial sample
            w.ub(0, 6);      // step index
            for (int i = 0; i < 4095; ++i)
                w.ub(0, bits);
        }
        swfw::SoundDesc d;
        d.format = snd::Adpcm;
        d.rate = snd::Rate44k;
        d.sampleCount = 3 * 4096;
        d.data = w.data();
        auto out = record(movieWithSound(d), 0.5);
        // A constant level that decays a little with each zero code; the length is what counts.
        EXPECT_NEAR(tones::lastSound(out, 0, 0.01), 3 * 4096 / 44100.0, 0.01);
    }
}

TEST(EventSound, StartsOnTheFrameThatStartsIt) {
    for (int frame : {0, 1, 5, 11}) {
        SCOPED_TRACE(frame);
        auto out = record(movieWithSound(pcmTone(0.2), frame), 1.5);
        EXPECT_NEAR(tones::onset(out, 0), frame * kFrame, 0.002);
    }
}

TEST(EventSound, Mp3SeekSamplesSkipTheEncodersDelay) {
    auto pcm = tones::sine(440, 0.5, 44100, 1);
    auto packets = tones::encode("libmp3lame", pcm, 44100, 1, 128000);
    swfw::SoundDesc d =
        coded(snd::Mp3, snd::Rate44k, 44100, false, tones::joined(packets), pcm.size());
    const double late = tones::onset(record(movieWithSound(d), 1), 0);
    d.seekSamples = 1000;
    const double early = tones::onset(record(movieWithSound(d), 1), 0);
    EXPECT_NEAR(late - early, 1000 / 44100.0, 0.001);
}

TEST(EventSound, SoundInfoShapesThePlay) {
    struct Case {
        const char* name;
        swfw::SoundInfoDesc info;
        double start, end; // seconds of sound heard
    };
    const Case cases[] = {
        {"loops play the sound again", {.loops = 3}, 0, 0.6},
        {"in point", {.inPoint = 4410}, 0, 0.1},
        {"out point", {.outPoint = 8820}, 0, 0.2},
        {"in and out points, looped", {.inPoint = 4410, .outPoint = 8820, .loops = 2}, 0, 0.2},
        {"an out point past the end", {.outPoint = 441000}, 0, 0.2},
        {"an in point past the end", {.inPoint = 441000, .loops = 60000}, -1, -1},
        {"a zero loop count plays once", {.loops = 0}, 0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = record(movieWithSound(pcmTone(0.2), 0, 24, c.info), 1.0);
        if (c.start < 0) {
            EXPECT_LT(tones::onset(out, 0), 0);
            continue;
        }
        EXPECT_NEAR(tones::onset(out, 0), c.start, 0.002);
        EXPECT_NEAR(tones::lastSound(out, 0), c.end, 0.002);
    }
}

TEST(EventSound, HugeLoopCountsArePlayedNotCopied) {
    // A tenth of a second looped 65535 times: an hour and a half of sound. A second of it is
    // quick to make, and what is kept is the sound once.
    auto out = record(movieWithSound(pcmTone(0.1), 0, 24, {.loops = 65535}), 2.0);
    EXPECT_NEAR(tones::lastSound(out, 0), 2.0, 0.01);
    auto s = tones::span(out, 0, 1.0, 2.0);
    EXPECT_NEAR(tones::frequency(s), 440, 4.4);
}

TEST(EventSound, EnvelopeSetsEachChannelsLevel) {
    swfw::SoundInfoDesc info;
    // Left silent throughout; right from silent to full over the first half second.
    info.envelope = {{0, 0, 0}, {22050, 0, 32768}};
    auto out = record(movieWithSound(pcmTone(1.0), 0, 24, info), 1.0);
    EXPECT_LT(tones::levelDb(tones::span(out, 0, 0, 1)), -80);
    const double early = tones::levelDb(tones::span(out, 1, 0.05, 0.15));
    const double mid = tones::levelDb(tones::span(out, 1, 0.2, 0.3));
    const double late = tones::levelDb(tones::span(out, 1, 0.6, 0.9));
    EXPECT_NEAR(late, halfScaleDb(), 0.5);
    // The level follows the straight line: a fifth of full at 0.1 s, half at 0.25 s.
    EXPECT_NEAR(early, halfScaleDb() + 20 * std::log10(0.2), 1.0);
    EXPECT_NEAR(mid, halfScaleDb() + 20 * std::log10(0.5), 0.5);
}

TEST(EventSound, SyncStopAndNoMultiple) {
    swfw::Movie m(10, {100, 100}, kFps);
    const int tone = m.defineSound(pcmTone(2.0));
    m.startSound(tone);
    m.showFrame();
    m.startSound(tone, {.syncNoMultiple = true}); // already playing: no second copy
    m.showFrame();
    for (int f = 2; f < 6; ++f)
        m.showFrame();
    m.startSound(tone, {.syncStop = true});
    for (int f = 6; f < 24; ++f)
        m.showFrame();
    auto out = record(m.bytes(), 1.5);
    EXPECT_NEAR(tones::levelDb(tones::span(out, 0, 0.2, 0.4)), halfScaleDb(), 0.2);
    EXPECT_NEAR(tones::lastSound(out, 0), 6 * kFrame, 0.002);
}

TEST(EventSound, TwoCopiesAddUpAndTheSumIsClampedOnce) {
    swfw::Movie m(10, {100, 100}, kFps);
    const int tone = m.defineSound(pcmTone(1.0));
    m.startSound(tone);
    m.startSound(tone);
    m.showFrame();
    auto out = record(m.bytes(), 0.5);
    // Two half-scale copies make a full-scale tone: 6 dB louder, and no sample wraps around.
    EXPECT_NEAR(tones::levelDb(tones::span(out, 0, 0.1, 0.4)), halfScaleDb() + 6.02, 0.1);
    for (size_t i = 0; i + 1 < out.size() / 2; ++i)
        ASSERT_LT(std::abs(out[2 * i + 2] - out[2 * i]), 2500) << i;
}

TEST(EventSound, StartSound2FindsTheSoundByItsExportedName) {
    swfw::Movie m(10, {100, 100}, kFps);
    const int tone = m.defineSound(pcmTone(0.2));
    m.exportAssets({{tone, "Beep"}});
    m.startSound2("beep");
    m.showFrame();
    auto out = record(m.bytes(), 0.5);
    EXPECT_NEAR(tones::onset(out, 0), 0, 0.002);
}

TEST(EventSound, StopSoundsActionSilencesEverything) {
    swfw::Movie m(10, {100, 100}, kFps);
    const int tone = m.defineSound(pcmTone(2.0));
    m.startSound(tone);
    m.showFrame();
    m.showFrame();
    m.doAction(swfw::Actions().raw(0x09));
    for (int f = 2; f < 24; ++f)
        m.showFrame();
    auto out = record(m.bytes(), 1.0);
    EXPECT_NEAR(tones::lastSound(out, 0), 2 * kFrame, 0.002);
}

TEST(EventSound, SeekingStopsEventSoundsAndLandsSilently) {
    auto movie = engine::Movie::fromBytes(movieWithSound(pcmTone(2.0), 3, 24));
    engine::Player player(movie, true);
    engine::SoundRecorder rec(player);
    for (int i = 0; i < 6; ++i)
        rec.frame();
    player.gotoFrame(3); // the sound's own frame: it does not start again
    player.play();
    for (int i = 0; i < 6; ++i)
        rec.frame();
    const auto& out = rec.samples();
    EXPECT_NEAR(tones::onset(out, 0), 3 * kFrame, 0.002);
    EXPECT_NEAR(tones::lastSound(out, 0), 6 * kFrame, 0.002);
}

TEST(EventSound, TheViewersPauseHoldsEverySoundAndTheMoviesOwnStopDoesNot) {
    // A half-second tone started on frame 0 of a movie that stops itself on frame 1.
    swfw::Movie m(10, {100, 100}, kFps);
    const int tone = m.defineSound(pcmTone(0.5));
    m.startSound(tone);
    m.showFrame();
    m.doAction(swfw::Actions().stop());
    for (int f = 1; f < 24; ++f)
        m.showFrame();
    auto movie = engine::Movie::fromBytes(m.bytes());
    engine::Player player(movie, true);
    engine::SoundRecorder rec(player);
    for (int i = 0; i < 3; ++i)
        rec.frame();
    ASSERT_FALSE(player.isPlaying()); // the movie's stop: the tone plays on
    player.setSoundPaused(true);
    for (int i = 0; i < 4; ++i)
        rec.frame();
    player.setSoundPaused(false);
    EXPECT_FALSE(player.soundPaused());
    for (int i = 0; i < 8; ++i)
        rec.frame();
    const auto& out = rec.samples();
    EXPECT_NEAR(tones::levelDb(tones::span(out, 0, 0.01, 3 * kFrame)), halfScaleDb(), 0.2);
    EXPECT_LT(tones::levelDb(tones::span(out, 0, 3 * kFrame, 7 * kFrame)), -80);
    // Resumed where it was held: the rest of the half second, no more.
    EXPECT_NEAR(tones::levelDb(tones::span(out, 0, 7 * kFrame + 0.01, 0.75)), halfScaleDb(), 0.2);
    EXPECT_NEAR(tones::lastSound(out, 0), 0.5 + 4 * kFrame, 0.002);
}

TEST(EventSound, SeekingInPlaceStopsEventSoundsToo) {
    auto movie = engine::Movie::fromBytes(movieWithSound(pcmTone(2.0), 0, 24));
    engine::Player player(movie, true);
    engine::SoundRecorder rec(player);
    for (int i = 0; i < 3; ++i)
        rec.frame();
    player.stop();
    player.seekInPlace();
    for (int i = 0; i < 3; ++i)
        rec.frame();
    EXPECT_NEAR(tones::lastSound(rec.samples(), 0), 3 * kFrame, 0.002);
}

TEST(EventSound, ButtonTransitionsPlayTheirOwnSoundsWithTheirSoundInfo) {
    // Rolling over plays a low tone twice, pressing a high one; releasing stops the low tone.
    swfw::Movie m(10, {100, 100}, kFps);
    const int low = m.defineSound(pcmTone(0.3, 330));
    const int high = m.defineSound(pcmTone(0.1, 880));
    swfw::Shape sh;
    sh.addFill(swfw::FillStyle::solid(qRgb(0, 0, 0)));
    sh.rectangle(QRect(0, 0, 100, 100), 1);
    const int button = m.defineButton(m.defineShape(sh));
    m.defineButtonSound(button,
                        {{0, {}}, {low, {.loops = 2}}, {high, {}}, {low, {.syncStop = true}}});
    for (int f = 0; f < 24; ++f)
        m.showFrame();
    auto movie = engine::Movie::fromBytes(m.bytes());
    engine::Player player(movie, true);
    engine::SoundRecorder rec(player);
    auto& stage = *player.state().sound;
    EXPECT_EQ(stage.startButtonSound(button, 0), 0); // no sound for leaving
    EXPECT_EQ(stage.startButtonSound(button, 4), 0);
    EXPECT_EQ(stage.startButtonSound(low, 1), 0); // not a button
    EXPECT_NE(stage.startButtonSound(button, 1), 0);
    for (int i = 0; i < 3; ++i)
        rec.frame();
    EXPECT_NE(stage.startButtonSound(button, 2), 0); // at 0.25 s
    for (int i = 0; i < 2; ++i)
        rec.frame();
    stage.startButtonSound(button, 3); // at 0.42 s, in the low tone's second loop
    for (int i = 0; i < 4; ++i)
        rec.frame();
    const auto& out = rec.samples();
    EXPECT_NEAR(tones::onset(out, 0), 0, 0.002);
    EXPECT_NEAR(tones::frequency(tones::span(out, 0, 0.02, 0.24)), 330, 3.3);
    // Two tones at once add up in power.
    EXPECT_NEAR(tones::levelDb(tones::span(out, 0, 0.26, 0.34)), halfScaleDb() + 3.01, 0.3);
    EXPECT_NEAR(tones::frequency(tones::span(out, 0, 0.36, 0.41)), 330, 10);
    EXPECT_NEAR(tones::lastSound(out, 0), 5 * kFrame, 0.002);
}

TEST(EventSound, SoundBufferTimeIsKeptWithinReason) {
    auto movie = engine::Movie::fromBytes(movieWithSound(pcmTone(0.1)));
    engine::Player player(movie);
    auto& stage = *player.state().sound;
    EXPECT_EQ(stage.bufferSeconds(), 5); // the reference player's default
    for (auto [set, got] : {std::pair{2.5, 2.5}, {-1.0, 0.0}, {1e9, 3600.0}, {NAN, 3600.0}}) {
        stage.setBufferSeconds(set);
        EXPECT_EQ(stage.bufferSeconds(), got) << set;
    }
}

TEST(SoundTags, ParsedAsStored) {
    swfw::Movie m(10, {100, 100}, kFps);
    const int tone = m.defineSound(pcmTone(0.1, 440, snd::Rate22k, true));
    swfw::Shape sh;
    sh.addFill(swfw::FillStyle::solid(qRgb(0, 0, 0)));
    sh.rectangle(QRect(0, 0, 100, 100), 1);
    const int button = m.defineButton(m.defineShape(sh));
    m.defineButtonSound(button, {{0, {}}, {tone, {.loops = 2}}, {tone, {.syncStop = true}}});
    m.startSound(tone, {.syncNoMultiple = true,
                        .inPoint = 10,
                        .outPoint = 20,
                        .loops = 3,
                        .envelope = {{1, 2, 3}, {4, 5, 6}}});
    m.soundStreamHead({.format = snd::Mp3,
                       .rate = snd::Rate11k,
                       .stereo = true,
                       .sampleCount = 919,
                       .latencySeek = 576});
    m.soundStreamBlockMp3(919, 42, QByteArray("abc"));
    m.showFrame();
    auto movie = engine::Movie::fromBytes(m.bytes());
    const auto& d = movie->data();
    const auto* s = std::get_if<engine::swf::SoundChar>(d.character(tone));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format.codec, snd::PcmLittle);
    EXPECT_EQ(s->format.rate, 22050);
    EXPECT_TRUE(s->format.stereo);
    EXPECT_TRUE(s->format.sixteenBit);
    EXPECT_EQ(s->sampleCount, 2205u);
    const auto* b = std::get_if<engine::swf::ButtonChar>(d.character(button));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->sounds[0]);
    ASSERT_TRUE(b->sounds[1]);
    EXPECT_EQ(b->sounds[1]->info.loops, 2);
    ASSERT_TRUE(b->sounds[2]);
    EXPECT_TRUE(b->sounds[2]->info.syncStop);
    EXPECT_FALSE(b->sounds[3]);
    const auto& frame = d.root.frames[0];
    ASSERT_EQ(frame.sounds.size(), 1u);
    const auto& info = frame.sounds[0].info;
    EXPECT_TRUE(info.syncNoMultiple);
    EXPECT_EQ(info.inPoint, 10u);
    EXPECT_EQ(info.outPoint, 20u);
    EXPECT_EQ(info.loops, 3);
    ASSERT_EQ(info.envelope.size(), 2u);
    EXPECT_EQ(info.envelope[1].pos44, 4u);
    EXPECT_EQ(info.envelope[1].right, 6);
    ASSERT_TRUE(d.root.streamHead);
    EXPECT_EQ(d.root.streamHead->stream.codec, snd::Mp3);
    EXPECT_EQ(d.root.streamHead->stream.rate, 11025);
    EXPECT_EQ(d.root.streamHead->latencySeek, 576);
    ASSERT_TRUE(frame.streamBlock);
    EXPECT_EQ(frame.streamBlock->sampleCount, 919);
    EXPECT_EQ(frame.streamBlock->seekSamples, 42);
    EXPECT_EQ(frame.streamBlock->data, QByteArray("abc"));
}
