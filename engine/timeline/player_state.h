// The running state of a movie: one display list per timeline instance (the root, every sprite
// and button on stage), and the rules that move timelines from frame to frame.
#pragma once

#include "engine/engine.h"
#include "engine/swf/movie_data.h"

#include <map>
#include <memory>
#include <vector>

namespace engine {

struct TimelineInstance;

// Counts live display objects so that a hostile movie cannot build an endless display tree.
class ObjectToken {
  public:
    ObjectToken() = default;
    explicit ObjectToken(int* counter) : c_(counter) { ++*c_; }
    ObjectToken(ObjectToken&& o) noexcept : c_(o.c_) { o.c_ = nullptr; }
    ObjectToken& operator=(ObjectToken&& o) noexcept {
        if (this != &o) {
            release();
            c_ = o.c_;
            o.c_ = nullptr;
        }
        return *this;
    }
    ObjectToken(const ObjectToken&) = delete;
    ObjectToken& operator=(const ObjectToken&) = delete;
    ~ObjectToken() { release(); }

  private:
    void release() {
        if (c_)
            --*c_;
        c_ = nullptr;
    }
    int* c_ = nullptr;
};

struct DisplayObject {
    int depth = 0;
    int characterId = 0;
    const swf::Character* character = nullptr;
    swf::Matrix matrix;
    swf::ColorTransform colorTransform;
    int ratio = 0;
    int clipDepth = 0;
    QString name;
    int blendMode = 0;
    bool cacheAsBitmap = false;
    bool visible = true;
    QByteArray filters;
    int placeFrame = -1; // the parent's frame that created it; kept objects survive rebuilds
    std::shared_ptr<TimelineInstance> child; // sprites and buttons
    ObjectToken token;
};

struct TimelineInstance : std::enable_shared_from_this<TimelineInstance> {
    const swf::Timeline* timeline = nullptr; // none for a button's fixed state
    int frame = 0;
    bool playing = true;
    int nesting = 0;
    TimelineInstance* parent = nullptr;
    std::map<int, DisplayObject> list;

    int frameCount() const { return timeline ? static_cast<int>(timeline->frames.size()) : 1; }
};

} // namespace engine

namespace engine {

namespace sound {
class SoundStage;
}

class PlayerState {
  public:
    static constexpr int kMaxNesting = 32;
    static constexpr int kMaxObjects = 20000;

    explicit PlayerState(const MovieData& movie);

    const MovieData& movie;
    std::shared_ptr<TimelineInstance> root;
    bool loop = true;
    sound::SoundStage* sound = nullptr; // where frames start their sounds; none: silent
    bool frameSounds = true;            // false while the player seeks: landing is silent
    ScriptSetup scripts;                // where trace() goes, the movie's _url
    double clockMs = 0;                 // movie time, one frame interval a tick

    // The time one frame takes at the movie's rate, in ms; a movie without a usable rate (0)
    // takes a twelfth of a second a frame, faster than 1000 frames a second none does.
    double frameInterval() const;

    // Shows frame 0 of the root (its tags and actions).
    void start();
    // One tick: every playing timeline moves on a frame, then queued actions run.
    void tick();
    // Moves a timeline to a frame (clamped), running the tags between and the target's actions.
    void gotoFrame(TimelineInstance& t, int frame);
    void runQueuedActions();

  private:
    void tickInstance(TimelineInstance& t);
    void stepTo(TimelineInstance& t, int frame);
    void runFrameTags(TimelineInstance& t, int frame);
    void place(TimelineInstance& t, const swf::PlaceRecord& p, int frame);
    void initObject(TimelineInstance& parent, DisplayObject& obj);
    void queueActions(TimelineInstance& t, int frame);
    void startFrameSounds(const TimelineInstance& t, int frame);
    void runActions(TimelineInstance& t, const std::vector<swf::Action>& actions);
    std::shared_ptr<TimelineInstance> resolve(TimelineInstance& from, const QString& path);

    int objects_ = 0;
    struct Queued {
        std::weak_ptr<TimelineInstance> target;
        int frame;
    };
    std::vector<Queued> queue_;
};

} // namespace engine
