#include "engine/render/frame_changes.h"

#include "engine/render/display_draw.h"
#include "engine/render/layer_draw.h"
#include "engine/render/shape_paths.h"
#include "engine/render/video_draw.h"
#include "engine/timeline/drawing.h"
#include "engine/timeline/text_field.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

// Past this share of the viewport a partial redraw saves too little to be worth its bookkeeping.
constexpr double kMostOfTheView = 0.5;
// Antialiasing and rounding reach this far past an object's exact outline.
constexpr int kEdgePixels = 2;
// The area of an object that may paint anywhere.
const QRect kEverywhere(-(1 << 28), -(1 << 28), 1 << 29, 1 << 29);

struct Hash {
    uint64_t h = 1469598103934665603ULL;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ULL;
        }
    }
    template <class T> Hash& add(const T& v) {
        bytes(&v, sizeof v);
        return *this;
    }
    Hash& add(const QTransform& m) {
        const double v[6] = {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
        bytes(v, sizeof v);
        return *this;
    }
    Hash& add(const swf::ColorTransform& c) {
        bytes(c.mul, sizeof c.mul);
        bytes(c.add, sizeof c.add);
        return *this;
    }
};

// How far a group of line styles reaches past the edges, in twips and in device pixels.
struct StrokeReach {
    double twips = 0;  // strokes that scale with the shape
    double device = 0; // strokes that keep their width, and the one-pixel minimum
};

void addLine(StrokeReach& r, const swf::LineStyle& l, double stageScale) {
    const double spread = l.join == 2 ? std::max(1.5, l.miterLimit) : 1.5; // miters, square caps
    r.twips = std::max(r.twips, l.width / 2 * spread);
    r.device = std::max(r.device, std::max(1.0, l.width / 20 * stageScale) / 2 * spread);
}

QRect reach(const QRectF& twips, const StrokeReach& r, const QTransform& t) {
    if (twips.isNull() && r.twips == 0)
        return QRect();
    const QRectF wide = twips.adjusted(-r.twips, -r.twips, r.twips, r.twips);
    const int pad = kEdgePixels + static_cast<int>(std::ceil(std::min(r.device, 1e6)));
    const QRectF dev = t.mapRect(wide);
    if (!std::isfinite(dev.left()) || !std::isfinite(dev.right()) || !std::isfinite(dev.top()) ||
        !std::isfinite(dev.bottom()))
        return kEverywhere;
    const QRectF clamped = dev.intersected(QRectF(-1e8, -1e8, 2e8, 2e8));
    return clamped.toAlignedRect().adjusted(-pad, -pad, pad, pad);
}

QRect morphReach(const swf::MorphShapeChar& m, const QTransform& t, double stageScale) {
    StrokeReach r;
    for (const swf::MorphLine& l : m.lines) {
        addLine(r, l.start, stageScale);
        addLine(r, l.end, stageScale);
    }
    // Every point of a morph lies between its start and end points: within both boxes.
    const QRectF declared = m.startBounds.united(m.endBounds);
    double x0 = declared.left(), y0 = declared.top(), x1 = declared.right(), y1 = declared.bottom();
    auto take = [&](const QPointF& p) {
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    };
    for (const auto* edges : {&m.startEdges, &m.endEdges})
        for (const swf::Edge& e : *edges) {
            take(e.from);
            take(e.to);
            if (e.curved)
                take(e.control);
        }
    return reach(QRectF(QPointF(x0, y0), QPointF(x1, y1)), r, t);
}

// The declared area of a text, widened: glyphs and device fonts may reach past it.
QRect textReach(const QRectF& bounds, const QTransform& t) {
    const double h = bounds.height() / 2 + bounds.width() / 8;
    return reach(bounds.adjusted(-h, -h, h, h), StrokeReach{}, t);
}

// The area a script's drawing may paint under t, as for a shape.
QRect drawingReach(const Drawing& d, const QTransform& t, double stageScale) {
    StrokeReach r;
    for (const swf::StyleGroup& g : d.geometry().groups)
        for (const swf::LineStyle& l : g.lines)
            addLine(r, l, stageScale);
    return reach(d.bounds(), r, t);
}

