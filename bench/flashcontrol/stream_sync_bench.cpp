// Drawn frames dropped while a streamed sound leads the timeline, against the same movie
// without its sound: ten seconds of real playback of a 24 fps movie in each form. A dropped
// frame is a timeline frame that moved on without being drawn.
#include "flashcontrol/flash_widget.h"
#include "tests/support/swf_writer.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/support/playback_bench.h"

#include <benchmark/benchmark.h>

namespace {

using bench::app;

QByteArray movie(bool withStream) {
    swfw::Movie m(8, {550, 400}, 24);
    swfw::Shape s;
    s.addFill(swfw::FillStyle::solid(qRgb(200, 40, 40)));
    s.rectangle(QRect(0, 0, 2000, 2000), 1);
    const int shape = m.defineShape(s);
    if (withStream)
        m.soundStreamHead({.format = swfw::sound::PcmLittle, .stereo = true, .sampleCount = 1838});
    m.place({.depth = 1, .character = shape});
    for (int f = 0; f < 24 * 12; ++f) {
        m.place({.depth = 1, .move = true, .matrix = QTransform::fromTranslate(f * 20 % 8000, 0)});
        if (withStream)
            m.soundStreamBlock(QByteArray(1838 * 4, '\0'));
        m.showFrame();
    }
    return m.bytes();
}

void playFor(benchmark::State& state, bool withStream) {
    app();
    QTemporaryDir dir;
    const QString path = dir.filePath("m.swf");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(movie(withStream));
    f.close();
    for (auto _ : state) {
        flashcontrol::FlashWidget widget;
        widget.resize(550, 400);
        widget.show();
        widget.setMovie(path);
        QCoreApplication::processEvents();
        const qint64 frames0 = widget.frameCount(), paints0 = widget.paintCount();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 frames = widget.frameCount() - frames0;
        const qint64 paints = widget.paintCount() - paints0;
        state.SetIterationTime(10);
        state.counters["timeline_frames"] = static_cast<double>(frames);
        state.counters["dropped_frames"] =
            static_cast<double>(std::max<qint64>(0, frames - paints));
    }
}

void BM_WithoutSound(benchmark::State& state) {
    playFor(state, false);
}
BENCHMARK(BM_WithoutSound)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_StreamLeads(benchmark::State& state) {
    playFor(state, true);
}
BENCHMARK(BM_StreamLeads)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
