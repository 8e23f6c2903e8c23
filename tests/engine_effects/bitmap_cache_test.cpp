/*
 * Checks the bitmap cache that keeps one rendered image per placed object, keyed by the object's
 * address, a stamp and the drawing transform. Lookups through find are counted as hits or misses.
 * Inserting for an object that already has an entry replaces it. A byte budget evicts the least
 * recently used entry, and a find counts as a use. The addresses of dummy ints stand in for placed
 * objects, so no display object is needed.
 */
#include "engine/render/bitmap_cache.h"

#include <gtest/gtest.h>

#include <limits>

using engine::render::BitmapCache;
using engine::render::BitmapCacheKey;
using engine::render::CachedBitmap;

namespace {

// Returns a square premultiplied image taking side*side*4 bytes, with a fixed offset that the
// first test reads back.
CachedBitmap bitmapOf(int side) {
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xff123456);
    return CachedBitmap{img, QPoint(-1, -2)};
}

const int a = 0, b = 0, c = 0; // distinct addresses stand for placed objects

TEST(BitmapCache, HitsOnlyForTheSameObjectStampAndTransform) {
    BitmapCache cache;
    const QTransform t = QTransform::fromScale(2, 2) * QTransform::fromTranslate(10, 20);
    const auto key = BitmapCacheKey::make(&a, 7, t);
    EXPECT_EQ(cache.find(key), nullptr);
    cache.insert(key, bitmapOf(4));
    ASSERT_NE(cache.find(key), nullptr);
    EXPECT_EQ(cache.find(key)->offset, QPoint(-1, -2));

    // Moving by whole pixels keeps the bitmap; anything else does not.
    EXPECT_NE(cache.find(BitmapCacheKey::make(&a, 7, t * QTransform::fromTranslate(5, -3))),
              nullptr);
    EXPECT_EQ(cache.find(BitmapCacheKey::make(&a, 8, t)), nullptr);
    EXPECT_EQ(cache.find(BitmapCacheKey::make(&b, 7, t)), nullptr);
    EXPECT_EQ(cache.find(BitmapCacheKey::make(&a, 7, QTransform::fromScale(3, 2))), nullptr);
    EXPECT_EQ(cache.find(BitmapCacheKey::make(&a, 7, t * QTransform().rotate(30))), nullptr);
    EXPECT_EQ(cache.find(BitmapCacheKey::make(&a, 7, t * QTransform::fromTranslate(0.5, 0))),
              nullptr);
    // Three finds hit: the two of the stored key and the whole-pixel move. Six miss: the lookup
    // before insert and the five changed keys.
    EXPECT_EQ(cache.hits(), 3u);
    EXPECT_EQ(cache.misses(), 6u);
}

TEST(BitmapCache, AnObjectKeepsOneBitmap) {
    BitmapCache cache;
    cache.insert(BitmapCacheKey::make(&a, 1, QTransform()), bitmapOf(4));
    cache.insert(BitmapCacheKey::make(&a, 2, QTransform()), bitmapOf(8));
    EXPECT_EQ(cache.size(), 1u);
    // Only the second, 8 by 8 bitmap is counted, because inserting again for the same object
    // replaced the first.
    EXPECT_EQ(cache.bytes(), 8 * 8 * 4);
    EXPECT_EQ(cache.find(BitmapCacheKey::make(&a, 1, QTransform())), nullptr);
    EXPECT_NE(cache.find(BitmapCacheKey::make(&a, 2, QTransform())), nullptr);
    cache.remove(&a);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(BitmapCache, BudgetDropsTheLeastRecentlyUsed) {
    BitmapCache cache(2 * 16 * 16 * 4); // room for two 16x16 bitmaps
    const auto ka = BitmapCacheKey::make(&a, 0, QTransform());
    const auto kb = BitmapCacheKey::make(&b, 0, QTransform());
    const auto kc = BitmapCacheKey::make(&c, 0, QTransform());
    cache.insert(ka, bitmapOf(16));
    cache.insert(kb, bitmapOf(16));
    ASSERT_NE(cache.find(ka), nullptr); // a is now the most recent
    cache.insert(kc, bitmapOf(16));
    EXPECT_NE(cache.find(ka), nullptr);
    // b was the least recently used entry when c arrived, so b is the one evicted.
    EXPECT_EQ(cache.find(kb), nullptr);
    EXPECT_NE(cache.find(kc), nullptr);
    EXPECT_LE(cache.bytes(), cache.budget());

    // Larger than the whole budget: not kept, and nothing else is pushed out for it.
    EXPECT_EQ(cache.insert(BitmapCacheKey::make(&b, 0, QTransform()), bitmapOf(64)), nullptr);
    EXPECT_EQ(cache.size(), 2u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(BitmapCache, OddTransformsMakeUsableKeys) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto k = BitmapCacheKey::make(&a, 0, QTransform(1, 0, 0, 1, nan, -0.25));
    EXPECT_EQ(k.phaseX, 0);
    // A NaN translation still yields phase 0, and a negative fraction yields a non-negative phase.
    EXPECT_EQ(k.phaseY, 12);
}

} // namespace
