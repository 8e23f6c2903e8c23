/*
 * Draws a timeline instance's display list onto a painter. drawInstance draws the instance's
 * drawing-API content, then walks its objects in list order, turning clip-depth masks into painter
 * clip paths and passing every other object to drawObject. drawObject settles script masks set
 * with setMask, and drawObjectUnmasked then paints the opaque background and either reuses a
 * cache-as-bitmap image or draws the content, directly or inside an offscreen layer when there are
 * filters or a blend mode. drawObjectContent dispatches on the character kind and recurses into
 * child clips through drawInstance. contentStamp hashes a subtree so cached bitmaps are reused
 * while it is unchanged, and FrameCache::endFrame drops the bitmaps of objects that stopped being
 * drawn.
 */
#include "engine/render/display_draw.h"

#include "engine/render/frame_changes.h"
#include "engine/render/layer_draw.h"
#include "engine/render/shape_draw.h"
#include "engine/render/shape_paths.h"
#include "engine/render/text_draw.h"
#include "engine/render/video_draw.h"
#include "engine/timeline/drawing.h"
#include "engine/timeline/script_stage.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine::render {

namespace {

// The lambda captures movie by reference, so the lookup must not outlive it; an id that is not a
// font character gives null.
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
    // depth counts nested clips, so a deep or cyclic child chain stops at kMaxNesting instead of
    // recursing without end.
    if (!obj.character || depth > PlayerState::kMaxNesting)
        return;
    // Each level puts its own matrix before the parent's world, so every collected path ends up in
    // the world's space.
    QTransform t = obj.matrix * world;
    if (auto* s = std::get_if<swf::ShapeChar>(obj.character)) {
        const QPainterPath& outline = maskOutline(shapePaths(*s));
        if (!outline.isEmpty())
            out.push_back(t.map(outline));
    } else if (auto* m = std::get_if<swf::MorphShapeChar>(obj.character)) {
        const swf::ShapeGeometry* g = nullptr;
        const QPainterPath& outline = maskOutline(morphPaths(*m, obj.ratio, &g));
        if (!outline.isEmpty())
            out.push_back(t.map(outline));
    } else if (auto* e = std::get_if<swf::EditTextChar>(obj.character)) {
        // A text field masks with its whole box.
        QPainterPath area;
        area.addRect(e->text.bounds);
        out.push_back(t.map(area));
    } else if (auto* v = std::get_if<swf::VideoStreamChar>(obj.character)) {
        QPainterPath area;
        area.addRect(videoBounds(*v));
        out.push_back(t.map(area));
    } else if (obj.child) {
        if (const Drawing* drawn = obj.child->drawing.get(); drawn && !drawn->empty()) {
            const QPainterPath& outline = maskOutline(drawn->paths());
            if (!outline.isEmpty())
                out.push_back(t.map(outline));
        }
        for (const auto& [d, o] : obj.child->list)
            if (o.clipDepth == 0)
                collectMask(movie, o, t, out, depth + 1);
    }
}

// All pieces are united into one path; an object that yields no pieces gives an empty path.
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

// The device rectangle an object's characters declare they cover, children included.
QRectF objectBounds(const DisplayObject& obj, const QTransform& world, int depth) {
    // Unlike collectMask, invisible objects and their subtrees count for nothing here.
    if (!obj.character || !obj.visible || depth > PlayerState::kMaxNesting)
        return QRectF();
    // mapRect gives the axis-aligned box around the transformed rectangle, so a rotated shape
    // reports a larger box than its outline.
    const QTransform t = obj.matrix * world;
    if (auto* s = std::get_if<swf::ShapeChar>(obj.character))
        return t.mapRect(s->bounds);
    if (auto* m = std::get_if<swf::MorphShapeChar>(obj.character))
        return t.mapRect(m->startBounds.united(m->endBounds));
    if (auto* text = std::get_if<swf::TextChar>(obj.character))
        return t.mapRect(text->text.bounds);
    if (auto* edit = std::get_if<swf::EditTextChar>(obj.character))
        return t.mapRect(edit->text.bounds);
    if (auto* v = std::get_if<swf::VideoStreamChar>(obj.character))
        return t.mapRect(videoBounds(*v));
    // For a clip, the box joins its drawing bounds with each non-mask child's box; uniting with an
    // empty QRectF yields the other rectangle.
    QRectF out;
    if (obj.child && obj.child->drawing && !obj.child->drawing->empty())
        out = t.mapRect(obj.child->drawing->bounds());
    if (obj.child)
        for (const auto& [d, o] : obj.child->list)
            if (o.clipDepth == 0)
                out = out.united(objectBounds(o, t, depth + 1));
    return out;
}