// The area an object and everything in it may paint, for objects drawn as one layer.
QRect groupReach(const DisplayObject& obj, const QTransform& world, double stageScale, int depth) {
    if (!obj.character || !obj.visible || depth > PlayerState::kMaxNesting)
        return QRect();
    const QTransform t = obj.matrix * world;
    if (auto* s = std::get_if<swf::ShapeChar>(obj.character))
        return shapeReach(*s, t, stageScale);
    if (auto* m = std::get_if<swf::MorphShapeChar>(obj.character))
        return morphReach(*m, t, stageScale);
    if (auto* text = std::get_if<swf::TextChar>(obj.character))
        return textReach(text->text.bounds, t);
    if (auto* edit = std::get_if<swf::EditTextChar>(obj.character))
        return textReach(edit->text.bounds, t);
    if (auto* v = std::get_if<swf::VideoStreamChar>(obj.character))
        return reach(videoBounds(*v), StrokeReach{}, t);
    if (!obj.child || obj.revision)
        return kEverywhere; // as in the sketch: what it shows cannot be told from here
    QRect out;
    if (const Drawing* drawn = obj.child->drawing.get(); drawn && !drawn->empty())
        out = drawingReach(*drawn, t, stageScale);
    for (const auto& [d, o] : obj.child->list) {
        if (o.clipDepth == 0)
            out |= groupReach(o, t, stageScale, depth + 1);
        for (const DisplayObject& above : o.stacked)
            out |= groupReach(above, t, stageScale, depth + 1);
    }
    return out;
}

class Sketcher {
  public:
    Sketcher(double stageScale, std::vector<FrameSketch::Item>& out)
        : scale_(stageScale), out_(out) {}

    // It met something whose changes it cannot follow: the frame is to be drawn whole.
    bool whole() const { return whole_; }

    void instance(const TimelineInstance& inst, const QTransform& world,
                  const swf::ColorTransform& cx, uint64_t path, uint64_t maskKey) {
        struct Mask {
            int until;
            uint64_t key;
        };
        std::vector<Mask> masks;
        uint64_t active = maskKey;
        auto activeKey = [&] {
            Hash h;
            h.add(maskKey);
            for (const Mask& m : masks)
                h.add(m.key);
            return h.h;
        };
        for (const auto& [depth, obj] : inst.list) {
            const size_t before = masks.size();
            masks.erase(std::remove_if(masks.begin(), masks.end(),
                                       [d = depth](const Mask& m) { return m.until < d; }),
                        masks.end());
            if (masks.size() != before)
                active = activeKey();
            const uint64_t here = Hash().add(path).add(depth).h;
            if (obj.clipDepth > 0) {
                // A mask decides what shows of the objects it covers: they carry its key.
                Hash h;
                h.add(here).add(obj.matrix * world).add(obj.visible);
                h.add(contentStamp(obj, swf::ColorTransform()));
                masks.push_back({obj.clipDepth, h.h});
                active = activeKey();
                continue;
            }
            object(obj, world, cx, here, active, inst.nesting);
            uint64_t n = 0;
            for (auto o = obj.stacked.rbegin(); o != obj.stacked.rend(); ++o)
                object(*o, world, cx, Hash().add(here).add(++n).h, active, inst.nesting);
        }
    }

  private:
    void item(uint64_t key, const QRect& area) {
        if (!area.isEmpty())
            out_.push_back({Hash().add(key).add(area).h, area});
    }

