// Glyph outlines: the SHAPE records a font stores for each glyph, turned into a path.
#pragma once

#include "engine/swf/reader.h"

#include <QPainterPath>

namespace engine::swf {

// Reads one glyph (fill and line bit counts, then edge records up to the end record) in font
// units. Glyphs carry one fill style; the outline is filled even-odd, as the player's
// rasteriser toggles a style at every edge it crosses. Throws MovieError on truncated data.
QPainterPath readGlyph(Reader& r);

} // namespace engine::swf
