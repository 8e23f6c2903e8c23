// Draws display lists: each object under its matrix and colour transform, masks by clip depth.
#pragma once

#include "engine/render/bitmap_cache.h"
#include "engine/render/bitmap_draw.h"
#include "engine/render/render_context.h"
#include "engine/timeline/player_state.h"
#include "engine/video/track.h"

#include <unordered_set>

namespace engine::render {

// Twips of the stage to device pixels of the viewport, as the scale mode and zoom say.
QTransform stageTransform(const MovieInfo& info, const QRect& viewport, const ViewOptions& view);

// A player's cached objects. Entries of objects not drawn in a frame are dropped after it, so
// objects that left the display list do not hold memory.
struct FrameCache {
    BitmapCache bitmaps;
    video::Tracks videos; // the decoders of placed videos
    PreparedBitmaps prepared;
    std::unordered_set<const void*> drawn, drawnBefore;
    uint64_t renders = 0; // cached objects drawn afresh, for measuring

    void endFrame();
};

// A fingerprint of what an object shows, apart from its own place on the device: it changes
// whenever the object or anything under it changes.
uint64_t contentStamp(const DisplayObject& obj, const swf::ColorTransform& cx);

// world maps the instance's twips to the device.
void drawInstance(RenderContext& ctx, const TimelineInstance& inst, const QTransform& world,
                  const swf::ColorTransform& cx);

} // namespace engine::render
