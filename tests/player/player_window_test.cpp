/*
 * Drives TPlayerForm, the player window, against packages written to a temporary folder. The
 * fixture supplies what the window would otherwise take from the system: a RecordingPrompts member
 * whose records the tests read, a URL opener that records addresses, an engine check, a terminate
 * counter and, unless a test asks for the real control, a FakeFlashControl whose frame count is
 * looked up from the bytes of the file it is given. Tests trigger menu actions, toolbar buttons,
 * keys and movie commands, then check the fake's call list, which commands are enabled, the window
 * geometry and the files in the private folder. The last test runs the built program and ends it
 * by signal.
 */
#include "player/player_window.h"

#include "container/package_layout.h"
#include "flashcontrol/fake_flash_control.h"
#include "flashcontrol/flash_widget.h"
#include "platform/about_header.h"
#include "platform/desktop.h"
#include "player/about_dialog.h"
#include "player/track_bar.h"
#include "recording_prompts.h"
#include "tests/support/swf_writer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using container::MovieInput;
using flashcontrol::FakeFlashControl;
using player::TPlayerForm;

namespace {

// Each fixture's SetUp calls this before any window is made.
QApplication& app() {
    static int argc = 1;
    static char name[] = "player_window_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other statics at exit is not safe.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Returns a marker rather than failing, so a missing file compares as text and the last test can
// tell that the stub was not built.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("(missing)");
    return f.readAll();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A movie of `frames` empty frames on a stage of `stage` pixels.
QByteArray movieBytes(int frames, QSize stage, QRgb background = qRgb(255, 255, 255)) {
    swfw::Movie m(8, stage, 24);
    m.setBackground(background);
    // Each showFrame adds one empty frame, so frames is the movie's frame count.
    for (int i = 0; i < frames; ++i)
        m.showFrame();
    return m.bytes();
}

// Menu captions without their access-key marks, separators as "-".
QStringList captions(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        // Literal ampersands are written "&&" in captions; they are parked as \x01 so removing the
        // single access-key '&' leaves them, then turned back into one '&'.
        QString t = a->isSeparator() ? QStringLiteral("-") : a->text();
        t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        t.remove(QLatin1Char('&'));
        t.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        out << t;
    }
    return out;
}

class PlayerWindowTest : public ::testing::Test {
  protected:
    // The display name is set because the window title combines the package file name with it; the
    // opener records each address and reports success.
    void SetUp() override {
        app();
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Zentrope Flash Player"));
        ASSERT_TRUE(dir.isValid());
        tempDir = dir.path() + QStringLiteral("/private/");
        platform::setUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    // The opener captures this fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { platform::setUrlOpener({}); }

    QString writePackage(const QList<MovieInput>& movies, bool release,
                         const QString& name = QStringLiteral("demo.exe")) {
        // The fake's frame count for a movie is its byte size mod 7 plus 3, or 0 for an empty
        // movie; inserting the same bytes again replaces the earlier count.
        for (const MovieInput& m : movies)
            frames.insert(m.bytes, m.bytes.isEmpty() ? 0 : m.bytes.size() % 7 + 3);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, container::ComposePackage("stub", movies, release)));
        return path;
    }

    // Movies told apart by their sizes (and so by their frame counts in the fake).
    QList<MovieInput> someMovies(int count) {
        QList<MovieInput> movies;
        // Movie i has i + 2 frames and a stage of 100 + 10i by 50 + i, so MovieWidth tells which
        // movie is loaded.
        for (int i = 0; i < count; ++i)
            movies << MovieInput{QString("movie%1.swf").arg(i + 1),
                                 movieBytes(i + 2, QSize(100 + 10 * i, 50 + i))};
        return movies;
    }

    player::PlayerSetup setup(const QString& ownPath, bool realControl = false) {
        player::PlayerSetup s = player::PlayerSetup::defaults();
        s.ownPath = ownPath;
        s.tempDir = tempDir;
        // Read when the window checks for the engine, so a test can set engineOk before open().
        s.engineAvailable = [this] { return engineOk; };
        // The window's request to end the program is counted instead of carried out.
        s.terminate = [this] { ++terminations; };
        if (!realControl) {
            // Each window's factory makes a fake and stores it in fake, so fake points at the
            // control of the window opened last.
            s.createControl = [this](QWidget* parent) {
                auto control = std::make_unique<FakeFlashControl>(parent);
                // The file is read back and looked up by its contents, so the count follows
                // whatever movie was last extracted to that path.
                control->framesOf = [this](const QString& path) {
                    return frames.value(readAll(path), 0);
                };
                fake = control.get();
                return control;
            };
        }
        return s;
    }

    std::unique_ptr<TPlayerForm> open(const QString& ownPath, bool realControl = false) {
        return std::make_unique<TPlayerForm>(setup(ownPath, realControl));
    }

    QTemporaryDir dir;
    QString tempDir;
    RecordingPrompts prompts;
    QStringList opened;
    bool engineOk = true;
    int terminations = 0;
    // Owned by the window; it dangles once that window is destroyed.
    FakeFlashControl* fake = nullptr;
    QHash<QByteArray, int> frames; // what the fake reports for a file's contents
};

// Enabled flags of the seven playback commands, compared as one value so a failure prints the
// whole set.
struct Enabled {
    bool play, pause, stop, previous, back, forward, next;
    bool operator==(const Enabled&) const = default;
};