// ownColor false leaves out the object's own colour transform, for a layer that applies it later.
void drawObjectContent(RenderContext& ctx, const DisplayObject& obj, const QTransform& world,
                       const swf::ColorTransform& parentCx, bool ownColor = true) {
    QTransform t = obj.matrix * world;
    swf::ColorTransform cx = ownColor ? parentCx.after(obj.colorTransform) : parentCx;
    // A pixel's alpha becomes a*mul + add; with mul <= 0 and add <= -255 the result is at most
    // -255 for any a from 0 to 255, so nothing could show.
    if (cx.mul[3] <= 0 && cx.add[3] <= -255)
        return;
    QPainter& p = ctx.painter;
    if (auto* s = std::get_if<swf::ShapeChar>(obj.character)) {
        // Only shapes are culled: when a cull rectangle is set and the shape's reach at the stage
        // scale misses it, the shape is skipped.
        if (!ctx.cull.isEmpty() && !shapeReach(*s, t, ctx.stageScale).intersects(ctx.cull))
            return;
        // Each character kind draws in its own units, so the painter's transform is set to t
        // before it draws.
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
        // obj.text holds the field's runtime text when present; without it the character's own
        // text is drawn.
        if (obj.text)
            drawTextField(p, *obj.text, fontLookup(ctx.movie), cx);
        else
            drawEditText(p, edit->text, fontLookup(ctx.movie), cx);
    } else if (auto* v = std::get_if<swf::VideoStreamChar>(obj.character)) {
        p.setTransform(t);
        drawVideo(ctx, obj, *v, cx);
    } else if (obj.child) {
        drawInstance(ctx, *obj.child, t, cx);
    }
}

// 4096 × 4096 is 16,777,216 pixels, 64 MiB of ARGB32; a larger layer makes drawCached refuse and
// the object is drawn as usual.
constexpr qint64 kMaxCachedPixels = 4096LL * 4096;

