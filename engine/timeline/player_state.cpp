#include "engine/timeline/player_state.h"

#include "engine/sound/sound_stage.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace engine {

using swf::Action;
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

} // namespace

PlayerState::PlayerState(const MovieData& m) : movie(m) {
    root = std::make_shared<TimelineInstance>();
    root->timeline = &movie.root;
}

double PlayerState::frameInterval() const {
    const double rate = movie.info.frameRate;
    if (!std::isfinite(rate) || rate <= 0)
        return 1000.0 / 12;
    return 1000.0 / std::min(rate, 1000.0);
}

void PlayerState::start() {
    root->list.clear();
    root->frame = 0;
    runFrameTags(*root, 0);
    queueActions(*root, 0);
    runQueuedActions();
}

void PlayerState::tick() {
    tickInstance(*root);
    runQueuedActions();
}

void PlayerState::tickInstance(TimelineInstance& t) {
    // Children on stage before this tick move first; those the parent places now start at
    // their first frame and move from the next tick on.
    std::vector<std::weak_ptr<TimelineInstance>> children;
    for (auto& [depth, obj] : t.list)
        if (obj.child && obj.child->timeline)
            children.push_back(obj.child);
    for (auto& w : children)
        if (auto c = w.lock())
            tickInstance(*c);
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
    queueActions(t, next);
}

void PlayerState::gotoFrame(TimelineInstance& t, int frame) {
    if (!t.timeline)
        return;
    frame = std::clamp(frame, 0, t.frameCount() - 1);
    if (frame == t.frame)
        return;
    stepTo(t, frame);
    queueActions(t, frame);
}

void PlayerState::stepTo(TimelineInstance& t, int frame) {
    if (frame > t.frame) {
        for (int f = t.frame + 1; f <= frame; ++f)
            runFrameTags(t, f);
        t.frame = frame;
        return;
    }
    // Backwards: rebuild the list from the first frame. Objects that were placed by the same
    // frame and still stand at their depth keep their own state (a sprite keeps playing).
    std::map<int, DisplayObject> old;
    old.swap(t.list);
    for (int f = 0; f <= frame; ++f)
        runFrameTags(t, f);
    t.frame = frame;
    for (auto& [depth, obj] : t.list) {
        auto it = old.find(depth);
        if (it == old.end())
            continue;
        DisplayObject& o = it->second;
        if (o.characterId == obj.characterId && o.placeFrame == obj.placeFrame && o.child &&
            obj.child)
            obj.child = std::move(o.child);
    }
}

void PlayerState::runFrameTags(TimelineInstance& t, int frame) {
    const swf::Frame& f = t.timeline->frames[static_cast<size_t>(frame)];
    for (const ControlTag& tag : f.tags) {
        switch (tag.kind) {
        case ControlTag::Place:
            place(t, tag.place, frame);
            break;
        case ControlTag::Remove:
            t.list.erase(tag.place.depth);
            break;
        case ControlTag::Background:
            break;
        }
    }
}

void PlayerState::place(TimelineInstance& t, const swf::PlaceRecord& p, int frame) {
    auto it = t.list.find(p.depth);
    DisplayObject* obj = nullptr;
    bool fresh = false;
    if (p.move) {
        if (it == t.list.end())
            return; // nothing there to modify
        obj = &it->second;
        if (p.characterId && *p.characterId != obj->characterId) {
            // Only drawn-once graphics swap in place; a sprite or button on stage is an
            // instance with its own state and stays what it is.
            const swf::Character* next = movie.character(*p.characterId);
            if (isGraphic(obj->character) && isGraphic(next)) {
                obj->characterId = *p.characterId;
                obj->character = next;
            }
        }
    } else {
        // Placing onto a taken depth leaves the object there alone.
        if (!p.characterId || it != t.list.end() || objects_ >= kMaxObjects)
            return;
        DisplayObject o;
        o.depth = p.depth;
        o.characterId = *p.characterId;
        o.character = movie.character(o.characterId);
        o.placeFrame = frame;
        o.token = ObjectToken(&objects_);
        obj = &(t.list[p.depth] = std::move(o));
        fresh = true;
    }
    if (p.matrix)
        obj->matrix = *p.matrix;
    if (p.colorTransform)
        obj->colorTransform = *p.colorTransform;
    if (p.ratio)
        obj->ratio = *p.ratio;
    if (p.name)
        obj->name = *p.name;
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
    if (fresh)
        initObject(t, *obj);
}

