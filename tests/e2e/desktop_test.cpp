// The road of one package on a real X display: the packager window builds packages from two
// movies made here, and each package then runs as its own process, observed from outside through
// the X server (caption, key presses, screenshots) and the player's opt-in report file.
#include "flashcontrol/flash_control.h"
#include "packager/build_dialog.h"
#include "packager/main_window.h"
#include "platform/prompts.h"
#include "tests/support/script_asm.h"
#include "tests/support/swf_writer.h"
#include "tests/support/video_clips.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

const QString kBuildDir = QStringLiteral(ZEP_BUILD_DIR);
const QString kNames[] = {QStringLiteral("blend.swf"), QStringLiteral("mask.swf")};
constexpr int kWaitMs = 20000;

// Two still, uncompressed movies of different stage sizes: a frame of coloured rectangles over
// the movie's background, one of them half transparent.
QByteArray stillMovie(int which) {
    const QSize stage = which == 0 ? QSize(320, 240) : QSize(280, 200);
    swfw::Movie m(8, stage, 12);
    m.setBackground(which == 0 ? qRgb(250, 240, 200) : qRgb(40, 60, 120));
    const QRgb colours[] = {qRgb(200, 30, 30), qRgba(30, 160, 60, 128), qRgb(240, 200, 0)};
    for (int i = 0; i < 3; ++i) {
        swfw::Shape s;
        s.addFill(swfw::FillStyle::solid(colours[(i + which) % 3]));
        s.rectangle(QRect(400 + i * 1400, 600 + i * 700, 2400, 1800), 1);
        m.place({.depth = i + 1, .character = m.defineShape(s)});
    }
    m.showFrame();
    return m.bytes();
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls `done` with events handled in between, until it holds or the time is up.
bool waitFor(const std::function<bool()>& done, int ms = kWaitMs) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

// Runs a helper program to its end and returns its standard output.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(kWaitMs);
    if (exitCode != nullptr)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The pixels of two images agree as the corpus scores them: at most 1% differ by more than 16
// in some channel.
bool sameAsReference(const QImage& shot, const QImage& reference, double* share) {
    if (shot.size() != reference.size() || shot.isNull())
        return false;
    const QImage a = shot.convertToFormat(QImage::Format_RGBA8888);
    const QImage b = reference.convertToFormat(QImage::Format_RGBA8888);
    qint64 off = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; x += 4) {
            for (int c = 0; c < 4; ++c) {
                if (std::abs(int(pa[x + c]) - int(pb[x + c])) > 16) {
                    ++off;
                    break;
                }
            }
        }
    }
    *share = double(off) / double(qint64(a.width()) * a.height());
    return *share <= 0.01;
}

class AnsweringPrompts : public platform::Prompts {
  public:
    std::optional<QString> nextFile;
    QStringList messages;
    void message(QWidget*, const QString& text, const QString&) override { messages << text; }
    bool askYesNo(QWidget*, const QString& text, const QString&) override {
        messages << text;
        return true;
    }
    void error(QWidget*, const QString& text) override { messages << text; }
    std::optional<QString> openFile(QWidget*, platform::FileDialogState& state) override {
        return take(state);
    }
    std::optional<QString> saveFile(QWidget*, platform::FileDialogState& state) override {
        return take(state);
    }

  private:
    std::optional<QString> take(platform::FileDialogState& state) {
        std::optional<QString> answer = nextFile;
        nextFile.reset();
        if (answer)
            state.fileName = *answer;
        return answer;
    }
};

// One package running as its own process, with its report file.
class RunningPlayer {
  public:
    RunningPlayer(const QString& program, const QString& reportPath) : report_(reportPath) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEP_PLAYER_REPORT"), reportPath);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, {});
    }
    ~RunningPlayer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool running() const { return process_.state() == QProcess::Running; }
    QString report() const { return QString::fromUtf8(readAll(report_)); }
    bool waitForReport(const QString& line) {
        return waitFor([&] { return report().split(u'\n').contains(line); });
    }
    QStringList lines(const QString& prefix) const {
        QStringList result;
        for (const QString& l : report().split(u'\n')) {
            if (l.startsWith(prefix))
                result << l.mid(prefix.size());
        }
        return result;
    }
    // The visible X windows of the process.
    QStringList windows() const {
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(process_.processId())})
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // Keys go to the window that has the input focus; without a window manager we set it.
    void keys(const QString& window, const QStringList& keys) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        run(QStringLiteral("xdotool"),
            QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
    }
    void type(const QString& text) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

  private:
    QString report_;
    QProcess process_;
};

