// Processor time of decoding and mixing sixteen MP3 event sounds that play at once, as a share
// of one core in real time: ten seconds of 44.1 kHz stereo sound, each sound its own ten
// seconds of 128 kbit/s stereo MP3 (the heaviest kind a movie holds), decoded from scratch.
#include "engine/engine.h"
#include "tests/support/swf_writer.h"
#include "tests/support/tones.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

QByteArray sixteenSounds(int rateCode, int rate, bool stereo, int bitRate) {
    swfw::Movie m(10, {100, 100}, 12);
    std::vector<int> ids;
    const int ch = stereo ? 2 : 1;
    for (int i = 0; i < 16; ++i) {
        auto pcm = tones::sine(220 + 55 * i, 10, rate, ch, 0.05);
        swfw::SoundDesc d;
        d.format = swfw::sound::Mp3;
        d.rate = rateCode;
        d.stereo = stereo;
        d.sampleCount = static_cast<uint32_t>(pcm.size() / static_cast<size_t>(ch));
        d.data = tones::joined(tones::encode("libmp3lame", pcm, rate, ch, bitRate));
        ids.push_back(m.defineSound(d));
    }
    for (int id : ids)
        m.startSound(id);
    m.showFrame();
    return m.bytes();
}

void mixSixteen(benchmark::State& state, const QByteArray& swf) {
    auto movie = engine::Movie::fromBytes(swf);
    constexpr int kSeconds = 10;
    constexpr int kChunk = 1024; // about what an audio device asks for at a time
    std::vector<int16_t> out(kChunk * 2);
    double total = 0;
    for (auto _ : state) {
        // A new player each time: its sounds are decoded afresh.
        engine::Player player(movie, true);
        auto audio = player.audio();
        const double before = cpuSeconds();
        for (int made = 0; made < kSeconds * engine::AudioSource::kRate; made += kChunk)
            audio->render(out.data(), kChunk);
        const double used = cpuSeconds() - before;
        state.SetIterationTime(used);
        total += used;
    }
    // Over every iteration, not the last one's alone.
    state.counters["core_percent"] =
        benchmark::Counter(100.0 * total / kSeconds, benchmark::Counter::kAvgIterations);
}

void BM_SixteenMp3Stereo44k(benchmark::State& state) {
    static const QByteArray swf = sixteenSounds(swfw::sound::Rate44k, 44100, true, 128000);
    mixSixteen(state, swf);
}
BENCHMARK(BM_SixteenMp3Stereo44k)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SixteenMp3Mono22k(benchmark::State& state) {
    static const QByteArray swf = sixteenSounds(swfw::sound::Rate22k, 22050, false, 64000);
    mixSixteen(state, swf);
}
BENCHMARK(BM_SixteenMp3Mono22k)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