    void object(const DisplayObject& obj, const QTransform& world,
                const swf::ColorTransform& parentCx, uint64_t path, uint64_t maskKey, int nesting) {
        if (!obj.character || !obj.visible || nesting > PlayerState::kMaxNesting)
            return;
        const QTransform t = obj.matrix * world;
        const swf::ColorTransform cx = parentCx.after(obj.colorTransform);
        Hash key;
        key.add(path).add(maskKey).add(obj.character).add(t).add(obj.revision);
        const LayerEffects fx = layerEffects(obj.filters, obj.blendMode);
        if (fx.needsLayer() || obj.cacheAsBitmap) {
            // Drawn as one picture: any change inside changes all of it.
            key.add(contentStamp(obj, parentCx)).add(obj.cacheAsBitmap);
            QRect area = groupReach(obj, world, scale_, 0);
            if (!area.isEmpty())
                area = area.marginsAdded(filterMargins(fx.filters, scale_, scale_));
            item(key.h, area);
            return;
        }
        key.add(cx).add(obj.ratio);
        if (auto* s = std::get_if<swf::ShapeChar>(obj.character))
            item(key.h, shapeReach(*s, t, scale_));
        else if (auto* m = std::get_if<swf::MorphShapeChar>(obj.character))
            item(key.h, morphReach(*m, t, scale_));
        else if (auto* text = std::get_if<swf::TextChar>(obj.character))
            item(key.h, textReach(text->text.bounds, t));
        else if (auto* edit = std::get_if<swf::EditTextChar>(obj.character))
            item(key.add(obj.text ? obj.text->stamp() : 0).h, textReach(edit->text.bounds, t));
        else if (auto* v = std::get_if<swf::VideoStreamChar>(obj.character))
            item(key.h, reach(videoBounds(*v), StrokeReach{}, t));
        else if (obj.child) {
            // A clip marked as changed in itself may show something of its own beside its
            // children (what a script drew into it): redrawn wherever it could be.
            if (obj.revision)
                item(Hash(key).add(obj.revision).h, kEverywhere);
            // What a script drew into it lies beneath its children, within its own reach.
            if (const Drawing* drawn = obj.child->drawing.get(); drawn && !drawn->empty())
                item(Hash(key).add(drawn).add(drawn->version()).h, drawingReach(*drawn, t, scale_));
            // A clip cut by another (setMask) changes with the other's every move.
            if (!obj.child->mask.expired() || !obj.child->masking.expired())
                whole_ = true;
            instance(*obj.child, t, cx, key.add(obj.child.get()).h, maskKey);
        } else {
            item(key.h, kEverywhere); // a kind of object this does not know: all of the view
        }
    }

    double scale_;
    std::vector<FrameSketch::Item>& out_;
    bool whole_ = false;
};

qint64 areaOf(const QRegion& r) {
    qint64 sum = 0;
    for (const QRect& rect : r)
        sum += qint64(rect.width()) * rect.height();
    return sum;
}

} // namespace

QRect shapeReach(const swf::ShapeChar& s, const QTransform& t, double stageScale) {
    StrokeReach r;
    for (const swf::StyleGroup& g : s.geometry.groups)
        for (const swf::LineStyle& l : g.lines)
            addLine(r, l, stageScale);
    // The declared bounds, and the edges themselves where a movie declares too little.
    return reach(s.bounds.united(shapePaths(s).extent), r, t);
}

FrameSketch sketchFrame(const TimelineInstance& root, const QTransform& world, double stageScale) {
    FrameSketch out;
    Sketcher sketcher(stageScale, out.items);
    // The root shows where scripts put it, as drawing places it.
    const DisplayObject& place = root.rootPlace;
    if (place.visible)
        sketcher.instance(root, place.matrix * world, place.colorTransform, 0, 0);
    out.whole = sketcher.whole();
    std::sort(out.items.begin(), out.items.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
    out.valid = true;
    return out;
}

QRegion changedArea(const FrameSketch& before, const FrameSketch& after) {
    const QRect view = after.viewport;
    if (!before.valid || !after.valid || before.viewport != after.viewport ||
        before.view != after.view || after.whole)
        return QRegion(view);
    QRegion changed;
    // Entries in one frame and not the other: both sorted by key, so one pass finds them.
    auto a = before.items.begin(), b = after.items.begin();
    while (a != before.items.end() || b != after.items.end()) {
        if (b == after.items.end() || (a != before.items.end() && a->key < b->key)) {
            changed += a->area & view;
            ++a;
        } else if (a == before.items.end() || b->key < a->key) {
            changed += b->area & view;
            ++b;
        } else {
            ++a;
            ++b;
        }
    }
    if (changed.isEmpty())
        return changed;
    if (areaOf(changed) > kMostOfTheView * qint64(view.width()) * view.height())
        return QRegion(view);
    return changed;
}

} // namespace engine::render
