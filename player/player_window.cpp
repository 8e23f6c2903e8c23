/*
 * Builds and runs the player window. The constructor creates the movie control, the actions, the
 * menus, the toolbar and slider row and the timers, and then FormCreate reads the package from the
 * running executable's file and selects the first movie. Every action, timer tick, slider change
 * and fscommand runs through guarded, after which Playback's transport states and ViewCommands'
 * view states are copied into the actions. SelectMovie ties the store, the control and Playback
 * together: it extracts a movie to the instance's temporary file, loads that file and resets the
 * view and the slider. Size changes go through followWindowSystem, which checks after kSettleMs
 * what size the window system really gave.
 */
#include "player/player_window.h"

#include "container/package_layout.h"
#include "flashcontrol/flash_control.h"
#include "platform/desktop.h"
#include "platform/own_path.h"
#include "platform/temp_files.h"
#include "platform/web_site.h"
#include "platform/window_system.h"
#include "player/about_dialog.h"
#include "player/track_bar.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace player {

namespace {

// The engine stands where the original looked for this file; its absence is reported with the
// same words.
const char* const kEngineMissing = "Flash.OCX not found! Please download and install it now";
const char* const kDownloadPage = "/installflashplayer.html";

// Doubles each '&' so that a movie name shows its ampersands instead of marking a mnemonic: "A&B"
// becomes "A&&B".
QString escapeMnemonics(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The real program's wiring. The quit is queued on the application, so it takes effect only when
// the event loop next runs and not in the middle of start-up.
PlayerSetup PlayerSetup::defaults() {
    PlayerSetup s;
    s.ownPath = platform::ownExecutablePath();
    s.tempDir = platform::privateTempDirPath();
    s.createControl = [](QWidget* parent) { return flashcontrol::createFlashControl(parent); };
    s.engineAvailable = [] { return flashcontrol::engineAvailable(); };
    s.terminate = [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    s.newGuid = newInstanceGuid;
    return s;
}

QString newInstanceGuid() {
    // WithBraces adds the braces and toUpper turns the hex digits to upper case, which gives 38
    // characters.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool RightButtonFilter::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the event, so no widget in the application sees it. Every other
    // event falls through to QObject's default.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// Member order matters here. setup_ is declared before control_, so the control is created from
// the setup that was moved in. playback_ and view_ then bind to that control by reference.
TPlayerForm::TPlayerForm(PlayerSetup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)), control_(setup_.createControl(this)),
      playback_(*control_), view_(*control_) {
    // FormCreate later puts the executable's file name in front of this, for example "movie.exe -
    // " followed by kTitle.
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowIcon(QIcon(QStringLiteral(":/player/icon.png")));
    createActions();
    createLayout();
    resize(456, 351);
    move(215, 135);
    // Single shot, and restarted by each request, so a burst of resizes is checked once, kSettleMs
    // after the last one.
    SettleTimer.setSingleShot(true);
    SettleTimer.setInterval(kSettleMs);
    connect(&SettleTimer, &QTimer::timeout, this, &TPlayerForm::matchWindowSystemSize);
    Timer.setInterval(kTimerInterval);
    // Every 300 ms the tick copies the control's current frame into the slider. SelectMovie starts
    // it.
    connect(&Timer, &QTimer::timeout, this, [this] { guarded([this] { TimerTimer(); }); });
    SaveDlg.filter = QStringLiteral("Shockwave Flash Movies (*.swf)|*.swf|All Files (*.*)|*.*");
    SaveDlg.defaultExt = QStringLiteral("swf");
    // The control calls this from inside its own event, so it also goes through guarded and gets
    // the state sync afterwards.
    control_->OnFSCommand = [this](const QString& command, const QString& args) {
        guarded([&] { FlashFSCommand(command, args); });
    };
    FormCreate();
}

TPlayerForm::~TPlayerForm() = default;

void TPlayerForm::FlashFSCommand(const QString& command, const QString& args) {
    // Names are compared trimmed and in lower case, so " Quit" and "QUIT" both close the window.
    const QString name = command.trimmed().toLower();
    if (name == QLatin1String("quit")) {
        // The movie is in the middle of its frame: the window closes once that is done.
        QTimer::singleShot(0, this, &QWidget::close);
    } else if (name == QLatin1String("fullscreen")) {
        const QString a = args.trimmed().toLower();
        // "true", "yes" or any nonzero integer asks for full screen. "false", "0", empty or other
        // text asks to leave it: "abc" gives toInt 0, so false.
        const bool wanted = a == QLatin1String("true") || a == QLatin1String("yes") ||
                            (a.toInt() != 0 && a != QLatin1String("false"));
        // MFullScreenClick flips the current mode rather than setting one, so it is called only
        // when the mode has to change.
        if (wanted != view_.fullScreen())
            MFullScreenClick();
    }
}

void TPlayerForm::createActions() {
    // Makes one action that runs its slot through guarded, with a shortcut if one is given. The
    // action stays text-only in menus even after the toolbar gives it an icon.
    auto action = [this](const QString& text, void (TPlayerForm::*slot)(),
                         const QKeySequence& key = {}) {
        auto* a = new QAction(text, this);
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setIconVisibleInMenu(false);
        connect(a, &QAction::triggered, this,
                [this, slot] { guarded([this, slot] { (this->*slot)(); }); });
        // On the window too: its shortcut keeps working while full screen hides the menus.
        addAction(a);
        return a;
    };
    MSaveAs = action(tr("&Save As"), &TPlayerForm::MSaveAsClick, QKeySequence(tr("Ctrl+F2")));
    MExit = action(tr("E&xit"), &TPlayerForm::MExitClick);
    MShowAll = action(tr("Show &All"), &TPlayerForm::MShowAllClick);
    MZoomIn = action(tr("Zoom &In"), &TPlayerForm::MZoomInClick);
    MZoomOut = action(tr("Zoom &Out"), &TPlayerForm::MZoomOutClick);
    MFullScreen =
        action(tr("&Full Screen"), &TPlayerForm::MFullScreenClick, QKeySequence(tr("Ctrl+F")));
    MAutoSize = action(tr("O&riginal Size"), &TPlayerForm::MAutoSizeClick);
    MLow = action(tr("&Low"), &TPlayerForm::MLowClick);
    MHigh = action(tr("&High"), &TPlayerForm::MHighClick);
    MPlay = action(tr("&Play"), &TPlayerForm::MPlayClick, QKeySequence(tr("Ctrl+P")));
    MPause = action(tr("P&ause"), &TPlayerForm::MPauseClick, QKeySequence(tr("Ctrl+Alt+P")));
    MStop = action(tr("&Stop"), &TPlayerForm::MStopClick, QKeySequence(tr("Ctrl+S")));
    MPrevious = action(tr("P&revious"), &TPlayerForm::MPreviousClick);
    MBack = action(tr("&Back"), &TPlayerForm::MBackClick, QKeySequence(tr("Ctrl+B")));
    // Shows Full Screen's key without owning it: two actions with one key would fire neither.
    MForward = action(tr("&Forward") + QStringLiteral("\tCtrl+F"), &TPlayerForm::MForwardClick);
    MNext = action(tr("&Next"), &TPlayerForm::MNextClick);
    MLoop = action(tr("&Loop"), &TPlayerForm::MLoopClick);
    MAbout = action(tr("&About Zentrope Flash Player"), &TPlayerForm::MAboutClick);
    // The key a full-screen window is left with everywhere else; Ctrl+F stays the menu's way.
    // Disabled outside full screen, so that Escape reaches the widgets then.
    EscapeKey = action(tr("Leave Full Screen"), &TPlayerForm::MFullScreenClick,
                       QKeySequence(Qt::Key_Escape));
    EscapeKey->setEnabled(false);

    // Low and High share an exclusive group, so checking one unchecks the other.
    for (QAction* a : {MShowAll, MFullScreen, MLow, MHigh, MLoop})
        a->setCheckable(true);
    auto* quality = new QActionGroup(this);
    quality->addAction(MLow);
    quality->addAction(MHigh);
    // Holds the per-movie File entries added by addMovieEntries, so that at most one of them is
    // checked.
    movieGroup_ = new QActionGroup(this);

    const struct {
        QAction* action;
        const char* hint;
        const char* image;
    } buttons[] = {{MPlay, "Play", "play"}, {MPause, "Pause", "pause"},
                   {MStop, "Stop", "stop"}, {MPrevious, "Previous", "previous"},
                   {MBack, "Back", "back"}, {MForward, "Forward", "forward"},
                   {MNext, "Next", "next"}, {MSaveAs, "Save As", "save"}};
    for (const auto& b : buttons) {
        b.action->setToolTip(tr(b.hint));
        b.action->setIcon(QIcon(QStringLiteral(":/player/%1.png").arg(QLatin1String(b.image))));
    }

    QMenuBar* bar = menuBar();
    MFile = bar->addMenu(tr("&File"));
    MFile->addAction(MSaveAs);
    MFile->addSeparator();
    // Movie entries are inserted in front of this separator, between Save As and Exit.
    entriesEnd_ = MFile->addSeparator();
    MFile->addAction(MExit);

    MView = bar->addMenu(tr("&View"));
    MView->addAction(MShowAll);
    MView->addAction(MZoomIn);
    MView->addAction(MZoomOut);
    MView->addSeparator();
    MView->addAction(MFullScreen);
    MView->addAction(MAutoSize);
    MView->addSeparator();
    MQuality = MView->addMenu(tr("&Quality"));
    MQuality->addAction(MLow);
    MQuality->addAction(MHigh);

    MControl = bar->addMenu(tr("&Control"));
    MControl->addAction(MPlay);
    MControl->addAction(MPause);
    MControl->addAction(MStop);
    MControl->addSeparator();
    MControl->addAction(MPrevious);
    MControl->addAction(MBack);
    MControl->addAction(MForward);
    MControl->addAction(MNext);
    MControl->addSeparator();
    MControl->addAction(MLoop);

    MHelp = bar->addMenu(tr("&Help"));
    MHelp->addAction(MAbout);
}

void TPlayerForm::createLayout() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The toolbar and the slider share one row, as two bands of a cool bar.
    Panel1 = new QWidget(central);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    ToolBar1 = new QToolBar(Panel1);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->addAction(MPlay);
    ToolBar1->addAction(MPause);
    ToolBar1->addAction(MStop);
    ToolBar1->addSeparator();
    ToolBar1->addAction(MPrevious);
    ToolBar1->addAction(MBack);
    ToolBar1->addAction(MForward);
    ToolBar1->addAction(MNext);
    ToolBar1->addSeparator();
    ToolBar1->addAction(MSaveAs);
    for (QAction* a : ToolBar1->actions()) {
        // Ordinary raised buttons, not flat ones.
        if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a)))
            b->setAutoRaise(false);
    }
    // Bands of 215 and 227 pixels that, like a cool bar's, give way when the window narrows.
    // The toolbar's band grows to hold every button where the window is wide enough: the
    // desktop's buttons may need more than the 215 pixels, and an overflow arrow hid Save As.
    ToolBar1->setMinimumWidth(1);
    ToolBar1->setMaximumWidth(std::max(215, ToolBar1->sizeHint().width()));
    ToolBar1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    TrackBar1 = new TrackBar(Panel1);
    TrackBar1->setMinimumWidth(1);
    TrackBar1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Stretch factors 215 and 227 split the row's spare width between the two bands in that
    // proportion.
    row->addWidget(ToolBar1, 215);
    row->addWidget(TrackBar1, 227);
    connect(TrackBar1, &TrackBar::changed, this, [this] { guarded([this] { TrackBarChange(); }); });
    column->addWidget(Panel1);

    FlashPanel = new QWidget(central);
    FlashPanel->setMinimumSize(0, 0);
    // With the Ignored policy the movie area takes whatever height is left and never holds the
    // window at a minimum size.
    FlashPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QWidget* movie = control_->widget();
    movie->setParent(FlashPanel);
    movie->setGeometry(FlashPanel->rect());
    // Resizes of the panel reach eventFilter, which fits the movie widget, a child outside any
    // layout, to the panel.
    FlashPanel->installEventFilter(this);
    column->addWidget(FlashPanel, 1);
    setCentralWidget(central);
}

