#include "player/automation.h"

#include "player/player_window.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>

namespace player {
namespace {

QString itemLine(const QAction* action) {
    QString flags;
    flags += action->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
    if (action->isChecked())
        flags += QStringLiteral(" checked");
    return QStringLiteral("item: %1 [%2]\n").arg(action->text(), flags);
}

QString report() {
    QString text;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        text += QStringLiteral("window: %1\n").arg(window->windowTitle());
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            text += QStringLiteral("message: %1\n").arg(box->text());
        }
        if (auto* main = qobject_cast<QMainWindow*>(window)) {
            const QList<QAction*> menus = main->menuBar()->actions();
            if (!menus.isEmpty() && menus.first()->menu() != nullptr) {
                for (const QAction* item : menus.first()->menu()->actions()) {
                    if (!item->isSeparator())
                        text += itemLine(item);
                }
            }
            if (auto* form = qobject_cast<TPlayerForm*>(main)) {
                const QWidget* area = form->FlashPanel;
                const QPoint at = area->mapToGlobal(QPoint(0, 0));
                text += QStringLiteral("movie-area: %1 %2 %3 %4\n")
                            .arg(at.x())
                            .arg(at.y())
                            .arg(area->width())
                            .arg(area->height());
            }
        }
    }
    return text;
}

} // namespace

void startAutomationReport() {
    const QString path = qEnvironmentVariable("ZEP_PLAYER_REPORT");
    if (path.isEmpty())
        return;
    // A timer also runs inside modal loops, so a box shown during start-up is reported too.
    auto* timer = new QTimer(qApp);
    auto* last = new QString;
    QObject::connect(timer, &QTimer::timeout, qApp, [path, last] {
        const QString text = report();
        if (text == *last)
            return;
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
            *last = text;
    });
    timer->start(100);
}

} // namespace player
