#include "flashcontrol/fake_flash_control.h"
#include "flashcontrol/flash_widget.h"
#include "flashcontrol/frame_clock.h"

#include "tests/support/swf_writer.h"
#include "tests/support/tones.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using flashcontrol::FakeFlashControl;
using flashcontrol::FlashControlError;
using flashcontrol::FlashWidget;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "flash_widget_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other statics at exit is not safe.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A movie of `frames` frames; frame i shows a square at x = 10 * i on a white stage.
QByteArray steppingMovie(int frames, QSize stage = {100, 50}, double rate = 24) {
    swfw::Movie m(8, stage, rate);
    m.setBackground(qRgb(255, 255, 255));
    swfw::Shape s;
    s.addFill(swfw::FillStyle::solid(qRgb(0, 0, 0)));
    s.rectangle(QRect(0, 0, 200, 200), 1);
    const int id = m.defineShape(s);
    for (int i = 0; i < frames; ++i) {
        swfw::Place p;
        p.depth = 1;
        p.character = i == 0 ? id : 0;
        p.move = i > 0;
        p.matrix = QTransform::fromTranslate(200 * i, 0);
        m.place(p);
        m.showFrame();
    }
    return m.bytes();
}

QByteArray colouredMovie(QRgb colour, QSize stage = {40, 40}) {
    swfw::Movie m(8, stage, 12);
    m.setBackground(colour);
    m.showFrame();
    return m.bytes();
}

// Constructed before the fixture's widget.
struct WithApplication {
    WithApplication() { app(); }
};

class FlashWidgetTest : public ::testing::Test, WithApplication {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        widget.resize(100, 50);
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    QTemporaryDir dir;
    FlashWidget widget;
};

} // namespace

TEST_F(FlashWidgetTest, InitialStateAndPlayingOnceLoaded) {
    EXPECT_EQ(widget.Quality(), 1);
    EXPECT_EQ(widget.ScaleMode(), 0);
    EXPECT_TRUE(widget.Loop());
    EXPECT_EQ(widget.TotalFrames(), 0);
    EXPECT_EQ(widget.Movie(), "");
    widget.setMovie(file("a.swf", steppingMovie(5)));
    EXPECT_TRUE(widget.hasMovie());
    EXPECT_TRUE(widget.isPlaying());
    EXPECT_DOUBLE_EQ(widget.frameRate(), 24);
}

TEST_F(FlashWidgetTest, NewMovieIsDescribedAtOnceAndReloadedFromTheSamePath) {
    const QString path = file("movie.dat", steppingMovie(5));
    const QString blank = file("temp.swf", {});
    widget.setMovie(path);
    EXPECT_EQ(widget.TotalFrames(), 5);
    EXPECT_EQ(widget.CurrentFrame(), 0);
    widget.GotoFrame(3);

    // The same path with other contents, reached by way of the blank file.
    ASSERT_TRUE(writeFile(path, steppingMovie(3)));
    widget.setMovie(blank);
    EXPECT_FALSE(widget.hasMovie());
    EXPECT_EQ(widget.TotalFrames(), 0);
    widget.setMovie(path);
    EXPECT_EQ(widget.Movie(), path);
    EXPECT_EQ(widget.TotalFrames(), 3);
    EXPECT_EQ(widget.CurrentFrame(), 0);
}

TEST_F(FlashWidgetTest, EmptyMissingOrForeignFilesShowAnEmptyControl) {
    const QString files[] = {file("temp.swf", {}), dir.filePath("missing.swf"),
                             file("notes.txt", "not a movie at all")};
    for (const QString& path : files) {
        EXPECT_NO_THROW(widget.setMovie(path)) << path.toStdString();
        EXPECT_FALSE(widget.hasMovie());
        EXPECT_EQ(widget.TotalFrames(), 0);
        EXPECT_EQ(widget.CurrentFrame(), 0);
        // Commands on an empty control do nothing rather than fail.
        EXPECT_NO_THROW({
            widget.Play();
            widget.Forward();
            widget.GotoFrame(2);
            widget.Zoom(50);
        });
        const QImage picture = widget.currentPicture();
        ASSERT_EQ(picture.size(), QSize(100, 50));
        EXPECT_EQ(QColor(picture.pixel(50, 25)), QColor(Qt::white));
        widget.Zoom(0);
    }
}