// The smallest rectangle holding every pixel that is not fully transparent.
QRect opaqueBounds(const QImage& img) {
    // The bounds start inverted (x1 = -1), so an image with no visible pixel returns a null QRect.
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// A cache-as-bitmap object: drawn once, with its filters, into a bitmap at pixel alignment,
// then reused while its stamp and device scale stay the same. Returns false when the object
// cannot be cached (its layer would be too large) and must be drawn as usual.
bool drawCached(RenderContext& ctx, const DisplayObject& obj, const QTransform& world,
                const swf::ColorTransform& parentCx, const LayerEffects& fx) {
    // Callers only get here with ctx.cache set.
    FrameCache& cache = *ctx.cache;
    QPaintDevice* dev = ctx.painter.device();
    if (!dev)
        return false;
    const QTransform t = obj.matrix * world;
    // The translation is floored into an int below, so values that are not finite or lie beyond
    // ±1e7 pixels make the object draw without the cache.
    if (!std::isfinite(t.dx()) || !std::isfinite(t.dy()) || std::abs(t.dx()) > 1e7 ||
        std::abs(t.dy()) > 1e7)
        return false;
    // The bitmap is placed at whole pixels: for dx = 10.6 base.x is 10, and the stored offset is
    // measured from base.
    const QPoint base(static_cast<int>(std::floor(t.dx())), static_cast<int>(std::floor(t.dy())));
    const BitmapCacheKey key = BitmapCacheKey::make(&obj, contentStamp(obj, parentCx), t);
    // Marking the object drawn this frame is what keeps its bitmaps through FrameCache::endFrame,
    // even when the lookup below hits.
    cache.drawn.insert(&obj);
    const CachedBitmap* bmp = cache.bitmaps.find(key);
    std::optional<CachedBitmap> fresh;
    if (!bmp) {
        const double scale = ctx.stageScale > 0 ? ctx.stageScale : 1.0;
        const QRect device(0, 0, dev->width(), dev->height());
        // The layer covers the whole device plus the filters' reach, so a glow or blur from
        // content just off screen still reaches the visible area.
        const QRect area = device.marginsAdded(filterMargins(fx.filters, scale, scale));
        if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxCachedPixels)
            return false;
        QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHints(ctx.painter.renderHints());
            // The sub-context shares the cache and the filter work counter, so nested cached
            // objects and filters draw from the same budget.
            RenderContext sub{ctx.movie,      lp,        ctx.quality,
                              ctx.stageScale, ctx.cache, ctx.filterWork};
            // toLayer shifts device coordinates by the layer's origin, which lies up and left of
            // the device by the filter margins.
            const QTransform toLayer = QTransform::fromTranslate(-area.x(), -area.y());
            if (fx.filters.empty())
                drawObjectContent(sub, obj, world * toLayer, parentCx);
            else // as for any filtered object, the colour transform follows the filters
                drawObjectContent(sub, obj, world * toLayer, swf::ColorTransform(), false);
        }
        ++cache.renders;
        // Only the visible part is filtered and kept; if nothing is visible the bitmap stays null,
        // is still cached, and draws nothing.
        const QRect used = opaqueBounds(layer);
        fresh.emplace();
        if (!used.isEmpty()) {
            // Filter work is capped by what this frame has left of a budget sized to the device,
            // and what it used is then charged.
            const FilterResult r =
                applyFilters(layer.copy(used), fx.filters, scale, scale,
                             spendableWork(ctx.filterWork, filterWorkBudget(device.size())));
            spendWork(ctx.filterWork, r.work);
            fresh->image = r.image;
            if (!fx.filters.empty())
                applyColorTransform(fresh->image, parentCx.after(obj.colorTransform));
            // The offset leads from base to the filtered image in device pixels, e.g. area.x =
            // -10, used.x = 30, r.offset.x = -4 and base.x = 5 give 11, so the image lands at
            // device x 16.
            fresh->offset = used.topLeft() + area.topLeft() + r.offset - base;
        }
        // Pixels lost past the layer's edge would be missing once the object moves: such a
        // bitmap serves this frame only.
        const bool cut = !used.isEmpty() &&
                         (used.left() == 0 || used.top() == 0 ||
                          used.right() == layer.width() - 1 || used.bottom() == layer.height() - 1);
        // A bitmap that touches any layer edge is not stored; if insert gives nothing, the local
        // copy is drawn for this frame instead.
        if (!cut)
            bmp = cache.bitmaps.insert(key, *fresh);
        if (!bmp)
            bmp = &*fresh;
    }
    if (bmp->image.isNull())
        return true;
    const QPoint at = base + bmp->offset;
    const QImage& image = bmp->image;
    // The image is already in device pixels, so with Normal blending it is drawn under an identity
    // transform.
    if (fx.blend == swf::BlendMode::Normal) {
        ctx.painter.save();
        ctx.painter.setTransform(QTransform());
        ctx.painter.drawImage(at, image);
        ctx.painter.restore();
        return true;
    }
    // Filters and colour are already in the image, so the layer carries only the blend mode.
    LayerEffects blendOnly;
    blendOnly.blend = fx.blend;
    drawInLayer(ctx.painter, ctx.stageScale, QRectF(at, image.size()), blendOnly,
                [&](QPainter& lp, const QTransform& toLayer) {
                    lp.setTransform(QTransform());
                    lp.drawImage(toLayer.map(at), image);
                });
    return true;
}

