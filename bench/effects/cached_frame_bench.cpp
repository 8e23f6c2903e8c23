// A whole player frame at 1920x1080 holding one sprite of many antialiased shapes that does not
// change: drawn afresh every frame, or cached as a bitmap and reused.
#include "engine/engine.h"
#include "tests/support/swf_writer.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// One frame holding a single placed sprite of 300 rotated copies of one translucent square.
std::shared_ptr<const engine::Movie> movie(bool cacheAsBitmap) {
    swfw::Movie m(10, {960, 540});
    swfw::Shape s;
    int f = s.addFill(swfw::FillStyle::solid(qRgba(40, 120, 200, 200)));
    s.rectangle(QRect(0, 0, 400, 400), f);
    int shape = m.defineShape(s);
    swfw::Timeline sprite;
    for (int i = 0; i < 300; ++i) {
        swfw::Place p;
        p.depth = i + 1;
        p.character = shape;
        QTransform t;
        // 20 columns of 600 units and rows of 500: i = 45 lands in column 5, row 2 at (3000,
        // 1000), rotated 315 degrees.
        t.translate((i % 20) * 600, (i / 20) * 500);
        t.rotate(i * 7.0);
        p.matrix = t;
        sprite.place(p);
    }
    sprite.showFrame();
    int id = m.defineSprite(sprite);
    swfw::Place p;
    p.character = id;
    p.matrix = QTransform::fromTranslate(1000, 1000);
    // The only difference between the two movies is this flag on the sprite's placement.
    p.cacheAsBitmap = cacheAsBitmap;
    p.version3 = true;
    m.place(p);
    m.showFrame();
    return engine::Movie::fromBytes(m.bytes());
}

void BM_UnchangedSpriteFrame(benchmark::State& state) {
    // Arg 0 draws every shape each frame; Arg 1 reuses the cached bitmap.
    const bool cached = state.range(0) != 0;
    // The player is never advanced, so every iteration renders the same unchanged frame.
    engine::Player player(movie(cached));
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    engine::ViewOptions view;
    for (auto _ : state) {
        QPainter p(&img);
        player.render(p, img.rect(), view);
        // Painting is ended before the image's bits are touched.
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetLabel(cached ? "cached" : "drawn each frame");
}
BENCHMARK(BM_UnchangedSpriteFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
