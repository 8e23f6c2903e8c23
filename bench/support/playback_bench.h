// Shared pieces of the playback benchmarks: one application object, the process's processor
// time, and the corpus movie they play.
#pragma once

#include <QApplication>

#include <sys/resource.h>

namespace bench {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "playback_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other statics at exit is not safe.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

inline double cpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// A 550 x 400, 24 fps corpus movie.
inline const char* const kMovie =
    ZEP_SHARED_DIR "/corpus/render/ruffle-visual-simple-shapes-masks/movie.swf";

} // namespace bench
