// Effects at full-HD: a frame blurred edge to edge with three glowing objects on it, the pieces
// alone, and what a cached object costs once its bitmap exists.
#include "engine/render/bitmap_cache.h"
#include "engine/render/blend.h"
#include "engine/render/filters/filter_ops.h"
#include "engine/render/filters/filters.h"

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

using namespace engine::render;
using engine::swf::BlendMode;
using engine::swf::Filter;

namespace {

// 40 coloured rectangles on an opaque background; rectangle i = 3 sits at (291, 159).
QImage frame() {
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xff203040);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i)
        p.fillRect(QRect((i * 97) % 1800, (i * 53) % 1000, 120, 80),
                   QColor::fromHsv(i * 9, 200, 220));
    return img;
}

// An object of the size a glowing button or title has.
QImage object() {
    QImage img(300, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(250, 220, 40));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 292, 112), 30, 30);
    return img;
}

// Builds a blur filter with equal horizontal and vertical size.
Filter blur(double size, int passes) {
    Filter f;
    f.type = Filter::Type::Blur;
    f.blurX = f.blurY = size;
    f.passes = passes;
    return f;
}

Filter glow() {
    Filter f;
    f.type = Filter::Type::Glow;
    f.color = qRgba(255, 80, 0, 255);
    f.blurX = f.blurY = 12;
    f.strength = 2;
    f.passes = 2;
    return f;
}

// The frame blurred 16 px edge to edge, then three glowing objects composited onto it.
void BM_BlurredFrameWithThreeGlows(benchmark::State& state) {
    const QImage base = frame();
    const QImage obj = object();
    // The benchmark argument is the blur's pass count, from 1 to 3.
    const std::vector<Filter> frameFilters{blur(16, static_cast<int>(state.range(0)))};
    const std::vector<Filter> objectFilters{glow()};
    QImage img(base.size(), base.format());
    for (auto _ : state) {
        // Restores the unblurred frame each iteration because blurImage changes img in place;
        // without it the blur would compound from one iteration to the next.
        std::memcpy(img.bits(), base.constBits(), static_cast<size_t>(base.sizeInBytes()));
        blurImage(img, 16, 16, static_cast<int>(state.range(0)));
        for (int i = 0; i < 3; ++i) {
            // Filtered anew for each of the three objects, so the glow's cost is paid three times
            // per frame.
            const FilterResult r = applyFilters(obj, objectFilters, 1, 1);
            // Objects at x = 200, 700 and 1200, shifted by the offset the filter returns with its
            // image.
            compositeLayer(img, r.image, QPoint(200 + 500 * i, 400) + r.offset, BlendMode::Normal);
        }
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_BlurredFrameWithThreeGlows)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_FullFrameBlur(benchmark::State& state) {
    const QImage base = frame();
    QImage img(base.size(), base.format());
    for (auto _ : state) {
        std::memcpy(img.bits(), base.constBits(), static_cast<size_t>(base.sizeInBytes()));
        // The argument is used as both blur radii with a single pass.
        blurImage(img, static_cast<double>(state.range(0)), static_cast<double>(state.range(0)), 1);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_FullFrameBlur)->Arg(4)->Arg(16)->Arg(64)->Arg(255)->Unit(benchmark::kMillisecond);

void BM_Glow(benchmark::State& state) {
    const QImage obj = object();
    const std::vector<Filter> filters{glow()};
    for (auto _ : state)
        benchmark::DoNotOptimize(applyFilters(obj, filters, 1, 1).image.constBits());
}
BENCHMARK(BM_Glow)->Unit(benchmark::kMicrosecond);

void BM_CompositeFullFrame(benchmark::State& state) {
    QImage dest = frame();
    QImage layer(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    layer.fill(0x80402010);
    // The argument carries a BlendMode value, cast back here.
    const auto mode = static_cast<BlendMode>(state.range(0));
    for (auto _ : state) {
        compositeLayer(dest, layer, QPoint(), mode);
        benchmark::DoNotOptimize(dest.constBits());
    }
}
BENCHMARK(BM_CompositeFullFrame)
    ->Arg(static_cast<int>(BlendMode::Normal))
    ->Arg(static_cast<int>(BlendMode::Multiply))
    ->Arg(static_cast<int>(BlendMode::Hardlight))
    ->Unit(benchmark::kMillisecond);

// A cached object that does not change: a lookup and a blit, against drawing it again.
QPainterPath detailedShape() {
    QPainterPath path;
    // 200 ellipses scattered around (150, 150) within radius 120, all inside the 300 x 300 bitmap;
    // i = 0 is centred at (270, 150).
    for (int i = 0; i < 200; ++i)
        path.addEllipse(QPointF(150 + 120 * std::cos(i * 0.7), 150 + 120 * std::sin(i * 1.3)), 20,
                        12);
    return path;
}

void BM_CachedObjectReused(benchmark::State& state) {
    QImage dest = frame();
    BitmapCache cache;
    const int instance = 0;
    const QTransform device = QTransform::fromTranslate(400, 300);
    // The key is built from the instance address, 1 and the device transform; the lookups in the
    // loop use this same key.
    const auto key = BitmapCacheKey::make(&instance, 1, device);
    QImage bitmap(300, 300, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(detailedShape(), QColor(30, 200, 90));
    }
    // Inserted once before timing, so each timed iteration is a lookup and a drawImage.
    cache.insert(key, CachedBitmap{bitmap, QPoint()});
    QPainter p(&dest);
    for (auto _ : state) {
        const CachedBitmap* hit = cache.find(key);
        p.drawImage(QPoint(400, 300) + hit->offset, hit->image);
    }
    // The cache's miss count, which shows whether any lookup failed to find the bitmap.
    state.counters["redrawn"] = static_cast<double>(cache.misses());
}
BENCHMARK(BM_CachedObjectReused)->Unit(benchmark::kMicrosecond);

void BM_UncachedObjectRedrawn(benchmark::State& state) {
    QImage dest = frame();
    const QPainterPath path = detailedShape();
    QPainter p(&dest);
    p.setRenderHint(QPainter::Antialiasing);
    // The same placement as the cached blit, so both benchmarks draw at (400, 300).
    p.translate(400, 300);
    for (auto _ : state)
        p.fillPath(path, QColor(30, 200, 90));
}
BENCHMARK(BM_UncachedObjectRedrawn)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
