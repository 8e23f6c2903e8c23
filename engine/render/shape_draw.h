// Fills and strokes a shape's cached paths with its styles under a colour transform.
#pragma once

#include "engine/render/render_context.h"
#include "engine/swf/types.h"

namespace engine::render {

// The painter's transform maps the shape's twips to the device.
void drawShape(RenderContext& ctx, const swf::ShapeGeometry& geometry, const swf::ShapePaths& paths,
               const swf::ColorTransform& cx);

} // namespace engine::render
