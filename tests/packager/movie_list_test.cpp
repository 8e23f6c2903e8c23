#include "packager_fixture.h"

#include "packager/movie_list.h"
#include "tests/support/projector_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QTest>

namespace packager::testing {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct PathCase {
    const char* line;
    const char* path;
    int number;
    int image;
};

TEST(MovieEntryListTest, FieldsOfALine) {
    const PathCase cases[] = {
        {"0:1:intro.swf", "intro.swf", 0, 1},
        {"12:7:C:\\movies\\intro.swf", "C:\\movies\\intro.swf", 12, 7},
        {"3:4:/tmp/odd:name:x.swf", "/tmp/odd:name:x.swf", 3, 4}, // ':' beyond the drive
        {"5:6:", "", 5, 6},
        {"7:", "", 7, -1},
        {"no fields", "", -1, -1},
        {"x:1:a.swf", "a.swf", -1, 1},
    };
    for (const PathCase& c : cases) {
        const QString line = QString::fromLatin1(c.line);
        EXPECT_EQ(MovieEntryList::pathOf(line), QString::fromLatin1(c.path)) << c.line;
        EXPECT_EQ(MovieEntryList::leadingNumber(line), c.number) << c.line;
        EXPECT_EQ(MovieEntryList::imageOf(line), c.image) << c.line;
    }
}

TEST(MovieEntryListTest, RemovingRenumbersLaterLinesOnly) {
    MovieEntryList list;
    list.append(0, 1, QStringLiteral("a.swf"));
    list.append(1, 2, QStringLiteral("C:\\b.swf"));
    list.append(2, 5, QStringLiteral("C:\\c:d.swf"));

    EXPECT_FALSE(list.remove(3));
    EXPECT_EQ(list.count(), 3);

    EXPECT_TRUE(list.remove(1));
    EXPECT_EQ(list.lines(),
              (QStringList{QStringLiteral("0:1:a.swf"), QStringLiteral("1:5:C:\\c:d.swf")}));
    EXPECT_EQ(list.pathOfItem(1), QStringLiteral("C:\\c:d.swf"));
    EXPECT_EQ(list.pathOfItem(2), QString());
    EXPECT_EQ(list.moviePaths(),
              (QStringList{QStringLiteral("a.swf"), QStringLiteral("C:\\c:d.swf")}));

    EXPECT_TRUE(list.remove(0));
    EXPECT_TRUE(list.remove(0));
    EXPECT_TRUE(list.isEmpty());
}

class MovieListTest : public PackagerTest {};

TEST_F(MovieListTest, AddingShowsCaptionThumbnailAndEntry) {
    makeForm();
    control().clearCalls();
    const QString a = makeFile(QStringLiteral("intro.swf"), 4321);
    addThroughMenu(a);

    EXPECT_EQ(captions(), QStringList{QStringLiteral("intro.swf (4321Bytes)")});
    EXPECT_EQ(lines(), QStringList{QStringLiteral("0:1:") + a});
    EXPECT_EQ(form->ImageList.count(), 2);
    EXPECT_EQ(form->ImageList.at(1).size(), QSize(130, 130));
    EXPECT_EQ(form->ListView->item(0)->data(MovieList::kImageRole).toInt(), 1);
    EXPECT_EQ(control().calls, (QStringList{QStringLiteral("setBackgroundColor(0)"),
                                            QStringLiteral("setMovie(") + a + QLatin1Char(')'),
                                            QStringLiteral("GotoFrame(0)"), QStringLiteral("Stop"),
                                            QStringLiteral("Play")}));
    EXPECT_EQ(sleeps, QList<int>{300});
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Shockwave Flash Movies (*.swf)|*.swf|"
                                                    "Flash Projectors (*.exe *)|*.exe;*|"
                                                    "All Files (*.*)|*.*"));
}

