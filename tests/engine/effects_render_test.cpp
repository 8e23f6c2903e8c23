// Blend modes, filters and cache-as-bitmap as they reach a player's frame: movies placed with
// PlaceObject3, drawn without antialiasing so single pixels can be checked.
#include "engine_test_util.h"

#include "engine/render/display_draw.h"
#include "engine/timeline/player_state.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>
#include <optional>

using engine::Player;
using enginetest::frame;
using enginetest::square;

namespace {

int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// PlaceObject3 of a new character with a blend mode, a filter list and the cache flag.
void place3(swfw::Timeline& t, int depth, int character, QPoint atPx, int blendMode,
            const QByteArray& filters = {}, int filterCount = 0, bool cache = false,
            std::optional<swfw::ColorTransform> cx = {}) {
    swfw::BitWriter w;
    w.flag(false); // clip actions
    w.flag(false); // clip depth
    w.flag(false); // name
    w.flag(false); // ratio
    w.flag(cx.has_value());
    w.flag(true);  // matrix
    w.flag(true);  // character
    w.flag(false); // move
    w.ub(0, 5);
    w.flag(cache);
    w.flag(blendMode != 0);
    w.flag(filterCount > 0);
    w.u16(depth);
    w.u16(character);
    w.matrix(QTransform::fromTranslate(atPx.x() * 20, atPx.y() * 20));
    if (cx)
        w.cxform(*cx, true);
    if (filterCount > 0) {
        w.u8(filterCount);
        w.bytes(filters);
    }
    if (blendMode != 0)
        w.u8(blendMode);
    if (cache)
        w.u8(1);
    t.addTag(swfw::tag::PlaceObject3, w.data());
}

QByteArray dropShadow(QRgb color, double blur, double angle, double distance) {
    swfw::BitWriter w;
    w.u8(0); // drop shadow
    w.rgba(color);
    w.u32(static_cast<uint32_t>(blur * 65536));
    w.u32(static_cast<uint32_t>(blur * 65536));
    w.u32(static_cast<uint32_t>(angle * 65536));
    w.u32(static_cast<uint32_t>(distance * 65536));
    w.fixed8(1); // strength
    w.u8(0x21);  // composite source, one pass
    return w.data();
}

} // namespace

// A square over a square of another colour: the overlap shows the mode's formula per channel.
TEST(EffectsRender, BlendModesReachTheFrame) {
    const QRgb below = qRgb(200, 100, 50), above = qRgb(128, 255, 102);
    struct Case {
        const char* name;
        int mode;
        std::function<int(int, int)> f; // (below, above) channel -> result
    };
    const Case cases[] = {
        {"normal", 0, [](int, int s) { return s; }},
        {"multiply", 3, [](int b, int s) { return b * s / 255; }},
        {"screen", 4, [](int b, int s) { return b + s - b * s / 255; }},
        {"lighten", 5, [](int b, int s) { return std::max(b, s); }},
        {"darken", 6, [](int b, int s) { return std::min(b, s); }},
        {"difference", 7, [](int b, int s) { return std::abs(b - s); }},
        {"add", 8, [](int b, int s) { return std::min(255, b + s); }},
        {"subtract", 9, [](int b, int s) { return std::max(0, b - s); }},
        {"invert", 10, [](int b, int) { return 255 - b; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swfw::Movie m(10, {40, 40});
        int back = square(m, 30, below);
        int top = square(m, 20, above);
        place3(m, 1, back, {0, 0}, 0);
        place3(m, 2, top, {10, 10}, c.mode);
        m.showFrame();
        Player p(enginetest::load(m));
        QImage img = frame(p, {40, 40});
        QRgb want = qRgb(c.f(qRed(below), qRed(above)), c.f(qGreen(below), qGreen(above)),
                         c.f(qBlue(below), qBlue(above)));
        EXPECT_LE(channelDistance(img.pixel(20, 20), want), 2)
            << std::hex << img.pixel(20, 20) << " want " << want;
        EXPECT_EQ(img.pixel(5, 5), below); // outside the top square
    }
}

// Alpha and erase only act inside a layer: with a layer parent they cut its pixels.
// Erase and alpha children cut their layer parent, inside their own bounds only: an opaque
// eraser and a fully transparent alpha object both clear the square they cover.
TEST(EffectsRender, EraseAndAlphaCutTheirLayerParent) {
    swfw::ColorTransform clear;
    clear.mul[3] = 0;
    const struct {
        const char* name;
        int mode;
        std::optional<swfw::ColorTransform> cx;
    } cases[] = {{"erase", 12, {}}, {"alpha", 11, clear}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        swfw::Movie m(10, {40, 40});
        int red = square(m, 30, qRgb(255, 0, 0));
        int cutter = square(m, 10, qRgb(0, 0, 0));
        swfw::Timeline group;
        place3(group, 1, red, {0, 0}, 0);
        place3(group, 2, cutter, {10, 10}, c.mode, {}, 0, false, c.cx);
        group.showFrame();
        place3(m, 1, m.defineSprite(group), {0, 0}, 2); // layer
        m.showFrame();
        Player p(enginetest::load(m));
        QImage img = frame(p, {40, 40});
        EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
        EXPECT_EQ(img.pixel(15, 15), qRgb(255, 255, 255)); // the white stage shows through
        EXPECT_EQ(img.pixel(25, 25), qRgb(255, 0, 0));
    }
}

TEST(EffectsRender, DropShadowLeavesShadowAtItsOffset) {
    swfw::Movie m(10, {60, 60});
    int sq = square(m, 10, qRgb(0, 0, 255));
    place3(m, 1, sq, {10, 10}, 0, dropShadow(qRgba(255, 0, 0, 255), 0, 0, 20), 1);
    m.showFrame();
    Player p(enginetest::load(m));
    QImage img = frame(p, {60, 60});
    EXPECT_EQ(img.pixel(15, 15), qRgb(0, 0, 255));                     // the square itself
    EXPECT_LE(channelDistance(img.pixel(35, 15), qRgb(255, 0, 0)), 2); // its shadow, 20 px right
    EXPECT_EQ(img.pixel(35, 35), qRgb(255, 255, 255));                 // nothing below
    EXPECT_EQ(img.pixel(5, 15), qRgb(255, 255, 255));
}

// The object's colour transform acts on what the filters made: half alpha fades the shadow
// too, and a tint colours it.
TEST(EffectsRender, ColourTransformFollowsFilters) {
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "drawn");
        swfw::Movie m(10, {60, 60});
        int sq = square(m, 10, qRgb(0, 0, 255));
        swfw::ColorTransform half;
        half.mul[3] = 0.5;
        place3(m, 1, sq, {10, 10}, 0, dropShadow(qRgba(255, 0, 0, 255), 0, 0, 20), 1, cached, half);
        m.showFrame();
        Player p(enginetest::load(m));
        QImage img = frame(p, {60, 60});
        EXPECT_LE(channelDistance(img.pixel(15, 15), qRgb(127, 127, 255)), 2);
        EXPECT_LE(channelDistance(img.pixel(35, 15), qRgb(255, 127, 127)), 2);
    }
    // A tint reaches the shadow's colour too, which only happens after the filters.
    swfw::Movie m(10, {60, 60});
    int sq = square(m, 10, qRgb(0, 0, 255));
    swfw::ColorTransform green;
    green.add[1] = 255;
    place3(m, 1, sq, {10, 10}, 0, dropShadow(qRgba(255, 0, 0, 255), 0, 0, 20), 1, false, green);
    m.showFrame();
    Player p(enginetest::load(m));
    QImage img = frame(p, {60, 60});
    EXPECT_EQ(img.pixel(15, 15), qRgb(0, 255, 255));
    EXPECT_EQ(img.pixel(35, 15), qRgb(255, 255, 0));
}

