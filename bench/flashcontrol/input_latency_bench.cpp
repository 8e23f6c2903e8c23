// Latency of a click: from a mouse press arriving in the movie control to the painted frame
// that shows the button pressed (the button's down state is another colour). The goal is one
// frame interval plus the frame's draw time at most; the press is drawn on the next paint,
// without waiting for a frame tick.
#include "flashcontrol/flash_widget.h"

#include "tests/support/swf_writer.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "input_latency_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// A 400 x 300 stage at 12 frames a second, filled with a button that is grey when up, green
// when the pointer is over it and blue when pressed.
QByteArray buttonMovie() {
    swfw::Movie m(8, {400, 300}, 12);
    auto square = [&](QRgb c) {
        swfw::Shape s;
        s.rectangle(QRect(0, 0, 8000, 6000), s.addFill(swfw::FillStyle::solid(c)));
        return m.defineShape(s);
    };
    const int up = square(qRgb(128, 128, 128)), over = square(qRgb(0, 200, 0)),
              down = square(qRgb(0, 0, 255));
    const int id = m.nextId();
    swfw::BitWriter w;
    w.u16(id);
    w.u8(0);
    w.u16(0);
    int depth = 1;
    for (auto [state, shape] : {std::pair{1, up}, {2, over}, {4, down}, {8, up}}) {
        w.u8(static_cast<uint32_t>(state));
        w.u16(static_cast<uint32_t>(shape));
        w.u16(static_cast<uint32_t>(depth++));
        w.matrix(QTransform());
        w.cxform(engine::swf::ColorTransform(), true);
    }
    w.u8(0);
    m.addTag(34, w.data(), true);
    m.place({.depth = 1, .character = id});
    m.showFrame();
    return m.bytes();
}

void ClickToPressedFrame(benchmark::State& state) {
    app();
    QTemporaryDir dir;
    const QString path = dir.filePath("button.swf");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(buttonMovie()) < 0) {
            state.SkipWithError("cannot write the movie");
            return;
        }
    }
    flashcontrol::FlashWidget widget;
    widget.resize(400, 300);
    widget.setMovie(path);
    widget.show();
    const QPointF at(200, 150);
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    int pressedShown = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&widget, &flashcontrol::FlashWidget::painted, &loop, &QEventLoop::quit);
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        const auto start = std::chrono::steady_clock::now();
        QApplication::sendEvent(&widget, &press);
        loop.exec();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        if (qBlue(widget.currentPicture().pixel(200, 150)) == 255)
            ++pressedShown;
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["pressed_shown"] = pressedShown;
    state.counters["frame_interval_ms"] = 1000.0 / 12;
}

} // namespace

BENCHMARK(ClickToPressedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

BENCHMARK_MAIN();
