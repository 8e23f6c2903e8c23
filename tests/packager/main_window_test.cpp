#include "packager_fixture.h"

#include "packager/about_dialog.h"
#include "platform/about_header.h"
#include "platform/desktop.h"
#include "platform/web_site.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace packager::testing {
namespace {

class MainWindowTest : public PackagerTest {
  protected:
    void SetUp() override {
        PackagerTest::SetUp();
        platform::setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override {
        platform::setUrlOpener({});
        PackagerTest::TearDown();
    }
    QList<QUrl> opened;
};

QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

TEST_F(MainWindowTest, WindowAndPanes) {
    makeForm();
    form->show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zentrope EXE Packager"));
    EXPECT_EQ(form->frameGeometry().size(), QSize(574, 403));
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(223, 157));
    EXPECT_EQ(form->Panel1->width(), 201);
    EXPECT_EQ(form->Splitter1->handleWidth(), 3);
    EXPECT_FALSE(form->Splitter1->childrenCollapsible());
    EXPECT_EQ(form->Panel1->minimumWidth(), 200);
    EXPECT_EQ(form->FlashPanel->minimumWidth(), 200);
    EXPECT_EQ(form->ListView->viewMode(), QListView::IconMode);
    EXPECT_EQ(form->ListView->iconSize(), QSize(130, 130));
    EXPECT_EQ(form->ListView->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(form->ListView->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form->preview().widget()->parentWidget(), form->FlashPanel);
    EXPECT_EQ(form->preview().BackgroundColor(), 0xFFFFFF);

    // Resizing the preview pane shows the control again and gives it the focus.
    form->preview().widget()->hide();
    form->Splitter1->setSizes({300, 271});
    EXPECT_TRUE(form->preview().widget()->isVisible());
}

TEST_F(MainWindowTest, ToolbarButtonsAndHints) {
    makeForm();
    QStringList hints;
    for (QAction* action : form->ToolBar1->actions()) {
        hints.append(action->isSeparator() ? QStringLiteral("|") : action->toolTip());
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull());
        }
    }
    EXPECT_EQ(hints, (QStringList{"Open Project", "Save Project", "|", "Add Flash", "Remove",
                                  "Clear", "|", "Build EXE File"}));
    EXPECT_EQ(form->ToolBar1->iconSize(), QSize(16, 16));
    EXPECT_EQ(form->BtnImageList.size(), 6);
}

TEST_F(MainWindowTest, MenusWithoutShortcutsAndWithDistinctAccessKeys) {
    makeForm();
    QStringList layout;
    for (QAction* top : form->menuBar()->actions()) {
        layout.append(plain(top->text()) + QLatin1Char(':'));
        QSet<QChar> keys;
        for (QAction* item : top->menu()->actions()) {
            if (item->isSeparator()) {
                layout.append(QStringLiteral("-"));
                continue;
            }
            layout.append(plain(item->text()));
            EXPECT_TRUE(item->shortcut().isEmpty());
            const qsizetype amp = item->text().indexOf(QLatin1Char('&'));
            ASSERT_GE(amp, 0) << item->text().toStdString();
            const QChar key = item->text()[amp + 1].toUpper();
            EXPECT_FALSE(keys.contains(key)) << item->text().toStdString();
            keys.insert(key);
        }
    }
    EXPECT_EQ(layout, (QStringList{"File:", "Open Project", "Save Project", "-", "Exit", "Edit:",
                                   "Add Flash", "Remove", "-", "Clear", "Action:", "Build EXE file",
                                   "Help:", "Content", "-", "Web Page", "-", "About"}));
}

TEST_F(MainWindowTest, ContentAndWebPageOpenThroughTheDesktop) {
    makeForm();
    form->MContent->trigger();
    form->MWebPage->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0],
              QUrl::fromLocalFile(dir.filePath(QStringLiteral("Zentrope EXE Packager.chm"))));
    EXPECT_EQ(opened[1], platform::makerPage());
}

TEST_F(MainWindowTest, WithoutAnOpenerContentAndWebPageSayWhatCouldNotBeOpened) {
    makeForm();
    platform::setUrlOpener([this](const QUrl& url) {
        opened.append(url);
        return false;
    });
    form->MContent->trigger();
    form->MWebPage->trigger();
    ASSERT_EQ(opened.size(), 2);
    ASSERT_EQ(prompts.asked.size(), 2);
    EXPECT_EQ(prompts.asked[0].text,
              QStringLiteral("Cannot open the help file %1: no program to open it was found")
                  .arg(dir.filePath(QStringLiteral("Zentrope EXE Packager.chm"))));
    EXPECT_EQ(prompts.asked[1].text,
              QStringLiteral("Cannot open the web page %1: no program to open it was found")
                  .arg(platform::makerPage().toString()));
    for (const Asked& a : prompts.asked) {
        EXPECT_EQ(a.kind, QStringLiteral("message"));
        EXPECT_EQ(a.caption, QStringLiteral("Error"));
    }
}

TEST_F(MainWindowTest, AboutDialog) {
    makeForm();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
        EXPECT_EQ(about->size(), QSize(298, 265));
        EXPECT_EQ(about->mxFlatPanel1->height(), 65);
        EXPECT_EQ(about->mxFlatPanel1->cursor().shape(), Qt::PointingHandCursor);
        ASSERT_NE(about->mxFlatPanel1->logo()->pixmap().isNull(), true);
        EXPECT_EQ(about->mxFlatPanel1->logo()->pixmap().size(), QSize(200, 60));
        EXPECT_EQ(about->Label1->text(), QStringLiteral("Zentrope EXE Packager version 1.0.0"));
        EXPECT_TRUE(about->Memo1->isReadOnly());
        EXPECT_FALSE(about->Memo1->toPlainText().isEmpty());
        EXPECT_TRUE(about->OKBtn->isDefault());
        QTest::keyClick(about, Qt::Key_Escape);
        EXPECT_TRUE(about->isVisible());
        emit about->mxFlatPanel1->clicked();
        checked = true;
        about->OKBtn->click();
    });
    form->MAbout->trigger();
    EXPECT_TRUE(checked);
    EXPECT_EQ(opened, QList<QUrl>{platform::makerPage()});
}

TEST_F(MainWindowTest, ExitClosesWithoutAsking) {
    makeForm();
    form->show();
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    prompts.asked.clear();
    form->MExit->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(MainWindowTest, MissingControlEndsTheStart) {
    MainFormOptions options;
    options.pauses.sleep = [](int) {};
    EXPECT_THROW(TMainForm{options}, std::exception);
}

} // namespace
} // namespace packager::testing