TEST_F(MovieListTest, PlaceholderIsImageZero) {
    makeForm();
    const QImage placeholder = form->ImageList.at(0);
    ASSERT_EQ(placeholder.size(), QSize(130, 130));
    // White inside, a black frame at the edge, dark text in the middle.
    EXPECT_EQ(QColor(placeholder.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(placeholder.pixel(10, 10)), QColor(Qt::white));
    bool inked = false;
    for (int x = 20; x < 110; ++x) {
        inked = inked || qGray(placeholder.pixel(x, 65)) < 128;
    }
    EXPECT_TRUE(inked);
}

TEST_F(MovieListTest, RemovingItemOneOfThreeRenumbersAndKeepsImages) {
    makeForm();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    const QString b = makeFile(QStringLiteral("b.swf"), 20);
    const QString c = makeFile(QStringLiteral("c.swf"), 30);
    for (const QString& p : {a, b, c}) {
        addThroughMenu(p);
    }
    form->ListView->item(1)->setSelected(true);
    control().clearCalls();
    form->MRemove->trigger();

    EXPECT_EQ(lines(), (QStringList{QStringLiteral("0:1:") + a, QStringLiteral("1:3:") + c}));
    EXPECT_EQ(captions(),
              (QStringList{QStringLiteral("a.swf (10Bytes)"), QStringLiteral("c.swf (30Bytes)")}));
    EXPECT_EQ(form->ListView->item(1)->data(MovieList::kImageRole).toInt(), 3);
    // Stopped, but still showing the movie it had.
    EXPECT_EQ(control().calls, QStringList{QStringLiteral("Stop")});
    EXPECT_EQ(control().Movie(), b);
}

TEST_F(MovieListTest, RemoveNeedsASelection) {
    makeForm();
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));

    form->EditMenuPopup();
    EXPECT_FALSE(form->MRemove->isEnabled());
    form->ToolButton5->trigger();
    form->MRemove->trigger();
    EXPECT_EQ(form->ListView->count(), 1);

    form->ListView->item(0)->setSelected(true);
    form->EditMenuPopup();
    EXPECT_TRUE(form->MRemove->isEnabled());
    form->ToolButton5->trigger();
    EXPECT_EQ(form->ListView->count(), 0);
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(MovieListTest, SameFileTwiceGivesTwoItems) {
    makeForm();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    addThroughMenu(a);
    addThroughMenu(a);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("0:1:") + a, QStringLiteral("1:2:") + a}));
    EXPECT_EQ(form->ImageList.count(), 3);
    EXPECT_EQ(form->ListView->count(), 2);
}

TEST_F(MovieListTest, AddingAMissingFileDoesNothing) {
    makeForm();
    control().clearCalls();
    addThroughMenu(tempPath(QStringLiteral("gone.swf")));
    addThroughMenu(dir.path()); // a folder is not a movie
    EXPECT_EQ(form->ListView->count(), 0);
    EXPECT_TRUE(control().calls.isEmpty());
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(MovieListTest, ClearingFilesThatAreGoneEmptiesAndNeverReusesImages) {
    makeForm();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    const QString b = makeFile(QStringLiteral("b.swf"), 20);
    addThroughMenu(a);
    addThroughMenu(b);
    QFile::remove(a);
    QFile::remove(b);

    prompts.yesNo.push_back(true);
    form->MClear->trigger();
    EXPECT_EQ(form->ListView->count(), 0);
    EXPECT_TRUE(lines().isEmpty());

    const QString c = makeFile(QStringLiteral("c.swf"), 30);
    addThroughMenu(c);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("0:3:") + c});
}

TEST_F(MovieListTest, ClearAsksEvenWhenEmptyAndNoKeepsTheList) {
    makeForm();
    form->MClear->trigger();
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("askYesNo"));
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Do you want to remove all flash movies?"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Message"));

    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    prompts.yesNo.push_back(false);
    form->MClear->trigger();
    EXPECT_EQ(form->ListView->count(), 1);
}

TEST_F(MovieListTest, SelectingAnItemWhoseFileIsGoneRemovesIt) {
    makeForm();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    const QString b = makeFile(QStringLiteral("b.swf"), 20);
    const QString c = makeFile(QStringLiteral("c.swf"), 30);
    for (const QString& p : {a, b, c}) {
        addThroughMenu(p);
    }
    QFile::remove(b);
    form->ListView->item(1)->setSelected(true);

    EXPECT_EQ(lines(), (QStringList{QStringLiteral("0:1:") + a, QStringLiteral("1:3:") + c}));
    EXPECT_EQ(form->ListView->count(), 2);

    // A present one is shown and played.
    control().clearCalls();
    form->ListView->item(1)->setSelected(true);
    EXPECT_EQ(control().calls, (QStringList{QStringLiteral("setBackgroundColor(0)"),
                                            QStringLiteral("setMovie(") + c + QLatin1Char(')'),
                                            QStringLiteral("Play")}));
}