QString windowName(const QString& id) {
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
}

// The process's visible window with this exact caption, as the X server has it.
QString windowNamed(const RunningPlayer& player, const QString& caption) {
    for (const QString& id : player.windows()) {
        if (windowName(id) == caption)
            return id;
    }
    return {};
}

// A visible, named window of the process other than `except` (tooltips have no name).
QString otherWindow(const RunningPlayer& player, const QString& except) {
    for (const QString& id : player.windows()) {
        if (id != except && !windowName(id).isEmpty())
            return id;
    }
    return {};
}

class DesktopTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "e2e_tests";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr)
            new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Zentrope EXE Packager"));
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        for (int i = 0; i < 2; ++i) {
            QFile movie(dir_->filePath(kNames[i]));
            ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
            ASSERT_GT(movie.write(stillMovie(i)), 0);
        }
        buildPackages();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Drives the packager window: both movies added through Add Flash, then one build with the
    // release option and one without, each through the properties dialog.
    static void buildPackages() {
        AnsweringPrompts prompts;
        platform::setPrompts(&prompts);
        packager::MainFormOptions options;
        options.createControl = flashcontrol::createFlashControl;
        options.programDir = kBuildDir; // the stub is build/player.dat
        auto form = std::make_unique<packager::TMainForm>(std::move(options));
        form->show();
        ASSERT_TRUE(waitFor([&] { return form->isVisible(); }));
        for (const QString& name : kNames) {
            prompts.nextFile = dir_->filePath(name);
            form->MAddFlash->trigger();
        }
        ASSERT_EQ(form->movies().entries().lines().size(), 2);
        for (const bool release : {true, false}) {
            const QString target =
                dir_->filePath(release ? QStringLiteral("demo.exe") : QStringLiteral("locked.exe"));
            bool sawDialog = false;
            QTimer::singleShot(0, [&] {
                auto* dialog =
                    qobject_cast<packager::TCompileForm*>(QApplication::activeModalWidget());
                if (dialog == nullptr)
                    return;
                sawDialog = true;
                dialog->EXEEdit->setText(target);
                dialog->ReleaseCheck->setChecked(release);
                dialog->BuildBtn->click();
            });
            prompts.messages.clear();
            form->MBuildEXEfile->trigger();
            EXPECT_TRUE(sawDialog);
            EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("Mission Accomplished")});
            ASSERT_TRUE(QFile::exists(target));
        }
        if (qEnvironmentVariableIntValue("ZEP_UPDATE_SCREENSHOTS") == 1) {
            form->ListView->setFocus();
            waitFor([] { return false; }, 1500); // let the preview draw its frames
            form->grab().save(QStringLiteral(ZEP_SOURCE_DIR "/docs/packager.png"));
        }
        form->close();
        form.reset();
        platform::setPrompts(nullptr);
    }

    static QString path(const QString& name) { return dir_->filePath(name); }

    // Writes the movie as NAME.swf and packages it alone as NAME.exe with the built stub; the
    // package's path, or empty when that failed.
    static QString packageAlone(const QString& name, const QByteArray& movie) {
        const QString swf = path(name + QStringLiteral(".swf"));
        QFile f(swf);
        if (!f.open(QIODevice::WriteOnly) || f.write(movie) != movie.size())
            return {};
        f.close();
        const QString package = path(name + QStringLiteral(".exe"));
        int code = -1;
        run(kBuildDir + QStringLiteral("/zpack"),
            {QStringLiteral("build"), QStringLiteral("-o"), package, QStringLiteral("--stub"),
             kBuildDir + QStringLiteral("/player.dat"), swf},
            &code);
        return code == 0 ? package : QString();
    }
    // Where the player shows its movie on screen, once it has said so; null until then.
    static QRect movieArea(const RunningPlayer& player) {
        QRect area;
        waitFor([&] {
            const QStringList a = player.lines(QStringLiteral("movie-area: ")).value(0).split(u' ');
            if (a.size() == 4)
                area = QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
            return !area.isNull();
        });
        return area;
    }
    // The screen's pixel at a point, read through a one-pixel screenshot.
    static QRgb screenPixel(QPoint at) {
        const QString shot = path(QStringLiteral("pixel.png"));
        run(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
             QStringLiteral("1x1+%1+%2").arg(at.x()).arg(at.y()), QStringLiteral("+repage"), shot});
        return QImage(shot).pixel(0, 0);
    }
    static void clickAt(QPoint at) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    }

    static QTemporaryDir* dir_;
};