Enabled enabledOf(const TPlayerForm& w) {
    return {w.MPlay->isEnabled(),     w.MPause->isEnabled(), w.MStop->isEnabled(),
            w.MPrevious->isEnabled(), w.MBack->isEnabled(),  w.MForward->isEnabled(),
            w.MNext->isEnabled()};
}

} // namespace

// A one-movie release package starts at once with no box: title from the package file name, one
// numbered entry with its byte size, Loop and Save As on, a 300 ms timer, and Play, Previous and
// Next disabled while Pause, Stop, Back and Forward are enabled.
TEST_F(PlayerWindowTest, OneMoviePackageStartsItsMovie) {
    const QList<MovieInput> movies = {{"a.swf", movieBytes(5, QSize(550, 400))}};
    auto w = open(writePackage(movies, true));
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_EQ(w->windowTitle(), "demo.exe - Zentrope Flash Player");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "demo.exe - Zentrope Flash Player");
    EXPECT_EQ(
        captions(w->MFile),
        QStringList({"Save As", "-", QString("1. a.swf (%1Bytes)").arg(movies[0].bytes.size()), "-",
                     "Exit"}));
    EXPECT_TRUE(w->movieEntries()[0]->isChecked());
    EXPECT_TRUE(w->MLoop->isChecked());
    EXPECT_TRUE(w->MSaveAs->isEnabled());
    EXPECT_TRUE(w->button(w->MSaveAs)->isEnabled());
    EXPECT_TRUE(w->Timer.isActive());
    EXPECT_EQ(w->Timer.interval(), 300);

    // The selection's calls, in order.
    EXPECT_EQ(fake->calls, QStringList({"setMovie(" + w->blankMoviePath() + ")",
                                        "setMovie(" + w->tempMoviePath() + ")", "setScaleMode(0)",
                                        "setQuality(1)", "Zoom(0)", "setLoop(true)", "Play"}));
    EXPECT_EQ(readAll(w->tempMoviePath()), movies[0].bytes);
    EXPECT_EQ(w->TrackBar1->maximum(), fake->TotalFrames());
    EXPECT_EQ(w->store().MovieWidth, 550);
    EXPECT_EQ(w->store().MovieHeight, 400);
    EXPECT_EQ(enabledOf(*w), (Enabled{false, true, true, false, true, true, false}));
    EXPECT_TRUE(w->MHigh->isChecked());
    EXPECT_TRUE(w->MShowAll->isChecked());
    EXPECT_FALSE(w->MZoomOut->isEnabled());

    // Previous and Next have nowhere to go.
    fake->clearCalls();
    w->MPrevious->trigger();
    w->MNext->trigger();
    w->MPreviousClick();
    w->MNextClick();
    EXPECT_TRUE(fake->calls.isEmpty());
}

// Twelve entries plus Save As, Exit and two separators make 16 captions, entry k at index k + 2.
// Selections jump both ways and repeat index 5, so choosing the current movie again still loads
// it.
TEST_F(PlayerWindowTest, TwelveMoviesAreNumberedAndEachEntrySelectsItsMovie) {
    const QList<MovieInput> movies = someMovies(12);
    auto w = open(writePackage(movies, false));
    const QStringList items = captions(w->MFile);
    ASSERT_EQ(items.size(), 12 + 4);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(items[k + 2],
                  QString("%1. movie%1.swf (%2Bytes)").arg(k + 1).arg(movies[k].bytes.size()));
    // Choosing an entry extracts that movie into the instance file, reloads the fake and checks
    // only that entry; Previous is off at the first movie and Next at the last.
    for (int k : {11, 0, 5, 5}) {
        w->movieEntries()[k]->trigger();
        EXPECT_EQ(readAll(w->tempMoviePath()), movies[k].bytes) << k;
        EXPECT_EQ(w->playback().currentMovie(), k);
        EXPECT_EQ(fake->TotalFrames(), frames.value(movies[k].bytes));
        EXPECT_EQ(w->store().MovieWidth, 100 + 10 * k);
        for (int j = 0; j < 12; ++j)
            EXPECT_EQ(w->movieEntries()[j]->isChecked(), j == k);
        EXPECT_EQ(w->MPrevious->isEnabled(), k > 0);
        EXPECT_EQ(w->MNext->isEnabled(), k < 11);
    }
    // Next and Previous move one entry from the current movie: 5 to 6, then back twice to 4.
    w->MNext->trigger();
    EXPECT_EQ(w->playback().currentMovie(), 6);
    EXPECT_TRUE(w->movieEntries()[6]->isChecked());
    w->MPrevious->trigger();
    w->MPrevious->trigger();
    EXPECT_EQ(w->playback().currentMovie(), 4);
    EXPECT_TRUE(prompts.boxes.empty());
}

// Without the release flag Save As is locked in the menu and on the toolbar, and choosing another
// movie does not turn it back on.
TEST_F(PlayerWindowTest, SaveAsFollowsTheReleaseFlag) {
    auto locked = open(writePackage(someMovies(2), false));
    EXPECT_FALSE(locked->ReleaseFlag());
    EXPECT_FALSE(locked->MSaveAs->isEnabled());
    EXPECT_FALSE(locked->button(locked->MSaveAs)->isEnabled());
    locked->movieEntries()[1]->trigger();
    EXPECT_FALSE(locked->MSaveAs->isEnabled());
}