TEST_F(FlashWidgetTest, FrameCommandsNeverStartPlayback) {
    widget.setMovie(file("a.swf", steppingMovie(6)));
    widget.Stop();
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"setFrameNum", [&] { widget.setFrameNum(4); }},
        {"GotoFrame", [&] { widget.GotoFrame(2); }},
        {"Forward", [&] { widget.Forward(); }},
        {"Back", [&] { widget.Back(); }},
    };
    int expected[] = {4, 2, 3, 2};
    int i = 0;
    for (const auto& [name, command] : commands) {
        command();
        EXPECT_FALSE(widget.isPlaying()) << name;
        EXPECT_EQ(widget.CurrentFrame(), expected[i++]) << name;
        EXPECT_EQ(widget.FrameNum(), widget.CurrentFrame());
    }
    // Even while playing, showing a frame halts there.
    widget.Play();
    widget.GotoFrame(5);
    EXPECT_FALSE(widget.isPlaying());
    EXPECT_EQ(widget.CurrentFrame(), 5);
}

TEST_F(FlashWidgetTest, StopKeepsTheFrame) {
    widget.setMovie(file("a.swf", steppingMovie(6)));
    widget.GotoFrame(3);
    widget.Play();
    widget.Stop();
    EXPECT_EQ(widget.CurrentFrame(), 3);
    EXPECT_FALSE(widget.isPlaying());
    widget.Play();
    EXPECT_TRUE(widget.isPlaying());
    EXPECT_EQ(widget.CurrentFrame(), 3);
}

TEST_F(FlashWidgetTest, ZoomFactorsAccumulate) {
    widget.setMovie(file("a.swf", steppingMovie(2)));
    const std::pair<int, double> steps[] = {{50, 0.5}, {50, 0.25}, {200, 0.5},
                                            {0, 1.0},  {200, 2.0}, {0, 1.0}};
    for (const auto& [factor, zoom] : steps) {
        widget.Zoom(factor);
        EXPECT_DOUBLE_EQ(widget.zoom(), zoom) << factor;
    }
    EXPECT_THROW(widget.Zoom(-1), FlashControlError);
    // A newly loaded movie is shown whole.
    widget.Zoom(50);
    widget.setMovie(file("b.swf", steppingMovie(2)));
    EXPECT_DOUBLE_EQ(widget.zoom(), 1.0);
}

TEST_F(FlashWidgetTest, InvalidSettingsFailWithADescription) {
    EXPECT_THROW(widget.setQuality(7), FlashControlError);
    EXPECT_THROW(widget.setScaleMode(-1), FlashControlError);
    EXPECT_THROW(widget.setScaleMode(4), FlashControlError);
    EXPECT_EQ(widget.Quality(), 1);
    EXPECT_EQ(widget.ScaleMode(), 0);
    widget.setQuality(0);
    widget.setScaleMode(3);
    EXPECT_EQ(widget.Quality(), 0);
    EXPECT_EQ(widget.ScaleMode(), 3);
}

TEST_F(FlashWidgetTest, PictureShowsTheFrameAndTheBackgroundSetting) {
    widget.setMovie(file("red.swf", colouredMovie(qRgb(255, 0, 0))));
    EXPECT_EQ(widget.BackgroundColor(), 0xFF0000);
    EXPECT_EQ(QColor(widget.currentPicture().pixel(50, 25)), QColor(255, 0, 0));
    widget.setBackgroundColor(0x00FF00);
    EXPECT_EQ(widget.BackgroundColor(), 0x00FF00);
    EXPECT_EQ(QColor(widget.currentPicture().pixel(50, 25)), QColor(0, 255, 0));
    widget.setBackgroundColor(-1);
    EXPECT_EQ(QColor(widget.currentPicture().pixel(50, 25)), QColor(255, 0, 0));

    // The picture follows the frame: the square moves 10 pixels a frame.
    widget.resize(100, 50);
    widget.setMovie(file("steps.swf", steppingMovie(4)));
    widget.GotoFrame(0);
    EXPECT_EQ(QColor(widget.currentPicture().pixel(5, 5)), QColor(Qt::black));
    widget.GotoFrame(3);
    const QImage later = widget.currentPicture();
    EXPECT_EQ(QColor(later.pixel(5, 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(later.pixel(35, 5)), QColor(Qt::black));
}

TEST_F(FlashWidgetTest, LoopDecidesWhetherPlaybackHaltsAtTheEnd) {
    widget.setMovie(file("a.swf", steppingMovie(3, {100, 50}, 60)));
    widget.setLoop(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !widget.isPlaying(); }, 10000));
    EXPECT_EQ(widget.CurrentFrame(), 2);
    widget.setLoop(true);
    widget.Play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.CurrentFrame() == 0; }, 10000));
    EXPECT_TRUE(widget.isPlaying());
}