QTemporaryDir* DesktopTest::dir_ = nullptr;

TEST_F(DesktopTest, ReleasedPackageListsShowsAndSavesItsMovies) {
    RunningPlayer player(path(QStringLiteral("demo.exe")), path(QStringLiteral("demo.report")));
    const QString caption = QStringLiteral("demo.exe - Zentrope Flash Player");
    ASSERT_TRUE(player.waitForReport(QStringLiteral("window: ") + caption))
        << player.report().toStdString();

    // File menu: Save As, the two movies with their sizes (the first checked), Exit.
    QStringList expected{QStringLiteral("&Save As [enabled]")};
    for (int i = 0; i < 2; ++i) {
        expected << QStringLiteral("&%1. %2 (%3Bytes) [enabled%4]")
                        .arg(i + 1)
                        .arg(kNames[i])
                        .arg(QFileInfo(path(kNames[i])).size())
                        .arg(i == 0 ? QStringLiteral(" checked") : QString());
    }
    expected << QStringLiteral("E&xit [enabled]");
    const QStringList items = player.lines(QStringLiteral("item: "));
    ASSERT_EQ(items.size(), expected.size()) << player.report().toStdString();
    for (int i = 0; i < items.size(); ++i) {
        QString plain = items[i];
        QString want = expected[i];
        EXPECT_EQ(plain.remove(u'&'), want.remove(u'&'));
    }

    // The caption as the X server has it.
    const QString window = windowNamed(player, caption);
    ASSERT_FALSE(window.isEmpty());

    // The movie area after the first frames, beside zpack render of the same movie at its size.
    const QStringList area = player.lines(QStringLiteral("movie-area: ")).value(0).split(u' ');
    ASSERT_EQ(area.size(), 4);
    const QString size = area[2] + u'x' + area[3];
    const QString reference = path(QStringLiteral("reference.png"));
    int code = -1;
    run(kBuildDir + QStringLiteral("/zpack"),
        {QStringLiteral("render"), QStringLiteral("--quality"), QStringLiteral("high"),
         QStringLiteral("--size"), size, path(kNames[0]), reference},
        &code);
    ASSERT_EQ(code, 0);
    const QImage wanted(reference);
    const QString shotPath = path(QStringLiteral("shot.png"));
    double share = 1;
    const bool matched = waitFor([&] {
        run(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
             size + u'+' + area[0] + u'+' + area[1], QStringLiteral("+repage"), shotPath});
        return sameAsReference(QImage(shotPath), wanted, &share);
    });
    EXPECT_TRUE(matched) << "share of differing pixels " << share << " at " << size.toStdString();

    if (qEnvironmentVariableIntValue("ZEP_UPDATE_SCREENSHOTS") == 1) {
        run(QStringLiteral("import"), {QStringLiteral("-window"), window,
                                       QStringLiteral(ZEP_SOURCE_DIR "/docs/package.png")});
    }

    // Save As (Ctrl+F2) writes the packaged bytes of the current movie.
    const QString saved = path(QStringLiteral("saved.swf"));
    player.keys(window, {QStringLiteral("ctrl+F2")});
    QString dialog;
    ASSERT_TRUE(waitFor([&] {
        dialog = otherWindow(player, window);
        return !dialog.isEmpty();
    })) << "no save dialog";
    // Shown as far as the program is concerned, so its name field has the focus.
    ASSERT_TRUE(waitFor([&] { return player.lines(QStringLiteral("window: ")).size() == 2; }));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    player.type(saved);
    player.keys(dialog, {QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return readAll(saved) == readAll(path(kNames[0])); }));
    EXPECT_TRUE(player.running());
}