// The first save goes straight through because the target is new; the dialog starts with no file
// name, swf as the default extension and the movie filter.
TEST_F(PlayerWindowTest, SaveAsExportsTheCurrentMovieAfterTheOverwritePrompt) {
    const QList<MovieInput> movies = someMovies(3);
    auto w = open(writePackage(movies, true));
    w->movieEntries()[2]->trigger();
    const QString target = dir.filePath("saved.swf");

    prompts.fileAnswers = {target};
    w->MSaveAs->trigger();
    EXPECT_EQ(readAll(target), movies[2].bytes);
    ASSERT_EQ(prompts.dialogs.size(), 1u);
    EXPECT_EQ(prompts.dialogs[0].fileName, "");
    EXPECT_EQ(prompts.dialogs[0].defaultExt, "swf");
    EXPECT_EQ(prompts.dialogs[0].filter,
              "Shockwave Flash Movies (*.swf)|*.swf|All Files (*.*)|*.*");
    EXPECT_TRUE(prompts.boxes.empty());

    // The file exists now: No leaves it, Yes replaces it; the dialog remembers the path.
    w->movieEntries()[0]->trigger();
    prompts.fileAnswers = {target, target};
    prompts.yesNoAnswers = {false, true};
    w->button(w->MSaveAs)->click();
    EXPECT_EQ(readAll(target), movies[2].bytes);
    w->MSaveAs->trigger();
    EXPECT_EQ(readAll(target), movies[0].bytes);
    ASSERT_EQ(prompts.boxes.size(), 2u);
    EXPECT_EQ(prompts.boxes[0].kind, "askYesNo");
    EXPECT_EQ(prompts.boxes[0].text, "File exists. Do you want to overwrite it?");
    EXPECT_EQ(prompts.boxes[0].caption, "Message");
    EXPECT_EQ(prompts.dialogs[1].fileName, target);

    // Cancel does nothing.
    w->MSaveAs->trigger();
    EXPECT_EQ(prompts.boxes.size(), 2u);
}

// A file with no package data behind it fails with the stream error, and the window opens with no
// entries, Loop off, no control calls and the timer stopped.
TEST_F(PlayerWindowTest, StubRunAloneReportsStreamReadErrorAndOpensEmpty) {
    const QString stub = dir.filePath("player.dat");
    ASSERT_TRUE(writeFile(stub, QByteArray("\x7f"
                                           "ELF stub code") +
                                    QByteArray(8, '\0')));
    auto w = open(stub);
    EXPECT_EQ(prompts.errors(), QStringList({"Stream read error."}));
    EXPECT_EQ(w->windowTitle(), "player.dat - Zentrope Flash Player");
    EXPECT_TRUE(w->movieEntries().isEmpty());
    EXPECT_EQ(captions(w->MFile), QStringList({"Save As", "-", "-", "Exit"}));
    EXPECT_TRUE(w->MSaveAs->isEnabled());
    EXPECT_FALSE(w->MLoop->isChecked());
    EXPECT_TRUE(fake->calls.isEmpty());
    EXPECT_FALSE(w->Timer.isActive());
    // Everything stays enabled as laid out; Save As then meets the store's index error.
    EXPECT_EQ(enabledOf(*w), (Enabled{true, true, true, true, true, true, true}));
    prompts.fileAnswers = {dir.filePath("out.swf")};
    w->MSaveAs->trigger();
    // Save As hands index 0 to an empty store; the index error ends in ')', so it is shown without
    // a full stop.
    EXPECT_EQ(prompts.errors().last(), "List index out of bounds (0)");
}

// ZEP_BUILD_DIR comes from the build; without the built stub the test skips.
TEST_F(PlayerWindowTest, BuiltStubRunAloneReportsStreamReadError) {
    const QString stub = QStringLiteral(ZEP_BUILD_DIR "/player.dat");
    if (!QFile::exists(stub))
        GTEST_SKIP() << "player.dat not built";
    auto w = open(stub);
    EXPECT_EQ(prompts.errors(), QStringList({"Stream read error."}));
    EXPECT_TRUE(w->movieEntries().isEmpty());
}

// A package with no movies loads, but selecting the first movie fails with the index error; unlike
// the bare stub, Loop stays checked.
TEST_F(PlayerWindowTest, PackageWithoutMoviesReportsTheIndexError) {
    auto w = open(writePackage({}, true));
    EXPECT_EQ(prompts.errors(), QStringList({"List index out of bounds (0)"}));
    EXPECT_TRUE(w->MLoop->isChecked());
    EXPECT_TRUE(w->movieEntries().isEmpty());
}