QToolButton* TPlayerForm::button(QAction* action) const {
    return qobject_cast<QToolButton*>(ToolBar1->widgetForAction(action));
}

// Only std::exception is caught. showError is handed the exception, whose what() is the text meant
// for the user.
void TPlayerForm::guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& failure) {
        platform::showError(this, failure);
    }
    // A failed command may have changed some state before failing.
    syncStates();
    syncView();
}

void TPlayerForm::FormCreate() {
    // 1. Caption and application title name the running file.
    const QString own = QFileInfo(setup_.ownPath).fileName();
    setWindowTitle(own + QStringLiteral(" - ") + windowTitle());
    QGuiApplication::setApplicationDisplayName(own + QStringLiteral(" - ") +
                                               QGuiApplication::applicationDisplayName());
    // 2. No window of the player receives a right-button press or release.
    MessageLoop = new RightButtonFilter(this);
    qApp->installEventFilter(MessageLoop);
    // 3. The presence check: the program ends when its event loop next runs.
    if (!setup_.engineAvailable()) {
        platform::prompts().message(this, QString::fromLatin1(kEngineMissing),
                                    QStringLiteral("Error"));
        platform::openUrl(platform::makerPage(QString::fromLatin1(kDownloadPage)));
        setup_.terminate();
    }
    // A failure in any step from here on skips the remaining steps and is shown once by the catch
    // below. The state sync after it runs either way.
    try {
        // 4. The instance's own movie file and the shared blank one, both empty. A file that
        // cannot be made is reported by the first extraction.
        instanceGuid_ = setup_.newGuid();
        // For example, a tempDir of "/tmp/p/" gives "/tmp/p/{GUID}.dat", a file for this instance
        // alone, while "/tmp/p/temp.swf" is the same path for every instance.
        tempMoviePath_ = setup_.tempDir + instanceGuid_ + QStringLiteral(".dat");
        blankMoviePath_ = setup_.tempDir + QStringLiteral("temp.swf");
        platform::ensurePrivateDir(setup_.tempDir);
        platform::writePrivateFile(tempMoviePath_, QByteArray());
        platform::writePrivateFile(blankMoviePath_, QByteArray());
        // 5.
        store_ = MovieStore({}, {}, tempMoviePath_);
        releaseFlag_ = false;
        // 6.
        container::LoadedPackage package = container::LoadPackage(setup_.ownPath);
        releaseFlag_ = package.releaseFlag;
        // The directory and the movie bytes are moved into the store. Its entries drive the File
        // menu entries built below, and releaseFlag_ decides whether Save As is enabled.
        store_.setContents(std::move(package.directory), std::move(package.movieBytes));
        // 7.
        MSaveAs->setEnabled(releaseFlag_);
        // 8.
        MLoop->setChecked(true);
        // 9.
        addMovieEntries();
        // 10.
        if (!movieEntries_.isEmpty())
            movieEntries_.first()->setChecked(true);
        SelectMovie(0);
    } catch (const std::exception& failure) {
        platform::showError(this, failure);
    }
    syncStates();
    syncView();
}

