// Keeps streamed sound in step with the timelines that carry it. A stream plays from the frame
// its timeline is on and reads its blocks ahead by itself; the timeline side only says when
// it starts again elsewhere (a jump, a seek) or falls silent (a pause, a removed clip).
#pragma once

#include "engine/engine.h"
#include "engine/timeline/player_state.h"

#include <memory>
#include <optional>
#include <vector>

namespace engine {

namespace sound {
class SoundStage;
}

class StreamSync {
  public:
    explicit StreamSync(const MovieData& movie);

    // Looks at every timeline that has a stream and starts, restarts or stops its sound.
    void sync(PlayerState& state, sound::SoundStage& stage);
    // The player seeked: the root's stream starts again at the new frame.
    void seeked() { seeked_ = true; }
    // Every sound was stopped: streams wait for their timeline to move on before sounding.
    void silenced();
    // The root moved on a frame.
    void advanced() { ++rootAdvances_; }

    // The root's stream now playing: its key and the frames the root has moved since it began.
    struct RootStream {
        uint64_t key = 0;
        int64_t advances = 0;
        int64_t postedAt = 0; // the stage's output frame when the start was asked for
    };
    std::optional<RootStream> root() const;

  private:
    struct Tracked {
        std::weak_ptr<TimelineInstance> instance;
        bool isRoot = false;
        uint64_t key = 0; // 0: not sounding
        int lastFrame = -1;
        int waitFrame = -1; // silenced on this frame: sounds again once the frame changes
    };
    void discover(TimelineInstance& t);
    void start(Tracked& s, TimelineInstance& t, sound::SoundStage& stage, bool loop);

    bool spriteStreams_ = false; // some sprite carries a stream: look through the display list
    bool rootStream_ = false;
    bool seeked_ = false;
    uint64_t nextKey_ = 1;
    int64_t rootAdvances_ = 0;
    int64_t rootPostedAt_ = 0;
    int silences_ = 0;
    std::vector<Tracked> tracked_;
};

} // namespace engine
