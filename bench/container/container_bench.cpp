// Composing and loading against plain zlib on the same bytes, in the same run. The ratios
// (ours / raw, in throughput) are printed after the table.
#include "container/package_layout.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr qsizetype kMovieBytes = 8 * 1024 * 1024;
constexpr qsizetype kChunk = 256 * 1024;

// Compressible but varied, somewhat like real movies: runs of repeats within noise.
const QByteArray& movieBytes() {
    static const QByteArray bytes = [] {
        QByteArray b(kMovieBytes, Qt::Uninitialized);
        uint32_t x = 12345;
        for (qsizetype i = 0; i < b.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            b[i] = static_cast<char>(x >> 24);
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
    qint64 writeData(const char*, qint64 size) override { return size; }
};

const QByteArray& packageBytes() {
    static const QByteArray bytes =
        container::ComposePackage("stub", {{"movie.swf", movieBytes()}}, true);
    return bytes;
}

void BM_RawDeflate(benchmark::State& state) {
    const QByteArray& in = movieBytes();
    QByteArray out(kChunk, Qt::Uninitialized);
    for (auto _ : state) {
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = static_cast<uInt>(in.size());
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&zs, Z_FINISH);
        }
        benchmark::DoNotOptimize(zs.total_out);
        deflateEnd(&zs);
    }
    state.SetBytesProcessed(state.iterations() * in.size());
}

void BM_ComposePackage(benchmark::State& state) {
    const QByteArray& in = movieBytes();
    for (auto _ : state) {
        NullDevice out;
        out.open(QIODevice::WriteOnly);
        container::PackageComposer composer(out);
        composer.addMovie("movie.swf", in);
        composer.finishPayload(true);
        composer.finish();
        benchmark::DoNotOptimize(composer.compressedLength());
    }
    state.SetBytesProcessed(state.iterations() * in.size());
}

void BM_RawInflate(benchmark::State& state) {
    const QByteArray& package = packageBytes();
    const qint32 p = qFromLittleEndian<qint32>(package.constData() + package.size() - 8);
    const qint32 c = qFromLittleEndian<qint32>(package.constData() + package.size() - 4);
    const char* stream = package.constData() + package.size() - 8 - c;
    for (auto _ : state) {
        QByteArray out(p, Qt::Uninitialized);
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream));
        zs.avail_in = static_cast<uInt>(c);
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(p);
        inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * p);
}

void BM_LoadPackage(benchmark::State& state) {
    QByteArray package = packageBytes();
    const qint32 p = qFromLittleEndian<qint32>(package.constData() + package.size() - 8);
    for (auto _ : state) {
        QBuffer in(&package);
        in.open(QIODevice::ReadOnly);
        const container::LoadedPackage loaded = container::LoadPackage(in);
        benchmark::DoNotOptimize(loaded.movieBytes.constData());
    }
    state.SetBytesProcessed(state.iterations() * p);
}

BENCHMARK(BM_RawDeflate)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ComposePackage)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond)->MinTime(2);

// Remembers each benchmark's CPU time per iteration (the median when repeated) for the ratios:
// the machine may be shared, so wall time is noisy.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                const std::string base = name.substr(0, name.find('/'));
                if (median || !seconds.count(base))
                    seconds[base] = run.GetAdjustedCPUTime();
            }
        }
    }
};

void printRatio(const RatioReporter& r, const char* ours, const char* raw, const char* label) {
    const auto a = r.seconds.find(ours);
    const auto b = r.seconds.find(raw);
    if (a != r.seconds.end() && b != r.seconds.end() && a->second > 0)
        std::printf("%s throughput ratio (ours / raw zlib): %.3f\n", label, b->second / a->second);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "BM_ComposePackage", "BM_RawDeflate", "compose");
    printRatio(reporter, "BM_LoadPackage", "BM_RawInflate", "load");
    benchmark::Shutdown();
    return 0;
}
