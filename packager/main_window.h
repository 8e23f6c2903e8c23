// The packager's main window: the movie list on the left, the preview on the right, and the
// menus and toolbar that reach every command.
#pragma once

#include "packager/movie_list.h"
#include "packager/pauses.h"
#include "platform/prompts.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QItemSelection;
class QListWidget;
class QMenu;
class QSplitter;
class QToolBar;

namespace flashcontrol {
class FlashControl;
}

namespace packager {

using FlashControlFactory =
    std::function<std::unique_ptr<flashcontrol::FlashControl>(QWidget* parent)>;

struct MainFormOptions {
    FlashControlFactory createControl; // the preview control; the program passes the engine's
    Pauses pauses = realPauses();
    QString programDir;    // where player.dat and the help file are; empty: the program's folder
    QStringList arguments; // the command line without the program's name
};

class TMainForm : public QMainWindow {
    Q_OBJECT
  public:
    explicit TMainForm(MainFormOptions options = {});
    ~TMainForm() override;

    static constexpr int kPanel1Width = 201;
    static constexpr int kMinPaneWidth = 200;
    static constexpr int kAutoTimerMs = 300;

    MovieList& movies() { return *movies_; }
    flashcontrol::FlashControl& preview() { return *ShockwaveFlash; }
    QString stubPath() const;
    QString helpFilePath() const;

    // Menu items.
    QMenu* FileMenu;
    QMenu* EditMenu;
    QMenu* ActionMenu;
    QMenu* HelpMenu;
    QAction* MOpenProject;
    QAction* MSaveProject;
    QAction* MExit;
    QAction* MAddFlash;
    QAction* MRemove;
    QAction* MClear;
    QAction* MBuildEXEfile;
    QAction* MContent;
    QAction* MWebPage;
    QAction* MAbout;

    // Toolbar; every button but Remove runs its menu item's action.
    QToolBar* ToolBar1;
    QAction* ToolButton5;

    QWidget* Panel1;
    QListWidget* ListView;
    QSplitter* Splitter1;
    QWidget* FlashPanel;
    std::unique_ptr<flashcontrol::FlashControl> ShockwaveFlash;

    platform::FileDialogState OpenDlg; // shared by Add Flash and Open Project
    platform::FileDialogState SaveDlg;
    ThumbnailList ImageList;
    QList<QIcon> BtnImageList;
    QTimer AutoTimer;

  public slots:
    void MOpenProjectClick();
    void MSaveProjectClick();
    void MExitClick();
    void MAddFlashClick();
    void MRemoveClick();
    void ToolButton5Click();
    void MClearClick();
    void MBuildEXEfileClick();
    void MContentClick();
    void MWebPageClick();
    void MAboutClick();
    void EditMenuPopup();
    void AutoTimerTimer();
    void ListViewSelectItem(int index, bool selected);

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createPanes();
    void FlashPanelResize();
    void ListViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    // Runs one command; a failure ends it in the default error box.
    void guarded(const std::function<void()>& command);
    // Open Project's work once a file is chosen: the list is replaced by the file's movies.
    void openProject(const QString& path);
    // Whether a command-line argument names a project rather than a movie.
    static bool isProjectFile(const QString& path);

    MainFormOptions options_;
    std::unique_ptr<MovieList> movies_;
    int listChanging_ = 0; // item deletions report no selection changes meanwhile
    bool sized_ = false;
};

} // namespace packager
