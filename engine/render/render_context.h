// What every drawing step needs to know about the frame being drawn.
#pragma once

#include "engine/engine.h"
#include "engine/swf/movie_data.h"

#include <QPainter>

namespace engine::render {

struct FrameCache; // cache-as-bitmap images kept between frames

struct RenderContext {
    const MovieData& movie;
    QPainter& painter;
    Quality quality = Quality::High;
    double stageScale = 1;        // device pixels per stage pixel, for strokes that do not scale
    FrameCache* cache = nullptr;  // none: cached objects are drawn afresh
    double* filterWork = nullptr; // filter work the frame may still spend; none: unbounded
    // Device pixels being drawn; shapes wholly outside are skipped. Empty: draw everything.
    QRect cull{};

    bool antialias() const { return quality != Quality::Low; }
    // Whether a bitmap fill is drawn smoothed; `marked`: the movie asks for it. Movies older
    // than version 8 have no way to ask: the reference player smooths their bitmaps only at
    // best quality.
    bool smoothBitmap(bool marked) const {
        return quality == Quality::Best ||
               (marked && quality == Quality::High && movie.info.version >= 8);
    }
};

// The decoded image of a bitmap character (cached), or a null image.
const QImage& bitmapImage(const MovieData& movie, int id);

} // namespace engine::render
