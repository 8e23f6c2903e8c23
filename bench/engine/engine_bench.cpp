// Drawing every frame of the corpus movies at stage size and at 1920x1080, and loading a
// large movie far enough to know its frame count.
#include "engine/engine.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Sample {
    QString name;
    QByteArray bytes;
    std::shared_ptr<const engine::Movie> movie;
};

const std::vector<Sample>& corpus() {
    static std::vector<Sample> movies = [] {
        std::vector<Sample> out;
        QDir dir(QStringLiteral(ZEP_SHARED_DIR "/corpus/render"));
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(dir.filePath(name + QStringLiteral("/movie.swf")));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            Sample s{name, f.readAll(), nullptr};
            try {
                s.movie = engine::Movie::fromBytes(s.bytes);
            } catch (const engine::MovieError&) {
                continue;
            }
            out.push_back(std::move(s));
        }
        return out;
    }();
    return movies;
}

// One iteration draws one frame; the movie plays on and loops, as a player shows it.
void drawFrames(benchmark::State& state, QSize fixed) {
    const Sample& s = corpus()[static_cast<size_t>(state.range(0))];
    engine::Player player(s.movie, true);
    player.setLoop(true);
    QSize size = fixed;
    if (!size.isValid())
        size = s.movie->info().frameRect.size().toSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    engine::ViewOptions view;
    for (auto _ : state) {
        QPainter p(&image);
        player.render(p, image.rect(), view);
        p.end();
        player.advance();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(s.name.toStdString());
}

void BM_DrawStage(benchmark::State& state) {
    drawFrames(state, QSize());
}
void BM_DrawFullHd(benchmark::State& state) {
    drawFrames(state, QSize(1920, 1080));
}

void corpusArgs(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < corpus().size(); ++i)
        b->Arg(static_cast<int64_t>(i));
}

// A 1 MB movie: a picture tag of that size ahead of a few frames.
QByteArray bigMovie() {
    QByteArray body;
    auto u16 = [&](int v) {
        body.append(static_cast<char>(v & 0xff));
        body.append(static_cast<char>((v >> 8) & 0xff));
    };
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            body.append(static_cast<char>(v >> (8 * i)));
    };
    body.append(QByteArray::fromHex("7800055f00000fa000")); // rect 550x400 px
    body.append('\0');
    body.append(24); // frame rate 24
    u16(100);        // frames
    for (int i = 0; i < 100; ++i) {
        u16((20 << 6) | 0x3f); // DefineBitsLossless, long form, garbage pixels
        u32(10000 + 2);
        u16(i + 1);
        body.append(QByteArray(10000, '\x11'));
        u16(1 << 6); // ShowFrame
    }
    u16(0);
    QByteArray head("FWS\x0a", 4);
    quint32 len = static_cast<quint32>(body.size() + 8);
    for (int i = 0; i < 4; ++i)
        head.append(static_cast<char>(len >> (8 * i)));
    return head + body;
}

void BM_LoadTotalFrames(benchmark::State& state) {
    const QByteArray bytes = bigMovie();
    for (auto _ : state) {
        auto movie = engine::Movie::fromBytes(bytes);
        benchmark::DoNotOptimize(movie->totalFrames());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

} // namespace

BENCHMARK(BM_DrawStage)->Apply(corpusArgs)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DrawFullHd)->Apply(corpusArgs)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadTotalFrames)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // text drawing needs the font database
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