void PlayerState::initObject(TimelineInstance& parent, DisplayObject& obj) {
    if (!obj.character || parent.nesting >= kMaxNesting)
        return;
    if (auto* s = std::get_if<swf::SpriteChar>(obj.character)) {
        auto c = std::make_shared<TimelineInstance>();
        c->timeline = &s->timeline;
        c->nesting = parent.nesting + 1;
        c->parent = &parent;
        obj.child = c;
        runFrameTags(*c, 0);
        queueActions(*c, 0);
    } else if (auto* b = std::get_if<swf::ButtonChar>(obj.character)) {
        auto c = std::make_shared<TimelineInstance>();
        c->nesting = parent.nesting + 1;
        c->parent = &parent;
        c->playing = false;
        obj.child = c;
        for (const swf::ButtonRecord& r : b->upState) {
            if (objects_ >= kMaxObjects)
                break;
            DisplayObject o;
            o.depth = r.depth;
            o.characterId = r.characterId;
            o.character = movie.character(r.characterId);
            o.matrix = r.matrix;
            o.colorTransform = b->colorTransform.after(r.colorTransform);
            o.blendMode = r.blendMode.value_or(0);
            o.filters = r.filters;
            o.token = ObjectToken(&objects_);
            DisplayObject& placed = c->list[r.depth] = std::move(o);
            initObject(*c, placed);
        }
    }
}

void PlayerState::startFrameSounds(const TimelineInstance& t, int frame) {
    if (!sound || !frameSounds || !t.timeline)
        return;
    for (const swf::StartSoundTag& s : t.timeline->frames[static_cast<size_t>(frame)].sounds)
        sound->startSound(s);
}

void PlayerState::queueActions(TimelineInstance& t, int frame) {
    // A frame's sounds start when the timeline lands on it, not when a jump passes over it.
    startFrameSounds(t, frame);
    if (!t.timeline || t.timeline->frames[static_cast<size_t>(frame)].actions.empty())
        return;
    queue_.push_back({t.weak_from_this(), frame});
}

void PlayerState::runQueuedActions() {
    // A goto queues the target frame's actions, which may goto again: a movie that keeps
    // jumping is cut off rather than run forever.
    int budget = 2000;
    size_t i = 0;
    while (i < queue_.size() && budget-- > 0) {
        Queued q = queue_[i++];
        auto t = q.target.lock();
        if (!t || !t->timeline)
            continue;
        const auto& actions = t->timeline->frames[static_cast<size_t>(q.frame)].actions;
        runActions(*t, actions);
    }
    queue_.clear();
}

void PlayerState::runActions(TimelineInstance& self, const std::vector<Action>& actions) {
    std::shared_ptr<TimelineInstance> target = self.shared_from_this();
    for (const Action& a : actions) {
        if (a.kind == Action::SetTarget) {
            target = a.text.isEmpty() ? self.shared_from_this() : resolve(self, a.text);
            continue;
        }
        if (a.kind == Action::StopSounds) {
            if (sound)
                sound->stopAll();
            continue;
        }
        if (!target || !target->timeline)
            continue;
        TimelineInstance& t = *target;
        switch (a.kind) {
        case Action::Stop:
            t.playing = false;
            break;
        case Action::Play:
            t.playing = true;
            break;
        case Action::NextFrame:
            gotoFrame(t, t.frame + 1);
            t.playing = false;
            break;
        case Action::PrevFrame:
            gotoFrame(t, t.frame - 1);
            t.playing = false;
            break;
        case Action::GotoFrame:
            gotoFrame(t, a.frame);
            if (a.changesState)
                t.playing = a.play;
            break;
        case Action::GotoLabel: {
            auto it = t.timeline->labels.find(a.text);
            if (it != t.timeline->labels.end()) {
                gotoFrame(t, it.value());
            }
            if (a.changesState)
                t.playing = a.play;
            break;
        }
        case Action::StopSounds:
        case Action::SetTarget:
            break;
        }
    }
}

std::shared_ptr<TimelineInstance> PlayerState::resolve(TimelineInstance& from,
                                                       const QString& path) {
    // Slash paths ("/a/b", "../a") and dot paths ("_root.a", "_parent.b").
    QString p = path;
    TimelineInstance* cur = &from;
    if (p.startsWith('/')) {
        cur = root.get();
        p = p.mid(1);
    }
    const QStringList parts =
        p.split(QRegularExpression(QStringLiteral("[/.:]")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("_root") || part == QLatin1String("_level0")) {
            cur = root.get();
        } else if (part == QLatin1String("_parent") || part == QLatin1String("..")) {
            if (!cur->parent)
                return nullptr;
            cur = cur->parent;
        } else if (part == QLatin1String("this")) {
        } else {
            TimelineInstance* next = nullptr;
            for (auto& [depth, obj] : cur->list)
                if (obj.child && obj.name.compare(part, Qt::CaseInsensitive) == 0) {
                    next = obj.child.get();
                    break;
                }
            if (!next)
                return nullptr;
            cur = next;
        }
    }
    return cur->shared_from_this();
}

} // namespace engine