// The other end of a setMask pair, while both ends are on stage and still paired.
const TimelineInstance* scriptMaskOf(const std::weak_ptr<TimelineInstance>& other) {
    // A removed clip counts as off stage even while something still holds it.
    const std::shared_ptr<TimelineInstance> o = other.lock();
    return o && !o->removed ? o.get() : nullptr;
}

void drawObjectUnmasked(RenderContext& ctx, const DisplayObject& obj, const QTransform& world,
                        const swf::ColorTransform& parentCx);

// A clip a script gave a mask (setMask) shows only inside the mask's shape, wherever the mask
// is on stage; a clip that masks is not drawn itself.
void drawObject(RenderContext& ctx, const DisplayObject& obj, const QTransform& world,
                const swf::ColorTransform& parentCx, int depth) {
    if (!obj.character || !obj.visible || depth > PlayerState::kMaxNesting)
        return;
    const TimelineInstance* clip = obj.child.get();
    // Clips that have neither kind of link skip the script-mask checks.
    if (!clip || (clip->mask.expired() && clip->masking.expired())) {
        drawObjectUnmasked(ctx, obj, world, parentCx);
        return;
    }
    // Pairing is mutual: a clip is hidden only while its maskee names it back as its mask.
    if (const TimelineInstance* maskee = scriptMaskOf(clip->masking);
        maskee && maskee->mask.lock().get() == clip)
        return;
    const TimelineInstance* mask = scriptMaskOf(clip->mask);
    // A stale link, where the mask now masks another clip, is ignored and the clip draws unmasked.
    if (mask && mask->masking.lock().get() != clip)
        mask = nullptr;
    // Without a parent the mask has no placed display object, and the clip draws unmasked.
    const DisplayObject* maskObj = mask && mask->parent ? mask->display() : nullptr;
    if (!maskObj || !clip->parent) {
        drawObjectUnmasked(ctx, obj, world, parentCx);
        return;
    }
    bool invertible = false;
    // world maps the parent's space to the device, so putting the inverse of the parent's stage
    // transform first maps stage to device; the mask is then placed through its own parent's stage
    // transform, wherever it sits in the tree.
    const QTransform toDevice = clipToStage(*clip->parent).inverted(&invertible) * world;
    // A parent whose transform cannot be inverted, such as a zero scale, draws nothing.
    if (!invertible)
        return;
    const QPainterPath area = maskPath(ctx.movie, *maskObj, clipToStage(*mask->parent) * toDevice);
    QPainter& p = ctx.painter;
    p.save();
    // The mask path is already in device pixels, so the clip is set under an identity transform.
    p.setTransform(QTransform());
    p.setClipPath(area, Qt::IntersectClip);
    drawObjectUnmasked(ctx, obj, world, parentCx);
    p.restore();
}

// A clip given an opaqueBackground colour by script shows it over the box it covers, beneath it.
void drawOpaqueBackground(RenderContext& ctx, const DisplayObject& obj, const QTransform& world) {
    // Only clips with a ClipObject script object can hold an opaqueBackground value.
    const auto* clip = obj.child ? dynamic_cast<const ClipObject*>(obj.child->object) : nullptr;
    if (!clip)
        return;
    const script::Value& v = clip->stored(ClipObject::OpaqueBackground);
    // A value that is not a number, or is NaN or infinite, means no background.
    if (!v.isNumber() || !std::isfinite(v.number()))
        return;
    const QRectF box = objectBounds(obj, world, 0);
    if (box.isEmpty())
        return;
    // The number wraps to 32 bits and the low 24 give the colour: 0x1FF0000 becomes 0xFF0000, and
    // QColor::fromRgb ignores alpha, so the fill is opaque.
    const auto rgb = static_cast<QRgb>(script::toInt32(v.number())) & 0xffffff;
    QPainter& p = ctx.painter;
    p.save();
    p.setTransform(QTransform());
    // The box is in device pixels and is painted before the content, so it sits beneath it.
    p.fillRect(box, QColor::fromRgb(rgb));
    p.restore();
}

