#include "packager_fixture.h"

#include "container/package_build.h"
#include "container/package_layout.h"
#include "packager/build_dialog.h"
#include "packager/package_builder.h"
#include "tests/support/projector_bytes.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace packager::testing {
namespace {

const QString kMemoHead =
    QStringLiteral("You are going to compile the following flash movies as an executable file");

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class BuildDialogTest : public PackagerTest {};

// Every text of the dialog shows whole: no control is smaller than its text needs, none leaves
// the dialog or covers another.
void expectWholeTexts(QWidget& dialog) {
    const QList<QWidget*> controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w)) {
            EXPECT_GE(w->width(), w->sizeHint().width());
            EXPECT_GE(w->height(), w->sizeHint().height());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            // The style asks a minimum width of buttons beyond their text's; the text counts.
            const QFontMetrics metrics = button->fontMetrics();
            EXPECT_GE(w->width(), metrics.horizontalAdvance(button->text()) + 8);
            EXPECT_GE(w->height(), metrics.height() + 4);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_GE(edit->height(), edit->fontMetrics().height() + 4);
        }
        EXPECT_TRUE(dialog.rect().contains(w->geometry())) << w->geometry().right();
        for (QWidget* other : controls) {
            if (other != w) {
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << other->objectName().toStdString();
            }
        }
    }
}

// Changes the application's font for one scope.
class AppFont {
  public:
    explicit AppFont(int pixels) : saved_(QApplication::font()) {
        QFont font = saved_;
        font.setPixelSize(pixels);
        QApplication::setFont(font);
    }
    ~AppFont() { QApplication::setFont(saved_); }
    AppFont(const AppFont&) = delete;
    AppFont& operator=(const AppFont&) = delete;

  private:
    QFont saved_;
};

TEST_F(BuildDialogTest, GrowsFromItsDesignedSizeToShowItsWholeText) {
    for (const int pixels : {0, 13, 20}) {
        SCOPED_TRACE(pixels);
        std::optional<AppFont> font;
        if (pixels > 0)
            font.emplace(pixels);
        TCompileForm dialog;
        dialog.show();
        EXPECT_GE(dialog.width(), 383);
        EXPECT_GE(dialog.height(), 201);
        expectWholeTexts(dialog);
        // Still in the designed order: the file row, the check box, then the buttons.
        EXPECT_LT(dialog.EXEEdit->geometry().bottom(), dialog.ReleaseCheck->y());
        EXPECT_LT(dialog.ReleaseCheck->geometry().bottom(), dialog.BuildBtn->y());
        EXPECT_EQ(dialog.BuildBtn->y(), dialog.CancelBtn->y());
        dialog.close();
    }
}

TEST_F(BuildDialogTest, LayoutAndTabOrder) {
    const AppFont small(9); // every text fits its designed place
    TCompileForm dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Properties"));
    EXPECT_EQ(dialog.size(), QSize(383, 201));
    const struct {
        QWidget* widget;
        QRect geometry;
    } table[] = {
        {dialog.FileMemo, {8, 8, 369, 105}},   {dialog.EXEEdit, {56, 120, 257, 21}},
        {dialog.SaveBtn, {320, 120, 59, 25}},  {dialog.ReleaseCheck, {8, 144, 305, 17}},
        {dialog.BuildBtn, {216, 168, 75, 25}}, {dialog.CancelBtn, {304, 168, 75, 25}},
    };
    QList<QWidget*> controls;
    for (const auto& row : table) {
        EXPECT_EQ(row.widget->geometry(), row.geometry) << row.widget->objectName().toStdString();
        controls.append(row.widget);
    }
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("EXE File:"));
    EXPECT_EQ(dialog.Label1->pos(), QPoint(8, 120));
    EXPECT_EQ(dialog.SaveBtn->text(), QStringLiteral("Browse..."));
    EXPECT_EQ(dialog.ReleaseCheck->text(),
              QStringLiteral("This executable file is allowed to release the flash movies"));
    EXPECT_FALSE(dialog.ReleaseCheck->isChecked());
    EXPECT_TRUE(dialog.BuildBtn->isDefault());
    EXPECT_TRUE(dialog.FileMemo->isReadOnly());
    EXPECT_FALSE(dialog.BuildFlag);

    QList<QWidget*> order;
    QWidget* w = dialog.FileMemo;
    for (int guard = 0; guard < 50 && order.size() < controls.size(); ++guard) {
        if (controls.contains(w) && !order.contains(w)) {
            order.append(w);
        }
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(order, controls);
}

