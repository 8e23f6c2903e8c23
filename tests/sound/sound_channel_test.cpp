// The calls a scripted Sound object makes: attach, start with offset and loops, stop, volume,
// pan, transform, position, duration, completion, and MP3 files with their tags.
#include "sound_fixture.h"

#include "engine/sound/sound_channel.h"
#include "engine/timeline/player_state.h"

using namespace soundtest;
using engine::sound::SoundChannel;

namespace {

// A movie exporting a half-second tone as "tone", with no frame that starts it.
struct Stage {
    explicit Stage(const swfw::SoundDesc& sound = pcmTone(0.5)) {
        swfw::Movie m(10, {100, 100}, kFps);
        const int id = m.defineSound(sound);
        m.exportAssets({{id, "tone"}});
        for (int f = 0; f < 24; ++f)
            m.showFrame();
        movie = engine::Movie::fromBytes(m.bytes());
        player = std::make_unique<engine::Player>(movie, true);
        rec = std::make_unique<engine::SoundRecorder>(*player);
    }
    engine::sound::SoundStage& stage() { return *player->state().sound; }
    // Plays whole frames until at least `seconds` more have sounded.
    void run(double seconds) {
        const auto until = rec->frames() + static_cast<int64_t>(seconds * 44100);
        while (rec->frames() < until)
            rec->frame();
    }
    double now() const { return static_cast<double>(rec->frames()) / 44100; }
    const std::vector<int16_t>& out() const { return rec->samples(); }
    std::shared_ptr<const engine::Movie> movie;
    std::unique_ptr<engine::Player> player;
    std::unique_ptr<engine::SoundRecorder> rec;
};

} // namespace

TEST(SoundChannel, StartsAnAttachedSoundAtAnOffsetWithLoops) {
    Stage s;
    SoundChannel sound(s.stage(), 0);
    EXPECT_FALSE(sound.attach("nothing"));
    ASSERT_TRUE(sound.attach("TONE"));
    EXPECT_EQ(sound.durationMs(), 500);
    sound.start(0.3, 2); // 0.2 s from the offset, twice
    s.run(1.0);
    EXPECT_NEAR(tones::onset(s.out(), 0), 0, 0.002);
    EXPECT_NEAR(tones::lastSound(s.out(), 0), 0.4, 0.002);
}

TEST(SoundChannel, PositionAndCompletion) {
    Stage s;
    SoundChannel sound(s.stage(), 0);
    ASSERT_TRUE(sound.attach("tone"));
    int completed = 0;
    sound.onComplete([&] { ++completed; });
    sound.start();
    s.run(0.25);
    EXPECT_NEAR(sound.positionMs(), 250, 1000 / kFps + 1);
    EXPECT_EQ(completed, 0);
    s.run(0.5);
    EXPECT_EQ(completed, 1);
}

TEST(SoundChannel, VolumePanAndTransformShapeTheTargetsSounds) {
    struct Case {
        const char* name;
        std::function<void(SoundChannel&)> set;
        double leftDb, rightDb; // change from the plain tone
    };
    const double off = -200;
    const Case cases[] = {
        {"half volume", [](SoundChannel& c) { c.setVolume(50); }, -6.02, -6.02},
        {"pan hard left", [](SoundChannel& c) { c.setPan(-100); }, 0, off},
        {"pan half right", [](SoundChannel& c) { c.setPan(50); }, -6.02, 0},
        {"both inputs into the left",
         [](SoundChannel& c) {
             c.setTransform({100, 100, 0, 0});
         },
         6.02, off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        SoundChannel control(s.stage(), 0);
        c.set(control);
        SoundChannel sound(s.stage(), 7); // another target: the movie's settings still apply
        ASSERT_TRUE(sound.attach("tone"));
        sound.start();
        s.run(0.5);
        for (int ch = 0; ch < 2; ++ch) {
            const double want = (ch == 0 ? c.leftDb : c.rightDb);
            const double got = tones::levelDb(tones::span(s.out(), ch, 0.1, 0.4)) - halfScaleDb();
            if (want <= off)
                EXPECT_LT(got, -80) << ch;
            else
                EXPECT_NEAR(got, want, 0.1) << ch;
        }
    }
    Stage s;
    SoundChannel c(s.stage(), 3);
    c.setPan(-40);
    EXPECT_EQ(c.pan(), -40);
    EXPECT_EQ(c.transform().ll, 100);
    EXPECT_EQ(c.transform().rr, 60);
    c.setVolume(30);
    EXPECT_EQ(c.volume(), 30);
    EXPECT_EQ(SoundChannel(s.stage(), 3).volume(), 30); // shared by the target
    EXPECT_EQ(SoundChannel(s.stage(), 4).volume(), 100);
}

TEST(SoundChannel, StopByNameOrByTarget) {
    Stage s;
    SoundChannel a(s.stage(), 1), b(s.stage(), 2);
    ASSERT_TRUE(a.attach("tone"));
    ASSERT_TRUE(b.attach("tone"));
    a.start(0, 10);
    b.start(0, 10);
    s.run(0.2);
    const double first = s.now();
    a.stop(); // target 1 only
    s.run(0.3);
    EXPECT_NEAR(tones::levelDb(tones::span(s.out(), 0, first, first + 0.1)), halfScaleDb(), 0.2);
    // Halfway through the second loop, away from the tone's own end.
    const double second = s.now();
    ASSERT_GT(second - 0.5, 0.05);
    b.stop("tone");
    s.run(0.2);
    EXPECT_NEAR(tones::lastSound(s.out(), 0), second, 0.002);
}

TEST(SoundChannel, LoadsAnMp3FileWithItsTags) {
    auto pcm = tones::sine(440, 0.5, 44100, 2);
    const auto packets = tones::encode("libmp3lame", pcm, 44100, 2, 128000);
    QByteArray frames = tones::joined(packets);
    // ID3v2.3 with a title, ahead of the frames; ID3v1 behind them with an artist.
    QByteArray title = QByteArray("\0Song", 5);
    QByteArray tag =
        "TIT2" + QByteArray("\0\0\0", 3) + char(title.size()) + QByteArray(2, 0) + title;
    QByteArray file = "ID3" + QByteArray("\3\0\0\0\0\0", 6) + char(tag.size()) + tag + frames;
    QByteArray v1(128, 0);
    v1.replace(0, 3, "TAG");
    v1.replace(33, 6, "Singer");
    file += v1;
    Stage s;
    SoundChannel sound(s.stage(), 0);
    ASSERT_TRUE(sound.loadMp3(file, true));
    EXPECT_EQ(sound.id3().value("songname"), "Song");
    EXPECT_EQ(sound.id3().value("artist"), "Singer");
    // The length of the frames the file holds, encoder delay and padding with them.
    EXPECT_EQ(sound.durationMs(), static_cast<int>(packets.size() * 1152 * 1000 / 44100));
    s.run(1.0);
    EXPECT_NEAR(tones::frequency(tones::span(s.out(), 1, 0.1, 0.4)), 440, 4.4);
    EXPECT_NEAR(tones::lastSound(s.out(), 0), 0.5, 0.06);
    EXPECT_FALSE(sound.loadMp3(QByteArray(), false));
    EXPECT_FALSE(sound.loadMp3(QByteArray(4000, '\xff'), false)); // sync bits, no frame
}
