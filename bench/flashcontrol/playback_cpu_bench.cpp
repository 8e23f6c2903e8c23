// Processor time taken by playing a 550 x 400, 24 fps movie in a 1920 x 1080 control, as a
// share of one core, measured over ten seconds of real playback.
#include "flashcontrol/flash_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "bench/support/playback_bench.h"

#include <benchmark/benchmark.h>

namespace {

using bench::app;
using bench::cpuSeconds;
using bench::kMovie;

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
