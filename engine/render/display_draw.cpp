#include "engine/render/display_draw.h"

#include "engine/render/layer_draw.h"
#include "engine/render/shape_draw.h"
#include "engine/render/shape_paths.h"
#include "engine/render/text_draw.h"

#include <algorithm>

namespace engine::render {

namespace {

FontLookup fontLookup(const MovieData& movie) {
    return [&movie](uint16_t id) -> const swf::Font* {
        const swf::Character* c = movie.character(id);
        auto* f = c ? std::get_if<swf::FontChar>(c) : nullptr;
        return f ? &f->font : nullptr;
    };
}

// The area an object covers, in device pixels, for use as a mask.
void collectMask(const MovieData& movie, const DisplayObject& obj, const QTransform& world,
                 std::vector<QPainterPath>& out, int depth) {
    if (!obj.character || depth > PlayerState::kMaxNesting)
        return;
    QTransform t = obj.matrix * world;
    if (auto* s = std::get_if<swf::ShapeChar>(obj.character)) {
        const auto& paths = shapePaths(*s);
        if (!paths.outline.isEmpty())
            out.push_back(t.map(paths.outline));
    } else if (auto* m = std::get_if<swf::MorphShapeChar>(obj.character)) {
        const swf::ShapeGeometry* g = nullptr;
        const auto& paths = morphPaths(*m, obj.ratio, &g);
        if (!paths.outline.isEmpty())
            out.push_back(t.map(paths.outline));
    } else if (obj.child) {
        for (const auto& [d, o] : obj.child->list)
            if (o.clipDepth == 0)
                collectMask(movie, o, t, out, depth + 1);
    }
}

QPainterPath maskPath(const MovieData& movie, const DisplayObject& obj, const QTransform& world) {
    std::vector<QPainterPath> parts;
    collectMask(movie, obj, world, parts, 0);
    if (parts.empty())
        return QPainterPath();
    QPainterPath p = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        p = p.united(parts[i]);
    return p;
}

void drawObjectContent(RenderContext& ctx, const DisplayObject& obj, const QTransform& world,
                       const swf::ColorTransform& parentCx) {
    QTransform t = obj.matrix * world;
    swf::ColorTransform cx = parentCx.after(obj.colorTransform);
    if (cx.mul[3] <= 0 && cx.add[3] <= -255)
        return;
    QPainter& p = ctx.painter;
    if (auto* s = std::get_if<swf::ShapeChar>(obj.character)) {
        p.setTransform(t);
        drawShape(ctx, s->geometry, shapePaths(*s), cx);
    } else if (auto* m = std::get_if<swf::MorphShapeChar>(obj.character)) {
        const swf::ShapeGeometry* g = nullptr;
        const auto& paths = morphPaths(*m, obj.ratio, &g);
        p.setTransform(t);
        drawShape(ctx, *g, paths, cx);
    } else if (auto* text = std::get_if<swf::TextChar>(obj.character)) {
        p.setTransform(t);
        p.setRenderHint(QPainter::Antialiasing, ctx.antialias());
        drawStaticText(p, text->text, fontLookup(ctx.movie), cx);
    } else if (auto* edit = std::get_if<swf::EditTextChar>(obj.character)) {
        p.setTransform(t);
        p.setRenderHint(QPainter::Antialiasing, ctx.antialias());
        p.setRenderHint(QPainter::TextAntialiasing, ctx.antialias());
        drawEditText(p, edit->text, fontLookup(ctx.movie), cx);
    } else if (obj.child) {
        drawInstance(ctx, *obj.child, t, cx);
    }
}

void drawObject(RenderContext& ctx, const DisplayObject& obj, const QTransform& world,
                const swf::ColorTransform& parentCx, int depth) {
    if (!obj.character || !obj.visible || depth > PlayerState::kMaxNesting)
        return;
    const LayerEffects fx = layerEffects(obj.filters, obj.blendMode);
    if (!fx.needsLayer()) {
        drawObjectContent(ctx, obj, world, parentCx);
        return;
    }
    drawInLayer(ctx.painter, ctx.stageScale, QRectF(), fx,
                [&](QPainter& lp, const QTransform& toLayer) {
                    RenderContext sub{ctx.movie, lp, ctx.quality, ctx.stageScale};
                    drawObjectContent(sub, obj, world * toLayer, parentCx);
                });
}

} // namespace

QTransform stageTransform(const MovieInfo& info, const QRect& viewport, const ViewOptions& view) {
    QRectF stage = info.frameRect;
    double sw = std::max(stage.width(), 1.0), sh = std::max(stage.height(), 1.0);
    double sx = viewport.width() / sw, sy = viewport.height() / sh;
    switch (view.scaleMode) {
    case ScaleMode::ShowAll:
        sx = sy = std::min(sx, sy);
        break;
    case ScaleMode::NoBorder:
        sx = sy = std::max(sx, sy);
        break;
    case ScaleMode::ExactFit:
        break;
    case ScaleMode::NoScale:
        sx = sy = 1;
        break;
    }
    double zoom = view.zoom > 0 ? view.zoom : 1.0;
    sx /= zoom;
    sy /= zoom;
    QPointF centre = stage.center() * 20;
    QPointF vc(viewport.x() + viewport.width() / 2.0, viewport.y() + viewport.height() / 2.0);
    return QTransform::fromTranslate(-centre.x(), -centre.y()) *
           QTransform::fromScale(sx / 20, sy / 20) * QTransform::fromTranslate(vc.x(), vc.y());
}

void drawInstance(RenderContext& ctx, const TimelineInstance& inst, const QTransform& world,
                  const swf::ColorTransform& cx) {
    QPainter& p = ctx.painter;
    struct Mask {
        int until;
        QPainterPath path;
    };
    std::vector<Mask> masks;
    bool clipped = false;
    auto applyMasks = [&]() {
        if (clipped) {
            p.restore();
            clipped = false;
        }
        if (masks.empty())
            return;
        p.save();
        clipped = true;
        p.setTransform(QTransform());
        for (const Mask& m : masks)
            p.setClipPath(m.path, Qt::IntersectClip);
    };
    for (const auto& [depth, obj] : inst.list) {
        size_t before = masks.size();
        masks.erase(std::remove_if(masks.begin(), masks.end(),
                                   [d = depth](const Mask& m) { return m.until < d; }),
                    masks.end());
        if (masks.size() != before)
            applyMasks();
        if (obj.clipDepth > 0) {
            // A mask inside the range of an earlier mask is cut by it too.
            QPainterPath path = maskPath(ctx.movie, obj, world);
            for (const Mask& m : masks)
                path = path.intersected(m.path);
            masks.push_back({obj.clipDepth, path});
            applyMasks();
            continue;
        }
        drawObject(ctx, obj, world, cx, inst.nesting);
    }
    if (clipped)
        p.restore();
}

} // namespace engine::render
