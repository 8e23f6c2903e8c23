#include "engine/render/render_context.h"
#include "engine/swf/bitmaps.h"

namespace engine::render {

const QImage& bitmapImage(const MovieData& movie, int id) {
    static const QImage none;
    const swf::Character* c = movie.character(id);
    const auto* b = c ? std::get_if<swf::BitmapChar>(c) : nullptr;
    if (!b)
        return none;
    if (!b->decoded) {
        // Decoded on first draw: loading stays quick and unused pictures cost nothing.
        b->decoded = true;
        swf::Reader body(b->body);
        b->image = swf::decodeBitmapTag(b->tagCode, body, movie.jpegTables);
    }
    return b->image;
}

} // namespace engine::render
