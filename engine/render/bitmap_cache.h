// Bitmaps of cache-as-bitmap objects, kept while neither the object nor the device transform it
// was drawn for changes. Bounded by a byte budget; the least recently used go first.
#pragma once

#include <QImage>
#include <QPoint>
#include <QTransform>

#include <cstdint>
#include <list>
#include <unordered_map>

namespace engine::render {

struct BitmapCacheKey {
    const void* instance = nullptr; // the placed object
    uint64_t stamp = 0;             // changes whenever the object or one of its children changes
    // The device transform's linear part, and its translation's fraction of a pixel in 1/16ths:
    // a bitmap drawn for one scale, rotation or sub-pixel phase is wrong for another.
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
    int phaseX = 0, phaseY = 0;

    static BitmapCacheKey make(const void* instance, uint64_t stamp, const QTransform& device);
    bool operator==(const BitmapCacheKey&) const = default;
};

struct CachedBitmap {
    QImage image;  // premultiplied, drawn at pixel alignment
    QPoint offset; // device position of image's top-left relative to the transform's whole pixel
};

class BitmapCache {
  public:
    explicit BitmapCache(qsizetype byteBudget = 64 * 1024 * 1024) : budget_(byteBudget) {}

    // The bitmap for key, or null. A hit makes the entry the most recently used.
    const CachedBitmap* find(const BitmapCacheKey& key);
    // Stores a bitmap, replacing any for the same instance (an instance has one live bitmap),
    // then drops the least recently used until the budget holds. A bitmap larger than the whole
    // budget is not kept; the returned pointer is then null.
    const CachedBitmap* insert(const BitmapCacheKey& key, CachedBitmap bitmap);
    void remove(const void* instance);
    void clear();

    qsizetype bytes() const { return bytes_; }
    qsizetype budget() const { return budget_; }
    size_t size() const { return entries_.size(); }
    uint64_t hits() const { return hits_; }
    uint64_t misses() const { return misses_; }

  private:
    struct Entry {
        BitmapCacheKey key;
        CachedBitmap bitmap;
        qsizetype bytes;
    };
    using List = std::list<Entry>;
    void erase(List::iterator it);

    qsizetype budget_;
    qsizetype bytes_ = 0;
    uint64_t hits_ = 0, misses_ = 0;
    List entries_; // most recently used first
    std::unordered_map<const void*, List::iterator> byInstance_;
};

} // namespace engine::render
