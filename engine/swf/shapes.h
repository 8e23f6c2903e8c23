// DefineShape 1-4 and DefineMorphShape 1-2: styles and edge records into ShapeGeometry.
#pragma once

#include "engine/swf/movie_data.h"
#include "engine/swf/reader.h"

namespace engine::swf {

// version: 1..4 for DefineShape, DefineShape2, 3, 4. The reader is past the character id.
ShapeChar parseShape(Reader& r, int version);
// version: 1 or 2. The reader is past the character id.
MorphShapeChar parseMorphShape(Reader& r, int version);
// The morph's geometry at ratio 0..65535.
ShapeGeometry morphGeometry(const MorphShapeChar& m, int ratio);

} // namespace engine::swf
