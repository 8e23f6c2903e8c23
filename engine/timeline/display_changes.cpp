/*
 * Bumps the object's revision and the shared change count together.
 */
#include "engine/timeline/display_changes.h"

#include "engine/timeline/player_state.h"

namespace engine {

void DisplayChanges::mark(DisplayObject& changed) {
    ++changed.revision;
    ++count_;
}

} // namespace engine
