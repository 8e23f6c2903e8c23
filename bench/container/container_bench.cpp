// Composing and loading against plain zlib on the same bytes, in the same run. The ratios
// (ours / raw, in throughput) are printed after the table.
#include "container/package_layout.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

// 8 MiB of generated input, the same bytes for both our composer and raw zlib.
constexpr qsizetype kMovieBytes = 8 * 1024 * 1024;
// Output window for raw deflate; rawDeflate keeps overwriting it, so it need not hold the whole
// compressed stream.
constexpr qsizetype kChunk = 256 * 1024;

// Compressible but varied, somewhat like real movies: runs of repeats within noise.
const QByteArray& movieBytes() {
    // Generated once on first use and shared by every benchmark, so generation is never timed.
    static const QByteArray bytes = [] {
        QByteArray b(kMovieBytes, Qt::Uninitialized);
        // A fixed seed makes each run compress identical bytes.
        uint32_t x = 12345;
        for (qsizetype i = 0; i < b.size(); ++i) {
            // Linear congruential step; uint32_t arithmetic wraps modulo 2^32.
            x = x * 1664525u + 1013904223u;
            b[i] = static_cast<char>(x >> 24);
            // In roughly three of four bytes past the first 300, the random byte is replaced by a
            // copy from 300, 299 or 298 bytes back. For example, i = 1000 with (x >> 12) % 3 == 2
            // copies b[702]. These repeats make the data compressible.
            if ((x >> 8) % 4 != 0 && i >= 300)
                b[i] = b[i - 300 + static_cast<qsizetype>((x >> 12) % 3)];
        }
        return b;
    }();
    return bytes;
}

// Accepts and forgets everything, so both sides pay only for compressing.
class NullDevice : public QIODevice {
  protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Reports every byte as written while discarding it, so only compression costs time.
    qint64 writeData(const char*, qint64 size) override { return size; }
};

const QByteArray& packageBytes() {
    // Composed once, then reused by the load benchmarks so composing is not part of their timing.
    static const QByteArray bytes =
        container::ComposePackage("stub", {{"movie.swf", movieBytes()}}, true);
    return bytes;
}

// Level 9, a 15-bit window (zlib wrapper) and memLevel 8. Input is given in full, and deflate is
// called with Z_FINISH until it reports Z_STREAM_END.
uLong rawDeflate(const QByteArray& in, QByteArray& out) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // Each pass restarts at the front of out, overwriting the previous output, so only the
        // compression work is kept.
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        rc = deflate(&zs, Z_FINISH);
    }
    deflateEnd(&zs);
    // total_out counts all bytes produced across passes: 1 MiB of output through the 256 KiB
    // window is four fills and returns 1048576.
    return zs.total_out;
}

qint64 compose(const QByteArray& in) {
    NullDevice out;
    out.open(QIODevice::WriteOnly);
    container::PackageComposer composer(out);
    composer.addMovie("movie.swf", in);
    // The composer is driven in this order: add the movie, finish the payload, finish the package,
    // and only then read the compressed length.
    composer.finishPayload(true);
    composer.finish();
    return composer.compressedLength();
}

// Per-thread CPU time, so time spent in other threads or while descheduled is not counted.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_RawDeflate(benchmark::State& state) {
    const QByteArray& in = movieBytes();
    QByteArray out(kChunk, Qt::Uninitialized);
    for (auto _ : state)
        benchmark::DoNotOptimize(rawDeflate(in, out));
    state.SetBytesProcessed(state.iterations() * in.size());
}

// Both sides in turn within each iteration, so a busy machine slows them alike.
void BM_ComposeVsRawDeflate(benchmark::State& state) {
    const QByteArray& in = movieBytes();
    QByteArray out(kChunk, Qt::Uninitialized);
    double raw = 0;
    double ours = 0;
    for (auto _ : state) {
        // t0 to t1 brackets raw deflate and t1 to the later read brackets compose, on the same
        // input within one iteration.
        const double t0 = threadSeconds();
        benchmark::DoNotOptimize(rawDeflate(in, out));
        const double t1 = threadSeconds();
        benchmark::DoNotOptimize(compose(in));
        ours += threadSeconds() - t1;
        raw += t1 - t0;
    }
    // Raw time over our time: raw 2 s against ours 2.5 s gives 0.8, so ours has 80% of zlib's
    // throughput.
    state.counters["ratio"] = raw / ours;
}

