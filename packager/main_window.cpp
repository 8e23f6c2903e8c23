#include "packager/main_window.h"

#include "container/projector.h"
#include "flashcontrol/flash_control.h"
#include "packager/about_dialog.h"
#include "packager/build_dialog.h"
#include "packager/package_builder.h"
#include "packager/packager_resources.h"
#include "packager/project_file.h"
#include "platform/desktop.h"
#include "platform/web_site.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace packager {

namespace {

const QString kTitle = QStringLiteral("Zentrope EXE Packager");
const QString kProjectFilter =
    QStringLiteral("Zentrope EXE Projects (*.pak)|*.pak|All Files (*.*)|*.*");
// Projectors are Windows programs or, from the Linux player, files without an extension; no
// pattern picks out names without a dot, so that entry lists every file.
const QString kMovieFilter = QStringLiteral("Shockwave Flash Movies (*.swf)|*.swf|"
                                            "Flash Projectors (*.exe *)|*.exe;*|"
                                            "All Files (*.*)|*.*");
const QString kHelpFileName = QStringLiteral("Zentrope EXE Packager.chm");
constexpr QSize kOuterSize(574, 403);
constexpr QPoint kPosition(223, 157);

// Gives each action of one menu level the first letter of its text that no sibling took yet,
// so that every command can be reached by keyboard without fixed shortcuts.
void assignAccessKeys(const QList<QAction*>& actions) {
    QSet<QChar> taken;
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            continue;
        }
        const QString text = action->text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar key = text[i].toUpper();
            if (text[i].isLetterOrNumber() && !taken.contains(key)) {
                taken.insert(key);
                action->setText(text.left(i) + QLatin1Char('&') + text.mid(i));
                break;
            }
        }
        if (QMenu* sub = action->menu()) {
            assignAccessKeys(sub->actions());
        }
    }
}

// Keeps the selection handler quiet while items are deleted.
class ListChange {
  public:
    explicit ListChange(int& depth) : depth_(depth) { ++depth_; }
    ~ListChange() { --depth_; }
    ListChange(const ListChange&) = delete;
    ListChange& operator=(const ListChange&) = delete;

  private:
    int& depth_;
};

} // namespace

TMainForm::TMainForm(MainFormOptions options) : options_(std::move(options)) {
    initResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kTitle);
    resize(kOuterSize);
    move(kPosition);

    BtnImageList = {
        QIcon(QStringLiteral(":/packager/open.png")),
        QIcon(QStringLiteral(":/packager/save.png")),
        QIcon(QStringLiteral(":/packager/add.png")),
        QIcon(QStringLiteral(":/packager/remove.png")),
        QIcon(QStringLiteral(":/packager/clear.png")),
        QIcon(QStringLiteral(":/packager/build.png")),
    };

    createActions();
    createMenus();
    createToolBar();
    createPanes();

    movies_ = std::make_unique<MovieList>(*ListView, ImageList, *ShockwaveFlash, options_.pauses);

    AutoTimer.setInterval(kAutoTimerMs);
    AutoTimer.setSingleShot(true);
    connect(&AutoTimer, &QTimer::timeout, this, &TMainForm::AutoTimerTimer);
    if (!options_.arguments.isEmpty()) {
        AutoTimer.start();
    }
}

TMainForm::~TMainForm() {
    // The list must go before the control it drives.
    movies_.reset();
    ShockwaveFlash.reset();
}