namespace {

struct CachedMovie {
    std::shared_ptr<const engine::Movie> movie;
    std::unique_ptr<Player> player;
};

// A cached sprite holding one square, on a white stage.
CachedMovie cachedSprite(bool cache) {
    swfw::Movie m(10, {60, 60});
    int sq = square(m, 10, qRgb(0, 128, 0));
    swfw::Timeline inner;
    place3(inner, 1, sq, {0, 0}, 0);
    inner.showFrame();
    int sprite = m.defineSprite(inner);
    place3(m, 1, sprite, {10, 10}, 0, {}, 0, cache);
    m.showFrame();
    CachedMovie c;
    c.movie = enginetest::load(m);
    c.player = std::make_unique<Player>(c.movie);
    return c;
}

QImage draw(const CachedMovie& c, engine::render::FrameCache* cache) {
    QImage img(60, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter painter(&img);
    engine::render::RenderContext ctx{c.movie->data(), painter, engine::Quality::Low, 1, cache};
    engine::render::drawInstance(ctx, *c.player->state().root, QTransform::fromScale(0.05, 0.05),
                                 engine::swf::ColorTransform());
    painter.end();
    if (cache)
        cache->endFrame();
    return img.convertToFormat(QImage::Format_ARGB32);
}

engine::DisplayObject& only(engine::TimelineInstance& t) {
    return t.list.begin()->second;
}

} // namespace

TEST(EffectsRender, UnchangedCachedObjectIsNotRedrawn) {
    CachedMovie c = cachedSprite(true);
    engine::render::FrameCache cache;
    const QImage first = draw(c, &cache);
    EXPECT_EQ(first, draw(c, nullptr)); // the cached bitmap looks like the object
    EXPECT_EQ(first.pixel(15, 15), qRgb(0, 128, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(draw(c, &cache), first);
    EXPECT_EQ(cache.renders, 1u);
    EXPECT_EQ(cache.bitmaps.hits(), 3u);

    // Moving by whole pixels reuses the bitmap at the new place.
    engine::DisplayObject& obj = only(*c.player->state().root);
    obj.matrix.translate(200, 0); // 10 px
    QImage moved = draw(c, &cache);
    EXPECT_EQ(cache.renders, 1u);
    EXPECT_EQ(moved.pixel(25, 15), qRgb(0, 128, 0));
    EXPECT_EQ(moved.pixel(15, 15), qRgb(255, 255, 255));

    // A change under it draws it afresh.
    only(*obj.child).matrix.translate(0, 200);
    QImage changed = draw(c, &cache);
    EXPECT_EQ(cache.renders, 2u);
    EXPECT_EQ(changed.pixel(25, 25), qRgb(0, 128, 0));
    EXPECT_EQ(changed.pixel(25, 15), qRgb(255, 255, 255));
}

TEST(EffectsRender, ObjectsThatLeaveTheListLeaveTheCache) {
    CachedMovie c = cachedSprite(true);
    engine::render::FrameCache cache;
    draw(c, &cache);
    EXPECT_EQ(cache.bitmaps.size(), 1u);
    c.player->state().root->list.clear();
    draw(c, &cache);
    EXPECT_EQ(cache.bitmaps.size(), 0u);
}
