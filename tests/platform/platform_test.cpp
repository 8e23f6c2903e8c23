/*
 * Checks the platform layer the player uses: how error text gets a full stop, how message boxes
 * and URL openers are replaced by recording objects and then restored, how pipe-separated file
 * filters become Qt name filters, how page addresses hang off one base address, how the per-user
 * private temp folder and its files are made, refused and removed, and how the about header panel
 * reacts to clicks and hover. Tests that swap a global hook install it, act, then reset it so
 * later tests see the default again. Widget tests call app() first so a QApplication exists.
 */
#include "platform/about_header.h"
#include "platform/desktop.h"
#include "platform/file_filters.h"
#include "platform/prompts.h"
#include "platform/temp_files.h"
#include "platform/web_site.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the shared QApplication on first call; each widget test calls it before making a widget,
// and argc and argv are static because QApplication keeps referring to them.
QApplication& app() {
    static int argc = 1;
    static char name[] = "platform_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other statics at exit is not safe.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Returns a marker text instead of failing when the file cannot be opened, so a missing file shows
// up as a readable mismatch in the assertion.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Uses lstat so a link's own mode is reported rather than its target's; a failed call is recorded
// as a test failure and then yields the zeroed mode.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode;
}

} // namespace

// The full stop is added only when the last character sorts after '.' in character code: '!', ')'
// and '-' come before it and are left alone, while a letter, a digit or '/' gets one. An empty
// message stays empty.
TEST(ErrorBoxText, FullStopOnlyAfterCharactersBeyondTheDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"Stream read error", "Stream read error."},
        {"Cannot create file /tmp/a.swf", "Cannot create file /tmp/a.swf."},
        {"Done.", "Done."},
        {"Really!", "Really!"},
        {"List index out of bounds (3)", "List index out of bounds (3)"},
        {"ends with a dash -", "ends with a dash -"},
        {"path/", "path/."}, // '/' comes right after '.'
        {"7", "7."},
        {"", ""},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(platform::errorBoxText(message), shown) << message;
}

// The recorder implements every Prompts call but keeps only error texts, so the test sees exactly
// what showError hands to the installed prompts once the text has gained its full stop.
TEST(Prompts, ShowErrorGoesThroughTheInstalledPrompts) {
    struct Recorder : platform::Prompts {
        QStringList errors;
        void message(QWidget*, const QString&, const QString&) override {}
        bool askYesNo(QWidget*, const QString&, const QString&) override { return true; }
        void error(QWidget*, const QString& text) override { errors << text; }
        std::optional<QString> openFile(QWidget*, platform::FileDialogState&) override {
            return std::nullopt;
        }
        std::optional<QString> saveFile(QWidget*, platform::FileDialogState&) override {
            return std::nullopt;
        }
    } recorder;
    // The default prompts are captured first so the reset below can be shown to restore them.
    platform::Prompts& qt = platform::prompts();
    platform::setPrompts(&recorder);
    EXPECT_EQ(&platform::prompts(), &recorder);
    platform::showError(nullptr, std::runtime_error("Stream read error"));
    // Passing null puts the default prompts back; without it later tests would still reach this
    // local recorder after it is gone.
    platform::setPrompts(nullptr);
    EXPECT_EQ(&platform::prompts(), &qt);
    EXPECT_EQ(recorder.errors, QStringList({"Stream read error."}));
}

