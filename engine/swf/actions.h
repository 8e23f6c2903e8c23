// A scanner for frame-action bytecode that keeps only what drives a timeline: stop, play,
// the goto family and tell-target. Everything else is stepped over; the script engine that
// runs the rest comes later.
#pragma once

#include "engine/swf/movie_data.h"
#include "engine/swf/reader.h"

#include <vector>

namespace engine::swf {

std::vector<Action> scanActions(Reader& r);

} // namespace engine::swf