// Each window writes its movie to its own GUID-named file in the private folder while both load
// the one empty temp.swf. The GUID is 38 characters: 32 upper-case hex digits, four dashes and two
// braces.
TEST_F(PlayerWindowTest, TwoPlayersUseTheirOwnMovieFileAndShareTheBlankOne) {
    const QString package = writePackage(someMovies(2), true);
    auto first = open(package);
    auto second = open(package);
    EXPECT_NE(first->tempMoviePath(), second->tempMoviePath());
    EXPECT_EQ(first->blankMoviePath(), second->blankMoviePath());
    EXPECT_EQ(first->blankMoviePath(), tempDir + "temp.swf");
    const QRegularExpression guid("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                  "[0-9A-F]{12}\\}$");
    for (auto* w : {first.get(), second.get()}) {
        EXPECT_EQ(w->InstanceGuid().size(), 38);
        EXPECT_TRUE(guid.match(w->InstanceGuid()).hasMatch()) << w->InstanceGuid().toStdString();
        EXPECT_EQ(w->tempMoviePath(), tempDir + w->InstanceGuid() + ".dat");
    }
    second->movieEntries()[1]->trigger();
    EXPECT_NE(readAll(first->tempMoviePath()), readAll(second->tempMoviePath()));
    EXPECT_EQ(readAll(first->blankMoviePath()), QByteArray());

    // Closing deletes the instance's own file only.
    first->close();
    EXPECT_FALSE(QFile::exists(first->tempMoviePath()));
    EXPECT_TRUE(QFile::exists(second->tempMoviePath()));
    EXPECT_TRUE(QFile::exists(first->blankMoviePath()));
}