TEST_F(DesktopTest, LockedPackageRefusesSaveAs) {
    RunningPlayer player(path(QStringLiteral("locked.exe")), path(QStringLiteral("locked.report")));
    const QString caption = QStringLiteral("locked.exe - Zentrope Flash Player");
    ASSERT_TRUE(player.waitForReport(QStringLiteral("window: ") + caption));
    ASSERT_TRUE(waitFor([&] { return player.lines(QStringLiteral("item: ")).size() == 4; }));
    QString first = player.lines(QStringLiteral("item: ")).value(0);
    EXPECT_EQ(first.remove(u'&'), QStringLiteral("Save As [disabled]"));
    const QString window = windowNamed(player, caption);
    ASSERT_FALSE(window.isEmpty());
    player.keys(window, {QStringLiteral("ctrl+F2")});
    // No dialog comes up; a second look after a while catches a late one.
    EXPECT_FALSE(waitFor([&] { return !otherWindow(player, window).isEmpty(); }, 2000));
    EXPECT_TRUE(player.running());
}

TEST_F(DesktopTest, StubAloneReportsStreamReadErrorAndStaysOpen) {
    RunningPlayer player(kBuildDir + QStringLiteral("/player.dat"),
                         path(QStringLiteral("stub.report")));
    ASSERT_TRUE(player.waitForReport(QStringLiteral("message: Stream read error.")))
        << player.report().toStdString();
    QString box;
    ASSERT_TRUE(waitFor([&] {
        box = player.windows().value(0);
        return !box.isEmpty();
    }));
    player.keys(box, {QStringLiteral("Return")});
    const QString caption = QStringLiteral("player.dat - Zentrope Flash Player");
    ASSERT_TRUE(waitFor([&] {
        return !player.report().contains(QStringLiteral("message: ")) &&
               player.report().contains(QStringLiteral("window: ") + caption);
    })) << player.report().toStdString();
    // An empty player: no movie entries, only Save As and Exit.
    QStringList items = player.lines(QStringLiteral("item: "));
    for (QString& item : items)
        item.remove(u'&');
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("Save As [enabled]"), QStringLiteral("Exit [enabled]")}));
    EXPECT_FALSE(windowNamed(player, caption).isEmpty());
    EXPECT_TRUE(player.running());
}

// Pixels of `shot` within 16 of `colour` in every channel.
int pixelsLike(const QImage& shot, QRgb colour) {
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(qRed(line[x]) - qRed(colour)) <= 16 &&
                std::abs(qGreen(line[x]) - qGreen(colour)) <= 16 &&
                std::abs(qBlue(line[x]) - qBlue(colour)) <= 16)
                ++count;
        }
    }
    return count;
}

// A window manager that keeps every window at the screen's size, as a maximised window is kept:
// it ignores the player's resizes. Whatever the player then does, its layout covers the real
// window and every change repaints what it uncovers: no copies of the old movie, toolbar or
// slider, no pieces of a closed menu.
TEST_F(DesktopTest, UnderAWindowManagerThatKeepsTheSizeEveryChangeRepaintsTheWholeWindow) {
    QProcess wm;
    wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wm.start(QStringLiteral("matchbox-window-manager"),
             {QStringLiteral("-use_titlebar"), QStringLiteral("no")});
    ASSERT_TRUE(wm.waitForStarted());
    waitFor([] { return false; }, 1000); // until it manages the screen
    const QString screenSize =
        run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}).trimmed();
    const QStringList screen = screenSize.split(u' ');
    ASSERT_EQ(screen.size(), 2);
    {
        RunningPlayer player(path(QStringLiteral("demo.exe")), path(QStringLiteral("wm.report")));
        const QString caption = QStringLiteral("demo.exe - Zentrope Flash Player");
        ASSERT_TRUE(player.waitForReport(QStringLiteral("window: ") + caption));
        const QString window = windowNamed(player, caption);
        ASSERT_FALSE(window.isEmpty());
        // The movie area as the player lays it out spans the whole real window's width.
        const auto areaFillsTheScreen = [&] {
            return waitFor([&] {
                const QStringList area =
                    player.lines(QStringLiteral("movie-area: ")).value(0).split(u' ');
                return area.size() == 4 && area[2] == screen[0];
            });
        };
        const QString shotPath = path(QStringLiteral("wm.png"));
        const auto shot = [&] {
            waitFor([] { return false; }, 700); // the player's settling and painting
            run(QStringLiteral("import"),
                {QStringLiteral("-window"), QStringLiteral("root"), shotPath});
            return QImage(shotPath);
        };
        const QRgb firstBackground = qRgb(250, 240, 200);
        ASSERT_TRUE(areaFillsTheScreen()) << player.report().toStdString();
        const QImage first = shot();
        ASSERT_GT(pixelsLike(first, firstBackground), 10000);

        // The second movie through the File menu: Save As, then the two entries.
        player.keys(window, {QStringLiteral("alt+f"), QStringLiteral("Down"),
                             QStringLiteral("Down"), QStringLiteral("Return")});
        ASSERT_TRUE(waitFor([&] {
            return player.report().contains(QStringLiteral("mask.swf (%1Bytes) [enabled checked]")
                                                .arg(QFileInfo(path(kNames[1])).size()));
        })) << player.report().toStdString();
        EXPECT_TRUE(areaFillsTheScreen()) << player.report().toStdString();
        const QImage second = shot();
        EXPECT_EQ(pixelsLike(second, firstBackground), 0) << "the first movie is still seen";

        // A menu opened and closed leaves the window as it was.
        player.keys(window, {QStringLiteral("alt+f")});
        waitFor([] { return false; }, 500);
        player.keys(window, {QStringLiteral("Escape")});
        double share = 1;
        EXPECT_TRUE(sameAsReference(shot(), second, &share)) << "differing share " << share;

        // Full screen and back.
        player.keys(window, {QStringLiteral("ctrl+f")});
        waitFor([] { return false; }, 700);
        player.keys(window, {QStringLiteral("ctrl+f")});
        ASSERT_TRUE(waitFor([&] {
            return player.lines(QStringLiteral("movie-area: ")).value(0).split(u' ').value(1) !=
                   QStringLiteral("0");
        })) << player.report().toStdString();
        EXPECT_TRUE(areaFillsTheScreen()) << player.report().toStdString();
        const QImage back = shot();
        EXPECT_EQ(pixelsLike(back, firstBackground), 0);
        EXPECT_TRUE(player.running());
    }
    wm.terminate();
    wm.waitForFinished(5000);
}

} // namespace

