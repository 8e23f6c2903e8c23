// The media classes scripts see: Sound, and the video side (NetConnection, NetStream, Video,
// Camera, Microphone).
#include "engine/timeline/script_stage.h"

namespace engine {

void installSound(ScriptStage& stage, script::Object& global);     // sound_class.cpp
void installNetStream(ScriptStage& stage, script::Object& global); // netstream_class.cpp

void installMedia(ScriptStage& stage, script::Object& global) {
    installSound(stage, global);
    installNetStream(stage, global);
}

} // namespace engine
