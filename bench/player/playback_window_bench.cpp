// Processor share of one core while the player shows a 550 x 400, 24 fps package movie full
// screen at 1920 x 1080, with its position timer running, over ten seconds of playback.
#include "container/package_layout.h"
#include "flashcontrol/flash_widget.h"
#include "player/player_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/support/playback_bench.h"

#include <benchmark/benchmark.h>

namespace {

using bench::app;
using bench::cpuSeconds;
using bench::kMovie;

void BM_PlayerFullScreen(benchmark::State& state) {
    QTemporaryDir dir;
    QFile movie(QString::fromUtf8(kMovie));
    if (!movie.open(QIODevice::ReadOnly)) {
        state.SkipWithError("corpus movie missing");
        return;
    }
    const QString path = dir.filePath("demo.exe");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(container::ComposePackage("stub", {{"masks.swf", movie.readAll()}}, true));
    out.close();

    for (auto _ : state) {
        player::PlayerSetup setup = player::PlayerSetup::defaults();
        setup.ownPath = path;
        setup.tempDir = dir.path() + "/private/";
        player::TPlayerForm window(setup);
        auto* control = dynamic_cast<flashcontrol::FlashWidget*>(&window.ShockwaveFlash());
        window.show();
        window.MFullScreen->trigger();
        QCoreApplication::processEvents();
        const qint64 paintsBefore = control->paintCount();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(state.range(0)) * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed = wall.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpuBefore) / elapsed;
        state.counters["frames_per_second"] = (control->paintCount() - paintsBefore) / elapsed;
        state.counters["control_width"] = control->width();
        state.counters["control_height"] = control->height();
        window.close();
    }
}
BENCHMARK(BM_PlayerFullScreen)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // A headless screen of 1920 x 1080, so that full screen means that size.
    QTemporaryDir config;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString file = config.filePath("screen.json");
        QFile json(file);
        json.open(QIODevice::WriteOnly);
        json.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920,
                      "height": 1080, "logicalDpi": 96}]})");
        json.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toLocal8Bit());
    }
    app();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