void TPlayerForm::addMovieEntries() {
    // For example, movie 1 named "intro" with size text "1234" reads "1. intro (1234Bytes)", with
    // no space before Bytes.
    for (int k = 0; k < store_.MovieCount(); ++k) {
        const QString caption = QStringLiteral("%1. %2 (%3Bytes)")
                                    .arg(k + 1)
                                    .arg(store_.MovieName(k), store_.MovieSizeText(k));
        auto* entry = new QAction(escapeMnemonics(caption), this);
        entry->setCheckable(true);
        movieGroup_->addAction(entry);
        MFile->insertAction(entriesEnd_, entry);
        // Tied to its movie by position.
        connect(entry, &QAction::triggered, this, [this, k] {
            movieEntries_[k]->setChecked(true);
            guarded([this, k] { SelectMovie(k); });
        });
        movieEntries_ << entry;
    }
}

void TPlayerForm::SelectMovie(int n) {
    // A value of -1 from previousMovie or nextMovie means there is no such movie, and nothing
    // happens.
    if (n < 0)
        return;
    // Extraction comes first. If it throws, the control keeps showing the previous movie and
    // nothing below changes.
    const QByteArray rect = store_.ExtractMovie(n);
    // The blank file first, so that the control loads the instance file's new contents.
    control_->setMovie(blankMoviePath_);
    control_->setMovie(tempMoviePath_);
    // The frame size has to be known before MAutoSizeClick, which sizes the window from MovieWidth
    // and MovieHeight.
    store_.ReadFrameSize(rect);
    // Each selection resets scale mode 0, High quality, Show All and original size, whatever the
    // previous movie had.
    control_->setScaleMode(0);
    MHighClick();
    MShowAllClick();
    MAutoSizeClick();
    control_->setLoop(MLoop->isChecked());
    // The slider's range becomes the new movie's frame count.
    TrackBar1->setMaxPosition(control_->TotalFrames());
    Timer.start();
    playback_.started(n, store_.MovieCount());
    // Marks the matching File entry when the selection came from Previous, Next or start-up rather
    // than from the menu.
    if (n < movieEntries_.size())
        movieEntries_[n]->setChecked(true);
    syncStates();
}

