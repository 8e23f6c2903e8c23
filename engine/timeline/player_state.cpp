#include "engine/timeline/player_state.h"

#include "engine/sound/sound_stage.h"
#include "engine/timeline/input_stage.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/textfield_class.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace engine {

using swf::ControlTag;

namespace {

bool isGraphic(const swf::Character* c) {
    if (!c)
        return false;
    if (std::holds_alternative<swf::ShapeChar>(*c) ||
        std::holds_alternative<swf::MorphShapeChar>(*c))
        return true;
    return std::holds_alternative<swf::TextChar>(*c);
}

// What createEmptyMovieClip shows: a sprite of one empty frame.
const swf::Character& emptySprite() {
    static const swf::Character empty = [] {
        swf::SpriteChar s;
        s.timeline.frames.emplace_back();
        return swf::Character(std::move(s));
    }();
    return empty;
}

} // namespace

namespace {
using InstanceBlocks = RecycledBlocks<sizeof(TimelineInstance), alignof(TimelineInstance)>;
}

std::shared_ptr<TimelineInstance> TimelineInstance::make() {
    return std::shared_ptr<TimelineInstance>(new TimelineInstance());
}

void* TimelineInstance::operator new(size_t size) {
    return size == sizeof(TimelineInstance) ? InstanceBlocks::take() : ::operator new(size);
}

void TimelineInstance::operator delete(void* p, size_t size) noexcept {
    if (size == sizeof(TimelineInstance))
        InstanceBlocks::give(p);
    else
        ::operator delete(p);
}

void TimelineInstance::nameAdded(const QString& name, int at) {
    // The entry is in the list already: the index was current one entry ago.
    if (names.version != listVersion || names.size + 1 != list.size()) {
        listChanged();
        return;
    }
    names.size = list.size();
    if (name.isEmpty())
        return;
    const QString key = names.caseSensitive ? name : name.toCaseFolded();
    auto it = names.depths.find(key);
    if (it == names.depths.end()) {
        names.depths.insert(key, at);
        return;
    }
    names.repeated = true;
    if (at < *it)
        *it = at;
}

void TimelineInstance::nameRemoved(const QString& name, int at) {
    // The entry has left the list: the index was current one entry ago.
    if (names.version != listVersion || names.size != list.size() + 1 || names.repeated) {
        listChanged();
        return;
    }
    names.size = list.size();
    if (name.isEmpty())
        return;
    auto it = names.depths.find(names.caseSensitive ? name : name.toCaseFolded());
    if (it != names.depths.end() && *it == at)
        names.depths.erase(it);
}

DisplayObject* TimelineInstance::display() const {
    if (!parent || (removed && !parked))
        return nullptr;
    auto it = parent->list.find(depth);
    if (it == parent->list.end() || it->second.child.get() != this)
        return nullptr;
    return &it->second;
}

PlayerState::PlayerState(const MovieData& m) : movie(m) {
    root = TimelineInstance::make();
    root->timeline = &movie.root;
    root->owner = &movie;
    root->created = created_++;
    stage_ = std::make_unique<ScriptStage>(*this);
    stage_->attach(*root);
}

PlayerState::~PlayerState() {
    input_.reset();
    // Clips hold no machine objects once the machine is gone.
    root->list.clear();
    levels.clear();
    stage_.reset();
}

double PlayerState::frameInterval() const {
    const double rate = movie.info.frameRate;
    if (!std::isfinite(rate) || rate <= 0)
        return 1000.0 / 12;
    return 1000.0 / std::min(rate, 1000.0);
}

void PlayerState::start() {
    changes.mark();
    root->list.clear();
    root->listChanged();
    root->frame = 0;
    initDone_.clear();
    runFrameTags(*root, 0, true);
    // The root's own load event follows its first frame (from SWF 6 on).
    if (movie.info.version >= 6)
        stage_->queueEvent(*root, swf::ClipEvent::Load);
    runQueuedActions();
    stage_->afterFrame();
}