TEST_F(FlashWidgetTest, OwnMenuOffersTheMovieCommands) {
    widget.setMovie(file("a.swf", steppingMovie(4)));
    QStringList items;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                collect(a->menu());
            if (!a->isSeparator())
                items << a->text();
        }
    };
    collect(widget.contextMenu());
    for (const char* item : {"Zoom In", "Zoom Out", "Show All", "Quality", "Low", "High", "Play",
                             "Loop", "Rewind", "Forward", "Back"})
        EXPECT_TRUE(items.contains(item)) << item;

    auto find = [&](const QString& text) {
        for (QAction* a : widget.contextMenu()->findChildren<QAction*>())
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    widget.GotoFrame(2);
    find("Rewind")->trigger();
    EXPECT_EQ(widget.CurrentFrame(), 0);
    EXPECT_FALSE(widget.isPlaying());
    find("Zoom In")->trigger();
    EXPECT_DOUBLE_EQ(widget.zoom(), 0.5);
    find("Loop")->trigger();
    EXPECT_FALSE(widget.Loop());
}

TEST(FlashControlFactory, CreatesTheEngineWidget) {
    app();
    EXPECT_TRUE(flashcontrol::engineAvailable());
    QWidget parent;
    auto control = flashcontrol::createFlashControl(&parent);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->widget()->parentWidget(), &parent);
    EXPECT_NE(dynamic_cast<FlashWidget*>(control.get()), nullptr);
}

TEST(FakeFlashControl, RecordsCallsAndModelsPlayback) {
    app();
    FakeFlashControl fake;
    fake.framesOf = [](const QString& path) { return path == "empty" ? 0 : 3; };
    fake.setMovie("a.swf");
    EXPECT_EQ(fake.TotalFrames(), 3);
    EXPECT_TRUE(fake.playing());
    fake.advance(4); // 0 1 2 0 1
    EXPECT_EQ(fake.CurrentFrame(), 1);
    fake.setLoop(false);
    fake.advance(5);
    EXPECT_EQ(fake.CurrentFrame(), 2);
    EXPECT_FALSE(fake.playing());
    fake.Zoom(50);
    fake.Zoom(50);
    EXPECT_DOUBLE_EQ(fake.zoom(), 0.25);
    fake.setMovie("empty");
    EXPECT_FALSE(fake.playing());
    EXPECT_EQ(fake.calls, QStringList({"setMovie(a.swf)", "setLoop(false)", "Zoom(50)", "Zoom(50)",
                                       "setMovie(empty)"}));
    fake.failCall("Play", "Boom");
    EXPECT_THROW(fake.Play(), FlashControlError);
    fake.clearFailures();
    EXPECT_NO_THROW(fake.Play());
}