// Opening a window makes the private folder with no group or other permissions.
TEST_F(PlayerWindowTest, PrivateFolderIsMadeForTheUserAlone) {
    auto w = open(writePackage(someMovies(1), true));
    QFileInfo info(tempDir);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

// Stop halts the control and rewinds to frame 0, so Play starts from there; Pause only stops, so
// the following Play carries on from frame 2.
TEST_F(PlayerWindowTest, StopRestartsFromTheFirstFramePauseResumes) {
    auto w = open(writePackage(someMovies(1), true));
    fake->advance(2);
    fake->clearCalls();
    w->MStop->trigger();
    EXPECT_EQ(fake->calls, QStringList({"Stop", "setFrameNum(0)"}));
    EXPECT_FALSE(w->playback().playing());
    EXPECT_EQ(enabledOf(*w), (Enabled{true, false, false, false, true, true, false}));
    w->button(w->MPlay)->click();
    EXPECT_EQ(fake->CurrentFrame(), 0);
    EXPECT_TRUE(fake->playing());
    EXPECT_EQ(enabledOf(*w), (Enabled{false, true, true, false, true, true, false}));

    fake->advance(2);
    fake->clearCalls();
    w->MPause->trigger();
    EXPECT_EQ(fake->calls, QStringList({"Stop"}));
    EXPECT_EQ(enabledOf(*w), (Enabled{true, false, true, false, true, true, false}));
    w->MPlay->trigger();
    EXPECT_EQ(fake->CurrentFrame(), 2);
    EXPECT_EQ(fake->calls, QStringList({"Stop", "Play"}));
}

// While playing, Back and Forward each step and then call Play so playback continues; when paused
// they only step.
TEST_F(PlayerWindowTest, BackAndForwardPlayOnOnlyWhilePlaying) {
    auto w = open(writePackage(someMovies(1), true));
    fake->advance(2);
    fake->clearCalls();
    w->MBack->trigger();
    w->MForward->trigger();
    EXPECT_EQ(fake->calls, QStringList({"Back", "Play", "Forward", "Play"}));
    w->MPause->trigger();
    fake->clearCalls();
    w->button(w->MBack)->click();
    w->button(w->MForward)->click();
    EXPECT_EQ(fake->calls, QStringList({"Back", "Forward"}));
    EXPECT_EQ(enabledOf(*w), (Enabled{true, false, true, false, true, true, false}));
}

// Paused, each slider key moves to a frame with setFrameNum alone. End twice gives two calls at
// the last frame because a user's scroll always runs the command, while setting the value from
// code, even past the maximum where it clamps to the same value, calls nothing.
TEST_F(PlayerWindowTest, SliderDragsWhilePausedShowTheFrameWithoutPlaying) {
    auto w = open(writePackage(someMovies(1), true));
    const int total = fake->TotalFrames();
    ASSERT_GE(total, 3);
    w->MPause->trigger();
    fake->clearCalls();
    w->TrackBar1->setFocus();
    QTest::keyClick(w->TrackBar1, Qt::Key_Right);
    QTest::keyClick(w->TrackBar1, Qt::Key_Right);
    EXPECT_EQ(fake->calls, QStringList({"setFrameNum(1)", "setFrameNum(2)"}));
    EXPECT_FALSE(fake->playing());
    // At the end a user's scroll still runs the command; a program's same position does not.
    QTest::keyClick(w->TrackBar1, Qt::Key_End);
    QTest::keyClick(w->TrackBar1, Qt::Key_End);
    EXPECT_EQ(fake->calls.mid(2), QStringList({QString("setFrameNum(%1)").arg(total),
                                               QString("setFrameNum(%1)").arg(total)}));
    fake->clearCalls();
    w->TrackBar1->setValue(total);
    w->TrackBar1->setValue(total + 5); // clamped: the same position
    EXPECT_TRUE(fake->calls.isEmpty());

    // While playing, a drag plays on from the chosen frame.
    w->MPlay->trigger();
    fake->clearCalls();
    QTest::keyClick(w->TrackBar1, Qt::Key_Home);
    EXPECT_EQ(fake->calls, QStringList({"setFrameNum(0)", "Play"}));
}

// TimerTimer copies the control's frame to the slider: an unchanged frame sends nothing, a moved
// one comes back as setFrameNum and, since the movie plays, Play.
TEST_F(PlayerWindowTest, TimerFollowsTheFrameShown) {
    auto w = open(writePackage(someMovies(1), true));
    fake->clearCalls();
    w->TimerTimer();
    EXPECT_TRUE(fake->calls.isEmpty()); // the frame already shown
    fake->advance(2);
    w->TimerTimer();
    EXPECT_EQ(w->TrackBar1->value(), 2);
    EXPECT_EQ(fake->calls, QStringList({"setFrameNum(2)", "Play"}));
}

// The slider is at 10 of 20 when the 3-frame movie is chosen; lowering the maximum clamps it,
// which sends setFrameNum(3) and Play, before the selection's own Play.
TEST_F(PlayerWindowTest, SmallerMoviePullsTheSliderDownBeforePlaying) {
    QList<MovieInput> movies = {{"long.swf", movieBytes(20, QSize(10, 10))},
                                {"short.swf", movieBytes(3, QSize(10, 10))}};
    const QString package = writePackage(movies, true);
    // Counts are set by hand, replacing the size-based ones writePackage stored, so the lengths
    // are known.
    frames[movies[0].bytes] = 20;
    frames[movies[1].bytes] = 3;
    auto w = open(package);
    fake->advance(10);
    w->TimerTimer();
    ASSERT_EQ(w->TrackBar1->value(), 10);
    fake->clearCalls();
    w->movieEntries()[1]->trigger();
    const QStringList tail = fake->calls.mid(fake->calls.indexOf("setLoop(true)"));
    EXPECT_EQ(tail, QStringList({"setLoop(true)", "setFrameNum(3)", "Play", "Play"}));
    EXPECT_EQ(w->TrackBar1->maximum(), 3);
}

// Unticking Loop sends setLoop(false) at once, and the next selection sends the same value instead
// of true.
TEST_F(PlayerWindowTest, LoopTogglesTheControlsLoop) {
    auto w = open(writePackage(someMovies(2), true));
    fake->clearCalls();
    w->MLoop->trigger();
    EXPECT_FALSE(w->MLoop->isChecked());
    EXPECT_EQ(fake->calls, QStringList({"setLoop(false)"}));
    // The next selection keeps the choice.
    w->movieEntries()[1]->trigger();
    EXPECT_TRUE(fake->calls.contains("setLoop(false)"));
    EXPECT_FALSE(fake->Loop());
}

// Zoom In sends 50 and Zoom Out 200 each time; Show All sends 0, checks itself and disables Zoom
// Out until the next Zoom In.
TEST_F(PlayerWindowTest, ZoomInTwiceThenShowAll) {
    auto w = open(writePackage(someMovies(1), true));
    fake->clearCalls();
    w->MZoomIn->trigger();
    EXPECT_TRUE(w->MZoomOut->isEnabled());
    EXPECT_FALSE(w->MShowAll->isChecked());
    w->MZoomIn->trigger();
    w->MZoomOut->trigger();
    EXPECT_TRUE(w->MZoomOut->isEnabled());
    w->MShowAll->trigger();
    EXPECT_TRUE(w->MShowAll->isChecked());
    EXPECT_FALSE(w->MZoomOut->isEnabled());
    EXPECT_EQ(fake->calls, QStringList({"Zoom(50)", "Zoom(50)", "Zoom(200)", "Zoom(0)"}));
    // Show All stays checked when chosen again.
    w->MShowAll->trigger();
    EXPECT_TRUE(w->MShowAll->isChecked());
}

// Low sets quality 0, but choosing another movie sets quality 1 and checks High again.
TEST_F(PlayerWindowTest, LowThenAnotherMovieEndsInHigh) {
    auto w = open(writePackage(someMovies(2), true));
    w->MLow->trigger();
    EXPECT_TRUE(w->MLow->isChecked());
    EXPECT_FALSE(w->MHigh->isChecked());
    EXPECT_EQ(fake->Quality(), 0);
    w->MNext->trigger();
    EXPECT_TRUE(w->MHigh->isChecked());
    EXPECT_FALSE(w->MLow->isChecked());
    EXPECT_EQ(fake->Quality(), 1);
}

// Command names match without regard to case; fullscreen true twice stays on, false leaves it, and
// an unknown command is ignored. quit closes the window later from the event loop, not inside the
// callback.
TEST_F(PlayerWindowTest, MovieCommandsGoFullScreenAndQuit) {
    auto w = open(writePackage(someMovies(1), true));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(fake->OnFSCommand);
    fake->OnFSCommand("fullscreen", "true");
    EXPECT_TRUE(w->MFullScreen->isChecked());
    fake->OnFSCommand("FullScreen", "true"); // already there: stays
    EXPECT_TRUE(w->MFullScreen->isChecked());
    fake->OnFSCommand("fullscreen", "false");
    EXPECT_FALSE(w->MFullScreen->isChecked());
    fake->OnFSCommand("allowscale", "false"); // nothing this player does
    EXPECT_TRUE(w->isVisible());
    fake->OnFSCommand("quit", "");
    EXPECT_TRUE(w->isVisible()); // not in the middle of the movie's frame
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }));
}

