// The running state of a movie: one display list per timeline instance (the root, every sprite
// and button on stage), and the rules that move timelines from frame to frame. The movie's
// scripts run through a ScriptStage, which this state owns.
#pragma once

#include "engine/engine.h"
#include "engine/swf/movie_data.h"
#include "engine/timeline/display_changes.h"
#include "engine/timeline/recycled_blocks.h"

#include <QHash>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QImage;

namespace engine {

namespace script {
class Object;
}

struct TimelineInstance;
class Drawing;
class TextField;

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
    int placeFrame = -1;   // the parent's frame that created it; kept objects survive rebuilds
    bool scripted = false; // made by a script (attachMovie, ...)
    bool swapped = false;  // moved by swapDepths: the timeline's moves leave it where it is
    const MovieData* owner = nullptr; // content of another movie (a loaded one); none: the parent's
    uint32_t revision = 0;            // moved on by DisplayChanges::mark(object)
    std::shared_ptr<TimelineInstance> child; // sprites and buttons
    std::shared_ptr<TextField> text;         // edit text fields: their live content
    ObjectToken token;
    // Objects that a movie of version 5 or older placed earlier at this same depth, the oldest
    // first. They stay on stage above this one, the newest (the last) just above it, and the
    // newest comes back to the depth when this one is removed.
    std::vector<DisplayObject> stacked;
    // A video's picture from a script's stream (NetStream), drawn instead of its own frames.
    std::shared_ptr<const QImage> scriptedPicture;
};

// Script-facing scale and rotation of a display object, kept apart from its matrix once a
// script sets one of them, so that setting _xscale keeps _rotation as it was.
struct ScriptTransform {
    bool valid = false;
    double xscale = 100, yscale = 100, rotation = 0; // percent, percent, degrees
};

// A timeline's display list by depth. Its entries come from recycled blocks: clips that scripts
// make and remove by the thousand reuse what the removed ones freed.
using DisplayList = std::map<int, DisplayObject, std::less<int>,
                             RecyclingAllocator<std::pair<const int, DisplayObject>>>;

struct TimelineInstance : std::enable_shared_from_this<TimelineInstance> {
    // A new instance, in a recycled block (use this rather than make_shared: the script
    // object's weak reference would hold all of the instance's memory until it is collected).
    static std::shared_ptr<TimelineInstance> make();
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    const swf::Timeline* timeline = nullptr; // none for a button's fixed state
    int frame = 0;
    int furthest = 0; // the furthest frame it has played
    bool playing = true;
    int nesting = 0;
    TimelineInstance* parent = nullptr;
    DisplayList list;

    const MovieData* owner = nullptr; // the movie whose ids its timeline uses (imports differ)

    // Scripts
    int characterId = 0;              // the sprite's id (0: the root, or made empty by script)
    int depth = 0;                    // its key in the parent's list
    script::Object* object = nullptr; // the MovieClip object scripts see
    const std::vector<swf::ClipAction>* clipActions = nullptr; // onClipEvent handlers
    uint64_t created = 0; // creation order: newer clips run their frames first
    bool removed = false; // off the timeline: runs no more scripts but its unload handlers
    bool parked = false;  // removed, but kept on a negative depth until its unload has run
    bool loaded = false;  // its load event has been sent
    int level = 0;        // the level whose tree it is in (_level0, _level1, ...)
    int buttonState = 1;  // a button's state shown (swf::ButtonState: up, over or down)
    ScriptTransform transform;
    std::shared_ptr<Drawing> drawing; // what scripts drew into it, below its children; or none
    // setMask: the clip whose shape cuts this one, and the clip this one cuts (a clip that
    // masks is not drawn itself).
    std::weak_ptr<TimelineInstance> mask, masking;
    bool lockRoot = false; // _lockroot: _root inside it means this clip
    // A level's root has no place in a parent's list: where scripts move, scale, fade or hide
    // it is kept here.
    DisplayObject rootPlace;

    // Children by instance name, for scripts' lookups: rebuilt when the list's size or
    // listVersion (raised where entries are renamed or replaced) changed since; the common
    // changes (a clip made or removed by script) keep it up to date instead.
    uint64_t listVersion = 0;
    void listChanged() { ++listVersion; }
    void nameAdded(const QString& name, int depth);
    void nameRemoved(const QString& name, int depth);
    struct NameIndex {
        uint64_t version = ~uint64_t(0);
        size_t size = 0;
        bool caseSensitive = true;
        bool repeated = false;      // some name is held by more than one entry
        QHash<QString, int> depths; // the first depth holding each name
        bool current(const TimelineInstance& t) const {
            return version == t.listVersion && size == t.list.size();
        }
    };
    mutable NameIndex names;

    int frameCount() const { return timeline ? static_cast<int>(timeline->frames.size()) : 1; }
    bool isButton() const { return timeline == nullptr; }
    // The entry in the parent's list that shows this instance, or null (the root, removed).
    DisplayObject* display() const;
};

} // namespace engine

namespace engine {

namespace sound {
class SoundStage;
}
class ScriptStage;
class InputStage;

// The drawing quality a movie asks for, over the one its host chose.
struct MovieQuality {
    std::optional<Quality> chosen; // a level the movie set (_quality); none: the host's
    bool toggled = false;          // ToggleQuality: low becomes high, any other level low

    Quality over(Quality host) const {
        const Quality q = chosen.value_or(host);
        if (!toggled)
            return q;
        return q == Quality::Low ? Quality::High : Quality::Low;
    }
};

class PlayerState {
  public:
    static constexpr int kMaxNesting = 32;
    static constexpr int kMaxObjects = 20000;
    // Depths as scripts number them are the file's depths less this.
    static constexpr int kDepthOffset = 16384;

