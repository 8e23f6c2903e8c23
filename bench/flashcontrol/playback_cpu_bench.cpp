// Real playback in a 1920 x 1080 control: frames drawn a second, frames the timeline played
// without drawing them, and processor time as a share of one core. Three movies made here
// (a still picture, a vector animation, photographs panned and zoomed) and the corpus movie
// the benchmark has always played; or any movie:
//
//   playback_cpu_bench [--seconds S] [Google Benchmark flags]
//   playback_cpu_bench --movie FILE [--size WxH] [--seconds S]
#include "flashcontrol/flash_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/flashcontrol/playback_movies.h"
#include "bench/support/playback_bench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::app;
using bench::cpuSeconds;
using bench::kMovie;

// Playing time of each measurement in seconds, set by --seconds before benchmarks are registered.
double gSeconds = 10;

struct Figures {
    double framesPerSecond = 0;
    double dropped = 0;
    double cpuPercent = 0; // of one core
    // False when the widget reports no movie after setMovie; the other figures then stay zero.
    bool loaded = false;
};

// Compile-time check: a widget type without droppedFrames reports zero drops.
template <class W> qint64 dropped(const W& w) {
    if constexpr (requires { w.droppedFrames(); })
        return w.droppedFrames();
    else
        return 0;
}
// Uses drawCount where the widget has one and paintCount otherwise.
template <class W> qint64 drawn(const W& w) {
    if constexpr (requires { w.drawCount(); })
        return w.drawCount();
    else
        return w.paintCount();
}

Figures play(const QString& path, QSize size, double seconds) {
    Figures out;
    flashcontrol::FlashWidget widget;
    widget.resize(size);
    widget.show();
    widget.setMovie(path);
    if (!widget.hasMovie())
        return out;
    out.loaded = true;
    // The first frames (decoding pictures, building paths) are loading, not playing.
    QEventLoop settle;
    // 300 ms of event processing before counting, so loading work is excluded.
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    // Counters are read before and after, and only their difference over the timed window is
    // reported.
    const qint64 drawnBefore = drawn(widget), droppedBefore = dropped(widget);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = wall.nsecsElapsed() / 1e9;
    // Processor time over wall time: 2.5 s of processor time in 10 s gives 25%.
    out.cpuPercent = 100.0 * (cpuSeconds() - cpuBefore) / elapsed;
    out.framesPerSecond = (drawn(widget) - drawnBefore) / elapsed;
    out.dropped = static_cast<double>(dropped(widget) - droppedBefore);
    return out;
}

QString written(const QByteArray& movie, const char* name) {
    // Static, so the written files outlive each call and remain while later benchmarks play them;
    // the same name is overwritten each time.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(movie);
    return path;
}

void measure(benchmark::State& state, const std::function<QString()>& movie) {
    app();
    const QString path = movie();
    // One iteration, since registerAll sets Iterations(1); the play itself is the whole
    // measurement.
    for (auto _ : state) {
        const Figures f = play(path, QSize(1920, 1080), gSeconds);
        if (!f.loaded) {
            state.SkipWithError("movie missing");
            return;
        }
        // Manual time is the requested duration, not the measured elapsed time, so reported time
        // equals --seconds.
        state.SetIterationTime(gSeconds);
        state.counters["frames_per_second"] = f.framesPerSecond;
        state.counters["frames_dropped"] = f.dropped;
        state.counters["cpu_percent"] = f.cpuPercent;
    }
}

void BM_PlayFullHd(benchmark::State& state) {
    measure(state, [] { return QString::fromUtf8(kMovie); });
}
void BM_StillFullHd(benchmark::State& state) {
    measure(state, [] { return written(bench::stillMovie(), "still.swf"); });
}
void BM_VectorAnimationFullHd(benchmark::State& state) {
    measure(state, [] { return written(bench::vectorMovie(), "vector.swf"); });
}
void BM_PhotographsFullHd(benchmark::State& state) {
    measure(state, [] { return written(bench::photoMovie(), "photographs.swf"); });
}

void registerAll() {
    // Registered at run time, after main has read --seconds, with manual timing in seconds.
    for (auto* b :
         {benchmark::RegisterBenchmark("BM_PlayFullHd", BM_PlayFullHd),
          benchmark::RegisterBenchmark("BM_StillFullHd", BM_StillFullHd),
          benchmark::RegisterBenchmark("BM_VectorAnimationFullHd", BM_VectorAnimationFullHd),
          benchmark::RegisterBenchmark("BM_PhotographsFullHd", BM_PhotographsFullHd)})
        b->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

int usage() {
    std::fprintf(stderr, "usage: playback_cpu_bench [--seconds S] [benchmark flags]\n"
                         "       playback_cpu_bench --movie FILE [--size WxH] [--seconds S]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Only forced offscreen when unset, so a caller can pick a real platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app();
    // Our own options come out of the list before Google Benchmark reads the rest.
    std::vector<char*> rest{argv[0]};
    QString movie;
    QSize size(1920, 1080);
    for (int i = 1; i < argc; ++i) {
        // An option needs a following argument; otherwise it falls through and is passed on to
        // Google Benchmark.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--seconds") && hasValue) {
            gSeconds = std::atof(argv[++i]);
            // The negated test also rejects 0, negatives and NaN; atof yields 0 for non-numeric
            // text.
            if (!(gSeconds > 0))
                return usage();
        } else if (!std::strcmp(argv[i], "--movie") && hasValue) {
            movie = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--size") && hasValue) {
            int w = 0, h = 0;
            // Accepts forms such as "1280x720"; each side must lie between 1 and 16384.
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 16384 ||
                h > 16384)
                return usage();
            size = QSize(w, h);
        } else {
            // Everything not ours is kept in order for Google Benchmark.
            rest.push_back(argv[i]);
        }
    }
    if (!movie.isEmpty()) {
        // Benchmark flags make no sense with --movie, so any leftover argument is a usage error.
        if (rest.size() > 1)
            return usage();
        const Figures f = play(movie, size, gSeconds);
        if (!f.loaded) {
            std::fprintf(stderr, "playback_cpu_bench: cannot play %s\n", qPrintable(movie));
            return 1;
        }
        std::printf("frames drawn per second %.1f, frames dropped %.0f, processor share %.1f%% "
                    "of one core\n",
                    f.framesPerSecond, f.dropped, f.cpuPercent);
        return 0;
    }
    // The count excludes the nullptr terminator appended next, as argv conventions require.
    int n = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    // Benchmarks must be registered before Initialize so its filter flags can match them.
    registerAll();
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
