// Start-up of a package holding 100 MB of movies, from creating the player window to its first
// frame drawn, beside the time that inflating the package's payload alone takes.
#include "container/package_layout.h"
#include "flashcontrol/flash_widget.h"
#include "player/player_window.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "startup_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other statics at exit is not safe.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

const char* const kFirstMovie =
    ZEP_SHARED_DIR "/corpus/render/ruffle-visual-simple-shapes-masks/movie.swf";

// Movies as they usually come, compressed already: bytes that deflate cannot shrink.
QByteArray incompressible(qsizetype size, quint64 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = static_cast<char>(x >> 56);
    }
    return bytes;
}

struct Package {
    QTemporaryDir dir;
    QString path;
    Package() {
        QFile first(QString::fromUtf8(kFirstMovie));
        first.open(QIODevice::ReadOnly);
        QList<container::MovieInput> movies = {{"masks.swf", first.readAll()}};
        constexpr int kMovies = 10;
        for (int i = 0; i < kMovies; ++i)
            movies << container::MovieInput{QString("movie%1.swf").arg(i),
                                            incompressible(10 * 1024 * 1024, i)};
        path = dir.filePath("hundred.exe");
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(container::ComposePackage(QByteArray(64 * 1024, 'S'), movies, true));
    }
};

Package& package() {
    static Package p;
    return p;
}

void BM_InflatePayloadAlone(benchmark::State& state) {
    const QString path = package().path;
    for (auto _ : state) {
        container::LoadedPackage loaded = container::LoadPackage(path);
        benchmark::DoNotOptimize(loaded.movieBytes.data());
    }
}
BENCHMARK(BM_InflatePayloadAlone)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_StartupToFirstFrame(benchmark::State& state) {
    app();
    const QString path = package().path;
    QTemporaryDir temp;
    for (auto _ : state) {
        player::PlayerSetup setup = player::PlayerSetup::defaults();
        setup.ownPath = path;
        setup.tempDir = temp.path() + "/private/";
        auto window = std::make_unique<player::TPlayerForm>(setup);
        auto* control = dynamic_cast<flashcontrol::FlashWidget*>(&window->ShockwaveFlash());
        if (!control || !control->hasMovie()) {
            state.SkipWithError("the first movie did not load");
            return;
        }
        window->show();
        while (control->paintCount() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        state.PauseTiming();
        window->close();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app();
    benchmark::Initialize(&argc, argv);
    package();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