void TMainForm::createActions() {
    auto make = [this](const QString& name, const QString& text, int image) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        if (image >= 0) {
            action->setIcon(BtnImageList.at(image));
        }
        action->setIconVisibleInMenu(image >= 0);
        return action;
    };
    MOpenProject = make(QStringLiteral("MOpenProject"), QStringLiteral("Open Project"), 0);
    MSaveProject = make(QStringLiteral("MSaveProject"), QStringLiteral("Save Project"), 1);
    MExit = make(QStringLiteral("MExit"), QStringLiteral("Exit"), -1);
    MAddFlash = make(QStringLiteral("MAddFlash"), QStringLiteral("Add Flash"), 2);
    MRemove = make(QStringLiteral("MRemove"), QStringLiteral("Remove"), 3);
    MClear = make(QStringLiteral("MClear"), QStringLiteral("Clear"), 4);
    MBuildEXEfile = make(QStringLiteral("MBuildEXEfile"), QStringLiteral("Build EXE file"), 5);
    MContent = make(QStringLiteral("MContent"), QStringLiteral("Content"), -1);
    MWebPage = make(QStringLiteral("MWebPage"), QStringLiteral("Web Page"), -1);
    MAbout = make(QStringLiteral("MAbout"), QStringLiteral("About"), -1);

    // The toolbar shows the hints; the menus show the texts.
    MOpenProject->setToolTip(QStringLiteral("Open Project"));
    MSaveProject->setToolTip(QStringLiteral("Save Project"));
    MAddFlash->setToolTip(QStringLiteral("Add Flash"));
    MClear->setToolTip(QStringLiteral("Clear"));
    MBuildEXEfile->setToolTip(QStringLiteral("Build EXE File"));

    // Remove's toolbar button keeps its own enabled state: the menu item's follows the
    // selection only when the Edit menu opens.
    ToolButton5 = new QAction(BtnImageList.at(3), QStringLiteral("Remove"), this);
    ToolButton5->setObjectName(QStringLiteral("ToolButton5"));
    ToolButton5->setToolTip(QStringLiteral("Remove"));

    connect(MOpenProject, &QAction::triggered, this, &TMainForm::MOpenProjectClick);
    connect(MSaveProject, &QAction::triggered, this, &TMainForm::MSaveProjectClick);
    connect(MExit, &QAction::triggered, this, &TMainForm::MExitClick);
    connect(MAddFlash, &QAction::triggered, this, &TMainForm::MAddFlashClick);
    connect(MRemove, &QAction::triggered, this, &TMainForm::MRemoveClick);
    connect(ToolButton5, &QAction::triggered, this, &TMainForm::ToolButton5Click);
    connect(MClear, &QAction::triggered, this, &TMainForm::MClearClick);
    connect(MBuildEXEfile, &QAction::triggered, this, &TMainForm::MBuildEXEfileClick);
    connect(MContent, &QAction::triggered, this, &TMainForm::MContentClick);
    connect(MWebPage, &QAction::triggered, this, &TMainForm::MWebPageClick);
    connect(MAbout, &QAction::triggered, this, &TMainForm::MAboutClick);
}

void TMainForm::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    FileMenu = bar->addMenu(QStringLiteral("File"));
    FileMenu->addAction(MOpenProject);
    FileMenu->addAction(MSaveProject);
    FileMenu->addSeparator();
    FileMenu->addAction(MExit);

    EditMenu = bar->addMenu(QStringLiteral("Edit"));
    EditMenu->addAction(MAddFlash);
    EditMenu->addAction(MRemove);
    EditMenu->addSeparator();
    EditMenu->addAction(MClear);
    connect(EditMenu, &QMenu::aboutToShow, this, &TMainForm::EditMenuPopup);

    ActionMenu = bar->addMenu(QStringLiteral("Action"));
    ActionMenu->addAction(MBuildEXEfile);

    HelpMenu = bar->addMenu(QStringLiteral("Help"));
    HelpMenu->addAction(MContent);
    HelpMenu->addSeparator();
    HelpMenu->addAction(MWebPage);
    HelpMenu->addSeparator();
    HelpMenu->addAction(MAbout);

    assignAccessKeys(bar->actions());
}

void TMainForm::createToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->addAction(MOpenProject);
    ToolBar1->addAction(MSaveProject);
    ToolBar1->addSeparator();
    ToolBar1->addAction(MAddFlash);
    ToolBar1->addAction(ToolButton5);
    ToolBar1->addAction(MClear);
    ToolBar1->addSeparator();
    ToolBar1->addAction(MBuildEXEfile);
}

