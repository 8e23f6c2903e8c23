#include "engine/video/track.h"

#include <algorithm>

namespace engine::video {

Track::Track(const swf::VideoStreamChar& stream) : stream_(stream), decoder_(stream) {}

bool Track::feed(Frames::const_iterator from, Frames::const_iterator to) {
    bool any = false;
    for (auto it = from; it != to; ++it) {
        ++decoded_;
        any = decoder_.decode(it->second.data) || any;
    }
    return any;
}

const QImage& Track::pictureAt(int frame) {
    static const QImage none;
    return seek(frame) ? decoder_.picture() : none;
}

const QImage& Track::smoothedAt(int frame, QSize size) {
    static const QImage none;
    return seek(frame) ? decoder_.smoothed(size) : none;
}

bool Track::seek(int frame) {
    const auto& frames = stream_.frames;
    auto end = frames.upper_bound(frame);
    if (end == frames.begin() || !decoder_.ok())
        return false; // before the first frame
    const int target = std::prev(end)->first;
    if (target == at_)
        return true;
    // The last key frame at or before the target; the stream's first frame when it has none,
    // since decoding has to start somewhere.
    auto keyBefore = [&](Frames::const_iterator it) {
        while (it != frames.begin() && !it->second.key)
            --it;
        return it;
    };
    auto start = keyBefore(std::prev(end));
    const int from = at_;
    at_ = target;
    if (from >= 0 && from < target && start->first <= from) {
        // Forwards with no key frame in between: go on from where the codec is.
        feed(frames.upper_bound(from), end);
        return true;
    }
    decoder_.restart();
    // When nothing from the key frame on decodes, the last good picture is from before it:
    // each step back decodes only the frames the last one did not, so a stream of damaged
    // frames costs no more than one pass.
    auto to = end;
    while (!feed(start, to) && start != frames.begin()) {
        to = start;
        start = keyBefore(std::prev(start));
        decoder_.restart();
    }
    return true;
}

namespace {
int64_t area(const swf::VideoStreamChar& s) {
    return int64_t(std::min(s.width, kMaxFrameSide)) * std::min(s.height, kMaxFrameSide);
}
} // namespace

Track* Tracks::track(const void* object, const swf::VideoStreamChar& stream) {
    auto it = tracks_.find(object);
    // Another stream at the same object (a new object where an old one was) starts afresh.
    if (it != tracks_.end() && &it->second.track->stream() != &stream) {
        pixels_ -= area(it->second.track->stream());
        tracks_.erase(it);
        it = tracks_.end();
    }
    if (it == tracks_.end()) {
        if (pixels_ + area(stream) > kMaxPixels)
            return nullptr;
        pixels_ += area(stream);
        it = tracks_.emplace(object, Entry{std::make_unique<Track>(stream), false}).first;
    }
    it->second.used = true;
    return it->second.track.get();
}

void Tracks::endFrame() {
    for (auto it = tracks_.begin(); it != tracks_.end();) {
        if (!it->second.used) {
            pixels_ -= area(it->second.track->stream());
            it = tracks_.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

} // namespace engine::video