void PlayerState::tick() {
    // Clips run newest first: each gets its enterFrame event, then moves on a frame. What this
    // tick creates waits for the next one; what it removes runs no more of its queued scripts.
    const auto clips = clipsNewestFirst();
    for (const auto& c : clips) {
        if (c->removed)
            continue;
        stage_->queueEvent(*c, swf::ClipEvent::EnterFrame);
        advanceInstance(*c);
    }
    runQueuedActions();
    stage_->afterFrame();
}

void PlayerState::collectClips(const std::shared_ptr<TimelineInstance>& t,
                               std::vector<std::shared_ptr<TimelineInstance>>& out) const {
    if (t->timeline)
        out.push_back(t);
    for (auto& [depth, obj] : t->list) {
        // Clips a button's state shows run their frames as any other; the button has none.
        if (obj.child)
            collectClips(obj.child, out);
        for (const DisplayObject& o : obj.stacked)
            if (o.child && o.child->timeline)
                collectClips(o.child, out);
    }
}

std::vector<std::shared_ptr<TimelineInstance>> PlayerState::clipsNewestFirst() const {
    std::vector<std::shared_ptr<TimelineInstance>> out;
    collectClips(root, out);
    for (const auto& [n, l] : levels)
        collectClips(l, out);
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a->created > b->created; });
    return out;
}

void PlayerState::advanceInstance(TimelineInstance& t) {
    if (!t.playing || !t.timeline)
        return;
    int n = t.frameCount();
    int next = t.frame + 1;
    if (next >= n) {
        if (n <= 1)
            return;
        if (&t == root.get() && !loop) {
            t.playing = false;
            return;
        }
        next = 0;
    }
    stepTo(t, next);
}

void PlayerState::gotoFrame(TimelineInstance& t, int frame) {
    if (!t.timeline || t.removed)
        return;
    frame = std::clamp(frame, 0, t.frameCount() - 1);
    if (frame == t.frame)
        return;
    stepTo(t, frame);
}

void PlayerState::stepTo(TimelineInstance& t, int frame) {
    if (frame > t.frame) {
        // Clips the frame places see it as the current frame already.
        for (int f = t.frame + 1; f <= frame; ++f) {
            t.frame = f;
            t.furthest = std::max(t.furthest, f);
            runFrameTags(t, f, f == frame);
        }
        return;
    }
    rebuildTo(t, frame);
}

void PlayerState::rebuildTo(TimelineInstance& t, int frame) {
    openPlacing();
    rebuildList(t, frame);
    closePlacing();
}