void TPlayerForm::syncStates() {
    const TransportStates& s = playback_.states();
    MPlay->setEnabled(s.play);
    MPause->setEnabled(s.pause);
    MStop->setEnabled(s.stop);
    MPrevious->setEnabled(s.previous);
    MBack->setEnabled(s.back);
    MForward->setEnabled(s.forward);
    MNext->setEnabled(s.next);
}

void TPlayerForm::MSaveAsClick() {
    const std::optional<QString> path = platform::prompts().saveFile(this, SaveDlg);
    // No path means the dialog was cancelled.
    if (!path)
        return;
    if (QFileInfo::exists(*path) &&
        !platform::prompts().askYesNo(this, tr("File exists. Do you want to overwrite it?"),
                                      tr("Message")))
        return;
    // Exports the movie shown now, taken from the store rather than from the temporary file.
    store_.ExportMovie(playback_.currentMovie(), *path);
}

void TPlayerForm::MExitClick() {
    close();
}

void TPlayerForm::MShowAllClick() {
    view_.showAll();
    syncView();
}

void TPlayerForm::MZoomInClick() {
    view_.zoomIn();
    syncView();
}

void TPlayerForm::MZoomOutClick() {
    view_.zoomOut();
}

void TPlayerForm::MFullScreenClick() {
    // The normal geometry is handed to view_ before the state change and taken back after leaving
    // full screen, so the window returns to where it was.
    if (!view_.fullScreen()) {
        MFullScreen->setChecked(true);
        EscapeKey->setEnabled(true);
        view_.enterFullScreen(geometry());
        setWindowState(Qt::WindowFullScreen);
        for (QMenu* m : {MFile, MView, MControl, MHelp})
            m->menuAction()->setVisible(false);
        // Only the movie remains visible. The actions still answer their keys because
        // createActions also added them to the window.
        Panel1->hide();
    } else {
        MFullScreen->setChecked(false);
        EscapeKey->setEnabled(false);
        setWindowState(Qt::WindowNoState);
        setGeometry(view_.leaveFullScreen());
        for (QMenu* m : {MFile, MView, MControl, MHelp})
            m->menuAction()->setVisible(true);
        Panel1->show();
    }
    followWindowSystem();
}

