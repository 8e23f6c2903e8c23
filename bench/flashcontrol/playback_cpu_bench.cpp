// Processor time taken by playing a 550 x 400, 24 fps movie in a 1920 x 1080 control, as a
// share of one core, measured over ten seconds of real playback.
#include "flashcontrol/flash_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "playback_cpu_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other statics at exit is not safe.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

double cpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

const char* const kMovie =
    ZEP_SHARED_DIR "/corpus/render/ruffle-visual-simple-shapes-masks/movie.swf";

void BM_PlayFullHd(benchmark::State& state) {
    app();
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        flashcontrol::FlashWidget widget;
        widget.resize(1920, 1080);
        widget.show();
        widget.setMovie(QString::fromUtf8(kMovie));
        if (!widget.hasMovie()) {
            state.SkipWithError("corpus movie missing");
            return;
        }
        QCoreApplication::processEvents();
        const qint64 paintsBefore = widget.paintCount();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed = wall.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpuBefore) / elapsed;
        state.counters["frames_per_second"] = (widget.paintCount() - paintsBefore) / elapsed;
    }
}
BENCHMARK(BM_PlayFullHd)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