// Each description|pattern pair becomes one Qt filter: semicolons between patterns become spaces
// and, unless the description already ends with that bracketed pattern list, " (patterns)" is
// appended. A pair with an empty pattern is dropped, an empty description leaves only the
// bracketed list, and a trailing description with no pattern is ignored.
TEST(FileFilters, PairsBecomeQtNameFilters) {
    struct Case {
        const char* filter;
        QStringList expected;
    };
    const Case cases[] = {
        {"Shockwave Flash Movies (*.swf)|*.swf|All Files (*.*)|*.*",
         {"Shockwave Flash Movies (*.swf)", "All Files (*.*)"}},
        {"A (*.a)|*.a|B|*.*", {"A (*.a)", "B (*.*)"}},
        {"Movies|*.swf;*.spl", {"Movies (*.swf *.spl)"}},
        {"Movies (*.swf)|*.swf;*.spl", {"Movies (*.swf) (*.swf *.spl)"}},
        {"|*.pak", {"(*.pak)"}},
        {"No patterns||Text|*.txt|dangling", {"Text (*.txt)"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::qtFileFilters(c.filter), c.expected) << c.filter;
}

// Each page is the one base address with the given path appended; with no path the bare base
// address, with its trailing slash, is returned.
TEST(WebSite, PagesHangOffTheOneAddress) {
    EXPECT_EQ(platform::makerPage().toString(), "https://zentrope.example/");
    EXPECT_EQ(platform::makerPage("/exepackager/").toString(),
              "https://zentrope.example/exepackager/");
    EXPECT_EQ(platform::makerPage("/installflashplayer.html").toString(),
              "https://zentrope.example/installflashplayer.html");
}

// The opener answers false, so both calls report failure, showing that their result is the
// opener's; openDocument hands the opener a file URL built from the local path.
TEST(Desktop, InstalledOpenerSeesEveryRequest) {
    QStringList seen;
    platform::setUrlOpener([&](const QUrl& url) {
        seen << url.toString();
        return false;
    });
    EXPECT_FALSE(platform::openUrl(QUrl("https://zentrope.example/")));
    EXPECT_FALSE(platform::openDocument("/opt/zentrope/Zentrope EXE Packager.chm"));
    // An empty function uninstalls the opener, whose captured list goes out of scope when the test
    // ends.
    platform::setUrlOpener({});
    EXPECT_EQ(seen, QStringList({"https://zentrope.example/",
                                 "file:///opt/zentrope/Zentrope EXE Packager.chm"}));
}

// Each test gets a fresh temporary root; dir names a private folder inside it that is not yet
// made, with a trailing slash so file names can be appended directly.
class TempFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        dir = root.path() + "/private/";
    }
    QTemporaryDir root;
    QString dir;
};

// The path is checked only by its shape: under the system temp folder, ending in a slash, and
// holding the numeric user id.
TEST_F(TempFilesTest, PrivateFolderLivesInTheSystemTempFolder) {
    const QString path = platform::privateTempDirPath();
    EXPECT_TRUE(path.startsWith(QDir::tempPath() + "/")) << path.toStdString();
    EXPECT_TRUE(path.endsWith("/"));
    EXPECT_TRUE(path.contains(QString::number(::getuid())));
}

// The folder is made with owner-only 0700 access, and a second call on the folder as it now stands
// succeeds rather than objecting that it exists.
TEST_F(TempFilesTest, FolderIsCreatedForTheOwnerAlone) {
    QString why;
    ASSERT_TRUE(platform::ensurePrivateDir(dir, &why)) << why.toStdString();
    EXPECT_EQ(modeOf(dir) & 0777, 0700u);
    EXPECT_TRUE(platform::ensurePrivateDir(dir)); // again: accepted as it is
}

// Three kinds of path are refused: a folder anyone may write (0777), a link to an otherwise
// acceptable 0700 folder, and a plain file. The link case shows the check looks at the path
// itself, not where it leads.
TEST_F(TempFilesTest, UnsafeFoldersAreRefused) {
    const QString open = root.path() + "/open";
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    QString why;
    EXPECT_FALSE(platform::ensurePrivateDir(open, &why));
    EXPECT_TRUE(why.contains("open to other users")) << why.toStdString();

    const QString target = root.path() + "/target";
    ASSERT_TRUE(QDir().mkdir(target));
    ::chmod(QFile::encodeName(target).constData(), 0700);
    const QString link = root.path() + "/link";
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(platform::ensurePrivateDir(link, &why));
    EXPECT_TRUE(why.contains("is a link")) << why.toStdString();

    const QString file = root.path() + "/file";
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    EXPECT_FALSE(platform::ensurePrivateDir(file, &why));

    // A file in an unsafe folder is not written.
    EXPECT_FALSE(platform::writePrivateFile(open + "/temp.swf", "x"));
    // writePrivateFile checks the folder before creating anything, so no file appears in the 0777
    // folder.
    EXPECT_FALSE(QFile::exists(open + "/temp.swf"));
}