// From a maximised window, full screen hides the panel and every menu and saves the maximised
// geometry; leaving gives a normal window at that geometry rather than maximising again.
TEST_F(PlayerWindowTest, FullScreenFromMaximisedReturnsToANormalWindowOfThatSize) {
    auto w = open(writePackage(someMovies(1), true));
    w->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    const QRect maximised = w->geometry();
    w->MFullScreen->trigger();
    EXPECT_TRUE(w->MFullScreen->isChecked());
    EXPECT_TRUE(w->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(w->Panel1->isHidden());
    for (QMenu* m : {w->MFile, w->MView, w->MControl, w->MHelp})
        EXPECT_FALSE(m->menuAction()->isVisible());
    EXPECT_EQ(w->view().savedBounds(), maximised);

    w->MFullScreen->trigger();
    EXPECT_FALSE(w->MFullScreen->isChecked());
    EXPECT_EQ(w->windowState(), Qt::WindowNoState);
    EXPECT_EQ(w->geometry(), maximised);
    EXPECT_FALSE(w->Panel1->isHidden());
    for (QMenu* m : {w->MFile, w->MView, w->MControl, w->MHelp})
        EXPECT_TRUE(m->menuAction()->isVisible());
}

// A window moved and resized by code comes back at exactly that rectangle after full screen on and
// off.
TEST_F(PlayerWindowTest, FullScreenRestoresAMovedWindowExactly) {
    auto w = open(writePackage(someMovies(1), true));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->setGeometry(QRect(40, 60, 500, 380));
    const QRect before = w->geometry();
    w->MFullScreen->trigger();
    w->MFullScreen->trigger();
    EXPECT_EQ(w->geometry(), before);
}

// Escape does nothing outside full screen; inside, pressed on the movie control that has focus, it
// restores window state, geometry, panel and menus.
TEST_F(PlayerWindowTest, EscapeLeavesFullScreenAndOnlyThat) {
    auto w = open(writePackage(someMovies(1), true));
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const QRect before = w->geometry();
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->MFullScreen->isChecked()); // Escape does not enter it
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w->MFullScreen->isChecked());
    QTest::keyClick(fake->widget(), Qt::Key_Escape); // from the movie, which has the focus
    EXPECT_FALSE(w->MFullScreen->isChecked());
    EXPECT_EQ(w->windowState(), Qt::WindowNoState);
    EXPECT_EQ(w->geometry(), before);
    EXPECT_FALSE(w->Panel1->isHidden());
    for (QMenu* m : {w->MFile, w->MView, w->MControl, w->MHelp})
        EXPECT_TRUE(m->menuAction()->isVisible());
}

// At 1280 pixels every toolbar action has a visible button; the overflow button is found by Qt's
// internal object name and may not exist at all.
TEST_F(PlayerWindowTest, ToolbarShowsEveryButtonInAWideWindow) {
    auto w = open(writePackage(someMovies(1), true));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->resize(1280, w->height());
    QTest::qWait(50); // the toolbar lays its buttons out from the event loop
    ASSERT_EQ(w->width(), 1280);
    for (QAction* a : w->ToolBar1->actions()) {
        if (!a->isSeparator()) {
            EXPECT_TRUE(w->button(a)->isVisible()) << a->toolTip().toStdString();
        }
    }
    auto* overflow = w->ToolBar1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    EXPECT_TRUE(overflow == nullptr || !overflow->isVisible());
}

// At the desktop's font and at a large one the About box shows all its text: nothing is cut
// or pushed out of the box.
TEST_F(PlayerWindowTest, AboutBoxGrowsToShowItsWholeText) {
    // Pixel size 0 keeps the desktop font, then 15 and 22 pixels are tried; each time the box
    // keeps at least 265 x 218, holds every label and the OK button, gives wrapped labels their
    // height for width and others their full hint width, and puts OK below the last label.
    auto w = open(writePackage(someMovies(1), true));
    const QFont saved = QApplication::font();
    for (const int pixels : {0, 15, 22}) {
        SCOPED_TRACE(pixels);
        if (pixels > 0) {
            QFont font = saved;
            font.setPixelSize(pixels);
            QApplication::setFont(font);
        }
        player::TAboutForm about(w.get());
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        EXPECT_GE(about.width(), 265);
        EXPECT_GE(about.height(), 218);
        for (QLabel* label : {about.Label1, about.Label2, about.Label3}) {
            EXPECT_TRUE(about.rect().contains(label->geometry()));
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width());
            }
        }
        EXPECT_TRUE(about.rect().contains(about.OKBtn->geometry()));
        EXPECT_GT(about.OKBtn->y(), about.Label3->geometry().bottom());
        about.close();
    }
    // The application font is put back so later tests lay out at the normal size.
    QApplication::setFont(saved);
}

// Ctrl+F belongs to full screen, not Forward, and still works while the menus are hidden, as do
// Ctrl+S and Ctrl+P for Stop and Play; Forward only shows Ctrl+F in its caption text.
TEST_F(PlayerWindowTest, CtrlFReachesFullScreenAndShortcutsWorkWithMenusHidden) {
    auto w = open(writePackage(someMovies(1), true));
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    fake->clearCalls();
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w->MFullScreen->isChecked());
    EXPECT_TRUE(fake->calls.isEmpty()); // not Forward
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(fake->calls, QStringList({"Stop", "setFrameNum(0)", "Play"}));
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(w->MFullScreen->isChecked());
    EXPECT_EQ(w->MForward->shortcut(), QKeySequence());
    EXPECT_TRUE(w->MForward->text().endsWith("\tCtrl+F"));
}

