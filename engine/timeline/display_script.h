// The script classes that reach the display list from beside MovieClip: Color, flash.geom's
// ColorTransform and Transform, flash.filters and flash.display.BitmapData.
#pragma once

#include "engine/script/function.h"
#include "engine/script/machine.h"

namespace engine {

class ScriptStage;

// flash.geom.ColorTransform's object: multipliers then offsets, red, green, blue, alpha.
class ColorTransformObject : public script::Object {
  public:
    using Object::Object;
    double v[8] = {1, 1, 1, 1, 0, 0, 0, 0};
};

// Everything below, installed once the MovieClip class exists.
void installDisplayScript(ScriptStage& stage);

void installColorClasses(ScriptStage& stage, script::Object& global);
void installFilterClasses(ScriptStage& stage, script::Object* clipProto);
void installBitmapData(ScriptStage& stage);
void installBitmapClipMethods(ScriptStage& stage, script::Object* clipProto);
// BitmapData.applyFilter(source, sourceRect, destPoint, filter) and
// generateFilterRect(sourceRect, filter).
script::Value applyFilterToBitmap(script::Call& c);
script::Value filterRectOfBitmap(script::Call& c);
// A new flash.geom.Transform of the clip.
script::Value transformOfClip(ScriptStage& stage, script::Object* clip);

} // namespace engine
