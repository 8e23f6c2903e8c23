#include "engine/render/video_draw.h"

#include "engine/render/display_draw.h"
#include "engine/render/layer_draw.h"
#include "engine/video/track.h"

namespace engine::render {

QRectF videoBounds(const swf::VideoStreamChar& stream) {
    return QRectF(0, 0, stream.width * 20.0, stream.height * 20.0);
}

void drawVideo(RenderContext& ctx, const DisplayObject& obj, const swf::VideoStreamChar& stream,
               const swf::ColorTransform& cx) {
    const QRectF bounds = videoBounds(stream);
    if (bounds.isEmpty())
        return;
    // Without a player's cache the picture is decoded for this drawing alone.
    std::optional<video::Track> own;
    video::Track* track = nullptr;
    if (ctx.cache) {
        track = &ctx.cache->videos.track(&obj, stream);
    } else {
        own.emplace(stream);
        track = &*own;
    }
    const QImage& picture = track->pictureAt(obj.ratio);
    if (picture.isNull())
        return;
    QImage tinted;
    if (!cx.isIdentity()) {
        tinted = picture.copy();
        applyColorTransform(tinted, cx);
    }
    QPainter& p = ctx.painter;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, stream.smoothing && ctx.antialias());
    p.drawImage(bounds, cx.isIdentity() ? picture : tinted);
    p.restore();
}

} // namespace engine::render