void PlayerState::rebuildList(TimelineInstance& t, int frame) {
    changes.mark();
    // Backwards: the display list the timeline shows at `frame`, worked out from the first
    // frame's tags. Objects that the same frame placed and that still stand at their depth keep
    // their own state (a sprite keeps playing); the others leave and the missing ones come.
    struct Wanted {
        swf::PlaceRecord place; // the merged state of every place record since it came
        int placeFrame = 0;
        const swf::PlaceRecord* origin = nullptr; // the record that placed it
        size_t tagIndex = 0;                      // its place among its frame's tags
    };
    std::map<int, Wanted> wanted;
    // Movies of version 5 and older keep older objects beneath a depth's newest one: those
    // waiting there, the oldest first.
    const bool stacking = movie.info.version <= 5;
    std::map<int, std::vector<Wanted>> beneath;
    for (int f = 0; f <= frame; ++f) {
        const auto& tags = t.timeline->frames[static_cast<size_t>(f)].tags;
        for (size_t i = 0; i < tags.size(); ++i) {
            const ControlTag& tag = tags[i];
            if (tag.kind == ControlTag::Remove) {
                auto b = beneath.find(tag.place.depth);
                if (b != beneath.end() && !b->second.empty()) {
                    wanted[tag.place.depth] = b->second.back();
                    b->second.pop_back();
                } else {
                    wanted.erase(tag.place.depth);
                }
                continue;
            }
            if (tag.kind != ControlTag::Place)
                continue;
            const swf::PlaceRecord& p = tag.place;
            auto it = wanted.find(p.depth);
            if (p.move) {
                if (it == wanted.end())
                    continue;
                swf::PlaceRecord& w = it->second.place;
                if (p.characterId && isGraphic(t.owner->character(*p.characterId)) &&
                    isGraphic(t.owner->character(w.characterId.value_or(0))))
                    w.characterId = p.characterId;
                if (p.matrix)
                    w.matrix = p.matrix;
                if (p.colorTransform)
                    w.colorTransform = p.colorTransform;
                if (p.ratio)
                    w.ratio = p.ratio;
                if (p.name) {
                    w.name = p.name;
                    t.listChanged();
                }
                if (p.clipDepth)
                    w.clipDepth = p.clipDepth;
                if (p.blendMode)
                    w.blendMode = p.blendMode;
                if (p.cacheAsBitmap)
                    w.cacheAsBitmap = p.cacheAsBitmap;
                if (p.visible)
                    w.visible = p.visible;
                if (!p.filters.isEmpty())
                    w.filters = p.filters;
            } else if (it == wanted.end() && p.characterId) {
                wanted[p.depth] = {p, f, &p, i};
            } else if (stacking && p.characterId) {
                beneath[p.depth].push_back(it->second);
                it->second = {p, f, &p, i};
            }
        }
    }
    // Leave: what the frame does not have there, or has as another placement. Clips are known
    // by their placement's ratio (authoring tools number instances by it; none counts as 0),
    // other objects by their character and the frame that placed them; a clip swapped to
    // another depth is judged there. Clips scripts made at the timeline's depths leave; those
    // at the scripts' own depths stay.
    std::vector<int> leaving;
    std::vector<int> restack; // depths holding more than one object, now or at `frame`
    for (auto& [depth, obj] : t.list) {
        if (obj.scripted && depth >= kDepthOffset)
            continue;
        if (!obj.stacked.empty() || (beneath.count(depth) && !beneath[depth].empty())) {
            restack.push_back(depth);
            continue;
        }
        auto it = wanted.find(depth);
        if (it == wanted.end() || obj.scripted) {
            leaving.push_back(depth);
            continue;
        }
        const Wanted& w = it->second;
        const swf::Character* wc = t.owner->character(w.place.characterId.value_or(0));
        const bool clips =
            obj.child && obj.child->timeline && wc && std::holds_alternative<swf::SpriteChar>(*wc);
        const bool same = clips ? w.place.ratio.value_or(0) == obj.ratio
                                : w.placeFrame == obj.placeFrame &&
                                      w.place.characterId.value_or(0) == obj.characterId;
        if (!same)
            leaving.push_back(depth);
    }
    for (int d : leaving)
        removeAt(t, d);
    // A depth with objects stacked is made again whole, the oldest first.
    for (int d : restack)
        for (int guard = 0; t.list.count(d) && guard < kMaxObjects; ++guard)
            removeAt(t, d);
    t.frame = frame;
    std::vector<const Wanted*> coming; // objects to make, landing frame's last, in tag order
    for (auto& [depth, w] : wanted) {
        auto it = t.list.find(depth);
        if (it == t.list.end()) {
            auto b = beneath.find(depth);
            if (b != beneath.end())
                for (const Wanted& older : b->second)
                    coming.push_back(&older);
            coming.push_back(&w);
            continue;
        }
        if (it->second.scripted)
            continue; // a script's clip at the scripts' depths
        // A kept object takes the frame's transforms again.
        DisplayObject& obj = it->second;
        if (w.place.matrix)
            obj.matrix = *w.place.matrix;
        if (w.place.colorTransform)
            obj.colorTransform = *w.place.colorTransform;
        obj.ratio = w.place.ratio.value_or(0);
        if (obj.child)
            obj.child->transform = {};
    }
    std::stable_sort(coming.begin(), coming.end(), [frame](const Wanted* a, const Wanted* b) {
        const bool al = a->placeFrame == frame, bl = b->placeFrame == frame;
        if (al != bl)
            return bl;
        return al && a->tagIndex < b->tagIndex;
    });
    // The landing frame's actions keep their place among the objects that frame places.
    const swf::Frame& f = t.timeline->frames[static_cast<size_t>(frame)];
    size_t script = 0;
    for (const Wanted* w : coming) {
        while (w->placeFrame == frame && script < f.scripts.size() &&
               static_cast<size_t>(f.scripts[script].afterTags) <= w->tagIndex)
            stage_->queueFrame(t, f.scripts[script++].code);
        swf::PlaceRecord p = w->place;
        p.move = false;
        p.clipActions.clear();
        place(t, p, w->placeFrame, &w->origin->clipActions);
    }
    for (; script < f.scripts.size(); ++script)
        stage_->queueFrame(t, f.scripts[script].code);
    startFrameSounds(t, frame);
}

