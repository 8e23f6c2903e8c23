#include "engine/timeline/sound_scopes.h"

#include "engine/sound/sound_stage.h"

namespace engine {

namespace {

sound::SoundTransform combine(const sound::SoundTransform& outer,
                              const sound::SoundTransform& inner) {
    // The inner transform mixes first; the outer one mixes its result.
    sound::SoundTransform t;
    t.volume = outer.volume * inner.volume;
    t.leftToLeft = outer.leftToLeft * inner.leftToLeft + outer.rightToLeft * inner.leftToRight;
    t.rightToLeft = outer.leftToLeft * inner.rightToLeft + outer.rightToLeft * inner.rightToRight;
    t.leftToRight = outer.leftToRight * inner.leftToLeft + outer.rightToRight * inner.leftToRight;
    t.rightToRight =
        outer.leftToRight * inner.rightToLeft + outer.rightToRight * inner.rightToRight;
    return t;
}

} // namespace

SoundScopes::Entry& SoundScopes::entry(TimelineInstance& t) {
    auto it = clips_.find(&t);
    // An address reused by a new clip is a new scope.
    if (it != clips_.end() && it->second.clip.lock().get() != &t)
        clips_.erase(it), it = clips_.end();
    if (it == clips_.end()) {
        std::erase_if(clips_, [](const auto& e) { return e.second.clip.expired(); });
        Entry e;
        e.clip = t.weak_from_this();
        e.group = nextGroup_++;
        it = clips_.emplace(&t, e).first;
    }
    return it->second;
}

int SoundScopes::governing(const TimelineInstance& t) const {
    int nesting = 0;
    for (const TimelineInstance* p = &t; p && nesting <= PlayerState::kMaxNesting;
         p = p->parent, ++nesting)
        if (auto it = clips_.find(p); it != clips_.end() && it->second.clip.lock().get() == p)
            return it->second.group;
    return 0;
}

void SoundScopes::apply(sound::SoundStage& stage) {
    stage.setTransform(0, global_.mix());
    for (auto& [key, e] : clips_) {
        std::shared_ptr<TimelineInstance> clip = e.clip.lock();
        if (!clip)
            continue;
        sound::SoundTransform t = e.scope.mix();
        for (TimelineInstance* p = clip->parent; p; p = p->parent)
            if (auto up = clips_.find(p); up != clips_.end() && up->second.clip.lock().get() == p)
                t = combine(up->second.scope.mix(), t);
        stage.setTransform(e.group, t);
    }
}

} // namespace engine
