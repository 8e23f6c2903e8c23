#include "engine/timeline/script_stage.h"

namespace engine {

void installNetStream(ScriptStage&, script::Object&) {}

} // namespace engine