TEST_F(BuildDialogTest, ShowListsThePathsAfterTwoLines) {
    TCompileForm dialog;
    dialog.FileList = {QStringLiteral("/m/a.swf"), QStringLiteral("/m/b.swf")};
    dialog.show();
    EXPECT_EQ(dialog.FileMemo->toPlainText(), kMemoHead + QStringLiteral("\n\n/m/a.swf\n/m/b.swf"));
}

TEST_F(BuildDialogTest, EmptyNameKeepsTheDialogOpen) {
    TCompileForm dialog;
    dialog.FileList = {QStringLiteral("/m/a.swf")};
    dialog.show();
    const QString memo = dialog.FileMemo->toPlainText();
    dialog.BuildBtn->click();
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Please input the file name"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.BuildFlag);
    EXPECT_EQ(dialog.FileMemo->toPlainText(), memo);
}

TEST_F(BuildDialogTest, ExistingTargetNeedsYes) {
    const QString target = makeFile(QStringLiteral("out.exe"), 4);
    TCompileForm dialog;
    dialog.show();
    dialog.EXEEdit->setText(target);

    prompts.yesNo.push_back(false);
    dialog.BuildBtn->click();
    EXPECT_EQ(prompts.asked.last().text,
              QStringLiteral("File exists. Do you want to overwrite it?"));
    EXPECT_EQ(prompts.asked.last().caption, QStringLiteral("Message"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.BuildFlag);

    prompts.yesNo.push_back(true);
    dialog.ReleaseCheck->setChecked(true);
    dialog.BuildBtn->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.BuildFlag);
    EXPECT_EQ(dialog.FileName, target);
    EXPECT_TRUE(dialog.ReleaseFlag);
}

TEST_F(BuildDialogTest, TypedNameIsUsedUnchangedAndEscDoesNotClose) {
    TCompileForm dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    dialog.EXEEdit->setText(tempPath(QStringLiteral("noext")));
    dialog.BuildBtn->click();
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_TRUE(dialog.BuildFlag);
    EXPECT_EQ(dialog.FileName, tempPath(QStringLiteral("noext")));
    EXPECT_FALSE(dialog.ReleaseFlag);
}

TEST_F(BuildDialogTest, BrowseFillsTheEditBox) {
    TCompileForm dialog;
    dialog.show();
    prompts.files.push_back(std::nullopt);
    dialog.SaveBtn->click();
    EXPECT_TRUE(dialog.EXEEdit->text().isEmpty());
    EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("saveFile"));
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Executable Files (*.exe)|*.exe"));
    EXPECT_EQ(prompts.asked[0].defaultExt, QStringLiteral("exe"));

    prompts.files.push_back(QStringLiteral("/x/y.exe"));
    dialog.SaveBtn->click();
    EXPECT_EQ(dialog.EXEEdit->text(), QStringLiteral("/x/y.exe"));
}

TEST_F(BuildDialogTest, CancelBuildsNothing) {
    TCompileForm dialog;
    dialog.show();
    dialog.EXEEdit->setText(QStringLiteral("/x/y.exe"));
    dialog.CancelBtn->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.BuildFlag);
}

