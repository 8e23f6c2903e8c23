// Placed videos: the stream's current picture stretched over the size the stream declares,
// drawn like a bitmap under the object's matrix and colour transform.
#pragma once

#include "engine/render/render_context.h"
#include "engine/swf/video.h"
#include "engine/timeline/player_state.h"

namespace engine::render {

// The rectangle a video covers, in the object's twips.
QRectF videoBounds(const swf::VideoStreamChar& stream);

// The painter's transform maps the object's twips to the device.
void drawVideo(RenderContext& ctx, const DisplayObject& obj, const swf::VideoStreamChar& stream,
               const swf::ColorTransform& cx);

} // namespace engine::render