void TMainForm::createPanes() {
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setOpaqueResize(true);

    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumWidth(kMinPaneWidth);
    auto* leftLayout = new QVBoxLayout(Panel1);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    ListView = new QListWidget(Panel1);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setViewMode(QListView::IconMode);
    ListView->setIconSize(QSize(ThumbnailList::kSize, ThumbnailList::kSize));
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setMovement(QListView::Static);
    ListView->setResizeMode(QListView::Adjust);
    ListView->setWordWrap(true);
    ListView->setSpacing(4);
    QPalette listPalette = ListView->palette();
    // The desktop's application-workspace colour: the dark shade behind documents.
    listPalette.setColor(QPalette::Base, listPalette.color(QPalette::Dark));
    ListView->setPalette(listPalette);
    leftLayout->addWidget(ListView);
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainForm::ListViewSelectionChanged);

    FlashPanel = new QWidget(Splitter1);
    FlashPanel->setObjectName(QStringLiteral("FlashPanel"));
    FlashPanel->setMinimumWidth(kMinPaneWidth);
    auto* rightLayout = new QVBoxLayout(FlashPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    if (!options_.createControl) {
        throw flashcontrol::FlashControlError("The movie control is not available");
    }
    ShockwaveFlash = options_.createControl(FlashPanel);
    ShockwaveFlash->setBackgroundColor(0xFFFFFF);
    rightLayout->addWidget(ShockwaveFlash->widget());
    FlashPanel->installEventFilter(this);

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(FlashPanel);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({kPanel1Width, kOuterSize.width() - kPanel1Width - 3});
    setCentralWidget(Splitter1);
}

QString TMainForm::stubPath() const {
    if (options_.programDir.isEmpty()) {
        return defaultStubPath();
    }
    return QDir(options_.programDir).filePath(QStringLiteral("player.dat"));
}

QString TMainForm::helpFilePath() const {
    const QString dir = options_.programDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                      : options_.programDir;
    return QDir(dir).filePath(kHelpFileName);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!sized_) {
        // The outer size includes the frame, known only once the window is shown.
        sized_ = true;
        const QSize frame = frameGeometry().size() - geometry().size();
        if (frame.width() > 0 || frame.height() > 0) {
            resize(kOuterSize - frame);
        }
        move(kPosition);
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FlashPanel && event->type() == QEvent::Resize) {
        FlashPanelResize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FlashPanelResize() {
    if (!ShockwaveFlash) {
        return;
    }
    QWidget* control = ShockwaveFlash->widget();
    control->hide();
    control->show();
    control->setFocus();
}

void TMainForm::guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& failure) {
        platform::showError(this, failure);
    }
}

void TMainForm::MOpenProjectClick() {
    guarded([this] {
        OpenDlg.filter = kProjectFilter;
        const auto chosen = platform::prompts().openFile(this, OpenDlg);
        if (!chosen) {
            return;
        }
        openProject(*chosen);
    });
}

void TMainForm::openProject(const QString& path) {
    {
        ListChange change(listChanging_);
        movies_->ClearMovies();
    }
    for (const QString& line : readProject(path)) {
        movies_->AddMovie(line);
    }
}

bool TMainForm::isProjectFile(const QString& path) {
    if (!fileExists(path)) {
        return false; // added as a movie, which adds nothing
    }
    return QFileInfo(path).suffix().compare(u"pak", Qt::CaseInsensitive) == 0 ||
           container::MovieFileKindOf(path) == container::MovieFileKind::Other;
}

void TMainForm::MSaveProjectClick() {
    guarded([this] {
        if (movies_->entries().isEmpty()) {
            platform::prompts().message(this, QStringLiteral("No flash movie"),
                                        QStringLiteral("Error"));
            return;
        }
        SaveDlg.filter = kProjectFilter;
        SaveDlg.defaultExt = QStringLiteral("pak");
        const auto chosen = platform::prompts().saveFile(this, SaveDlg);
        if (!chosen) {
            return;
        }
        if (fileExists(*chosen) &&
            !platform::prompts().askYesNo(
                this, QStringLiteral("File exists. Do you want to overwrite it?"),
                QStringLiteral("Message"))) {
            return;
        }
        writeProject(*chosen, movies_->MoviePaths());
    });
}

void TMainForm::MExitClick() {
    close();
}

void TMainForm::MAddFlashClick() {
    guarded([this] {
        OpenDlg.filter = kMovieFilter;
        const auto chosen = platform::prompts().openFile(this, OpenDlg);
        if (!chosen) {
            return;
        }
        if (fileExists(*chosen) &&
            container::MovieFileKindOf(*chosen) == container::MovieFileKind::Other) {
            platform::prompts().message(
                this,
                QStringLiteral("%1 is neither a Flash movie nor a Flash projector").arg(*chosen),
                QStringLiteral("Error"));
            return;
        }
        movies_->AddMovie(*chosen);
    });
}

