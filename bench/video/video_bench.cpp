// Embedded video in real time: a 640x480 Sorenson H.263 stream at 30 frames a second decoded
// and drawn into a 1920x1080 control, as processor time a frame (the budget is 15% of one
// core: 5 ms); and seeking anywhere in two minutes of it with a key frame every 300 frames
// (the budget is 100 ms). The streams are coded at start-up with FFmpeg's encoder; the
// corpus's VP6 frame, when the corpus is there, measures that codec's decoding.
#include "engine/engine.h"
#include "engine/swf/movie_data.h"
#include "engine/video/decoder.h"
#include "tests/support/swf_writer.h"
#include "tests/support/video_clips.h"

#include <QFile>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <ctime>
#include <random>

namespace {

constexpr QSize kVideo(640, 480);
constexpr QSize kControl(1920, 1080);
constexpr int kRate = 30;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// A movie of one stream filling its 640x480 stage, a video frame on every timeline frame.
std::shared_ptr<const engine::Movie> videoMovie(int frames, int keyInterval, bool smoothing,
                                                qint64* bytes) {
    std::vector<QImage> pictures;
    pictures.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        pictures.push_back(clips::moving(kVideo, i));
    // Quantizer 4: about 1.5 Mbit/s here, more than movies of the time spent on such a size.
    auto coded = clips::encode("flv", pictures, keyInterval, 4);
    swfw::Movie m(10, kVideo, kRate);
    const int id = m.defineVideoStream({.codec = swfw::video::SorensonH263,
                                        .frameCount = frames,
                                        .size = kVideo,
                                        .smoothing = smoothing});
    *bytes = 0;
    for (int f = 0; f < static_cast<int>(coded.size()); ++f) {
        if (f == 0)
            m.place({.depth = 1, .character = id, .ratio = 0});
        else
            m.place({.depth = 1, .move = true, .ratio = f});
        m.videoFrame(id, f, coded[static_cast<size_t>(f)].data);
        *bytes += coded[static_cast<size_t>(f)].data.size();
        m.showFrame();
    }
    return engine::Movie::fromBytes(m.bytes());
}

void playAndDraw(benchmark::State& state, bool smoothing) {
    constexpr int kFrames = 150; // five seconds, key frames every 30 as encoders defaulted to
    qint64 bytes = 0;
    static std::shared_ptr<const engine::Movie> movies[2];
    static qint64 sizes[2];
    auto& movie = movies[smoothing];
    if (!movie)
        movie = videoMovie(kFrames, 30, smoothing, &sizes[smoothing]);
    bytes = sizes[smoothing];
    QImage control(kControl, QImage::Format_ARGB32_Premultiplied);
    engine::ViewOptions view;
    view.quality = engine::Quality::High;
    for (auto _ : state) {
        engine::Player player(movie, true);
        const double before = cpuSeconds();
        for (int f = 0; f < kFrames; ++f) {
            QPainter p(&control);
            player.render(p, control.rect(), view);
            p.end();
            player.advance();
        }
        const double perFrame = (cpuSeconds() - before) / kFrames;
        state.SetIterationTime(perFrame);
        state.counters["ms_per_frame"] = perFrame * 1000;
        state.counters["core_percent"] = perFrame * kRate * 100;
    }
    state.counters["kbit_per_s"] = bytes * 8.0 / (kFrames / double(kRate)) / 1000;
}

void BM_H263_640x480_30fps_Into1920x1080(benchmark::State& state) {
    playAndDraw(state, false);
}
// Each iteration plays five seconds; its time is that of one frame.
BENCHMARK(BM_H263_640x480_30fps_Into1920x1080)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_H263_640x480_30fps_Into1920x1080_Smoothed(benchmark::State& state) {
    playAndDraw(state, true);
}
BENCHMARK(BM_H263_640x480_30fps_Into1920x1080_Smoothed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Two minutes at 30 frames a second, a key frame every 300.
const std::shared_ptr<const engine::Movie>& twoMinutes() {
    static qint64 bytes = 0;
    static auto movie = videoMovie(2 * 60 * kRate, 300, false, &bytes);
    return movie;
}

void seek(benchmark::State& state, const std::function<int(int)>& nextTarget) {
    const auto& movie = twoMinutes();
    QImage control(kControl, QImage::Format_ARGB32_Premultiplied);
    engine::ViewOptions view;
    engine::Player player(movie);
    int i = 0;
    for (auto _ : state) {
        const int target = nextTarget(i++);
        const double before = cpuSeconds();
        player.gotoFrame(target);
        QPainter p(&control);
        player.render(p, control.rect(), view);
        p.end();
        state.SetIterationTime(cpuSeconds() - before);
    }
}

// Anywhere: targets spread evenly over the stream, in a shuffled order.
void BM_SeekAnywhereInTwoMinutes(benchmark::State& state) {
    std::mt19937 random(7);
    seek(state, [&](int) { return static_cast<int>(random() % (2 * 60 * kRate)); });
}
BENCHMARK(BM_SeekAnywhereInTwoMinutes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

// The worst place: the frame before a key frame, 299 frames to decode, in another stretch
// each time.
void BM_SeekToTheFrameBeforeAKeyFrame(benchmark::State& state) {
    seek(state, [](int i) { return (i % 12) * 300 + 299; });
}
BENCHMARK(BM_SeekToTheFrameBeforeAKeyFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(24);

// The corpus's 640x480 VP6 key frame, decoded and turned into a picture again and again.
void BM_Vp6KeyFrame640x480(benchmark::State& state) {
    QFile f(QStringLiteral(ZEP_SHARED_DIR
                           "/corpus/render/ruffle-visual-video-colorconversion-vp6/movie.swf"));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no shared corpus");
        return;
    }
    auto movie = engine::Movie::fromBytes(f.readAll());
    const engine::swf::VideoStreamChar* stream = nullptr;
    for (const auto& [id, c] : movie->data().dictionary)
        if (auto* v = std::get_if<engine::swf::VideoStreamChar>(c.get()))
            stream = v;
    if (!stream || stream->frames.empty()) {
        state.SkipWithError("no VP6 stream");
        return;
    }
    engine::video::Decoder decoder(*stream);
    const QByteArray& frame = stream->frames.begin()->second.data;
    for (auto _ : state) {
        decoder.decode(frame);
        benchmark::DoNotOptimize(decoder.picture().constBits());
    }
}
BENCHMARK(BM_Vp6KeyFrame640x480)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