void PlayerState::runInitAction(TimelineInstance& t, const swf::InitActionBlock& b) {
    // Another block for the same sprite (in this frame or another timeline) runs no more.
    if (!initDone_.emplace(t.owner, b.spriteId).second)
        return;
    stage_->runNow(t, b.code);
}

void PlayerState::closePlacing() {
    if (--placing_ == 0)
        constructPending(0);
}

void PlayerState::constructPending(size_t from) {
    // Construction may place more clips; they wait behind those already waiting.
    for (size_t i = from; i < toConstruct_.size(); ++i) {
        const std::shared_ptr<TimelineInstance> c = toConstruct_[i].lock();
        if (c && !c->removed)
            constructPlaced(*c);
    }
    toConstruct_.resize(std::min(from, toConstruct_.size()));
}

void PlayerState::constructPlaced(TimelineInstance& c, bool adopt) {
    if (adopt)
        stage_->adoptClass(c);
    stage_->runEventNow(c, swf::ClipEvent::Construct);
    stage_->construct(c);
    stage_->callOnConstruct(c);
}

void PlayerState::runFrameTags(TimelineInstance& t, int frame, bool land) {
    openPlacing();
    changes.mark();
    const swf::Frame& f = t.timeline->frames[static_cast<size_t>(frame)];
    size_t script = 0, init = 0;
    // Frame actions take their place in the queue among the clips the frame places; init
    // actions run where they stand, the first time any timeline passes them.
    auto queueScriptsUpTo = [&](size_t tagIndex) {
        while (init < f.initScripts.size() &&
               static_cast<size_t>(f.initScripts[init].afterTags) <= tagIndex)
            runInitAction(t, f.initScripts[init++]);
        while (land && script < f.scripts.size() &&
               static_cast<size_t>(f.scripts[script].afterTags) <= tagIndex)
            stage_->queueFrame(t, f.scripts[script++].code);
    };
    for (size_t i = 0; i < f.tags.size(); ++i) {
        queueScriptsUpTo(i);
        const ControlTag& tag = f.tags[i];
        switch (tag.kind) {
        case ControlTag::Place:
            place(t, tag.place, frame);
            break;
        case ControlTag::Remove:
            removeAt(t, tag.place.depth);
            break;
        case ControlTag::Background:
            break;
        }
    }
    queueScriptsUpTo(f.tags.size());
    if (land)
        startFrameSounds(t, frame);
    closePlacing();
}

