// Edges into fillable regions and strokes: the one place where a shape's outline is decided.
#pragma once

#include "engine/swf/movie_data.h"

namespace engine::render {

// Each fill style gets the closed regions it covers, built from the edges that have it on
// either side; each line style gets its strokes in drawing order.
swf::ShapePaths buildShapePaths(const swf::ShapeGeometry& g);

// The cached paths of a shape or of a morph at the given ratio.
const swf::ShapePaths& shapePaths(const swf::ShapeChar& s);
const swf::ShapePaths& morphPaths(const swf::MorphShapeChar& m, int ratio,
                                  const swf::ShapeGeometry** geometry);
// Everything the paths' fills cover, as one path (made once, on first use).
const QPainterPath& maskOutline(const swf::ShapePaths& paths);

} // namespace engine::render
