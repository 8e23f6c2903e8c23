#include "packager/package_builder.h"

#include "container/package_build.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

namespace packager {

namespace {

constexpr int kFirstPauseMs = 100;

// Keeps the owner disabled for exactly the life of one build, however it ends.
class OwnerDisabled {
  public:
    explicit OwnerDisabled(QWidget* owner) : owner_(owner) {
        if (owner_ != nullptr) {
            owner_->setEnabled(false);
        }
    }
    ~OwnerDisabled() {
        if (owner_ != nullptr) {
            owner_->setEnabled(true);
        }
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

  private:
    QWidget* owner_;
};

} // namespace

TProgressForm::TProgressForm(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Progress"));
    setFixedSize(313, 59);

    Label1 = new QLabel(QStringLiteral("Building EXE package file..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 297, 13);
    Label1->setAlignment(Qt::AlignCenter);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(8, 32, 297, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    if (owner != nullptr) {
        const QRect frame = owner->window()->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void TProgressForm::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

QString BuildPackage(QWidget* owner, const QStringList& moviePaths, bool releaseFlag,
                     const QString& targetPath, const QString& stubPath, const Pauses& pauses) {
    TProgressForm progress(owner);
    progress.show();
    OwnerDisabled disabled(owner);
    pauses.paintingSleep(kFirstPauseMs);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    container::BuildHooks hooks;
    hooks.progress = [&progress](int value) { progress.ProgressBar->setValue(value); };
    hooks.pause = [&pauses](int ms) { pauses.paintingSleep(ms); };
    return container::BuildPackage(moviePaths, releaseFlag, targetPath, stubPath, hooks);
}

QString defaultStubPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("player.dat"));
}

} // namespace packager