namespace {

// Marks a clip and everything in it removed; lists those with unload handlers, parents first.
// Returns whether any in the subtree has one; child clips without any leave at once.
// path: where the clip is, which a reference kept to it goes by once it has left.
bool markRemoved(TimelineInstance& t, ScriptStage& stage, std::vector<TimelineInstance*>& unloading,
                 const QString& path) {
    if (t.object && t.object->isClip())
        static_cast<ClipObject*>(t.object)->setLeftPath(path);
    t.removed = true;
    bool any = stage.hasUnloadHandler(t);
    if (any)
        unloading.push_back(&t);
    for (auto it = t.list.begin(); it != t.list.end();) {
        TimelineInstance* c = it->second.child.get();
        if (c && !c->removed) { // buttons too: their states show clips
            if (!markRemoved(*c, stage, unloading, path + u'.' + it->second.name)) {
                it = t.list.erase(it);
                continue;
            }
            any = true;
        }
        ++it;
    }
    return any;
}

void setParked(TimelineInstance& t, bool on) {
    t.parked = on;
    for (auto& [depth, obj] : t.list)
        if (obj.child)
            setParked(*obj.child, on);
}

} // namespace

void PlayerState::removeAt(TimelineInstance& t, int depth) {
    changes.mark();
    auto it = t.list.find(depth);
    if (it == t.list.end())
        return;
    // An older object that a version 5 movie placed at this depth comes back to it.
    std::vector<DisplayObject> stacked = std::move(it->second.stacked);
    it->second.stacked.clear();
    auto restoreStacked = [&] {
        if (stacked.empty() || t.list.count(depth))
            return;
        DisplayObject next = std::move(stacked.back());
        stacked.pop_back();
        next.stacked = std::move(stacked);
        t.list.emplace(depth, std::move(next));
    };
    std::shared_ptr<TimelineInstance> child = it->second.child;
    std::vector<TimelineInstance*> unloading;
    if (child && !child->removed)
        markRemoved(*child, *stage_, unloading, stage_->dotPathOf(*child));
    // A clip whose unload handlers (its own or its children's) are still to run stays on a
    // negative depth until they have: they see it where it was, by name and path.
    // Another clip of the depth still waiting there leaves this one the next free depth below.
    int parkAt = -1 - depth;
    for (int tries = 0; tries < 64 && t.list.count(parkAt) && parkAt > INT_MIN; ++tries)
        --parkAt;
    if (!unloading.empty() && !t.list.count(parkAt)) {
        auto node = t.list.extract(it);
        node.key() = parkAt;
        node.mapped().depth = parkAt;
        child->depth = parkAt;
        t.listChanged();
        setParked(*child, true);
        t.list.insert(std::move(node));
        parked_.push_back(child);
        for (TimelineInstance* u : unloading)
            stage_->queueEvent(*u, swf::ClipEvent::Unload);
        restoreStacked();
        return;
    }
    if (child)
        setParked(*child, false);
    const QString name = std::move(it->second.name);
    t.list.erase(it);
    t.nameRemoved(name, depth);
    restoreStacked();
}

void PlayerState::dropParked() {
    std::vector<std::weak_ptr<TimelineInstance>> parked;
    parked.swap(parked_);
    for (auto& w : parked) {
        auto c = w.lock();
        if (!c || !c->parked)
            continue;
        TimelineInstance* parent = c->parent;
        setParked(*c, false);
        if (!parent)
            continue;
        auto it = parent->list.find(c->depth);
        if (it != parent->list.end() && it->second.child == c) {
            parent->list.erase(it);
            changes.mark();
        }
    }
}

