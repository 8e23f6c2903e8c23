// The player's only window: start-up from its own executable, the File, View, Control and Help
// commands, the position slider and its timer.
#pragma once

#include "flashcontrol/flash_control.h"
#include "platform/prompts.h"
#include "player/movie_store.h"
#include "player/playback.h"
#include "player/view_commands.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QToolBar;
class QToolButton;

namespace player {

class TrackBar;

// What start-up takes from its surroundings; tests replace parts of it.
struct PlayerSetup {
    QString ownPath; // the running executable
    QString tempDir; // the private temp folder, ending with '/'
    std::function<std::unique_ptr<flashcontrol::FlashControl>(QWidget* parent)> createControl;
    std::function<bool()> engineAvailable; // the presence check
    std::function<void()> terminate;       // ends the program when its event loop next runs
    std::function<QString()> newGuid;      // registry form, 38 characters

    static PlayerSetup defaults(); // the real program's
};

// A fresh GUID in registry form: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case.
QString newInstanceGuid();

// Swallows right-button presses and releases for the whole application; right double-clicks
// and everything else pass.
class RightButtonFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TPlayerForm : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Zentrope Flash Player";
    static constexpr int kTimerInterval = 300;
    static constexpr int kSettleMs = 250; // how long a window manager has to answer a resize

    // Throws FlashControlError when the movie control cannot be created.
    explicit TPlayerForm(PlayerSetup setup = PlayerSetup::defaults(), QWidget* parent = nullptr);
    ~TPlayerForm() override;

    // State and parts, for the tests that drive the window.
    flashcontrol::FlashControl& ShockwaveFlash() { return *control_; }
    MovieStore& store() { return store_; }
    const Playback& playback() const { return playback_; }
    const ViewCommands& view() const { return view_; }
    bool ReleaseFlag() const { return releaseFlag_; }
    QString InstanceGuid() const { return instanceGuid_; }
    QString tempMoviePath() const { return tempMoviePath_; }
    QString blankMoviePath() const { return blankMoviePath_; }
    QList<QAction*> movieEntries() const { return movieEntries_; }

    QMenu* MFile;
    QMenu* MView;
    QMenu* MControl;
    QMenu* MHelp;
    QMenu* MQuality;
    QAction* MSaveAs;
    QAction* MExit;
    QAction* MShowAll;
    QAction* MZoomIn;
    QAction* MZoomOut;
    QAction* MFullScreen;
    QAction* MAutoSize;
    QAction* MLow;
    QAction* MHigh;
    QAction* MPlay;
    QAction* MPause;
    QAction* MStop;
    QAction* MPrevious;
    QAction* MBack;
    QAction* MForward;
    QAction* MNext;
    QAction* MLoop;
    QAction* MAbout;
    QAction* EscapeKey; // leaves full screen; in no menu, enabled only while full screen

    QWidget* Panel1;
    QToolBar* ToolBar1;
    TrackBar* TrackBar1;
    QWidget* FlashPanel;
    QTimer Timer;
    QTimer SettleTimer; // see followWindowSystem
    platform::FileDialogState SaveDlg;

    QToolButton* button(QAction* action) const; // the toolbar button running `action`

    void SelectMovie(int n);

  public slots:
    void MSaveAsClick();
    void MExitClick();
    void MShowAllClick();
    void MZoomInClick();
    void MZoomOutClick();
    void MFullScreenClick();
    void MAutoSizeClick();
    void MLowClick();
    void MHighClick();
    void MPlayClick();
    void MPauseClick();
    void MStopClick();
    void MPreviousClick();
    void MBackClick();
    void MForwardClick();
    void MNextClick();
    void MLoopClick();
    void MAboutClick();
    void TimerTimer();
    void TrackBarChange();
    // A movie's fscommand: "quit" closes the window, "fullscreen" enters or leaves full
    // screen; the rest mean nothing to this player.
    void FlashFSCommand(const QString& command, const QString& args);

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createActions();
    void createLayout();
    void FormCreate();
    void FlashPanelResize();
    void addMovieEntries();
    void syncStates();
    void syncView();
    void layoutNow();
    // After asking the window system for a size: once it has had time to answer, take the
    // size it really gave, so that layout and painting cover the whole real window.
    void followWindowSystem();
    void matchWindowSystemSize();
    // Runs a command; a failure ends it with the default error box.
    void guarded(const std::function<void()>& command);

    PlayerSetup setup_;
    std::unique_ptr<flashcontrol::FlashControl> control_;
    MovieStore store_;
    Playback playback_;
    ViewCommands view_;
    bool releaseFlag_ = false;
    QString instanceGuid_;
    QString tempMoviePath_;
    QString blankMoviePath_;
    QActionGroup* movieGroup_;
    QList<QAction*> movieEntries_;
    QAction* entriesEnd_; // the separator before Exit
    RightButtonFilter* MessageLoop;
};

} // namespace player