// The Build command through the main window, with the modal dialog driven from the event loop.
class BuildCommandTest : public PackagerTest {
  protected:
    // Runs `drive` on the properties dialog once it is up, then the command to its end.
    void build(std::function<void(TCompileForm&)> drive) {
        QTimer::singleShot(0, [drive] {
            auto* dialog = qobject_cast<TCompileForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            drive(*dialog);
            if (dialog->isVisible()) {
                dialog->CancelBtn->click();
            }
        });
        form->MBuildEXEfile->trigger();
    }
    void buildTo(const QString& target, bool release, QString* memo = nullptr) {
        build([=](TCompileForm& dialog) {
            if (memo != nullptr) {
                *memo = dialog.FileMemo->toPlainText();
            }
            dialog.EXEEdit->setText(target);
            dialog.ReleaseCheck->setChecked(release);
            dialog.BuildBtn->click();
        });
    }
};

TEST_F(BuildCommandTest, AProjectorIsPackagedAsItsMovieUnderItsName) {
    makeForm();
    writeStub();
    const QByteArray movie = projector_bytes::cwsMovie(4000);
    const QString game = makeProjector(QStringLiteral("Game.exe"), movie);
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    addThroughMenu(game);
    addThroughMenu(a);
    QString memo;
    const QString target = tempPath(QStringLiteral("out.exe"));
    buildTo(target, true, &memo);

    EXPECT_EQ(memo, kMemoHead + QStringLiteral("\n\n") + game + QLatin1Char('\n') + a);
    EXPECT_EQ(prompts.asked.last().text, QStringLiteral("Mission Accomplished"));
    const container::LoadedPackage package = container::LoadPackage(target);
    EXPECT_EQ(package.directory, (QStringList{QStringLiteral("%1:Game.swf").arg(movie.size()),
                                              QStringLiteral("10:a.swf")}));
    EXPECT_EQ(package.movieBytes, movie + readAll(a));
}

TEST_F(BuildCommandTest, NoMovieLeftShowsNoDialog) {
    makeForm();
    form->MBuildEXEfile->trigger();
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    QFile::remove(tempPath(QStringLiteral("a.swf")));
    form->MBuildEXEfile->trigger();
    EXPECT_EQ(prompts.texts(QStringLiteral("message")),
              (QStringList{QStringLiteral("No flash movie"), QStringLiteral("No flash movie")}));
    EXPECT_EQ(prompts.asked.last().caption, QStringLiteral("Error"));
    EXPECT_TRUE(paintingSleeps.isEmpty());
}

TEST_F(BuildCommandTest, BuildsThePresentMoviesWithProgressOverTheDisabledOwner) {
    makeForm();
    writeStub();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    const QString b = makeFile(QStringLiteral("bb.swf"), 20);
    const QString c = makeFile(QStringLiteral("c.swf"), 30);
    for (const QString& p : {a, b, c}) {
        addThroughMenu(p);
    }
    QFile::remove(b);

    struct Seen {
        int ms;
        int value;
        bool ownerEnabled;
        bool progressVisible;
    };
    QList<Seen> seen;
    onPaintingSleep = [&](int ms) {
        auto* progress = form->findChild<TProgressForm*>();
        ASSERT_NE(progress, nullptr);
        seen.append({ms, progress->ProgressBar->value(), form->isEnabled(), progress->isVisible()});
    };
    QString memo;
    const QString target = tempPath(QStringLiteral("out.exe"));
    buildTo(target, false, &memo);

    EXPECT_EQ(memo, kMemoHead + QStringLiteral("\n\n") + a + QLatin1Char('\n') + c);
    const int expected[][2] = {{100, 0}, {300, 10}, {300, 30}, {300, 60}, {300, 70}, {300, 90}};
    ASSERT_EQ(seen.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].ms, expected[i][0]) << i;
        EXPECT_EQ(seen[i].value, expected[i][1]) << i;
        EXPECT_FALSE(seen[i].ownerEnabled) << i;
        EXPECT_TRUE(seen[i].progressVisible) << i;
    }
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->findChild<TProgressForm*>(), nullptr);
    EXPECT_EQ(prompts.asked.last().text, QStringLiteral("Mission Accomplished"));
    EXPECT_EQ(prompts.asked.last().caption, QStringLiteral("Message"));

    const container::LoadedPackage package = container::LoadPackage(target);
    EXPECT_EQ(package.directory,
              (QStringList{QStringLiteral("10:a.swf"), QStringLiteral("30:c.swf")}));
    EXPECT_FALSE(package.releaseFlag);
    EXPECT_EQ(package.movieBytes, readAll(a) + readAll(c));

    // The same bytes as the command line's build from the same list.
    const QString reference = tempPath(QStringLiteral("reference.exe"));
    EXPECT_EQ(
        container::BuildPackage({a, c}, false, reference, tempPath(QStringLiteral("player.dat"))),
        QStringLiteral("Mission Accomplished"));
    EXPECT_EQ(readAll(target), readAll(reference));
}

