#include "packager_fixture.h"

#include "packager/project_file.h"
#include "tests/support/projector_bytes.h"

#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>

namespace packager::testing {
namespace {

const QString kProjectFilter =
    QStringLiteral("Zentrope EXE Projects (*.pak)|*.pak|All Files (*.*)|*.*");

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ProjectFileTest : public PackagerTest {
  protected:
    void saveAs(const QString& path) {
        prompts.files.push_back(path);
        form->MSaveProject->trigger();
    }
    void open(const QString& path) {
        prompts.files.push_back(path);
        form->MOpenProject->trigger();
    }
};

TEST_F(ProjectFileTest, RoundTripReproducesTheSameLines) {
    makeForm();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    const QString b = makeFile(QStringLiteral("b:c.swf"), 20);
    addThroughMenu(a);
    addThroughMenu(b);
    addThroughMenu(a);
    const QString project = tempPath(QStringLiteral("one.pak"));
    saveAs(project);
    const QByteArray saved = readAll(project);
    EXPECT_EQ(saved, (a + "\r\n" + b + "\r\n" + a + "\r\n").toLocal8Bit());
    ASSERT_EQ(prompts.asked.last().kind, QStringLiteral("saveFile"));
    EXPECT_EQ(prompts.asked.last().text, kProjectFilter);
    EXPECT_EQ(prompts.asked.last().defaultExt, QStringLiteral("pak"));

    makeForm();
    open(project);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("0:1:") + a, QStringLiteral("1:2:") + b,
                                    QStringLiteral("2:3:") + a}));
    const QString again = tempPath(QStringLiteral("two.pak"));
    saveAs(again);
    EXPECT_EQ(readAll(again), saved);
}

TEST_F(ProjectFileTest, SavingAnEmptyListIsRefused) {
    makeForm();
    form->MSaveProject->trigger();
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("message"));
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("No flash movie"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Error"));
}

TEST_F(ProjectFileTest, OverwriteNeedsYesAndGoneMoviesStayListed) {
    makeForm();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    const QString b = makeFile(QStringLiteral("b.swf"), 10);
    addThroughMenu(a);
    addThroughMenu(b);
    QFile::remove(b);
    const QString project = makeFile(QStringLiteral("old.pak"), 3);
    const QByteArray before = readAll(project);

    prompts.yesNo.push_back(false);
    saveAs(project);
    EXPECT_EQ(prompts.asked.last().text,
              QStringLiteral("File exists. Do you want to overwrite it?"));
    EXPECT_EQ(prompts.asked.last().caption, QStringLiteral("Message"));
    EXPECT_EQ(readAll(project), before);

    prompts.yesNo.push_back(true);
    saveAs(project);
    EXPECT_EQ(readAll(project), (a + "\r\n" + b + "\r\n").toLocal8Bit());
}

TEST_F(ProjectFileTest, OpeningDiscardsTheListEvenWhenItAddsNothing) {
    makeForm();
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    const QString project = tempPath(QStringLiteral("gone.pak"));
    writeProject(project, {tempPath(QStringLiteral("missing.swf")), QString()});
    prompts.asked.clear();
    open(project);
    EXPECT_EQ(form->ListView->count(), 0);
    EXPECT_TRUE(lines().isEmpty());
    // Cleared without asking.
    EXPECT_TRUE(prompts.texts(QStringLiteral("askYesNo")).isEmpty());
}

TEST_F(ProjectFileTest, CancelKeepsTheListAndAFailedReadShowsTheError) {
    makeForm();
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    prompts.files.push_back(std::nullopt);
    form->MOpenProject->trigger();
    EXPECT_EQ(form->ListView->count(), 1);

    const QString missing = tempPath(QStringLiteral("nowhere.pak"));
    open(missing);
    EXPECT_EQ(form->ListView->count(), 0); // cleared before the read failed
    EXPECT_EQ(prompts.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("Cannot open file ") + missing + QLatin1Char('.')});
}

TEST_F(ProjectFileTest, AProjectorIsKeptByItsPath) {
    makeForm();
    const QByteArray movie = projector_bytes::fwsMovie(64);
    const QString game = makeProjector(QStringLiteral("game.exe"), movie);
    addThroughMenu(game);
    const QString project = tempPath(QStringLiteral("old-games.pak"));
    saveAs(project);
    EXPECT_EQ(readAll(project), (game + "\r\n").toLocal8Bit());

    makeForm();
    open(project);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("0:1:") + game});
    EXPECT_EQ(readAll(form->movies().projectorPreviewPath()), movie);
    EXPECT_EQ(control().Movie(), form->movies().projectorPreviewPath());
}

TEST_F(ProjectFileTest, OpenDialogIsSharedWithAddFlash) {
    makeForm();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    addThroughMenu(a);
    form->OpenDlg.filterIndex = 1;
    prompts.files.push_back(std::nullopt);
    form->MOpenProject->trigger();
    // Same object: the last file name and filter choice survive; only the filter text changed.
    EXPECT_EQ(form->OpenDlg.fileName, a);
    EXPECT_EQ(form->OpenDlg.filterIndex, 1);
    EXPECT_EQ(form->OpenDlg.filter, kProjectFilter);
    EXPECT_TRUE(form->OpenDlg.defaultExt.isEmpty());
}

// A project double-clicked on the desktop reaches the packager as its first argument: by its
// extension, or by content that is no movie, it opens as Open Project opens it.
TEST_F(ProjectFileTest, ACommandLineProjectOpensAsAProject) {
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    const QString b = makeFile(QStringLiteral("b.swf"), 20);
    const QString game = makeProjector(QStringLiteral("game"), projector_bytes::fwsMovie(64));
    const QString pak = tempPath(QStringLiteral("two.PAK"));
    writeProject(pak, {a, tempPath(QStringLiteral("gone.swf")), b});
    const QString text = tempPath(QStringLiteral("list.txt"));
    writeProject(text, {b, game});
    const struct {
        QString argument;
        QStringList lines;
    } cases[] = {
        {pak, {QStringLiteral("0:1:") + a, QStringLiteral("1:2:") + b}},
        {text, {QStringLiteral("0:1:") + b, QStringLiteral("1:2:") + game}},
        // Movies and projectors are still added as movies.
        {a, {QStringLiteral("0:1:") + a}},
        {game, {QStringLiteral("0:1:") + game}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        makeForm({c.argument});
        form->AutoTimerTimer();
        EXPECT_EQ(lines(), c.lines);
        EXPECT_TRUE(prompts.asked.isEmpty());
    }
}

// --help and --version answer without a window: they must work where no display is.
TEST(PackagerCommandLine, HelpAndVersionPrintAndExit) {
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZEP_BUILD_DIR "/zentrope-packager"), {option});
        ASSERT_TRUE(p.waitForFinished(20000)) << option.toStdString();
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << option.toStdString();
        if (option == u"--help")
            EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: zentrope-packager")))
                << out.toStdString();
        else
            EXPECT_TRUE(out.contains(
                QRegularExpression(QStringLiteral("^zentrope-packager \\d+\\.\\d+\\.\\d+\n$"))))
                << out.toStdString();
    }
}

} // namespace
} // namespace packager::testing