TEST(FrameClock, LateTicksDoNotDriftAndVeryLateOnesResync) {
    using flashcontrol::FrameClock;
    constexpr qint64 ms = 1'000'000;
    const qint64 interval = 1'000'000'000 / 24; // 41.67 ms
    FrameClock clock;
    clock.start(5 * ms, interval);
    EXPECT_EQ(clock.waitMs(5 * ms), 42); // rounded up, never early

    // Every shot fires 3 ms late, for ten minutes of frames: the schedule stays on the grid.
    const int frames = 24 * 600;
    for (int i = 1; i <= frames; ++i) {
        const qint64 fired = 5 * ms + i * interval + 3 * ms;
        ASSERT_TRUE(clock.tick(fired));
        ASSERT_EQ(clock.nextDue(), 5 * ms + (i + 1) * interval);
        ASSERT_LE(clock.waitMs(fired), 39);
    }

    // Held up for a second: the next frame is a whole interval away, not due at once over
    // and over until the missed ones are made up.
    const qint64 stalled = clock.nextDue() + 1000 * ms;
    EXPECT_FALSE(clock.tick(stalled));
    EXPECT_EQ(clock.nextDue(), stalled + interval);
    EXPECT_EQ(clock.waitMs(stalled), 42);

    // Late by less than a frame is made good by a shorter wait.
    const qint64 slightly = clock.nextDue() + 30 * ms;
    EXPECT_TRUE(clock.tick(slightly));
    EXPECT_EQ(clock.waitMs(slightly), 12);
}

// `seconds` of silent uncompressed stream at 12 frames a second, played once.
QByteArray streamMovie(double seconds) {
    swfw::Movie m(8, {100, 50}, 12);
    m.soundStreamHead({.format = swfw::sound::PcmLittle, .sampleCount = 3675});
    for (int f = 0; f < static_cast<int>(seconds * 12); ++f) {
        m.soundStreamBlock(QByteArray(3675 * 2, '\0'));
        m.showFrame();
    }
    return m.bytes();
}

TEST_F(FlashWidgetTest, StreamedSoundLeadsTheTimelineWithOrWithoutADevice) {
    // On a machine with no audio device the sound is made at the device's pace, unheard, and
    // the timeline still follows.
    widget.setLoop(false);
    QElapsedTimer clock;
    clock.start();
    widget.setMovie(file("stream.swf", streamMovie(2)));
    ASSERT_NE(widget.audioOutput(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !widget.isPlaying(); }, 10000));
    // 23 frames after the first at 1/12 s each, a tenth of a second of device buffer on top,
    // and slack for a loaded machine and a sound server slow to start.
    EXPECT_GT(clock.elapsed(), 1800);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(widget.CurrentFrame(), 23);
}

TEST_F(FlashWidgetTest, ABusyWindowDropsDrawnFramesNeverTimelineFrames) {
    // The window thread stalls for a second; the sound goes on meanwhile on its own thread.
    // Afterwards the timeline is where the sound is (the frame clock alone would be a second
    // behind), every frame between having been played, only fewer of them drawn.
    widget.setLoop(false);
    widget.show();
    widget.setMovie(file("stream.swf", streamMovie(6)));
    const qint64 frames0 = widget.frameCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget.CurrentFrame() >= 3; }, 5000));
    QElapsedTimer clock;
    clock.start();
    const int before = widget.CurrentFrame();
    QThread::msleep(1000);
    QTest::qWait(400);
    const double seconds = clock.elapsed() / 1000.0;
    const int frame = widget.CurrentFrame();
    EXPECT_NEAR(frame - before, seconds * 12, 3);
    EXPECT_EQ(widget.frameCount() - frames0, frame);
    EXPECT_LT(widget.paintCount(), frame - 6);
}

TEST_F(FlashWidgetTest, PauseHoldsTheSoundAndASeekFromThereSilencesIt) {
    widget.setMovie(file("stream.swf", streamMovie(2)));
    EXPECT_FALSE(widget.isSoundPaused());
    widget.Stop();
    EXPECT_TRUE(widget.isSoundPaused());
    widget.Play();
    EXPECT_FALSE(widget.isSoundPaused());
    EXPECT_TRUE(widget.isPlaying());
    // Frame commands halt the timeline but are not the viewer's pause.
    for (auto seek : {+[](FlashWidget& w) { w.GotoFrame(5); }, +[](FlashWidget& w) { w.Back(); },
                      +[](FlashWidget& w) { w.Forward(); }}) {
        widget.Play();
        seek(widget);
        EXPECT_FALSE(widget.isPlaying());
        EXPECT_FALSE(widget.isSoundPaused());
    }
    widget.Stop();
    widget.GotoFrame(widget.CurrentFrame()); // Stop's way back to where it is: still paused
    EXPECT_TRUE(widget.isSoundPaused());
    widget.setMovie(file("other.swf", streamMovie(1)));
    EXPECT_FALSE(widget.isSoundPaused()); // a new movie starts with its sound
}