void drawObjectUnmasked(RenderContext& ctx, const DisplayObject& obj, const QTransform& world,
                        const swf::ColorTransform& parentCx) {
    drawOpaqueBackground(ctx, obj, world);
    LayerEffects fx = layerEffects(obj.filters, obj.blendMode);
    fx.workLeft = ctx.filterWork;
    // The cache path falls back to the lines below when it refuses, for example when its layer
    // would be too large.
    if (obj.cacheAsBitmap && ctx.cache && drawCached(ctx, obj, world, parentCx, fx))
        return;
    if (!fx.needsLayer()) {
        drawObjectContent(ctx, obj, world, parentCx);
        return;
    }
    // Filters work on the untinted object; its colour transform then applies to the result.
    const bool tintAfter = !fx.filters.empty();
    if (tintAfter)
        fx.colorAfter = parentCx.after(obj.colorTransform);
    // Alpha keeps what lies below by the layer's alpha, but only inside the object's bounds:
    // the rest of its parent is left alone.
    QRectF bounds;
    // For other modes bounds stays empty.
    if (fx.blend == swf::BlendMode::Alpha) {
        bounds = objectBounds(obj, world, 0);
        if (bounds.isEmpty())
            return;
    }
    drawInLayer(ctx.painter, ctx.stageScale, bounds, fx,
                [&](QPainter& lp, const QTransform& toLayer) {
                    RenderContext sub{ctx.movie,      lp,        ctx.quality,
                                      ctx.stageScale, ctx.cache, ctx.filterWork};
                    if (tintAfter)
                        drawObjectContent(sub, obj, world * toLayer, swf::ColorTransform(), false);
                    else
                        drawObjectContent(sub, obj, world * toLayer, parentCx);
                });
}

} // namespace

// Objects drawn last frame but not this one lose their bitmaps; the swap makes this frame's set
// the one checked next time.
void FrameCache::endFrame() {
    for (const void* o : drawnBefore)
        if (!drawn.count(o))
            bitmaps.remove(o);
    drawnBefore.swap(drawn);
    drawn.clear();
    // Decoded videos and prepared bitmap copies follow the same frame clock.
    videos.endFrame();
    prepared.endFrame();
}

namespace {

// An FNV-1a hash over raw bytes; equal stamps are taken to mean unchanged content.
struct Stamp {
    uint64_t h = 1469598103934665603ULL;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ULL;
        }
    }
    template <class T> void add(const T& v) { bytes(&v, sizeof v); }
    // A transform is hashed by its six affine terms rather than its object bytes.
    void add(const QTransform& m) {
        const double v[6] = {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
        bytes(v, sizeof v);
    }
    void add(const swf::ColorTransform& c) {
        bytes(c.mul, sizeof c.mul);
        bytes(c.add, sizeof c.add);
    }
};

// Characters and child clips are hashed by address, so content changes must show up in revision or
// the drawing's version to refresh a cached bitmap.
void stampObject(Stamp& s, const DisplayObject& o, int depth) {
    s.add(o.depth);
    s.add(o.character);
    s.add(o.colorTransform);
    s.add(o.ratio);
    s.add(o.clipDepth);
    s.add(o.blendMode);
    s.add(o.visible);
    s.add(o.cacheAsBitmap);
    s.add(o.revision);
    s.add(o.filters.size());
    s.bytes(o.filters.constData(), static_cast<size_t>(o.filters.size()));
    if (!o.child || depth > PlayerState::kMaxNesting)
        return;
    // The object's own matrix is left out; child matrices are stamped because they change what the
    // bitmap shows.
    s.add(o.child.get());
    s.add(o.child->drawing ? o.child->drawing->version() : 0);
    s.add(o.child->list.size());
    for (const auto& [d, c] : o.child->list) {
        s.add(c.matrix);
        stampObject(s, c, depth + 1);
        // Objects stacked at the same depth count too, since drawInstance draws them.
        for (const DisplayObject& above : c.stacked) {
            s.add(above.matrix);
            stampObject(s, above, depth + 1);
        }
    }
}

} // namespace

