// The packager: collect movies, preview them, save projects and build packages.
#include "flashcontrol/flash_control.h"
#include "packager/main_window.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: zentrope-packager [MOVIE | PROJECT.pak]\n"
    "\n"
    "Collects Flash movies into a list, previews them and builds one program that plays them.\n"
    "MOVIE (a SWF movie or a Flash projector) is added to the list shortly after start;\n"
    "a project file (.pak, or any file that is not a movie) is opened as Open Project opens\n"
    "it.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the version and exit\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before the window system is needed, so they work from any terminal.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("zentrope-packager " ZEP_VERSION "\n", stdout);
        return 0;
    }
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