// The control starts at the 200 x 100 stage, so window size minus control size is the frame around
// it; the empty movie's 0 x 0 shrinks the window to that frame in height, and its width cannot go
// below the minimum size hint.
TEST_F(PlayerWindowTest, OriginalSizeWithAnEmptyMovieShrinksByTheWholeControl) {
    auto w =
        open(writePackage({{"a.swf", movieBytes(3, QSize(200, 100))}, {"empty.swf", {}}}, true));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QWidget* control = fake->widget();
    EXPECT_EQ(control->size(), QSize(200, 100));
    const QSize extra = w->size() - control->size();

    w->MNext->trigger();
    EXPECT_EQ(w->store().MovieWidth, 0);
    EXPECT_EQ(w->store().MovieHeight, 0);
    EXPECT_EQ(w->height(), extra.height());
    EXPECT_EQ(control->height(), 0);
    // The width stops at the smallest the window can be.
    EXPECT_EQ(w->width(), std::max(extra.width(), w->minimumSizeHint().width()));
}

// Without the engine an error box is shown, the install page goes to the opener and termination is
// asked for once, yet the menus are still built.
TEST_F(PlayerWindowTest, MissingEngineIsReportedAndTheProgramAskedToEnd) {
    engineOk = false;
    auto w = open(writePackage(someMovies(2), true));
    ASSERT_FALSE(prompts.boxes.empty());
    EXPECT_EQ(prompts.boxes[0].kind, "message");
    EXPECT_EQ(prompts.boxes[0].text, "Flash.OCX not found! Please download and install it now");
    EXPECT_EQ(prompts.boxes[0].caption, "Error");
    EXPECT_EQ(opened, QStringList({"https://zentrope.example/installflashplayer.html"}));
    EXPECT_EQ(terminations, 1);
    // Start-up carries on; the program ends when its event loop next runs.
    EXPECT_EQ(w->movieEntries().size(), 2);
    EXPECT_EQ(prompts.boxes.size(), 1u);
}

// An exception from the control factory leaves the constructor, so no window is made.
TEST_F(PlayerWindowTest, ControlThatCannotBeCreatedStopsTheWindow) {
    player::PlayerSetup s = setup(writePackage(someMovies(1), true));
    s.createControl = [](QWidget*) -> std::unique_ptr<flashcontrol::FlashControl> {
        throw flashcontrol::FlashControlError("The movie engine cannot be created");
    };
    EXPECT_THROW(TPlayerForm w(s), flashcontrol::FlashControlError);
}

// A failing control call shows its message with a full stop and leaves the window paused with Play
// enabled.
TEST_F(PlayerWindowTest, FailedControlCallEndsTheCommandWithTheErrorBox) {
    auto w = open(writePackage(someMovies(1), true));
    w->MPause->trigger();
    fake->failCall("Play", "Movie not loaded");
    w->MPlay->trigger();
    EXPECT_EQ(prompts.errors(), QStringList({"Movie not loaded."}));
    EXPECT_FALSE(w->playback().playing());
    EXPECT_TRUE(w->MPlay->isEnabled());
}

