// zpack's commands. Each takes the arguments after its name, prints results on stdout and
// errors on stderr, and returns the exit code: 0 success, 1 failure, 2 wrong usage.
#pragma once

#include <QStringList>

namespace zpack {

int runBuild(const QStringList& args);
int runList(const QStringList& args);
int runExtract(const QStringList& args);
int runImport(const QStringList& args);
int runInfo(const QStringList& args);
int runRender(const QStringList& args); // runs under a QGuiApplication (see main.cpp)
int runAudio(const QStringList& args);  // likewise
int runTrace(const QStringList& args);  // likewise

} // namespace zpack
