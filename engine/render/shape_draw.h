// Fills and strokes a shape's cached paths with its styles under a colour transform.
#pragma once

#include "engine/render/render_context.h"
#include "engine/swf/types.h"

namespace engine::render {

// The painter's transform maps the shape's twips to the device. strokeShift lays strokes half a
// pixel right and down, on pixel centres, as the player draws what older movies' scripts draw.
void drawShape(RenderContext& ctx, const swf::ShapeGeometry& geometry, const swf::ShapePaths& paths,
               const swf::ColorTransform& cx, bool strokeShift = false);

} // namespace engine::render
