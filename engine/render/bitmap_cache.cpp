/*
 * Keys cached bitmaps by object, change stamp, the device transform's linear part and its
 * sub-pixel phase in 1/16ths. Entries are kept in a least-recently-used list, with a map from
 * object to list position. The list and the map hold the same entries, and bytes_ is the sum of
 * their sizes. erase() and clear() keep the three in step.
 */
#include "engine/render/bitmap_cache.h"

#include <cmath>

namespace engine::render {

BitmapCacheKey BitmapCacheKey::make(const void* instance, uint64_t stamp,
                                    const QTransform& device) {
    BitmapCacheKey k;
    k.instance = instance;
    k.stamp = stamp;
    k.m11 = device.m11();
    k.m12 = device.m12();
    k.m21 = device.m21();
    k.m22 = device.m22();
    // The phase is the fractional part in sixteenths, with a full sixteen wrapping to 0. For
    // example, 3.97 gives round(15.52) = 16, which becomes 0, and −0.25 gives 0.75, which becomes
    // 12.
    auto phase = [](double v) {
        if (!std::isfinite(v))
            return 0;
        return static_cast<int>(std::lround((v - std::floor(v)) * 16)) % 16;
    };
    k.phaseX = phase(device.dx());
    k.phaseY = phase(device.dy());
    return k;
}

const CachedBitmap* BitmapCache::find(const BitmapCacheKey& key) {
    auto it = byInstance_.find(key.instance);
    // An instance's bitmap for another stamp or transform counts as a miss, but it stays until
    // insert replaces it.
    if (it == byInstance_.end() || !(it->second->key == key)) {
        ++misses_;
        return nullptr;
    }
    ++hits_;
    // splice moves the entry to the front without invalidating its iterator, so the map's stored
    // position stays valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return &entries_.front().bitmap;
}

const CachedBitmap* BitmapCache::insert(const BitmapCacheKey& key, CachedBitmap bitmap) {
    // The old bitmap is removed first, so its bytes leave the total even when the new one is
    // rejected.
    remove(key.instance);
    const qsizetype size = bitmap.image.sizeInBytes();
    if (size > budget_)
        return nullptr;
    entries_.push_front(Entry{key, std::move(bitmap), size});
    byInstance_[key.instance] = entries_.begin();
    bytes_ += size;
    // Keeping at least one entry protects the one just inserted, which fits because its size is at
    // most the budget.
    while (bytes_ > budget_ && entries_.size() > 1)
        erase(std::prev(entries_.end()));
    return &entries_.front().bitmap;
}

void BitmapCache::remove(const void* instance) {
    auto it = byInstance_.find(instance);
    if (it != byInstance_.end())
        erase(it->second);
}

void BitmapCache::clear() {
    entries_.clear();
    byInstance_.clear();
    bytes_ = 0;
}

void BitmapCache::erase(List::iterator it) {
    bytes_ -= it->bytes;
    byInstance_.erase(it->key.instance);
    entries_.erase(it);
}

} // namespace engine::render