TEST_F(BuildCommandTest, CheckBoxBecomesTheReleaseFlagByte) {
    makeForm();
    writeStub();
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    for (const bool release : {true, false}) {
        const QString target =
            tempPath(release ? QStringLiteral("on.exe") : QStringLiteral("off.exe"));
        buildTo(target, release);
        EXPECT_EQ(container::LoadPackage(target).releaseFlag, release);
    }
}

TEST_F(BuildCommandTest, MissingStubGivesTheErrorAndWritesNothing) {
    makeForm();
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    const QString target = tempPath(QStringLiteral("out.exe"));
    buildTo(target, false);
    EXPECT_EQ(prompts.asked.last().text,
              QStringLiteral("Error: Cannot open file ") + tempPath(QStringLiteral("player.dat")));
    EXPECT_EQ(prompts.asked.last().caption, QStringLiteral("Message"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(BuildCommandTest, NoToOverwriteThenCancelBuildsNothing) {
    makeForm();
    writeStub();
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    const QString target = makeFile(QStringLiteral("old.exe"), 7);
    const QByteArray before = readAll(target);
    prompts.yesNo.push_back(false);
    bool stayedOpen = false;
    build([&](TCompileForm& dialog) {
        dialog.EXEEdit->setText(target);
        dialog.BuildBtn->click();
        stayedOpen = dialog.isVisible();
        dialog.CancelBtn->click();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(readAll(target), before);
    EXPECT_TRUE(paintingSleeps.isEmpty());
    EXPECT_TRUE(prompts.texts(QStringLiteral("message")).isEmpty());
}

TEST_F(BuildCommandTest, ProgressWindowLayout) {
    makeForm();
    TProgressForm progress(form.get());
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Progress"));
    EXPECT_EQ(progress.size(), QSize(313, 59));
    EXPECT_EQ(progress.Label1->text(), QStringLiteral("Building EXE package file..."));
    EXPECT_EQ(progress.Label1->geometry(), QRect(8, 8, 297, 13));
    EXPECT_EQ(progress.ProgressBar->geometry(), QRect(8, 32, 297, 17));
    EXPECT_EQ(progress.ProgressBar->minimum(), 0);
    EXPECT_EQ(progress.ProgressBar->maximum(), 100);
    EXPECT_FALSE(progress.windowFlags() & Qt::WindowCloseButtonHint);
    progress.show();
    progress.close();
    EXPECT_TRUE(progress.isVisible()); // the user cannot close it
}

} // namespace
} // namespace packager::testing

namespace packager::testing {
namespace {

TEST_F(BuildCommandTest, UnwritableTargetReportsAndReenablesTheOwner) {
    makeForm();
    writeStub();
    const QString movie = makeFile(QStringLiteral("a.swf"), 10);
    const QString target = tempPath(QStringLiteral("no/such/folder/out.exe"));
    const QString result =
        BuildPackage(form.get(), {movie}, false, target, tempPath(QStringLiteral("player.dat")),
                     Pauses{[] {}, [](int) {}, [](int) {}});
    EXPECT_EQ(result, QStringLiteral("Error: Cannot create file ") + target);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->findChild<TProgressForm*>(), nullptr);
}

TEST(PausesTest, OnlyThePaintingSleepLetsPendingEventsRun) {
    ensureApplication();
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    realPauses().sleep(20);
    EXPECT_EQ(ran, 0);
    realPauses().paintingSleep(20);
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace packager::testing
