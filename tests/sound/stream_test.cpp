// Streamed sound: blocks heard in step with their frames, through pauses, seeks and loops.
#include "sound_fixture.h"

using namespace soundtest;
namespace snd = swfw::sound;

namespace {

constexpr int kSpf = 3675; // 44.1 kHz samples a frame at 12 frames a second

// The tone of frame f's block: each frame says which frame it is.
double frameHz(int f) {
    return 300 + 40 * (f % 12);
}

// A movie whose every frame carries a block of uncompressed sound, frame f's at frameHz(f).
swfw::Movie pcmStreamMovie(int frames) {
    swfw::Movie m(10, {100, 100}, kFps);
    m.soundStreamHead({.format = snd::PcmLittle, .rate = snd::Rate44k, .sampleCount = kSpf});
    for (int f = 0; f < frames; ++f) {
        // Whole periods, so one block runs into the next without a click.
        auto pcm = tones::sine(frameHz(f), kSpf / 44100.0, 44100, 1);
        m.soundStreamBlock(tones::pcm16(pcm));
        m.showFrame();
    }
    return m;
}

// The tone heard in the middle of output frame slot k (k frame intervals in).
double heardHz(const std::vector<int16_t>& out, int k) {
    return tones::frequency(tones::span(out, 0, (k + 0.2) * kFrame, (k + 0.8) * kFrame));
}

// Bursts of tone every two seconds over silence, coded as one MP3 stream and cut into blocks
// the way movie tools do: each block holds the frames that begin within its frame's time.
swfw::Movie mp3StreamMovie(double seconds, std::vector<double>* bursts) {
    const int rate = 22050;
    std::vector<int16_t> pcm = tones::silence(seconds, rate, 1);
    for (double t = 1; t + 0.1 < seconds; t += 2) {
        bursts->push_back(t);
        auto tone = tones::sine(880, 0.1, rate, 1);
        std::copy(tone.begin(), tone.end(), pcm.begin() + static_cast<ptrdiff_t>(t * rate));
    }
    auto packets = tones::encode("libmp3lame", pcm, rate, 1, 64000);
    const double spf = rate / kFps;
    swfw::Movie m(10, {100, 100}, kFps);
    m.soundStreamHead(
        {.format = snd::Mp3, .rate = snd::Rate22k, .sampleCount = 1838, .latencySeek = 1105});
    size_t next = 0;
    const int frames = static_cast<int>(seconds * kFps);
    for (int f = 0; f < frames; ++f) {
        QByteArray block;
        int samples = 0;
        while (next < packets.size() && next * 576.0 < (f + 1) * spf) {
            block.append(packets[next++]);
            samples += 576;
        }
        if (!block.isEmpty())
            m.soundStreamBlockMp3(samples, 0, block);
        m.showFrame();
    }
    return m;
}

} // namespace

TEST(StreamSound, EachBlockSoundsDuringItsFrame) {
    auto out = record(pcmStreamMovie(24).bytes(), 2.0);
    for (int k = 0; k < 24; ++k)
        EXPECT_NEAR(heardHz(out, k), frameHz(k), 2) << k;
}

TEST(StreamSound, Mp3StreamStaysWithinAFrameOfItsBlocksOverAMinute) {
    std::vector<double> bursts;
    auto out = record(mp3StreamMovie(60, &bursts).bytes(), 60);
    ASSERT_EQ(bursts.size(), 30u);
    for (double t : bursts) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(tones::onset(out, 0, 0.1, t - 0.5), t, kFrame);
        EXPECT_NEAR(tones::frequency(tones::span(out, 0, t + 0.02, t + 0.08)), 880, 9);
    }
}

TEST(StreamSound, AdpcmStreamBlocksEachDecodeOnTheirOwn) {
    // ADPCM blocks of 4096 samples, one a frame: 44100 / 4096 frames a second.
    const double fps = 10.765625;
    swfw::Movie m(10, {100, 100}, fps);
    m.soundStreamHead({.format = snd::Adpcm, .rate = snd::Rate44k, .sampleCount = 4096});
    for (int f = 0; f < 40; ++f) {
        auto pcm = f % 10 == 5 ? tones::sine(660, 4096 / 44100.0, 44100, 1)
                               : tones::silence(4096 / 44100.0, 44100, 1);
        auto packets = tones::encode("adpcm_swf", pcm, 44100, 1);
        ASSERT_EQ(packets.size(), 1u);
        m.soundStreamBlock(packets[0]);
        m.showFrame();
    }
    auto movie = engine::Movie::fromBytes(m.bytes());
    engine::Player player(movie, true);
    player.setLoop(false);
    engine::SoundRecorder rec(player);
    for (int f = 0; f < 40; ++f)
        rec.frame();
    const auto& out = rec.samples();
    for (int f : {5, 15, 25, 35}) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(tones::onset(out, 0, 0.1, (f - 1) / fps), f / fps, 0.01);
        EXPECT_NEAR(tones::frequency(tones::span(out, 0, (f + 0.2) / fps, (f + 0.8) / fps)), 660,
                    7);
    }
}

TEST(StreamSound, LoopingMovieWrapsWithoutAGap) {
    auto out = record(pcmStreamMovie(12).bytes(), 3.0, true);
    for (int k = 10; k < 30; ++k)
        EXPECT_NEAR(heardHz(out, k), frameHz(k % 12), 2) << k;
}