// Run only by the next test, in a process of its own with no audio server to be found.
TEST(AudioWithoutDevice, DISABLED_PlaysOnSilently) {
    app();
    QTemporaryDir dir;
    const QString path = dir.filePath("stream.swf");
    ASSERT_TRUE(writeFile(path, streamMovie(1)));
    FlashWidget a, b;
    a.setLoop(false);
    b.setLoop(false);
    QElapsedTimer clock;
    clock.start();
    a.setMovie(path);
    b.setMovie(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.isPlaying() && !b.isPlaying(); }, 10000));
    EXPECT_FALSE(a.audioOutput()->hasDevice());
    EXPECT_EQ(a.CurrentFrame(), 11);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(AudioWithoutDevice, SaysSoOnceOnStderr) {
    app();
    QTemporaryDir runtime;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:" + runtime.filePath("no-such-server"));
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=AudioWithoutDevice.DISABLED_PlaysOnSilently"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_EQ(err.trimmed(), "flash_widget_test: no audio device; playing without sound");
}

// A second of 440 Hz at half scale, started on the first of 24 frames at 12 a second.
QByteArray toneMovie() {
    swfw::Movie m(8, {100, 50}, 12);
    auto pcm = tones::sine(440, 1.0, 44100, 1);
    swfw::SoundDesc d;
    d.sampleCount = static_cast<uint32_t>(pcm.size());
    d.data = tones::pcm16(pcm);
    m.startSound(m.defineSound(d));
    for (int f = 0; f < 24; ++f)
        m.showFrame();
    return m.bytes();
}

// Run only by the next test, with a sound server of its own.
TEST(AudioWithDevice, DISABLED_PlaysTheMovie) {
    app();
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.swf");
    ASSERT_TRUE(writeFile(path, toneMovie()));
    FlashWidget w;
    w.setLoop(false);
    w.setMovie(path);
    // Until the tone has been heard to its end, however long the server takes to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.audioOutput()->heard() > 1.2 * 44100; }, 20000));
    EXPECT_TRUE(w.audioOutput()->hasDevice());
}

