// The packager: collect movies, preview them, save projects and build packages.
#include "flashcontrol/flash_control.h"
#include "packager/main_window.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zentrope EXE Packager"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/packager/icon.png")));

    packager::MainFormOptions options;
    options.createControl = flashcontrol::createFlashControl;
    options.arguments = QApplication::arguments().mid(1);
    try {
        packager::TMainForm form(std::move(options));
        form.show();
        return QApplication::exec();
    } catch (const std::exception& failure) {
        // Without its preview control the window cannot exist: say why and end.
        platform::showError(nullptr, failure);
        return 1;
    }
}