namespace {

bool isRed(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 60;
}
bool isGreen(QRgb c) {
    return qGreen(c) > 150 && qRed(c) < 60;
}

// A shape covering a 200 by 150 stage in one colour.
int stageFill(swfw::Movie& m, QRgb color) {
    swfw::Shape s;
    s.rectangle(QRect(0, 0, 4000, 3000), s.addFill(swfw::FillStyle::solid(color)));
    return m.defineShape(s);
}

// A movie halted on a red first frame, with a button over its whole stage whose release goes
// to the third frame, which is green.
QByteArray clickableMovie() {
    swfw::Movie m(8, {200, 150}, 12);
    m.setBackground(qRgb(255, 255, 255));
    const int red = stageFill(m, qRgb(220, 0, 0)), green = stageFill(m, qRgb(0, 200, 0));
    swfw::Actions go;
    go.gotoFrame(2);
    const int button = m.defineButton2(red, {{1u << 3, 0, go.bytes()}}); // over-down to over-up
    m.place({.depth = 1, .character = button});
    swfw::Actions stop;
    stop.stop();
    m.doAction(stop);
    m.showFrame();
    m.showFrame();
    m.remove(1);
    m.place({.depth = 2, .character = green});
    m.doAction(stop);
    m.showFrame();
    return m.bytes();
}

} // namespace

TEST_F(DesktopTest, AClickOnAButtonGoesToTheFrameItsActionNames) {
    const QString package = packageAlone(QStringLiteral("click"), clickableMovie());
    ASSERT_FALSE(package.isEmpty());
    RunningPlayer player(package, path(QStringLiteral("click.report")));
    const QRect area = movieArea(player);
    ASSERT_FALSE(area.isNull()) << player.report().toStdString();
    const QPoint centre(area.x() + area.width() / 2, area.y() + area.height() / 2);
    ASSERT_TRUE(waitFor([&] { return isRed(screenPixel(centre)); }))
        << std::hex << screenPixel(centre);
    clickAt(centre);
    EXPECT_TRUE(waitFor([&] { return isGreen(screenPixel(centre)); }))
        << std::hex << screenPixel(centre);
    EXPECT_TRUE(player.running());
}