TEST_F(MovieListTest, DeselectingReloadsOrRemoves) {
    makeForm();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    const QString b = makeFile(QStringLiteral("b.swf"), 20);
    addThroughMenu(a);
    addThroughMenu(b);

    form->ListView->item(0)->setSelected(true);
    control().clearCalls();
    form->ListView->clearSelection();
    EXPECT_EQ(control().calls, (QStringList{QStringLiteral("setBackgroundColor(0)"),
                                            QStringLiteral("setMovie(") + a + QLatin1Char(')'),
                                            QStringLiteral("Play")}));

    // Moving the selection to b: a is shown as it leaves, then b.
    form->ListView->item(0)->setSelected(true);
    control().clearCalls();
    form->ListView->item(1)->setSelected(true);
    EXPECT_EQ(control().count(QStringLiteral("setMovie(") + a + QLatin1Char(')')), 1);
    EXPECT_EQ(control().calls.last(), QStringLiteral("Play"));
    EXPECT_EQ(control().Movie(), b);

    QFile::remove(b);
    form->ListView->clearSelection();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("0:1:") + a});
}

TEST_F(MovieListTest, ClickingEmptySpaceDeselectsAndReloads) {
    makeForm();
    form->show();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    addThroughMenu(a);
    QWidget* viewport = form->ListView->viewport();
    const QRect itemRect = form->ListView->visualItemRect(form->ListView->item(0));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, itemRect.center());
    ASSERT_EQ(form->ListView->selectedItems().size(), 1);

    control().clearCalls();
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      QPoint(viewport->width() - 5, viewport->height() - 5));
    EXPECT_TRUE(form->ListView->selectedItems().isEmpty());
    EXPECT_EQ(control().calls, (QStringList{QStringLiteral("setBackgroundColor(0)"),
                                            QStringLiteral("setMovie(") + a + QLatin1Char(')'),
                                            QStringLiteral("Play")}));
}

TEST_F(MovieListTest, LeavingAnItemWhoseFileIsGoneKeepsTheNewSelection) {
    makeForm();
    const QString a = makeFile(QStringLiteral("a.swf"), 10);
    const QString b = makeFile(QStringLiteral("b.swf"), 20);
    const QString c = makeFile(QStringLiteral("c.swf"), 30);
    for (const QString& p : {a, b, c}) {
        addThroughMenu(p);
    }
    form->ListView->item(0)->setSelected(true);
    QFile::remove(a);
    form->ListView->item(2)->setSelected(true); // a leaves the list as it is deselected
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("0:2:") + b, QStringLiteral("1:3:") + c}));
    EXPECT_EQ(control().Movie(), c);
}

TEST_F(MovieListTest, AddedMoviePlaysWhileSelectionStays) {
    makeForm();
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    form->ListView->item(0)->setSelected(true);
    const QString b = makeFile(QStringLiteral("b.swf"), 20);
    addThroughMenu(b);
    EXPECT_EQ(form->ListView->selectedItems(), QList<QListWidgetItem*>{form->ListView->item(0)});
    EXPECT_EQ(control().Movie(), b);
    EXPECT_TRUE(control().playing());
}

TEST_F(MovieListTest, PathWithColonsKeepsItsWholeText) {
    makeForm();
    const QString odd = makeFile(QStringLiteral("odd:name:x.swf"), 12);
    addThroughMenu(odd);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("0:1:") + odd});
    EXPECT_EQ(form->movies().MoviePaths(), QStringList{odd});
    EXPECT_EQ(captions(), QStringList{QStringLiteral("odd:name:x.swf (12Bytes)")});
    control().clearCalls();
    form->ListView->item(0)->setSelected(true);
    EXPECT_EQ(control().Movie(), odd);
    EXPECT_EQ(form->ListView->count(), 1);
}

TEST_F(MovieListTest, CommandLineAddsItsFirstArgumentOnce) {
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    makeFile(QStringLiteral("rel.swf"), 5);
    makeForm({QStringLiteral("rel.swf"), QStringLiteral("ignored.swf")});
    EXPECT_TRUE(form->AutoTimer.isActive());
    EXPECT_TRUE(form->AutoTimer.isSingleShot());
    EXPECT_EQ(form->AutoTimer.interval(), 300);

    form->AutoTimerTimer();
    EXPECT_FALSE(form->AutoTimer.isActive());
    // A relative path stays relative.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("0:1:rel.swf")});
    QDir::setCurrent(saved);
}

TEST_F(MovieListTest, CommandLineNamingNoFileAddsNothing) {
    makeForm({tempPath(QStringLiteral("missing.swf"))});
    form->AutoTimerTimer();
    EXPECT_EQ(form->ListView->count(), 0);
    EXPECT_TRUE(lines().isEmpty());

    makeForm();
    EXPECT_FALSE(form->AutoTimer.isActive());
}

