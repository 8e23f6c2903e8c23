// Installs the display-side script classes and the clip properties they bring.
#include "engine/timeline/display_script.h"

#include "engine/timeline/script_stage.h"

namespace engine {

using script::Call;
using script::Machine;
using script::Object;
using script::Value;

namespace {

// Reads clip.transform: a new Transform of the clip or button; on anything that is not a clip
// instance it reads undefined.
Value clipTransformGet(Call& c) {
    Object* clip = c.thisObject();
    if (!clip || !ScriptStage::instanceOf(clip))
        return Value();
    return transformOfClip(static_cast<ScriptStage&>(c.machine.host()), clip);
}

Value clipTransformSet(Call& c) {
    // Assigning a Transform copies its matrix and colour transform onto this clip.
    Object* clip = c.thisObject();
    // An argument that is not an object makes the assignment do nothing.
    Object* from = c.arg(0).asObject();
    if (!clip || !from || !ScriptStage::instanceOf(clip))
        return Value();
    Machine& m = c.machine;
    // The copy goes into the clip's own Transform, not straight into the clip's matrix, and stops
    // if that Transform cannot be made.
    Value mine = transformOfClip(static_cast<ScriptStage&>(m.host()), clip);
    if (!mine.isObject())
        return Value();
    // Only matrix and colorTransform are copied; any other property of the given object is
    // ignored.
    for (const char16_t* n : {u"matrix", u"colorTransform"}) {
        const script::Name name = m.name(QStringView(n));
        m.set(mine.object(), name, m.get(from, name));
    }
    return Value();
}

} // namespace

// Colour classes go in first, as they need only the global object; everything after depends on
// MovieClip.prototype being found.
void installDisplayScript(ScriptStage& stage) {
    Machine& m = stage.machine();
    Object& global = *m.global();
    installColorClasses(stage, global);

    Object* clipClass = m.get(&global, m.name(u"MovieClip")).asObject();
    Object* clipProto = clipClass ? m.get(clipClass, m.name(u"prototype")).asObject() : nullptr;
    if (!clipProto)
        return;
    // Button may be missing, and then only MovieClip gets the transform property.
    Object* buttonClass = m.get(&global, m.name(u"Button")).asObject();
    Object* buttonProto =
        buttonClass ? m.get(buttonClass, m.name(u"prototype")).asObject() : nullptr;
    for (Object* proto : {clipProto, buttonProto})
        if (proto)
            m.defineAccessor(proto, u"transform", clipTransformGet, clipTransformSet,
                             script::attr::Hidden | script::attr::Version8Up);
    // Filters and bitmap methods attach to MovieClip.prototype alone, not to Button's.
    installFilterClasses(stage, clipProto);
    installBitmapData(stage);
    installBitmapClipMethods(stage, clipProto);
}

} // namespace engine
