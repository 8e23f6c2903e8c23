#include "cli/cli_support.h"

#include <QCoreApplication>

#include <cstdio>

namespace zpack {

void printOut(const QString& text) {
    const QByteArray bytes = (text + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void printErr(const QString& text) {
    const QByteArray bytes = (QStringLiteral("zpack: ") + text + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

int parseCommand(QCommandLineParser& parser, const QString& usage, const QStringList& args) {
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QStringList argv = args;
    argv.prepend(QStringLiteral("zpack"));
    const QString command = usage.section(u' ', 0, 1);
    if (!parser.parse(argv)) {
        printErr(parser.errorText());
        printErr(QStringLiteral("usage: %1 (see '%2 --help')").arg(usage, command));
        return 2;
    }
    if (parser.isSet(help)) {
        // Qt's own first line names no command; put the real usage in its place.
        QString text = parser.helpText();
        text = QStringLiteral("Usage: ") + usage + text.mid(text.indexOf(u'\n'));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        printOut(QStringLiteral("zpack ") + QCoreApplication::applicationVersion());
        return 0;
    }
    return -1;
}

} // namespace zpack