// Giving a folder away needs chown rights, so this runs only as root; with mode 0700 the only
// thing wrong with the folder is its owner, uid 65534 here.
TEST_F(TempFilesTest, FolderOfAnotherUserIsRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give a folder away";
    const QString foreign = root.path() + "/foreign";
    ASSERT_TRUE(QDir().mkdir(foreign));
    ::chmod(QFile::encodeName(foreign).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    QString why;
    EXPECT_FALSE(platform::ensurePrivateDir(foreign, &why));
    EXPECT_TRUE(why.contains("another user")) << why.toStdString();
}

// dir has not been made yet in this test, so the first write also creates the private folder; the
// file gets mode 0600 and each write replaces the contents whole, down to an empty array leaving
// an empty file.
TEST_F(TempFilesTest, FilesAreReplacedButLinksNeverFollowed) {
    const QString file = dir + "temp.swf";
    ASSERT_TRUE(platform::writePrivateFile(file, "first contents"));
    EXPECT_EQ(readAll(file), "first contents");
    EXPECT_EQ(modeOf(file) & 0777, 0600u);
    ASSERT_TRUE(platform::writePrivateFile(file, "x"));
    EXPECT_EQ(readAll(file), "x");
    ASSERT_TRUE(platform::writePrivateFile(file, QByteArray()));
    EXPECT_EQ(readAll(file), "");

    // A link planted under the name is refused and its target left alone.
    const QString victim = root.path() + "/victim";
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("precious");
    v.close();
    const QString planted = dir + "{GUID}.dat";
    ASSERT_TRUE(QFile::link(victim, planted));
    EXPECT_FALSE(platform::writePrivateFile(planted, "overwritten"));
    EXPECT_EQ(readAll(victim), "precious");

    // Removing takes the link away, not what it points to.
    EXPECT_TRUE(platform::removePrivateFile(planted));
    EXPECT_FALSE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(readAll(victim), "precious");
    // Removing a name that no longer exists still counts as success.
    EXPECT_TRUE(platform::removePrivateFile(planted)); // already gone
}

// The panel is kHeight, 65 pixels, high; the logo starts 3 pixels down past the border and inner
// border and ends 3 pixels above the bottom, so its last row is 65 - 3 - 1 = 61 because
// QRect::bottom is inclusive.
TEST(AboutHeaderPanel, ClickOnPanelOrLogoAndHoverBorder) {
    app();
    platform::AboutHeaderPanel panel;
    panel.resize(265, platform::AboutHeaderPanel::kHeight);
    QPixmap logo(200, 60);
    logo.fill(Qt::blue);
    panel.setLogo(logo);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.height(), 65);
    EXPECT_EQ(panel.logo()->width(), 200);
    EXPECT_EQ(panel.logo()->geometry().top(), 3);             // border and inner border
    EXPECT_EQ(panel.logo()->geometry().bottom(), 65 - 3 - 1); // fills the inner height

    // A left click on the panel and one on the logo label each emit clicked; the right click emits
    // nothing, giving 2.
    QSignalSpy clicks(&panel, &platform::AboutHeaderPanel::clicked);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(240, 30));
    QTest::mouseClick(panel.logo(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(&panel, Qt::RightButton, {}, QPoint(240, 30));
    EXPECT_EQ(clicks.count(), 2);

    // The clicks moved the mouse onto the panel; take it away first.
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(&panel, &away);
    // At rest the border uses the palette's Dark colour; entering switches it to another colour
    // and sets the hovered flag, and leaving restores both.
    const QColor idle = panel.borderColor();
    EXPECT_EQ(idle, panel.palette().color(QPalette::Dark));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&panel, &enter);
    EXPECT_TRUE(panel.isHovered());
    EXPECT_NE(panel.borderColor(), idle);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&panel, &leave);
    EXPECT_FALSE(panel.isHovered());
    EXPECT_EQ(panel.borderColor(), idle);
    // White inside the border.
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(230, 30)), QColor(Qt::white));
}
