// What adding a movie and building a package cost beyond their fixed waits. Each operation
// runs once with the waits stubbed out (our own work) and once with the real waits.
#include "container/package_build.h"
#include "flashcontrol/flash_control.h"
#include "packager/main_window.h"
#include "packager/package_builder.h"
#include "tests/support/swf_writer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "packager_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

QByteArray noise(int bytes) {
    QByteArray data(bytes, '\0');
    QRandomGenerator random(7);
    for (int i = 0; i < bytes; ++i) {
        data[i] = static_cast<char>(random.bounded(256));
    }
    return data;
}

// A stage-filling picture of noise: about 1 MB on disk, since noise does not compress.
QByteArray megabyteMovie() {
    constexpr int kSide = 560;
    QImage picture(kSide, kSide, QImage::Format_ARGB32);
    const QByteArray pixels = noise(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            const char* p = pixels.constData() + (y * kSide + x) * 4;
            line[x] =
                qRgb(static_cast<uchar>(p[0]), static_cast<uchar>(p[1]), static_cast<uchar>(p[2]));
        }
    }
    swfw::Movie movie(8, {550, 400});
    movie.setBackground(qRgb(255, 255, 255));
    const int bitmap = movie.defineBitsLossless(picture);
    swfw::Shape shape;
    const int fill = shape.addFill(swfw::FillStyle::bitmap(bitmap, QTransform::fromScale(20, 20)));
    shape.rectangle(QRect(0, 0, 550 * 20, 400 * 20), fill);
    swfw::Place place;
    place.depth = 1;
    place.character = movie.defineShape(shape);
    movie.place(place);
    movie.showFrame();
    return movie.bytes();
}

struct Files {
    QTemporaryDir dir;
    QString movie;
    QString stub;
    QStringList buildList;

    Files() {
        movie = dir.filePath(QStringLiteral("megabyte.swf"));
        QFile out(movie);
        out.open(QIODevice::WriteOnly);
        out.write(megabyteMovie());
        out.close();
        stub = dir.filePath(QStringLiteral("player.dat"));
        QFile s(stub);
        s.open(QIODevice::WriteOnly);
        s.write(noise(4 << 20));
        s.close();
        buildList = {movie, movie, movie};
    }
};

Files& files() {
    static Files f;
    return f;
}

packager::Pauses pauses(bool real) {
    packager::Pauses p = packager::realPauses();
    if (!real) {
        p.sleep = [](int) {};
        p.paintingSleep = [](int) {};
    }
    return p;
}

std::unique_ptr<packager::TMainForm> mainForm(bool realWaits) {
    application();
    packager::MainFormOptions options;
    options.createControl = flashcontrol::createFlashControl;
    options.pauses = pauses(realWaits);
    auto form = std::make_unique<packager::TMainForm>(std::move(options));
    form->show();
    QCoreApplication::processEvents();
    return form;
}

void addMovie(benchmark::State& state, bool realWaits) {
    auto form = mainForm(realWaits);
    const QString movie = files().movie;
    state.counters["movie_bytes"] = static_cast<double>(QFile(movie).size());
    for (auto _ : state) {
        form->movies().AddMovie(movie);
        state.PauseTiming();
        form->movies().ClearMovies();
        state.ResumeTiming();
    }
}

void BM_AddMovie_OwnWork(benchmark::State& state) {
    addMovie(state, false);
}
void BM_AddMovie_WithWait(benchmark::State& state) {
    addMovie(state, true);
}

void build(benchmark::State& state, bool realWaits) {
    auto form = mainForm(realWaits);
    const QString target = files().dir.filePath(QStringLiteral("out.exe"));
    const packager::Pauses p = pauses(realWaits);
    for (auto _ : state) {
        const QString result =
            packager::BuildPackage(form.get(), files().buildList, true, target, files().stub, p);
        if (result != QLatin1String(container::kBuildSucceeded)) {
            state.SkipWithError(result.toStdString().c_str());
        }
    }
}

void BM_Build_OwnWork(benchmark::State& state) {
    build(state, false);
}
void BM_Build_WithPauses(benchmark::State& state) {
    build(state, true);
}

// The container's compose and write of the same list, with no window and no pauses.
void BM_ContainerCompose(benchmark::State& state) {
    application();
    const QString target = files().dir.filePath(QStringLiteral("plain.exe"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            container::BuildPackage(files().buildList, true, target, files().stub));
    }
}

BENCHMARK(BM_AddMovie_OwnWork)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_AddMovie_WithWait)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
BENCHMARK(BM_ContainerCompose)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Build_OwnWork)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Build_WithPauses)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

} // namespace

BENCHMARK_MAIN();