TEST_F(MovieListTest, AProjectorIsListedByItsPathAndPreviewedByItsMovie) {
    makeForm();
    const QByteArray gameMovie = projector_bytes::fwsMovie(300, 'g');
    const QByteArray talkMovie = projector_bytes::cwsMovie(900);
    const QString game = makeProjector(QStringLiteral("game.exe"), gameMovie);
    const QString talk = makeProjector(QStringLiteral("talk"), talkMovie); // a Linux projector
    const QString plain = makeFile(QStringLiteral("plain.swf"), 10);
    control().clearCalls();
    addThroughMenu(game);

    EXPECT_EQ(lines(), QStringList{QStringLiteral("0:1:") + game});
    EXPECT_EQ(captions(),
              QStringList{QStringLiteral("game.exe (%1Bytes)").arg(QFileInfo(game).size())});
    const QString preview = form->movies().projectorPreviewPath();
    ASSERT_FALSE(preview.isEmpty());
    EXPECT_NE(preview, game);
    EXPECT_EQ(control().calls.at(1), QStringLiteral("setMovie(") + preview + QLatin1Char(')'));
    EXPECT_EQ(readAll(preview), gameMovie);
    EXPECT_EQ(QFileInfo(preview).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    addThroughMenu(talk);
    addThroughMenu(plain);
    EXPECT_EQ(form->movies().MoviePaths(), (QStringList{game, talk, plain}));
    EXPECT_EQ(control().Movie(), plain);

    // Selecting shows each one's own movie again.
    form->ListView->item(0)->setSelected(true);
    EXPECT_EQ(control().Movie(), preview);
    EXPECT_EQ(readAll(preview), gameMovie);
    form->ListView->item(1)->setSelected(true);
    EXPECT_EQ(control().Movie(), preview);
    EXPECT_EQ(readAll(preview), talkMovie);
    form->ListView->item(2)->setSelected(true);
    EXPECT_EQ(control().Movie(), plain);
    EXPECT_EQ(form->ListView->count(), 3);

    form.reset();
    EXPECT_FALSE(QFileInfo::exists(preview)) << "the preview copy outlives the window";
}

TEST_F(MovieListTest, AddFlashRefusesWhatIsNeitherMovieNorProjector) {
    makeForm();
    const QString notes = tempPath(QStringLiteral("notes.txt"));
    const QString broken = tempPath(QStringLiteral("broken.exe"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a few words");
    }
    {
        // A projector's trailer whose length reaches back before the file's start.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(projector_bytes::stub(20) + projector_bytes::fwsMovie(50) +
                   projector_bytes::trailer(90));
    }
    control().clearCalls();
    addThroughMenu(notes);
    addThroughMenu(broken);

    EXPECT_EQ(
        prompts.texts(QStringLiteral("message")),
        (QStringList{notes + QStringLiteral(" is neither a Flash movie nor a Flash projector"),
                     broken + QStringLiteral(" is neither a Flash movie nor a Flash projector")}));
    EXPECT_EQ(prompts.asked.last().caption, QStringLiteral("Error"));
    EXPECT_EQ(form->ListView->count(), 0);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(form->ImageList.count(), 1);
    EXPECT_TRUE(control().calls.isEmpty());
}

TEST_F(MovieListTest, ControlFailureEndsTheCommandInTheErrorBox) {
    makeForm();
    control().failCall(QStringLiteral("setMovie"), QStringLiteral("The movie could not be loaded"));
    addThroughMenu(makeFile(QStringLiteral("a.swf"), 10));
    EXPECT_EQ(prompts.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("The movie could not be loaded.")});
    EXPECT_TRUE(lines().isEmpty());
}

} // namespace
} // namespace packager::testing

namespace packager::testing {
namespace {

TEST(ThumbnailListTest, PicturesAreStretchedToTheThumbnailSize) {
    ensureApplication();
    ThumbnailList images;
    // Left half red, right half blue, in a wide and a tall picture: both halves survive.
    for (const QSize size : {QSize(400, 50), QSize(20, 300)}) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::red);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = size.width() / 2; x < size.width(); ++x) {
                picture.setPixel(x, y, qRgb(0, 0, 255));
            }
        }
        const QImage& thumb = images.at(images.add(picture));
        EXPECT_EQ(thumb.size(), QSize(130, 130));
        EXPECT_EQ(QColor(thumb.pixel(5, 5)), QColor(Qt::red));
        EXPECT_EQ(QColor(thumb.pixel(124, 124)), QColor(Qt::blue));
    }
    // A control with nothing to show still gives an image.
    EXPECT_EQ(images.at(images.add(QImage())).size(), QSize(130, 130));
    EXPECT_EQ(images.count(), 4);
}

} // namespace
} // namespace packager::testing
