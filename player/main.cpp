// The player stub. Run as part of a package, it plays the movies packaged behind it.
#include "flashcontrol/flash_control.h"
#include "platform/prompts.h"
#include "platform/signals.h"
#include "player/automation.h"
#include "player/player_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(player::TPlayerForm::kTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(player::TPlayerForm::kTitle));
    player::startAutomationReport();
    std::unique_ptr<player::TPlayerForm> window;
    // A request to end closes the window as Exit does, so the instance's movie file goes; one
    // that comes while start-up still runs (a box may be open then) is answered once it is done.
    bool endRequested = false;
    platform::onTerminationSignals(&app, [&] {
        endRequested = true;
        if (window)
            window->MExit->trigger();
        QCoreApplication::exit(0); // also ends a modal box's loop
    });
    try {
        window = std::make_unique<player::TPlayerForm>();
    } catch (const flashcontrol::FlashControlError& failure) {
        // Without the movie control there is no window to build.
        platform::showError(nullptr, failure);
        return 1;
    }
    if (endRequested) {
        window->MExit->trigger();
        return 0;
    }
    window->show();
    return app.exec();
}