void TPlayerForm::MAutoSizeClick() {
    // The layout has to be current so that the control's widget size is up to date. originalSize
    // then works out the window size from the window, the movie area and the movie's frame size.
    layoutNow();
    const QSize target = ViewCommands::originalSize(size(), control_->widget()->size(),
                                                    QSize(store_.MovieWidth, store_.MovieHeight));
    resize(target.width(), height());
    resize(target.width(), target.height());
    layoutNow();
    followWindowSystem();
}

void TPlayerForm::followWindowSystem() {
    // Only a visible window waits for the window system. A hidden one keeps the size it was asked
    // for.
    if (isVisible())
        SettleTimer.start();
}

void TPlayerForm::matchWindowSystemSize() {
    // Without a value there is nothing to compare against, and no resize is made.
    const std::optional<QSize> actual = platform::actualWindowSize(this);
    if (actual && *actual != size()) {
        // Asking for the size the window already has changes nothing there, and makes Qt lay
        // out and repaint the whole of it.
        resize(*actual);
        layoutNow();
    }
    update();
}

void TPlayerForm::layoutNow() {
    // A hidden window lays its children out only when shown; sizes are needed before that.
    for (QLayout* l : {layout(), centralWidget()->layout(), Panel1->layout()})
        l->activate();
    // Activating the layouts sizes FlashPanel but not the movie widget, which sits in no layout,
    // so it is fitted by hand.
    control_->widget()->setGeometry(FlashPanel->rect());
}

