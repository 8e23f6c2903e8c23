#include "engine/timeline/stream_sync.h"

#include "engine/sound/sound_stage.h"

#include <algorithm>

namespace engine {

namespace {

bool hasBlocks(const swf::Timeline* tl) {
    if (!tl || !tl->streamHead)
        return false;
    return std::any_of(tl->frames.begin(), tl->frames.end(),
                       [](const swf::Frame& f) { return f.streamBlock.has_value(); });
}

} // namespace

StreamSync::StreamSync(const MovieData& movie) {
    rootStream_ = hasBlocks(&movie.root);
    for (const auto& [id, c] : movie.dictionary)
        if (const auto* s = std::get_if<swf::SpriteChar>(c.get()); s && hasBlocks(&s->timeline))
            spriteStreams_ = true;
}

void StreamSync::discover(TimelineInstance& t) {
    for (auto& [depth, obj] : t.list) {
        TimelineInstance* c = obj.child.get();
        if (!c || !c->timeline)
            continue;
        if (hasBlocks(c->timeline)) {
            const bool known = std::any_of(tracked_.begin(), tracked_.end(), [c](const auto& s) {
                return s.instance.lock().get() == c;
            });
            if (!known)
                tracked_.push_back({c->weak_from_this(), false, 0, -1, -1});
        }
        discover(*c);
    }
}

void StreamSync::silenced() {
    for (auto& s : tracked_) {
        s.key = 0;
        if (auto t = s.instance.lock())
            s.waitFrame = t->frame;
    }
}

void StreamSync::start(Tracked& s, TimelineInstance& t, sound::SoundStage& stage, bool loop) {
    if (s.key)
        stage.stopStream(s.key);
    s.key = nextKey_++;
    s.waitFrame = -1;
    if (s.isRoot) {
        rootAdvances_ = 0;
        rootPostedAt_ = stage.rendered();
    }
    stage.startStream({s.key, t.timeline, t.frame, loop, 0});
}

void StreamSync::sync(PlayerState& state, sound::SoundStage& stage) {
    if (stage.silences() != silences_) {
        silences_ = stage.silences();
        silenced();
    }
    if (rootStream_ &&
        std::none_of(tracked_.begin(), tracked_.end(), [](const auto& s) { return s.isRoot; }))
        tracked_.push_back({state.root, true, 0, -1, -1});
    if (spriteStreams_)
        discover(*state.root);
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        Tracked& s = *it;
        auto t = s.instance.lock();
        if (!t) {
            if (s.key)
                stage.stopStream(s.key);
            it = tracked_.erase(it);
            continue;
        }
        const int f = t->frame;
        const int count = t->frameCount();
        // Sprites always loop; the root loops as the player is set.
        const bool loop = s.isRoot ? state.loop : true;
        if (s.key) {
            const bool onward = f == s.lastFrame || f == s.lastFrame + 1 ||
                                (loop && f == 0 && s.lastFrame == count - 1);
            if (!t->playing) {
                stage.stopStream(s.key);
                s.key = 0;
            } else if (!onward || (s.isRoot && seeked_)) {
                start(s, *t, stage, loop);
            }
        } else if (t->playing && f != s.waitFrame) {
            start(s, *t, stage, loop);
        }
        s.lastFrame = f;
        ++it;
    }
    seeked_ = false;
}

std::optional<StreamSync::RootStream> StreamSync::root() const {
    for (const auto& s : tracked_)
        if (s.isRoot && s.key)
            return RootStream{s.key, rootAdvances_, rootPostedAt_};
    return std::nullopt;
}

} // namespace engine