// A PulseAudio server of the test's own with a sink of nothing ("out"), for the children run
// by the tests below. Skips the test where the server is not installed.
class SoundServerTest : public ::testing::Test, WithApplication {
  protected:
    void SetUp() override {
        const QString server = QStandardPaths::findExecutable("pulseaudio");
        recorder = QStandardPaths::findExecutable("parec");
        control = QStandardPaths::findExecutable("pactl");
        if (server.isEmpty() || recorder.isEmpty() || control.isEmpty())
            GTEST_SKIP() << "no pulseaudio, parec and pactl here";
        const QString socket = home.filePath("native");
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("PULSE_SERVER", "unix:" + socket);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        daemon.setProcessEnvironment(env);
        daemon.start(server,
                     {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                      "--load=module-null-sink sink_name=out",
                      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        ASSERT_TRUE(daemon.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));
    }
    void TearDown() override {
        for (QProcess* p : {&helper, &daemon}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }
    // Runs one of the disabled tests above in a child that finds this server.
    void runChild(const QString& test, QString* err) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        *err = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    }
    QTemporaryDir home;
    QProcessEnvironment env;
    QString recorder, control;
    QProcess daemon, helper;
};

TEST_F(SoundServerTest, TheMovieComesBackAsTheToneThatWentIn) {
    // The sink's monitor is recorded while a child plays the tone movie.
    helper.setProcessEnvironment(env);
    helper.start(recorder, {"-d", "out.monitor", "--format=s16le", "--rate=44100", "--channels=2",
                            "--latency-msec=20"});
    ASSERT_TRUE(helper.waitForStarted(10000));
    QString err;
    runChild("AudioWithDevice.DISABLED_PlaysTheMovie", &err);
    EXPECT_EQ(err, ""); // a device: nothing to say
    QTest::qWait(200);
    const QByteArray raw = helper.readAllStandardOutput();
    std::vector<int16_t> heard(static_cast<size_t>(raw.size()) / 2);
    std::memcpy(heard.data(), raw.constData(), heard.size() * 2);
    const double start = tones::onset(heard, 0);
    ASSERT_GE(start, 0) << raw.size() << " bytes recorded, none of them the tone";
    const auto middle = tones::span(heard, 0, start + 0.1, start + 0.9);
    // The pitch, not the count of cycles: the recorder, like the player, may miss a few
    // milliseconds on a loaded machine. The length below bounds what was missed.
    EXPECT_NEAR(tones::pitch(middle), 440, 4.4);
    EXPECT_NEAR(tones::levelDb(middle), 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);
    // The whole second, once; a gap for a late audio thread would make it longer.
    const double length = tones::lastSound(heard, 0) - start;
    EXPECT_GT(length, 0.97);
    EXPECT_LT(length, 1.25);
    EXPECT_NEAR(tones::pitch(tones::span(heard, 1, start + 0.1, start + 0.9)), 440, 4.4);
}

// Run only by the next test: the server's sink is suspended and takes no sound.
TEST(AudioWithDevice, DISABLED_PlaysOnWhenTheDeviceStops) {
    app();
    QTemporaryDir dir;
    const QString path = dir.filePath("stream.swf");
    ASSERT_TRUE(writeFile(path, streamMovie(1)));
    FlashWidget w;
    w.setLoop(false);
    w.setMovie(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isPlaying(); }, 20000));
    EXPECT_EQ(w.CurrentFrame(), 11);
    EXPECT_FALSE(w.audioOutput()->hasDevice());
}

TEST_F(SoundServerTest, ADeviceThatStopsTakingSoundHoldsNoStreamStill) {
    QProcess suspend;
    suspend.setProcessEnvironment(env);
    suspend.start(control, {"suspend-sink", "out", "1"});
    ASSERT_TRUE(suspend.waitForFinished(10000));
    ASSERT_EQ(suspend.exitCode(), 0) << suspend.readAllStandardError().toStdString();
    QString err;
    runChild("AudioWithDevice.DISABLED_PlaysOnWhenTheDeviceStops", &err);
    EXPECT_EQ(err, "flash_widget_test: the audio device stopped playing; playing without sound");
}

namespace {

// Three frames, halted on the first; a 20-pixel button at stage (60, 20) goes to the third
// frame when released over it.
QByteArray buttonMovie() {
    swfw::Movie m(8, {100, 50}, 24);
    swfw::Shape s;
    s.rectangle(QRect(0, 0, 400, 400), s.addFill(swfw::FillStyle::solid(qRgb(0, 0, 255))));
    const int shape = m.defineShape(s);
    swfw::Actions go;
    go.gotoFrame(2);
    const int button = m.defineButton2(shape, {{1u << 3, 0, go.bytes()}}); // over-down to over-up
    m.place({.depth = 1, .character = button, .matrix = QTransform::fromTranslate(1200, 400)});
    swfw::Actions stop;
    stop.stop();
    m.doAction(stop);
    for (int i = 0; i < 3; ++i)
        m.showFrame();
    return m.bytes();
}

} // namespace

TEST_F(FlashWidgetTest, ClicksLandOnWhatIsDrawnUnderThePointerAtAnySizeAndZoom) {
    const QString path = file("button.swf", buttonMovie());
    const struct {
        QSize size;
        bool zoomIn;
        QPoint click;
        int frame;
    } cases[] = {
        {{100, 50}, false, {70, 30}, 2},   {{100, 50}, false, {30, 30}, 0},
        {{200, 100}, false, {130, 50}, 2}, {{200, 100}, false, {70, 30}, 0},
        {{200, 100}, true, {150, 60}, 2},  {{200, 100}, true, {130, 50}, 0},
    };
    for (const auto& c : cases) {
        widget.resize(c.size);
        widget.setMovie(path);
        if (c.zoomIn)
            widget.Zoom(50);
        QTest::mouseMove(&widget, c.click);
        QTest::mouseClick(&widget, Qt::LeftButton, {}, c.click);
        EXPECT_EQ(widget.CurrentFrame(), c.frame)
            << c.size.width() << " " << c.zoomIn << " " << c.click.x() << "," << c.click.y();
    }
}