void TPlayerForm::syncView() {
    MShowAll->setChecked(view_.showAllChecked());
    MZoomOut->setEnabled(view_.zoomOutEnabled());
    MLow->setChecked(view_.lowChecked());
    MHigh->setChecked(view_.highChecked());
}

void TPlayerForm::MLowClick() {
    view_.low();
    syncView();
}

void TPlayerForm::MHighClick() {
    view_.high();
    syncView();
}

void TPlayerForm::MPlayClick() {
    playback_.play();
    syncStates();
}

void TPlayerForm::MPauseClick() {
    playback_.pause();
    syncStates();
}

void TPlayerForm::MStopClick() {
    playback_.stop();
    syncStates();
}

void TPlayerForm::MPreviousClick() {
    // At the first movie previousMovie gives -1, and SelectMovie ignores it.
    SelectMovie(playback_.previousMovie());
}

void TPlayerForm::MBackClick() {
    playback_.back();
}

void TPlayerForm::MForwardClick() {
    playback_.forward();
}

void TPlayerForm::MNextClick() {
    // At the last movie nextMovie gives -1, and SelectMovie ignores it.
    SelectMovie(playback_.nextMovie(store_.MovieCount()));
}

void TPlayerForm::MLoopClick() {
    // The action has already toggled its check mark.
    control_->setLoop(MLoop->isChecked());
}

void TPlayerForm::MAboutClick() {
    TAboutForm about(this);
    about.exec();
}

void TPlayerForm::TimerTimer() {
    // Runs on each tick of Timer and follows the control's frame.
    TrackBar1->setValue(control_->CurrentFrame());
}

void TPlayerForm::TrackBarChange() {
    // Moves the control to the frame under the slider.
    playback_.sliderMoved(TrackBar1->value());
}

// Runs on every resize of FlashPanel. It fits the movie widget to the panel, hides and shows it
// again, and gives it keyboard focus.
void TPlayerForm::FlashPanelResize() {
    QWidget* movie = control_->widget();
    movie->setGeometry(FlashPanel->rect());
    movie->hide();
    movie->show();
    movie->setFocus();
}

bool TPlayerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FlashPanel && event->type() == QEvent::Resize)
        FlashPanelResize();
    // The event is passed on, so resizes are only observed and never consumed.
    return QMainWindow::eventFilter(watched, event);
}

void TPlayerForm::closeEvent(QCloseEvent* event) {
    // Only this instance's movie file is removed. The blank file, at a path every instance shares,
    // stays.
    platform::removePrivateFile(tempMoviePath_);
    store_.clear();
    event->accept();
}

} // namespace player