TEST(StreamSound, PauseSilencesAndPlayResumesAtTheFrameShown) {
    auto movie = engine::Movie::fromBytes(pcmStreamMovie(48).bytes());
    engine::Player player(movie, true);
    engine::SoundRecorder rec(player);
    for (int i = 0; i < 6; ++i)
        rec.frame();
    player.stop(); // frame 6
    for (int i = 0; i < 3; ++i)
        rec.frame();
    player.play();
    for (int i = 0; i < 4; ++i)
        rec.frame();
    const auto& out = rec.samples();
    EXPECT_NEAR(heardHz(out, 5), frameHz(5), 2);
    for (int k = 6; k < 9; ++k)
        EXPECT_LT(tones::levelDb(tones::span(out, 0, (k + 0.1) * kFrame, (k + 0.9) * kFrame)), -80)
            << k;
    EXPECT_NEAR(heardHz(out, 9), frameHz(6), 2);
    EXPECT_NEAR(heardHz(out, 10), frameHz(7), 2);
}

TEST(StreamSound, SeekResumesTheStreamAtTheNewFrame) {
    auto movie = engine::Movie::fromBytes(pcmStreamMovie(48).bytes());
    engine::Player player(movie, true);
    engine::SoundRecorder rec(player);
    for (int i = 0; i < 4; ++i)
        rec.frame();
    player.gotoFrame(30);
    player.play();
    for (int i = 0; i < 3; ++i)
        rec.frame();
    player.back(); // to 32, halted
    rec.frame();
    const auto& out = rec.samples();
    EXPECT_NEAR(heardHz(out, 4), frameHz(30), 2);
    EXPECT_NEAR(heardHz(out, 6), frameHz(32), 2);
    EXPECT_LT(tones::levelDb(tones::span(out, 0, 7.1 * kFrame, 7.9 * kFrame)), -80);
}

TEST(StreamSound, StopSoundsSilencesTheStreamUntilTheNextFrame) {
    swfw::Movie m = pcmStreamMovie(0);
    for (int f = 0; f < 24; ++f) {
        if (f == 6)
            m.doAction(swfw::Actions().raw(0x09));
        m.soundStreamBlock(tones::pcm16(tones::sine(frameHz(f), kSpf / 44100.0, 44100, 1)));
        m.showFrame();
    }
    auto out = record(m.bytes(), 1.5);
    EXPECT_NEAR(heardHz(out, 5), frameHz(5), 2);
    EXPECT_LT(tones::levelDb(tones::span(out, 0, 6.1 * kFrame, 6.9 * kFrame)), -80);
    EXPECT_NEAR(heardHz(out, 8), frameHz(8), 2);
}

TEST(StreamSound, SpriteStreamsPlayWithTheirSprite) {
    swfw::Timeline sprite;
    sprite.soundStreamHead({.format = snd::PcmLittle, .rate = snd::Rate44k, .sampleCount = kSpf});
    for (int f = 0; f < 6; ++f) {
        sprite.soundStreamBlock(tones::pcm16(tones::sine(frameHz(f), kSpf / 44100.0, 44100, 1)));
        sprite.showFrame();
    }
    swfw::Movie m(10, {100, 100}, kFps);
    const int id = m.defineSprite(sprite);
    m.showFrame();
    m.showFrame();
    m.place({.depth = 1, .character = id});
    for (int f = 2; f < 12; ++f) {
        if (f == 10)
            m.remove(1);
        m.showFrame();
    }
    auto out = record(m.bytes(), 1.0);
    EXPECT_LT(tones::levelDb(tones::span(out, 0, 0, 1.9 * kFrame)), -80);
    // Placed on frame 2, it sounds its first block then; the sprite loops after six frames.
    for (int k = 2; k < 10; ++k)
        EXPECT_NEAR(heardHz(out, k), frameHz((k - 2) % 6), 2) << k;
    EXPECT_LT(tones::levelDb(tones::span(out, 0, 10.1 * kFrame, 11.9 * kFrame)), -80);
}

TEST(StreamSound, TimelineFollowsTheSoundHeard) {
    auto movie = engine::Movie::fromBytes(pcmStreamMovie(48).bytes());
    engine::Player player(movie, true);
    auto audio = player.audio();
    EXPECT_TRUE(player.soundLead(0).has_value()); // waits for the stream to sound
    std::vector<int16_t> buf(2 * 44100);
    audio->render(buf.data(), 100); // the stream starts at output frame 0
    auto lead = player.soundLead(0);
    ASSERT_TRUE(lead);
    EXPECT_EQ(lead->framesBehind, 0);
    EXPECT_EQ(lead->framesToNext, kSpf);
    audio->render(buf.data(), 3 * kSpf);
    // The device still holds 1000 frames: 2.7 frames heard, two due.
    lead = player.soundLead(3 * kSpf + 100 - 1000);
    EXPECT_EQ(lead->framesBehind, 2);
    player.advance();
    player.advance();
    lead = player.soundLead(3 * kSpf + 100 - 1000);
    EXPECT_EQ(lead->framesBehind, 0);
    EXPECT_EQ(lead->framesToNext, 3 * kSpf - (3 * kSpf + 100 - 1000));
    player.stop();
    player.syncSound();
    EXPECT_FALSE(player.soundLead(4 * kSpf));
}