TEST_F(FlashWidgetTest, KeysReachTheMovieByItsOwnCodes) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int code;
    } cases[] = {{Qt::Key_A, {}, 65},          {Qt::Key_Left, {}, 37},
                 {Qt::Key_Semicolon, {}, 186}, {Qt::Key_1, Qt::KeypadModifier, 97},
                 {Qt::Key_Return, {}, 13},     {Qt::Key_Backtab, Qt::ShiftModifier, 9},
                 {Qt::Key_F5, {}, 116},        {Qt::Key_Shift, {}, 16}};
    for (const auto& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(FlashWidget::movieKeyCode(e), c.code) << c.key;
    }
}

TEST(FrameClock, ATickPlaysTheFramesThatFellDueAndDropsOnlyBeyondItsLimit) {
    using flashcontrol::FrameClock;
    const qint64 interval = 10'000'000; // 10 ms
    struct Case {
        qint64 firedAfterDue;
        int play;
        qint64 lost;
    } cases[] = {
        {-3'000'000, 1, 0},  // a little early (the timer's rounding): the frame due next
        {0, 1, 0},           // on time
        {9'000'000, 1, 0},   // late by less than a frame
        {25'000'000, 3, 0},  // two more fell due meanwhile
        {75'000'000, 8, 0},  // as many as may be played at once
        {120'000'000, 8, 5}, // more: the rest are lost and the clock starts again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firedAfterDue);
        FrameClock clock;
        clock.start(0, interval);
        const qint64 first = clock.nextDue();
        const qint64 now = first + c.firedAfterDue;
        const FrameClock::Due due = clock.take(now, 8);
        EXPECT_EQ(due.play, c.play);
        EXPECT_EQ(due.lost, c.lost);
        EXPECT_GT(clock.nextDue(), now); // the next tick is never due at once
        EXPECT_LE(clock.nextDue(), std::max(now, first) + interval);
    }
}

TEST_F(FlashWidgetTest, AFrameThatDidNotChangeIsNotDrawnAgain) {
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // A still movie: drawn once when it comes, then never again while the clock ticks.
    widget.setMovie(file("still.swf", colouredMovie(qRgb(10, 200, 30))));
    QTest::qWait(300);
    const qint64 still = widget.drawCount();
    EXPECT_GE(still, 1);
    EXPECT_GE(widget.frameCount(), 3);
    QTest::qWait(300);
    EXPECT_EQ(widget.drawCount(), still);
    // A playing movie that halts: drawing stops with it.
    widget.setMovie(file("steps.swf", steppingMovie(5, {100, 50}, 50)));
    widget.setLoop(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.isPlaying(); }, 5000));
    QTest::qWait(50);
    const qint64 halted = widget.drawCount();
    QTest::qWait(300);
    EXPECT_EQ(widget.drawCount(), halted);
    // The view and the size are part of the picture.
    widget.Zoom(50);
    EXPECT_EQ(widget.drawCount(), halted + 1);
    widget.resize(120, 60);
    QTest::qWait(50);
    EXPECT_EQ(widget.drawCount(), halted + 2);
    // What the window shows is the frame, drawn in parts or not.
    EXPECT_EQ(widget.grab().toImage().convertToFormat(QImage::Format_RGB32),
              widget.currentPicture().convertToFormat(QImage::Format_RGB32));
}

TEST_F(FlashWidgetTest, TheWindowShowsEachFrameAsAWholeDrawingWould) {
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.setMovie(file("steps.swf", steppingMovie(8)));
    for (int frame = 1; frame < 8; ++frame) {
        widget.GotoFrame(frame);
        ASSERT_EQ(widget.grab().toImage().convertToFormat(QImage::Format_RGB32),
                  widget.currentPicture().convertToFormat(QImage::Format_RGB32))
            << frame;
    }
}
