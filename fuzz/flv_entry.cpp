#include "fuzz/fuzz_entries.h"

#include "engine/video/flv.h"
#include "engine/video/flv_video.h"

#include <QByteArray>

namespace fuzzing {

namespace {

// Walks a script data value as a stream's handler would receive it.
size_t countValues(const engine::video::AmfValue& v) {
    size_t n = 1;
    for (const auto& [name, member] : v.members)
        n += countValues(member) + static_cast<size_t>(name.size() > 0);
    for (const auto& item : v.items)
        n += countValues(item);
    return n;
}

} // namespace

// The input: an FLV file. Its tags are read, its script data walked and its video tags
// decoded in file order, with a seek back to the first key frame half way.
void PlayFlv(const uint8_t* data, size_t size) {
    using namespace engine::video;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto flv = readFlv(bytes, 4096);
    if (!flv)
        return;
    size_t values = 0;
    for (const FlvScript& s : flv->scripts)
        values += countValues(s.value);
    (void)values;
    FlvVideo video;
    size_t fed = 0;
    for (const FlvTag& t : flv->tags) {
        if (t.type != FlvTag::Video)
            continue;
        video.feed(t.data);
        if (++fed == flv->tags.size() / 2) {
            video.restart();
            for (const FlvTag& k : flv->tags)
                if (k.type == FlvTag::Video && FlvVideo::isKeyFrame(k.data)) {
                    video.feed(k.data);
                    break;
                }
        }
    }
}

} // namespace fuzzing
