// The sound settings scripts give a clip (or the movie as a whole): volume and the four channel
// shares, kept as the whole numbers scripts set, however odd. A clip's settings govern its own
// scripted sounds and, multiplied down the tree, those of the clips inside it; the movie's
// govern every sound.
#pragma once

#include "engine/sound/mixer.h"
#include "engine/timeline/player_state.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

namespace engine {

namespace sound {
class SoundStage;
}

struct SoundScope {
    int32_t volume = 100;
    int32_t ll = 100, lr = 0, rr = 100, rl = 0; // percent; lr: the right input in the left

    // The player's pan, read back from the shares it last set.
    int32_t pan() const {
        const int64_t p = ll == 100 ? std::llabs(int64_t(rr)) - 100 : 100 - std::llabs(int64_t(ll));
        return static_cast<int32_t>(p);
    }
    void setPan(int32_t pan) {
        ll = pan > 0 ? static_cast<int32_t>(100 - int64_t(pan)) : 100;
        rr = pan < 0 ? static_cast<int32_t>(100 + int64_t(pan)) : 100;
        lr = rl = 0;
    }
    sound::SoundTransform mix() const {
        // Shares beyond +-100 times over are no sound a speaker can make.
        auto share = [](int32_t v) { return std::clamp<double>(v, -10000, 10000) / 100.0; };
        return {share(volume), share(ll), share(lr), share(rr), share(rl)};
    }
};

class SoundScopes {
  public:
    SoundScope& global() { return global_; }
    SoundScope& of(TimelineInstance& t) { return entry(t).scope; }
    // The mixer's group for a clip's scripted sounds (never 0, the movie's).
    int groupOf(TimelineInstance& t) { return entry(t).group; }
    // The group of the nearest clip from t outwards that has settings of its own, or 0.
    int governing(const TimelineInstance& t) const;
    // Hands every scope to the mixer: the movie's as group 0, a clip's multiplied by those of
    // the clips around it.
    void apply(sound::SoundStage& stage);

  private:
    struct Entry {
        std::weak_ptr<TimelineInstance> clip;
        SoundScope scope;
        int group = 0;
    };
    Entry& entry(TimelineInstance& t);

    SoundScope global_;
    std::map<const TimelineInstance*, Entry> clips_;
    int nextGroup_ = 1;
};

} // namespace engine