void PlayerState::place(TimelineInstance& t, const swf::PlaceRecord& p, int frame,
                        const std::vector<swf::ClipAction>* clipActions) {
    changes.mark();
    if (!clipActions)
        clipActions = &p.clipActions;
    auto it = t.list.find(p.depth);
    DisplayObject* obj = nullptr;
    bool fresh = false;
    if (p.move) {
        if (it == t.list.end() || it->second.swapped)
            return; // nothing there the timeline may modify
        obj = &it->second;
        if (p.characterId && *p.characterId != obj->characterId) {
            // Only drawn-once graphics swap in place; a sprite or button on stage is an
            // instance with its own state and stays what it is.
            const swf::Character* next = t.owner->character(*p.characterId);
            if (isGraphic(obj->character) && isGraphic(next)) {
                obj->characterId = *p.characterId;
                obj->character = next;
            }
        }
    } else {
        // Placing onto a taken depth leaves the object there alone; older movies keep both,
        // the new one beneath.
        const bool stack = movie.info.version <= 5;
        if (!p.characterId || (it != t.list.end() && !stack) || objects_ >= kMaxObjects)
            return;
        DisplayObject o;
        o.depth = p.depth;
        o.characterId = *p.characterId;
        o.character = t.owner->character(o.characterId);
        o.placeFrame = frame;
        o.token = ObjectToken(&objects_);
        if (it != t.list.end()) {
            o.stacked = std::move(it->second.stacked);
            o.stacked.push_back(std::move(it->second));
        }
        obj = &(t.list[p.depth] = std::move(o));
        t.listChanged();
        fresh = true;
    }
    if (p.matrix)
        obj->matrix = *p.matrix;
    if (p.colorTransform)
        obj->colorTransform = *p.colorTransform;
    if (p.ratio)
        obj->ratio = *p.ratio;
    if (p.name) {
        obj->name = *p.name;
        t.listChanged();
    }
    if (p.clipDepth)
        obj->clipDepth = *p.clipDepth;
    if (p.blendMode)
        obj->blendMode = *p.blendMode;
    if (p.cacheAsBitmap)
        obj->cacheAsBitmap = *p.cacheAsBitmap;
    if (p.visible)
        obj->visible = *p.visible;
    if (!p.filters.isEmpty())
        obj->filters = p.filters;
    if (!fresh && obj->child && p.matrix)
        obj->child->transform = {};
    if (fresh)
        initObject(t, *obj, clipActions->empty() ? nullptr : clipActions);
}

void PlayerState::initObject(TimelineInstance& parent, DisplayObject& obj,
                             const std::vector<swf::ClipAction>* clipActions,
                             const std::function<void(TimelineInstance&)>* prepare) {
    if (!obj.character || parent.nesting >= kMaxNesting)
        return;
    if (std::holds_alternative<swf::EditTextChar>(*obj.character)) {
        placeTextField(*stage_, parent, obj);
        return;
    }
    if (auto* s = std::get_if<swf::SpriteChar>(obj.character)) {
        auto c = TimelineInstance::make();
        c->timeline = &s->timeline;
        c->owner = obj.owner ? obj.owner : parent.owner->ownerOf(obj.characterId);
        c->nesting = parent.nesting + 1;
        c->parent = &parent;
        c->characterId = obj.characterId;
        c->depth = obj.depth;
        c->clipActions = clipActions;
        c->created = created_++;
        if (obj.name.isEmpty()) {
            obj.name = QStringLiteral("instance%1").arg(++unnamed_);
            parent.listChanged();
        }
        obj.child = c;
        stage_->attach(*c);
        const bool scripted = obj.scripted;
        // The clip's first frame is there before its construct handlers see it; its class's
        // constructor runs after them; its load event and first frame's actions follow in the
        // queue. A clip a script makes is constructed at once, with its class from the start,
        // and its initialize handlers wait in the queue. One the timeline places runs its
        // initialize handlers at once, as a plain clip, and is constructed with what else
        // its parent's frame places.
        if (scripted)
            stage_->adoptClass(*c);
        const size_t waiting = toConstruct_.size();
        // A clip's load event comes before those of the clips its first frame holds.
        const bool loads = !scripted && obj.characterId != 0;
        if (loads)
            stage_->queueEvent(*c, swf::ClipEvent::Load);
        runFrameTags(*c, 0, false);
        if (scripted) {
            constructPending(waiting);
            // An init object's properties are on the clip before its own constructor runs.
            if (prepare && *prepare)
                (*prepare)(*c);
            constructPlaced(*c, false);
        } else {
            stage_->runEventNow(*c, swf::ClipEvent::Initialize);
            toConstruct_.push_back(c);
        }
        if (c->removed)
            return;
        if (scripted)
            stage_->queueEvent(*c, swf::ClipEvent::Initialize, true);
        if (!loads && obj.characterId != 0)
            stage_->queueEvent(*c, swf::ClipEvent::Load);
        for (const swf::ActionBlock& b : s->timeline.frames[0].scripts)
            stage_->queueFrame(*c, b.code);
        startFrameSounds(*c, 0);
    } else if (auto* b = std::get_if<swf::ButtonChar>(obj.character)) {
        auto c = TimelineInstance::make();
        c->owner = parent.owner->ownerOf(obj.characterId);
        c->nesting = parent.nesting + 1;
        c->parent = &parent;
        c->characterId = obj.characterId;
        c->depth = obj.depth;
        c->playing = false;
        c->created = created_++;
        if (obj.name.isEmpty()) {
            obj.name = QStringLiteral("instance%1").arg(++unnamed_);
            parent.listChanged();
        }
        obj.child = c;
        (void)b;
        stage_->attach(*c);
        c->buttonState = 0;
        showButtonState(*c, swf::ButtonState::Up);
    }
}

