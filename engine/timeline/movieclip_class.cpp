// MovieClip.prototype: the methods scripts call on clips (timeline control, depths, clips made
// and removed by script, what the movie knows of itself).
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <cmath>
#include <optional>

namespace engine {

using script::Call;
using script::Machine;
using script::Object;
using script::Value;

namespace {

ScriptStage& stageOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host());
}

TimelineInstance* self(Call& c) {
    return ScriptStage::instanceOf(c.thisValue);
}

Value clipValue(TimelineInstance* t) {
    return t && t->object ? Value(t->object) : Value();
}

// A depth argument as scripts give it, or nothing when it is no usable number.
std::optional<int> depthArg(Call& c, size_t i) {
    const double d = c.number(i);
    if (!std::isfinite(d))
        return std::nullopt;
    return static_cast<int>(std::clamp(d, -2147000000.0, 2147000000.0)) + PlayerState::kDepthOffset;
}

// Copies an init object's properties onto a new clip, as attachMovie and duplicateMovieClip do.
void copyInit(Call& c, TimelineInstance* t, const Value& init) {
    Object* from = init.asObject();
    if (!t || !t->object || !from)
        return;
    Machine& m = c.machine;
    for (const script::Name& n : m.enumerate(from))
        m.set(t->object, n, m.get(from, n));
}

Value mcPlay(Call& c) {
    if (TimelineInstance* t = self(c))
        t->playing = true;
    return Value();
}

Value mcStop(Call& c) {
    if (TimelineInstance* t = self(c))
        t->playing = false;
    return Value();
}

Value mcNextFrame(Call& c) {
    if (TimelineInstance* t = self(c))
        stageOf(c).nextFrame(t->object);
    return Value();
}

Value mcPrevFrame(Call& c) {
    if (TimelineInstance* t = self(c))
        stageOf(c).prevFrame(t->object);
    return Value();
}

Value mcGotoAndPlay(Call& c) {
    if (TimelineInstance* t = self(c); t && c.count() > 0)
        stageOf(c).gotoValue(*t, c.arg(0), true);
    return Value();
}

Value mcGotoAndStop(Call& c) {
    if (TimelineInstance* t = self(c); t && c.count() > 0)
        stageOf(c).gotoValue(*t, c.arg(0), false);
    return Value();
}

Value mcGetDepth(Call& c) {
    TimelineInstance* t = self(c);
    if (!t || !t->parent)
        return t ? Value(-PlayerState::kDepthOffset) : Value();
    return Value(t->depth - PlayerState::kDepthOffset);
}

Value mcGetNextHighestDepth(Call& c) {
    TimelineInstance* t = self(c);
    if (!t)
        return Value();
    int next = 0;
    if (!t->list.empty())
        next = std::max(0, t->list.rbegin()->first - PlayerState::kDepthOffset + 1);
    return Value(next);
}

Value mcGetInstanceAtDepth(Call& c) {
    TimelineInstance* t = self(c);
    const auto depth = depthArg(c, 0);
    if (!t || !depth || c.count() == 0)
        return Value();
    auto it = t->list.find(*depth);
    if (it == t->list.end())
        return Value();
    if (!it->second.child || !it->second.child->object)
        return Value(t->object); // a shape answers with the clip that holds it
    return Value(it->second.child->object);
}

Value mcSwapDepths(Call& c) {
    TimelineInstance* t = self(c);
    if (!t || !t->parent || c.count() == 0)
        return Value();
    int depth;
    if (TimelineInstance* other = ScriptStage::instanceOf(c.arg(0))) {
        if (other->parent != t->parent)
            return Value();
        depth = other->depth;
    } else {
        const auto d = depthArg(c, 0);
        if (!d)
            return Value();
        depth = *d;
    }
    stageOf(c).state().swapDepths(*t, depth);
    return Value();
}

Value mcCreateEmptyMovieClip(Call& c) {
    TimelineInstance* t = self(c);
    const auto depth = depthArg(c, 1);
    if (!t || !depth || c.count() < 2)
        return Value();
    return clipValue(stageOf(c).state().createClip(*t, 0, *depth, c.string(0).text()));
}

Value mcAttachMovie(Call& c) {
    TimelineInstance* t = self(c);
    const auto depth = depthArg(c, 2);
    if (!t || !depth || c.count() < 3)
        return Value();
    PlayerState& s = stageOf(c).state();
    const int id = t->owner->exportedId(c.string(0).text());
    if (!id)
        return Value();
    TimelineInstance* made = s.createClip(*t, id, *depth, c.string(1).text());
    copyInit(c, made, c.arg(3));
    return clipValue(made);
}

Value mcDuplicateMovieClip(Call& c) {
    TimelineInstance* t = self(c);
    if (!t || c.count() < 2)
        return Value();
    const double d = c.number(1);
    if (!std::isfinite(d))
        return Value();
    TimelineInstance* made = stageOf(c).duplicate(
        *t, c.string(0).text(), static_cast<int>(std::clamp(d, -2147000000.0, 2147000000.0)));
    copyInit(c, made, c.arg(2));
    return clipValue(made);
}

Value mcRemoveMovieClip(Call& c) {
    TimelineInstance* t = self(c);
    if (t && stageOf(c).removable(*t))
        stageOf(c).state().removeClip(*t);
    return Value();
}

Value mcGetBytesTotal(Call& c) {
    if (!self(c))
        return Value();
    return Value(static_cast<double>(stageOf(c).state().movie.info.fileLength));
}

Value mcGetSWFVersion(Call& c) {
    if (!self(c))
        return Value(-1);
    return Value(stageOf(c).state().movie.info.version);
}

Value mcCtor(Call&) {
    return Value();
}

} // namespace

void installMovieClipClass(ScriptStage& stage, Object* proto) {
    Machine& m = stage.machine();
    script::NativeFunction* ctor = m.newClass(mcCtor, proto);
    m.defineValue(m.global(), u"MovieClip", Value(ctor));
    struct Method {
        const char16_t* name;
        script::NativeFn fn;
        uint16_t since = 0; // version-hiding flags of methods newer players brought
    };
    using namespace script::attr;
    const Method methods[] = {
        {u"play", mcPlay},
        {u"stop", mcStop},
        {u"nextFrame", mcNextFrame},
        {u"prevFrame", mcPrevFrame},
        {u"gotoAndPlay", mcGotoAndPlay},
        {u"gotoAndStop", mcGotoAndStop},
        {u"getDepth", mcGetDepth, Version6Up},
        {u"getNextHighestDepth", mcGetNextHighestDepth, Version7Up},
        {u"getInstanceAtDepth", mcGetInstanceAtDepth, Version7Up},
        {u"swapDepths", mcSwapDepths},
        {u"createEmptyMovieClip", mcCreateEmptyMovieClip, Version6Up},
        {u"attachMovie", mcAttachMovie},
        {u"duplicateMovieClip", mcDuplicateMovieClip},
        {u"removeMovieClip", mcRemoveMovieClip},
        {u"getBytesLoaded", mcGetBytesTotal},
        {u"getBytesTotal", mcGetBytesTotal},
        {u"getSWFVersion", mcGetSWFVersion},
    };
    for (const Method& me : methods)
        m.defineMethod(proto, QStringView(me.name), me.fn, Hidden | me.since);
}

} // namespace engine