    explicit PlayerState(const MovieData& movie);
    ~PlayerState();

    const MovieData& movie;
    std::shared_ptr<TimelineInstance> root;
    std::map<int, std::shared_ptr<TimelineInstance>> levels; // loaded movies' _level1 and up
    bool loop = true;
    sound::SoundStage* sound = nullptr; // where frames start their sounds; none: silent
    bool frameSounds = true;            // false while the player seeks: landing is silent
    // The mixer's group whose settings govern the sounds a clip's frames start (a script's
    // Sound object on it or on a clip around it); none or 0: only the movie's settings.
    std::function<int(const TimelineInstance&)> soundGroupOf;
    MovieQuality quality;
    ScriptSetup scripts; // where trace() goes, the movie's _url
    double clockMs = 0;  // movie time, one frame interval a tick
    // Marked by everything that changes what the stage shows.
    DisplayChanges changes;

    // The time one frame takes at the movie's rate, in ms; a movie without a usable rate (0)
    // takes a twelfth of a second a frame, faster than 1000 frames a second none does.
    double frameInterval() const;

    // Shows frame 0 of the root (its tags and actions).
    void start();
    // One tick: every playing timeline moves on a frame, then queued actions run, then the
    // scripts' timers.
    void tick();
    // Moves a timeline to a frame (clamped), running the tags between and the target's actions.
    void gotoFrame(TimelineInstance& t, int frame);
    void runQueuedActions();

    ScriptStage& stage() { return *stage_; }
    // The pointer, the keys, focus and drags (made on first use).
    InputStage& input();
    // Shows a button's up, over or down state (swf::ButtonState), making what it shows anew.
    void showButtonState(TimelineInstance& button, int state);

    // ---- what scripts do to the display list
    // A new clip of a sprite (characterId 0: empty) at a file depth of `parent`, replacing what
    // is there. Null when the tree is full or the character is no sprite. `prepare` sees the
    // new clip once it has its class and before its constructor runs.
    TimelineInstance* createClip(TimelineInstance& parent, int characterId, int depth,
                                 const QString& name,
                                 const std::vector<swf::ClipAction>* clipActions = nullptr,
                                 const std::function<void(TimelineInstance&)>& prepare = {});
    // Takes a clip off the stage (its unload event follows).
    void removeClip(TimelineInstance& clip);
    // Puts a sprite of another movie (a loaded movie's root) in place of a clip, keeping its
    // name, depth, transform, clip event handlers and script object (without its variables);
    // the old content unloads.
    TimelineInstance* replaceClip(TimelineInstance& clip, const MovieData* movie,
                                  const swf::Character& sprite, int characterId);
    // Shows a loaded movie as a level (0 replaces the stage's root); null: nothing to show.
    TimelineInstance* loadLevel(int level, const MovieData* movie, const swf::Timeline& timeline);
    void unloadLevel(int level);
    // The root of the level a clip is in.
    TimelineInstance* levelRoot(const TimelineInstance& t) const;
    // Moves a clip to another depth of its parent, swapping with what is there.
    void swapDepths(TimelineInstance& clip, int depth);
    // Every clip on stage, newest first (the order frames run in).
    std::vector<std::shared_ptr<TimelineInstance>> clipsNewestFirst() const;

  private:
    void advanceInstance(TimelineInstance& t);
    void stepTo(TimelineInstance& t, int frame);
    void rebuildTo(TimelineInstance& t, int frame);
    void rebuildList(TimelineInstance& t, int frame);
    // Runs a frame's control tags; with `land`, also queues the frame's actions in their place
    // among the tags.
    void runFrameTags(TimelineInstance& t, int frame, bool land);
    // A DoInitAction: runs the first time a timeline of its movie reaches it, once for its
    // sprite.
    void runInitAction(TimelineInstance& t, const swf::InitActionBlock& b);
    // Clips a timeline places get their class, construct handlers and constructor once the
    // tags of the frame that places them have run (its init actions among them): places
    // that run tags open and close a placing scope; the outermost runs what waits from `from`.
    void openPlacing() { ++placing_; }
    void closePlacing();
    void constructPending(size_t from);
    void constructPlaced(TimelineInstance& c, bool adopt = true);
    // clipActions: the handlers the new object gets, when not the record's own (the record
    // may be a merged copy that does not outlive the call).
    void place(TimelineInstance& t, const swf::PlaceRecord& p, int frame,
               const std::vector<swf::ClipAction>* clipActions = nullptr);
    // Takes the object at a depth off the list; one stacked beneath it (movies of version 5
    // and older) takes its place.
    void removeAt(TimelineInstance& t, int depth);
    // Takes parked clips off their parents once their unload handlers have run.
    void dropParked();
    void initObject(TimelineInstance& parent, DisplayObject& obj,
                    const std::vector<swf::ClipAction>* clipActions,
                    const std::function<void(TimelineInstance&)>* prepare = nullptr);
    void startFrameSounds(const TimelineInstance& t, int frame);
    void collectClips(const std::shared_ptr<TimelineInstance>& t,
                      std::vector<std::shared_ptr<TimelineInstance>>& out) const;

    int objects_ = 0;
    uint64_t created_ = 0;
    int unnamed_ = 0;
    std::set<std::pair<const MovieData*, int>> initDone_; // sprites whose init actions ran
    int placing_ = 0;
    std::vector<std::weak_ptr<TimelineInstance>> toConstruct_; // placed, construction waits
    std::vector<std::weak_ptr<TimelineInstance>> parked_;
    std::unique_ptr<ScriptStage> stage_;
    std::unique_ptr<InputStage> input_;
};

} // namespace engine
