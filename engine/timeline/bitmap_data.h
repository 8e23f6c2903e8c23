// flash.display.BitmapData's object: an image scripts draw into and clips show.
#pragma once

#include "engine/script/object.h"

#include <QImage>

#include <cstdint>
#include <memory>

namespace engine {

class BitmapDataObject : public script::Object {
  public:
    // The player's bound for movies before version 10, each side.
    static constexpr int kMaxSide = 2880;

    // Pixels all BitmapData objects together may hold, so a script cannot exhaust memory by
    // making many of the largest.
    static constexpr int64_t kMaxLiveBytes = 512LL * 1024 * 1024;

    using Object::Object;
    ~BitmapDataObject() override;
    BitmapDataObject(const BitmapDataObject&) = delete;
    BitmapDataObject& operator=(const BitmapDataObject&) = delete;

    // Gives the object a new picture of w x h (filled later), if the budget allows.
    bool allocate(int w, int h);
    // Takes a picture made elsewhere (a copy, a movie's bitmap), if the budget allows.
    bool adopt(QImage picture);
    // Frees the picture (dispose).
    void release();
    // Whether w x h more pixels fit in what all BitmapData objects may hold.
    static bool fits(int w, int h);

    bool usable() const { return !disposed && !image.isNull(); }
    int width() const { return image.width(); }
    int height() const { return image.height(); }
    // Premultiplied ARGB as stored; straight ARGB as scripts read and write it.
    uint32_t stored(int x, int y) const {
        return reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x];
    }
    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(image.scanLine(y)); }
    void changed() {
        ++version;
        ++generation_;
    }
    // Rises with any change to any BitmapData's pixels: what shows them is drawn again.
    static uint64_t generation() { return generation_; }

    // Shared with the fills that show it (attachBitmap, beginBitmapFill), which follow later
    // changes; `image` is always this same picture.
    std::shared_ptr<QImage> pixels = std::make_shared<QImage>();
    QImage& image = *pixels; // Format_ARGB32_Premultiplied
    bool transparent = true;
    bool disposed = false;
    uint64_t version = 0; // counts changes, so what shows the image knows to refresh

  private:
    void recount();
    int64_t counted_ = 0;
    static inline uint64_t generation_ = 0;
};

// Straight to premultiplied and back as the player rounds them.
uint32_t premultiply(uint32_t argb);
uint32_t unpremultiply(uint32_t pm);

} // namespace engine
