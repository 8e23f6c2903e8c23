// What a button shows: the records of its up, over or down state, made anew as the pointer
// moves it from one state to another.
#include "engine/timeline/input_stage.h"
#include "engine/timeline/player_state.h"

namespace engine {

InputStage& PlayerState::input() {
    if (!input_)
        input_ = std::make_unique<InputStage>(*this);
    return *input_;
}

void PlayerState::showButtonState(TimelineInstance& c, int state) {
    if (c.buttonState == state || !c.isButton())
        return;
    const DisplayObject* d = c.display();
    const auto* b = d && d->character ? std::get_if<swf::ButtonChar>(d->character) : nullptr;
    if (!b)
        return;
    c.buttonState = state;
    std::map<int, const swf::ButtonRecord*> wanted;
    for (const swf::ButtonRecord& r : b->records)
        if (r.states & state)
            wanted.emplace(r.depth, &r);
    // What the new state shows as well stays as it is (a sprite keeps playing); the rest goes.
    std::vector<int> gone;
    for (const auto& [depth, o] : c.list) {
        auto it = wanted.find(depth);
        if (depth < 0 || it == wanted.end() || it->second->characterId != o.characterId)
            gone.push_back(depth);
    }
    for (int depth : gone)
        if (depth >= 0)
            removeAt(c, depth);
    openPlacing();
    for (const auto& [depth, r] : wanted) {
        if (c.list.count(depth))
            continue;
        if (objects_ >= kMaxObjects)
            break;
        DisplayObject o;
        o.depth = r->depth;
        o.characterId = r->characterId;
        o.character = c.owner->character(r->characterId);
        o.matrix = r->matrix;
        o.colorTransform = b->colorTransform.after(r->colorTransform);
        o.blendMode = r->blendMode.value_or(0);
        o.filters = r->filters;
        o.token = ObjectToken(&objects_);
        DisplayObject& placed = c.list[r->depth] = std::move(o);
        c.listChanged();
        initObject(c, placed, nullptr);
    }
    closePlacing();
}

} // namespace engine