// The parent colour transform is stamped because a cached bitmap has it baked in.
uint64_t contentStamp(const DisplayObject& obj, const swf::ColorTransform& cx) {
    Stamp s;
    s.add(cx);
    stampObject(s, obj, 0);
    return s.h;
}

QTransform stageTransform(const MovieInfo& info, const QRect& viewport, const ViewOptions& view) {
    // The player's stage is a whole number of pixels: a stage of 101.3 by 25.3 is shown 1:1 in
    // 101 by 25 pixels from its top left corner, the fraction cut off, not scaled down to fit.
    QRectF stage = info.frameRect;
    // Rounding with a floor of 1 keeps the stage from zero size, so the divisions below cannot be
    // by zero.
    stage.setSize(QSizeF(std::max(1.0, std::round(stage.width())),
                         std::max(1.0, std::round(stage.height()))));
    double sw = stage.width(), sh = stage.height();
    double sx = viewport.width() / sw, sy = viewport.height() / sh;
    // With a 800×400 viewport and a 400×300 stage, sx = 2 and sy ≈ 1.33: ShowAll uses 1.33 for
    // both, NoBorder 2, ExactFit keeps both, NoScale 1.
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
    // Zoom divides the scale, so zoom 2 halves the magnification; zero or negative counts as 1.
    double zoom = view.zoom > 0 ? view.zoom : 1.0;
    sx /= zoom;
    sy /= zoom;
    // The stage centre in twips, e.g. (5500, 4000) for 550×400, is mapped onto the viewport's
    // centre, with 1/20 turning twips into pixels.
    QPointF centre = stage.center() * 20;
    QPointF vc(viewport.x() + viewport.width() / 2.0, viewport.y() + viewport.height() / 2.0);
    return QTransform::fromTranslate(-centre.x(), -centre.y()) *
           QTransform::fromScale(sx / 20, sy / 20) * QTransform::fromTranslate(vc.x(), vc.y());
}

void drawInstance(RenderContext& ctx, const TimelineInstance& inst, const QTransform& stage,
                  const swf::ColorTransform& stageCx) {
    // A level's root shows where scripts put it.
    const DisplayObject* place = inst.parent ? nullptr : &inst.rootPlace;
    // Only a level's root has a place; a hidden root draws nothing at all, its drawing included.
    if (place && !place->visible)
        return;
    const QTransform world = place ? place->matrix * stage : stage;
    const swf::ColorTransform cx = place ? stageCx.after(place->colorTransform) : stageCx;
    QPainter& p = ctx.painter;
    struct Mask {
        int until;
        QPainterPath path;
    };
    // Drawing-API content sits beneath every object in the list.
    if (const Drawing* drawn = inst.drawing.get(); drawn && !drawn->empty()) {
        p.setTransform(world);
        drawShape(ctx, drawn->geometry(), drawn->paths(), cx, drawn->strokesOnPixelCentres);
    }
    // clipped records whether applyMasks left a save open, so the next call or the end can restore
    // it.
    std::vector<Mask> masks;
    bool clipped = false;
    // Every change to the set of masks restores the previous clip, then intersects all the
    // remaining ones again.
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
        // A mask covers depths up to its clipDepth: one at depth 3 with clipDepth 7 still cuts
        // depth 7 and is dropped at depth 8.
        masks.erase(std::remove_if(masks.begin(), masks.end(),
                                   [d = depth](const Mask& m) { return m.until < d; }),
                    masks.end());
        if (masks.size() != before)
            applyMasks();
        // A mask is never drawn; it only narrows the clip for the depths it covers.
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
        // Stacked objects share obj's depth and are drawn after it from last to first, so the
        // first one ends on top.
        for (auto o = obj.stacked.rbegin(); o != obj.stacked.rend(); ++o)
            drawObject(ctx, *o, world, cx, inst.nesting);
    }
    if (clipped)
        p.restore();
}

} // namespace engine::render
