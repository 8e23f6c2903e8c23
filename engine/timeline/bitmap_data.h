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

    using Object::Object;

    bool usable() const { return !disposed && !image.isNull(); }
    int width() const { return image.width(); }
    int height() const { return image.height(); }
    // Premultiplied ARGB as stored; straight ARGB as scripts read and write it.
    uint32_t stored(int x, int y) const {
        return reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x];
    }
    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(image.scanLine(y)); }
    void changed() { ++version; }

    // Shared with the fills that show it (attachBitmap, beginBitmapFill), which follow later
    // changes; `image` is always this same picture.
    std::shared_ptr<QImage> pixels = std::make_shared<QImage>();
    QImage& image = *pixels; // Format_ARGB32_Premultiplied
    bool transparent = true;
    bool disposed = false;
    uint64_t version = 0; // counts changes, so what shows the image knows to refresh
};

// Straight to premultiplied and back as the player rounds them.
uint32_t premultiply(uint32_t argb);
uint32_t unpremultiply(uint32_t pm);

} // namespace engine
