#include "engine/render/video_draw.h"

#include "engine/render/display_draw.h"
#include "engine/render/layer_draw.h"
#include "engine/video/track.h"

namespace engine::render {

QRectF videoBounds(const swf::VideoStreamChar& stream) {
    return QRectF(0, 0, stream.width * 20.0, stream.height * 20.0);
}

namespace {

// A picture a script's stream gave the video, stretched over its rectangle.
void drawPicture(RenderContext& ctx, const QImage& picture, const QRectF& bounds, bool smooth,
                 const swf::ColorTransform& cx) {
    if (picture.isNull())
        return;
    QImage tinted;
    if (!cx.isIdentity()) {
        tinted = picture.copy();
        applyColorTransform(tinted, cx);
    }
    QPainter& p = ctx.painter;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(bounds, cx.isIdentity() ? picture : tinted);
    p.restore();
}

} // namespace

void drawVideo(RenderContext& ctx, const DisplayObject& obj, const swf::VideoStreamChar& stream,
               const swf::ColorTransform& cx) {
    const QRectF bounds = videoBounds(stream);
    if (bounds.isEmpty())
        return;
    if (obj.scriptedPicture) {
        drawPicture(ctx, *obj.scriptedPicture, bounds, stream.smoothing && ctx.antialias(), cx);
        return;
    }
    // Without a player's cache the picture is decoded for this drawing alone.
    std::optional<video::Track> own;
    video::Track* track = nullptr;
    if (ctx.cache) {
        track = ctx.cache->videos.track(&obj, stream);
        if (!track)
            return;
    } else {
        own.emplace(stream);
        track = &*own;
    }
    QPainter& p = ctx.painter;
    const bool smooth = stream.smoothing && ctx.antialias();
    // Smoothed onto a device that only scales and moves it, the converter scales the picture
    // to its device pixels at once: far cheaper than the painter's filtered scaling.
    const QTransform& device = p.transform();
    QRect pixels;
    if (smooth && device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0) {
        const QRectF area = device.mapRect(bounds);
        pixels = QRect(QPoint(qRound(area.left()), qRound(area.top())),
                       QPoint(qRound(area.right()) - 1, qRound(area.bottom()) - 1));
        if (pixels.width() > 2 * video::kMaxFrameSide || pixels.height() > 2 * video::kMaxFrameSide)
            pixels = QRect();
    }
    const QImage& picture = pixels.isEmpty() ? track->pictureAt(obj.ratio)
                                             : track->smoothedAt(obj.ratio, pixels.size());
    if (picture.isNull())
        return;
    QImage tinted;
    if (!cx.isIdentity()) {
        tinted = picture.copy();
        applyColorTransform(tinted, cx);
    }
    const QImage& shown = cx.isIdentity() ? picture : tinted;
    p.save();
    if (!pixels.isEmpty()) {
        p.setTransform(QTransform());
        p.drawImage(pixels.topLeft(), shown);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.drawImage(bounds, shown);
    }
    p.restore();
}

} // namespace engine::render
