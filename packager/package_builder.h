// The window side of one build: the progress window over the disabled owner and the pauses
// that let it repaint, around the container library's pipeline.
#pragma once

#include "packager/pauses.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace packager {

// "Progress": a small window the user cannot close, showing how far the build has come.
class TProgressForm : public QWidget {
    Q_OBJECT
  public:
    explicit TProgressForm(QWidget* owner);

    QLabel* Label1;
    QProgressBar* ProgressBar;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Builds the package of `moviePaths` behind the stub at `stubPath` and writes it to
// `targetPath`. The owner stays disabled until the end. Returns "Mission Accomplished" or
// "Error: " followed by the failure's message; never throws.
QString BuildPackage(QWidget* owner, const QStringList& moviePaths, bool releaseFlag,
                     const QString& targetPath, const QString& stubPath, const Pauses& pauses);

// player.dat in the folder of the running packager.
QString defaultStubPath();

} // namespace packager