void TMainForm::MRemoveClick() {
    guarded([this] {
        const QList<QListWidgetItem*> selected = ListView->selectedItems();
        if (selected.size() != 1) {
            return;
        }
        ListChange change(listChanging_);
        movies_->RemoveMovie(ListView->row(selected.constFirst()));
    });
}

void TMainForm::ToolButton5Click() {
    if (!ListView->selectedItems().isEmpty()) {
        MRemoveClick();
    }
}

void TMainForm::MClearClick() {
    guarded([this] {
        if (platform::prompts().askYesNo(this,
                                         QStringLiteral("Do you want to remove all flash movies?"),
                                         QStringLiteral("Message"))) {
            ListChange change(listChanging_);
            movies_->ClearMovies();
        }
    });
}

void TMainForm::MBuildEXEfileClick() {
    guarded([this] {
        QStringList paths;
        for (const QString& line : movies_->entries().lines()) {
            if (line.isEmpty()) {
                continue;
            }
            const QString path = MovieEntryList::pathOf(line);
            if (fileExists(path)) {
                paths.append(path);
            }
        }
        if (paths.isEmpty()) {
            platform::prompts().message(this, QStringLiteral("No flash movie"),
                                        QStringLiteral("Error"));
            return;
        }
        QString target;
        bool release = false;
        {
            TCompileForm dialog(this);
            dialog.FileList = paths;
            dialog.exec();
            if (!dialog.BuildFlag) {
                return;
            }
            target = dialog.FileName;
            release = dialog.ReleaseFlag;
        }
        const QString result =
            BuildPackage(this, paths, release, target, stubPath(), options_.pauses);
        platform::prompts().message(this, result, QStringLiteral("Message"));
    });
}

void TMainForm::MContentClick() {
    // Whether the file is there is the desktop's business; only a desktop that cannot open
    // anything (no opener installed) is worth a word, since nothing else would happen.
    if (!platform::openDocument(helpFilePath())) {
        platform::prompts().message(
            this,
            QStringLiteral("Cannot open the help file %1: no program to open it was found")
                .arg(QDir::toNativeSeparators(helpFilePath())),
            QStringLiteral("Error"));
    }
}

void TMainForm::MWebPageClick() {
    const QUrl page = platform::makerPage();
    if (!platform::openUrl(page)) {
        platform::prompts().message(
            this,
            QStringLiteral("Cannot open the web page %1: no program to open it was found")
                .arg(page.toString()),
            QStringLiteral("Error"));
    }
}

void TMainForm::MAboutClick() {
    guarded([this] {
        TAboutForm about(this);
        about.exec();
    });
}

void TMainForm::EditMenuPopup() {
    MRemove->setEnabled(!ListView->selectedItems().isEmpty());
}

void TMainForm::AutoTimerTimer() {
    AutoTimer.stop();
    // A project double-clicked on the desktop arrives here too.
    guarded([this] {
        const QString& argument = options_.arguments.constFirst();
        if (isProjectFile(argument)) {
            openProject(argument);
        } else {
            movies_->AddMovie(argument);
        }
    });
}

void TMainForm::ListViewSelectionChanged(const QItemSelection& selected,
                                         const QItemSelection& deselected) {
    if (listChanging_ > 0) {
        return;
    }
    // Persistent, so that an item removed by the first call does not shift the later ones.
    QList<QPair<QPersistentModelIndex, bool>> changes;
    for (const QModelIndex& index : deselected.indexes()) {
        changes.append({QPersistentModelIndex(index), false});
    }
    for (const QModelIndex& index : selected.indexes()) {
        changes.append({QPersistentModelIndex(index), true});
    }
    for (const auto& [index, isSelected] : changes) {
        if (index.isValid()) {
            ListViewSelectItem(index.row(), isSelected);
        }
    }
}

void TMainForm::ListViewSelectItem(int index, bool /*selected*/) {
    guarded([this, index] {
        ListChange change(listChanging_);
        movies_->ShowMovie(index);
    });
}

} // namespace packager