namespace {

// A red stage with an input field bound to the variable "answer" across its middle; the movie
// loops until the variable reads "go", then stops on a green frame.
QByteArray typingMovie() {
    swfw::Movie m(8, {200, 150}, 12);
    m.setBackground(qRgb(255, 255, 255));
    const int red = stageFill(m, qRgb(220, 0, 0)), green = stageFill(m, qRgb(0, 200, 0));
    swfw::EditTextDesc e;
    e.bounds = QRect(0, 0, 3000, 600);
    e.text = QString();
    e.readOnly = false;
    e.border = true;
    e.variable = QStringLiteral("answer");
    const int field = m.defineEditText(e);
    m.place({.depth = 1, .character = red});
    m.place({.depth = 2, .character = field, .matrix = QTransform::fromTranslate(500, 1200)});
    m.showFrame();
    // if (answer == "go") gotoAndStop(3) else gotoAndPlay(1)
    swfw::Asm check;
    check.push({"answer"}).op(swfw::op::GetVariable).push({"go"}).op(swfw::op::StringEquals);
    check.ifTrue("done");
    check.gotoFrame(0).op(swfw::op::Play).jump("end");
    check.label("done").gotoFrame(2).op(swfw::op::Stop);
    check.label("end");
    m.doAction(check.bytes());
    m.showFrame();
    m.remove(2);
    m.place({.depth = 3, .character = green});
    m.showFrame();
    return m.bytes();
}

} // namespace

TEST_F(DesktopTest, TypingIntoAFieldChangesTheVariableTheMovieReads) {
    const QString package = packageAlone(QStringLiteral("typing"), typingMovie());
    ASSERT_FALSE(package.isEmpty());
    RunningPlayer player(package, path(QStringLiteral("typing.report")));
    const QRect area = movieArea(player);
    ASSERT_FALSE(area.isNull()) << player.report().toStdString();
    const QPoint centre(area.x() + area.width() / 2, area.y() + area.height() / 2);
    // Beside the field, where the stage shows red until the movie moves on.
    const QPoint beside = area.topLeft() + QPoint(5, 5);
    ASSERT_TRUE(waitFor([&] { return isRed(screenPixel(beside)); }))
        << std::hex << screenPixel(beside);
    clickAt(centre);
    const QStringList ids = player.windows();
    ASSERT_FALSE(ids.isEmpty());
    player.keys(ids.front(), {});
    player.type(QStringLiteral("go"));
    EXPECT_TRUE(waitFor([&] { return isGreen(screenPixel(beside)); }))
        << std::hex << screenPixel(beside);
    EXPECT_TRUE(player.running());
}

namespace {

// A movie whose embedded video (screen video, so its colours come out exactly) fills the
// stage: a second of red frames, then a second of green ones, over and over.
QByteArray videoMovie() {
    const QSize size(200, 150);
    std::vector<QImage> pictures;
    for (int i = 0; i < 24; ++i)
        pictures.push_back(clips::solid(size, i < 12 ? QColor(220, 0, 0) : QColor(0, 200, 0)));
    const std::vector<clips::CodedFrame> coded = clips::encode("flashsv", pictures);
    if (coded.size() != pictures.size())
        return {};
    swfw::Movie m(8, size, 12);
    m.setBackground(qRgb(255, 255, 255));
    const int stream = m.defineVideoStream(
        {.codec = swfw::video::ScreenVideo, .frameCount = int(coded.size()), .size = size});
    for (int f = 0; f < int(coded.size()); ++f) {
        if (f == 0)
            m.place({.depth = 1, .character = stream, .ratio = 0});
        else
            m.place({.depth = 1, .move = true, .ratio = f});
        m.videoFrame(stream, f, coded[size_t(f)].data);
        m.showFrame();
    }
    return m.bytes();
}

} // namespace

TEST_F(DesktopTest, APackagedMovieShowsItsVideoPlaying) {
    const QByteArray movie = videoMovie();
    if (movie.isEmpty())
        GTEST_SKIP() << "FFmpeg has no screen video encoder here";
    const QString package = packageAlone(QStringLiteral("video"), movie);
    ASSERT_FALSE(package.isEmpty());
    RunningPlayer player(package, path(QStringLiteral("video.report")));
    const QRect area = movieArea(player);
    ASSERT_FALSE(area.isNull()) << player.report().toStdString();
    const QPoint centre(area.x() + area.width() / 2, area.y() + area.height() / 2);
    // The picture changes as the video plays: red, then green, then red again.
    for (bool red : {true, false, true})
        EXPECT_TRUE(waitFor([&] {
            const QRgb c = screenPixel(centre);
            return red ? isRed(c) : isGreen(c);
        })) << red
            << " " << std::hex << screenPixel(centre);
    EXPECT_TRUE(player.running());
}
