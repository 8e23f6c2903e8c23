/*
 * Serves bitmap data from the renderer: drawClipContent runs drawInstance on a clip under a
 * caller's transform, and exportedBitmapImage turns an exported name into that character's decoded
 * picture.
 */
#include "engine/render/bitmap_data_draw.h"

#include "engine/render/display_draw.h"

namespace engine::render {

void drawClipContent(const MovieData& movie, const TimelineInstance& clip, QPainter& painter,
                     const QTransform& m) {
    RenderContext ctx{movie, painter};
    // The display list is in twips.
    drawInstance(ctx, clip, QTransform::fromScale(1.0 / 20, 1.0 / 20) * m, swf::ColorTransform());
}

QImage exportedBitmapImage(const MovieData& movie, const QString& name) {
    const int id = movie.exportedId(name);
    if (!id)
        return QImage();
    const swf::Character* c = movie.character(id);
    // An exported name can belong to any character kind; only a bitmap character yields an image,
    // every other kind a null one.
    if (!c || !std::holds_alternative<swf::BitmapChar>(*c))
        return QImage();
    return bitmapImage(movie, id);
}

} // namespace engine::render