// Right-button presses and releases on the control never reach filters installed on it, while a
// right double-click and a left press still do.
TEST_F(PlayerWindowTest, RightButtonPressesAndReleasesReachNoWindow) {
    auto w = open(writePackage(someMovies(1), true));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    struct Counter : QObject {
        QList<QEvent::Type> seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::ContextMenu)
                seen << e->type();
            return false;
        }
    } counter;
    QWidget* target = fake->widget();
    target->installEventFilter(&counter);
    const QPoint at(5, 5);
    auto send = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent e(type, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    send(QEvent::MouseButtonPress, Qt::RightButton);
    send(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_TRUE(counter.seen.isEmpty());
    send(QEvent::MouseButtonDblClick, Qt::RightButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(counter.seen,
              (QList<QEvent::Type>{QEvent::MouseButtonDblClick, QEvent::MouseButtonPress}));
    // Through the window system too, and the filter goes with the window.
    QTest::mouseClick(target, Qt::RightButton, {}, at);
    EXPECT_EQ(counter.seen.size(), 2);
    // The window, and with it the control holding the filter, goes before counter leaves scope;
    // fake would dangle after it.
    w.reset();
    fake = nullptr;
}

// Clicking the header panel opens the base page and the third label opens the packager page;
// Escape leaves the box open, only OK closes and accepts it.
TEST_F(PlayerWindowTest, AboutBoxOpensTheMakersPages) {
    auto w = open(writePackage(someMovies(1), true));
    player::TAboutForm about(w.get());
    EXPECT_EQ(about.windowTitle(), "About");
    // The designed size is where it starts; the text may ask for more.
    EXPECT_GE(about.width(), 265);
    EXPECT_GE(about.height(), 218);
    EXPECT_EQ(about.mxFlatPanel1->height(), 65);
    ASSERT_FALSE(about.Image1->pixmap().isNull());
    EXPECT_EQ(about.Image1->pixmap().size(), QSize(200, 60));
    EXPECT_EQ(about.Label1->text(), "Zentrope Flash Player version 1.0.0");
    EXPECT_TRUE(about.Label2->text().endsWith("please visit https://zentrope.example/"));
    EXPECT_EQ(about.Label3->text(), "Click here to visit Zentrope EXE Packager homepage");
    EXPECT_TRUE(about.OKBtn->isDefault());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.mxFlatPanel1, Qt::LeftButton, {}, QPoint(230, 30));
    QTest::mouseClick(about.Label3, Qt::LeftButton);
    EXPECT_EQ(opened,
              QStringList({"https://zentrope.example/", "https://zentrope.example/exepackager/"}));
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_TRUE(about.isVisible());
    about.OKBtn->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// The same paths against the engine-drawn control.
TEST_F(PlayerWindowTest, RealControlStartsSelectsAndSizesToTheMovie) {
    // With the drawing control the window sizes the control to each movie's stage, and the movie's
    // background colour fills the picture.
    const QList<MovieInput> movies = {{"red.swf", movieBytes(4, QSize(120, 80), qRgb(255, 0, 0))},
                                      {"blue.swf", movieBytes(9, QSize(60, 90), qRgb(0, 0, 255))}};
    auto w = open(writePackage(movies, true), true);
    EXPECT_TRUE(prompts.boxes.empty());
    auto* control = dynamic_cast<flashcontrol::FlashWidget*>(&w->ShockwaveFlash());
    ASSERT_NE(control, nullptr);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(control->TotalFrames(), 4);
    EXPECT_EQ(w->TrackBar1->maximum(), 4);
    EXPECT_EQ(control->size(), QSize(120, 80));
    EXPECT_TRUE(control->isPlaying());
    const QImage red = control->currentPicture();
    ASSERT_EQ(red.size(), QSize(120, 80));
    EXPECT_EQ(QColor(red.pixel(60, 40)), QColor(255, 0, 0));

    w->movieEntries()[1]->trigger();
    EXPECT_EQ(control->TotalFrames(), 9);
    EXPECT_EQ(control->size(), QSize(60, 90));
    EXPECT_EQ(QColor(control->currentPicture().pixel(30, 45)), QColor(0, 0, 255));

    w->MZoomIn->trigger();
    w->MZoomIn->trigger();
    // Two Zoom Ins halve the zoom twice, 0.5 x 0.5 = 0.25; Show All returns it to 1.0.
    EXPECT_DOUBLE_EQ(control->zoom(), 0.25);
    w->MShowAll->trigger();
    EXPECT_DOUBLE_EQ(control->zoom(), 1.0);
    w->MLow->trigger();
    EXPECT_EQ(control->Quality(), 0);

    w->MPause->trigger();
    // Paused, a slider value of 5 shows frame 5 without playing.
    w->TrackBar1->setValue(5);
    EXPECT_EQ(control->CurrentFrame(), 5);
    EXPECT_FALSE(control->isPlaying());
    w->MStop->trigger();
    EXPECT_EQ(control->CurrentFrame(), 0);
    w->MPlay->trigger();
    EXPECT_TRUE(control->isPlaying());

    // No right-click menu of the control's own.
    QTest::mouseClick(control, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(PlayerWindowTest, RealControlLetsAMovieStopAtItsLastFrameWithLoopOff) {
    const QList<MovieInput> movies = {{"a.swf", movieBytes(3, QSize(40, 40))}};
    auto w = open(writePackage(movies, true), true);
    auto* control = dynamic_cast<flashcontrol::FlashWidget*>(&w->ShockwaveFlash());
    ASSERT_NE(control, nullptr);
    w->MLoop->trigger();
    EXPECT_FALSE(control->Loop());
    EXPECT_TRUE(control->isPlaying());
    // The movie clock runs from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !control->isPlaying(); }, 10000));
    EXPECT_EQ(control->CurrentFrame(), 2);
    // Nothing tells the window: it still thinks the movie plays.
    EXPECT_TRUE(w->playback().playing());
    EXPECT_FALSE(w->MPlay->isEnabled());
}

// The built program, ended by a signal as the desktop ends it at logout: it closes as
// File > Exit does, so its instance's movie file goes and the shared blank one stays.
TEST(PlayerProgram, EndingSignalsCloseLikeExit) {
    // The built stub is packed with one 30-frame movie into an executable in a fresh folder for
    // each signal.
    const QByteArray stub = readAll(QStringLiteral(ZEP_BUILD_DIR "/player.dat"));
    ASSERT_NE(stub, QByteArray("(missing)"));
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString package = dir.filePath(QStringLiteral("demo.exe"));
        ASSERT_TRUE(writeFile(
            package,
            container::ComposePackage(stub, {{"a.swf", movieBytes(30, QSize(80, 60))}}, true)));
        QFile::setPermissions(package, QFile::permissions(package) | QFile::ExeOwner);
        QDir(dir.path()).mkdir(QStringLiteral("tmp"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Offscreen needs no display, and TMPDIR moves the system temp folder into this test's
        // folder so the private folder can be inspected.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
        p.setProcessEnvironment(env);
        p.start(package, {});
        ASSERT_TRUE(p.waitForStarted());
        // The private folder inside the temp folder, as the player names it.
        const QDir temp(dir.filePath(QStringLiteral("tmp/zentrope-%1").arg(::getuid())));
        const auto instanceFiles = [&] {
            return temp.entryList({QStringLiteral("{*}.dat")}, QDir::Files);
        };
        // One instance file appears once the movie is extracted; up to 20 s covers start-up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return instanceFiles().size() == 1; }, 20000));
        QTest::qWait(200); // past start-up, into the event loop
        ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), number), 0);
        ASSERT_TRUE(p.waitForFinished(20000));
        // A normal exit with code 0 shows the signal was handled as a close rather than ending the
        // process outright.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(instanceFiles().isEmpty());
        EXPECT_TRUE(temp.exists(QStringLiteral("temp.swf")));
    }
}
