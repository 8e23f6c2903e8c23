// Draws display lists: each object under its matrix and colour transform, masks by clip depth.
#pragma once

#include "engine/render/render_context.h"
#include "engine/timeline/player_state.h"

namespace engine::render {

// Twips of the stage to device pixels of the viewport, as the scale mode and zoom say.
QTransform stageTransform(const MovieInfo& info, const QRect& viewport, const ViewOptions& view);

// world maps the instance's twips to the device.
void drawInstance(RenderContext& ctx, const TimelineInstance& inst, const QTransform& world,
                  const swf::ColorTransform& cx);

} // namespace engine::render