TimelineInstance* PlayerState::createClip(TimelineInstance& parent, int characterId, int depth,
                                          const QString& name,
                                          const std::vector<swf::ClipAction>* clipActions,
                                          const std::function<void(TimelineInstance&)>& prepare) {
    changes.mark();
    const swf::Character* c = characterId ? parent.owner->character(characterId) : &emptySprite();
    if (!c || !std::holds_alternative<swf::SpriteChar>(*c) || objects_ >= kMaxObjects ||
        parent.nesting >= kMaxNesting || parent.removed)
        return nullptr;
    removeAt(parent, depth);
    DisplayObject o;
    o.depth = depth;
    o.characterId = characterId;
    o.character = c;
    o.name = name;
    o.scripted = true;
    o.token = ObjectToken(&objects_);
    DisplayObject& obj = parent.list[depth] = std::move(o);
    parent.nameAdded(obj.name, depth);
    initObject(parent, obj, clipActions, prepare ? &prepare : nullptr);
    return obj.child.get();
}

void PlayerState::removeClip(TimelineInstance& clip) {
    input().dropFocusWithin(clip); // told while the clip is still there
    if (clip.parent && !clip.removed)
        removeAt(*clip.parent, clip.depth);
}

void PlayerState::swapDepths(TimelineInstance& clip, int depth) {
    changes.mark();
    TimelineInstance* parent = clip.parent;
    if (!parent || clip.removed || depth == clip.depth)
        return;
    auto from = parent->list.extract(clip.depth);
    if (from.empty())
        return;
    auto to = parent->list.extract(depth);
    if (!to.empty()) {
        to.key() = clip.depth;
        to.mapped().depth = clip.depth;
        to.mapped().swapped = true;
        if (to.mapped().child)
            to.mapped().child->depth = clip.depth;
        parent->list.insert(std::move(to));
    }
    from.key() = depth;
    from.mapped().depth = depth;
    from.mapped().swapped = true;
    clip.depth = depth;
    parent->list.insert(std::move(from));
}

void PlayerState::startFrameSounds(const TimelineInstance& t, int frame) {
    // A frame's sounds start when the timeline lands on it, not when a jump passes over it.
    if (!sound || !frameSounds || !t.timeline)
        return;
    const auto& sounds = t.timeline->frames[static_cast<size_t>(frame)].sounds;
    if (sounds.empty())
        return;
    const int group = soundGroupOf ? soundGroupOf(t) : 0;
    for (const swf::StartSoundTag& s : sounds)
        sound->startSound(s, group);
}

void PlayerState::runQueuedActions() {
    stage_->runQueue();
    if (!parked_.empty() && !stage_->busy())
        dropParked();
}

} // namespace engine
