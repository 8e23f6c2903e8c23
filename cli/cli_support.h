// Output and option parsing shared by zpack's commands.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace zpack {

void printOut(const QString& text); // adds a line end
void printErr(const QString& text); // "zpack: " + text + line end

// Parses `args` after adding --help and --version; `usage` starts with "zpack <command>".
// Returns -1 to go on, or the exit code when help, version or a usage error has been answered.
int parseCommand(QCommandLineParser& parser, const QString& usage, const QStringList& args);

} // namespace zpack
