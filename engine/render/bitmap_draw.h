// Bitmap fills: a picture laid into a shape by its fill matrix, tiled or shown once.
#pragma once

#include "engine/render/render_context.h"
#include "engine/swf/movie_data.h"

#include <QPainterPath>

#include <cstdint>
#include <unordered_map>

namespace engine::render {

// Copies of pictures made for drawing them, kept while they are drawn so that no frame makes
// them again: a picture shown once with its edge pixels repeated around it, a tinted picture.
class PreparedBitmaps {
  public:
    // The picture under a colour transform (on its straight colours, as the movie's), with
    // `edge` pixels of its outermost ones repeated on every side. One copy a picture and edge
    // is kept: a tint that changes every frame is made again each frame, but holds no more.
    // level n > 0: the picture scaled down by 2^n first, each pixel the mean of those it
    // covers, for drawing it smoothed at a small fraction of its size.
    const QImage& prepared(const QImage& picture, const swf::ColorTransform& cx, int edge,
                           int level = 0);
    // Copies not drawn for a while are dropped: a slide show holds the pictures it shows.
    void endFrame();

  private:
    struct Entry {
        swf::ColorTransform cx;
        QImage image;
        uint64_t lastUsed = 0;
    };
    std::unordered_map<uint64_t, Entry> copies_;
    uint64_t frame_ = 0;
};

// The painter's transform maps the shape's twips to the device.
void fillBitmap(RenderContext& ctx, const QPainterPath& path, const swf::FillStyle& fill,
                const swf::ColorTransform& cx);

} // namespace engine::render
