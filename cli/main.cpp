// zpack: packages from a shell. Dispatches to one function per command (commands.h).
#include "cli/cli_support.h"
#include "cli/commands.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

const char kUsage[] =
    "Usage: zpack COMMAND [options] [arguments]\n"
    "\n"
    "Commands:\n"
    "  build -o OUT [--release] [--stub FILE] MOVIE...   build a package\n"
    "  list PACKAGE                                      list its movies\n"
    "  extract PACKAGE [DIR] [--force]                   write its movies out\n"
    "  import PROJECTOR [OUT.swf] [--force]              write its movie out\n"
    "  info MOVIE                                        describe a movie\n"
    "  render MOVIE ...                                  draw frames to images\n"
    "  audio MOVIE OUT.wav ...                           record its sound\n"
    "  trace [--frames N] MOVIE                          print its trace() lines\n"
    "\n"
    "'zpack COMMAND --help' describes one command.\n";

using Command = int (*)(const QStringList&);

Command findCommand(const QString& name) {
    if (name == u"build")
        return zpack::runBuild;
    if (name == u"list")
        return zpack::runList;
    if (name == u"extract")
        return zpack::runExtract;
    if (name == u"import")
        return zpack::runImport;
    if (name == u"info")
        return zpack::runInfo;
    if (name == u"render")
        return zpack::runRender;
    if (name == u"audio")
        return zpack::runAudio;
    if (name == u"trace")
        return zpack::runTrace;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    // Drawing text into a QImage needs a QGuiApplication, and so does measuring text for a
    // script; every other command needs only QtCore. These work without a display.
    std::unique_ptr<QCoreApplication> app;
    if (name == u"render" || name == u"audio" || name == u"trace") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("zpack"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEP_VERSION));

    if (name == u"--help" || name == u"-h" || name == u"help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (name == u"--version") {
        zpack::printOut(QStringLiteral("zpack ") + QCoreApplication::applicationVersion());
        return 0;
    }
    const Command command = findCommand(name);
    if (!command) {
        if (!name.isEmpty())
            zpack::printErr(QStringLiteral("unknown command '%1'").arg(name));
        std::fputs(kUsage, stderr);
        return 2;
    }
    return command(QCoreApplication::arguments().mid(2));
}