void BM_ComposePackage(benchmark::State& state) {
    const QByteArray& in = movieBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(compose(in));
    state.SetBytesProcessed(state.iterations() * in.size());
}

void rawInflate(const QByteArray& package) {
    // The last 8 bytes hold two little-endian 32-bit lengths: at size - 8 the payload length p,
    // used as the output size, and at size - 4 the compressed length c. The stream is the c bytes
    // just before those 8; with a 1000-byte package and c = 900 it starts at offset 92.
    const qint32 p = qFromLittleEndian<qint32>(package.constData() + package.size() - 8);
    const qint32 c = qFromLittleEndian<qint32>(package.constData() + package.size() - 4);
    const char* stream = package.constData() + package.size() - 8 - c;
    QByteArray out(p, Qt::Uninitialized);
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream));
    zs.avail_in = static_cast<uInt>(c);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(p);
    // A single Z_FINISH call suffices because out already has room for all p bytes.
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out.data());
}

void load(QByteArray& package) {
    // QBuffer takes a non-const QByteArray*, which is why callers pass a mutable copy of the
    // package.
    QBuffer in(&package);
    in.open(QIODevice::ReadOnly);
    const container::LoadedPackage loaded = container::LoadPackage(in);
    benchmark::DoNotOptimize(loaded.movieBytes.constData());
}

qint64 payloadLength() {
    const QByteArray& package = packageBytes();
    // The same payload-length field rawInflate reads, used to express throughput in uncompressed
    // bytes.
    return qFromLittleEndian<qint32>(package.constData() + package.size() - 8);
}

void BM_RawInflate(benchmark::State& state) {
    for (auto _ : state)
        rawInflate(packageBytes());
    state.SetBytesProcessed(state.iterations() * payloadLength());
}

void BM_LoadVsRawInflate(benchmark::State& state) {
    // A local copy, since load needs a non-const array to wrap.
    QByteArray package = packageBytes();
    double raw = 0;
    double ours = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        rawInflate(package);
        const double t1 = threadSeconds();
        load(package);
        ours += threadSeconds() - t1;
        raw += t1 - t0;
    }
    state.counters["ratio"] = raw / ours;
}

void BM_LoadPackage(benchmark::State& state) {
    QByteArray package = packageBytes();
    for (auto _ : state)
        load(package);
    state.SetBytesProcessed(state.iterations() * payloadLength());
}

// MinTime values are seconds; the paired comparisons get the longest because each iteration runs
// both sides.
BENCHMARK(BM_RawDeflate)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ComposePackage)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ComposeVsRawDeflate)->Unit(benchmark::kMillisecond)->MinTime(6);
BENCHMARK(BM_LoadVsRawInflate)->Unit(benchmark::kMillisecond)->MinTime(4);

// Remembers each benchmark's CPU time per iteration (the median when repeated) for the ratios:
// the machine may be shared, so wall time is noisy.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // CPU time per iteration in seconds, keyed by benchmark name with any "/..." suffix removed.
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            // Keeps only single-run results and median aggregates; other aggregates such as mean
            // or stddev are ignored.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                // "BM_LoadPackage/repeats:5" becomes "BM_LoadPackage"; a name without '/' is kept
                // whole since find returns npos.
                const std::string base = name.substr(0, name.find('/'));
                // A median always replaces the stored value, while a plain run is stored only if
                // nothing is there yet, so with repetitions the median wins.
                if (median || !seconds.count(base))
                    seconds[base] = run.GetAdjustedCPUTime();
            }
        }
    }
};

void printRatio(const RatioReporter& r, const char* ours, const char* raw, const char* label) {
    const auto a = r.seconds.find(ours);
    const auto b = r.seconds.find(raw);
    // Throughput ours / raw equals time raw / time ours. Raw 20 ms against ours 25 ms prints
    // 0.800; nothing is printed if either benchmark did not run.
    if (a != r.seconds.end() && b != r.seconds.end() && a->second > 0)
        std::printf("%s throughput ratio (ours / raw zlib): %.3f\n", label, b->second / a->second);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Passing the reporter is what routes every run through ReportRuns, so the ratios can be
    // printed afterwards.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "BM_ComposePackage", "BM_RawDeflate", "compose");
    printRatio(reporter, "BM_LoadPackage", "BM_RawInflate", "load");
    benchmark::Shutdown();
    return 0;
}
