/*
 * Decides whether a stage point lies on what a timeline or display object draws. clipHitsPoint and
 * hitObject lead into hitList, which tests a script drawing first, then builds a MaskState for the
 * list and tries each object the masks leave open. Buttons go to hitButtonArea; everything else
 * goes to hitCharacter, which maps the point into the character's own space by inverting the
 * accumulated matrix. Shapes and morphs are tested part by part in hitPaths, static text glyph by
 * glyph, and sprites through their first frame. Each level passes a nesting count, and recursion
 * stops past PlayerState::kMaxNesting.
 */
#include "engine/timeline/hit_test.h"

#include "engine/render/shape_paths.h"
#include "engine/script/object.h"
#include "engine/timeline/drawing.h"
#include "engine/timeline/script_stage.h"

#include <QPainterPathStroker>

#include <algorithm>

namespace engine {

namespace {

// Whether a fill covers the point, counted along a ray to the left: an edge counts where it
// spans the point's row (its lower end included, its upper end not) and crosses strictly left
// of the point. So the left and bottom edges of a fill lie outside it, as the player has them.
bool fillContains(const QPainterPath& path, QPointF pt) {
    // winding sums signed crossings for the nonzero rule; crossings counts them for the odd-even
    // rule.
    int winding = 0, crossings = 0;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        const qsizetype n = poly.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = poly[i];
            // The modulo joins the last point back to the first, so every subpath is treated as
            // closed.
            const QPointF b = poly[(i + 1) % n];
            // Horizontal edges always fail this test, since both ends compare alike, so the
            // division below never has a zero divisor.
            if ((a.y() <= pt.y()) == (b.y() <= pt.y()))
                continue;
            // Where the edge meets the point's row, by linear interpolation: a=(0,0), b=(10,20),
            // pt.y=5 gives x=0+5*10/20=2.5.
            const double x = a.x() + (pt.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            if (x < pt.x()) {
                ++crossings;
                winding += b.y() > a.y() ? 1 : -1;
            }
        }
    }
    return path.fillRule() == Qt::WindingFill ? winding != 0 : (crossings & 1) != 0;
}

bool hitPaths(const swf::ShapePaths& paths, const swf::ShapeGeometry& g, QPointF local) {
    for (const swf::ShapePaths::Part& part : paths.parts) {
        // This is a cheap reject before the exact test. The 400-twip margin lets strokes that
        // reach past the control points still be tested.
        if (!part.path.controlPointRect().adjusted(-400, -400, 400, 400).contains(local))
            continue;
        if (!part.line) {
            if (fillContains(part.path, local))
                return true;
            continue;
        }
        // Widths start at 20 twips. style is a 1-based index into the group's lines, so style 2
        // reads lines[1]. An out-of-range group or style keeps 20.
        double width = 20;
        if (part.group >= 0 && static_cast<size_t>(part.group) < g.groups.size()) {
            const auto& lines = g.groups[static_cast<size_t>(part.group)].lines;
            if (part.style >= 1 && static_cast<size_t>(part.style) <= lines.size())
                width = std::max(width, lines[static_cast<size_t>(part.style - 1)].width);
        }
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        // Round caps and joins make the stroked area reach past line ends and around corners.
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        if (stroker.createStroke(part.path).contains(local))
            return true;
    }
    return false;
}

// Declared ahead because hitCharacter and hitSpriteFrame call each other.
bool hitCharacter(const swf::Character* c, const MovieData* owner, int ratio,
                  const QTransform& toStage, QPointF pt, int nesting);

// Static text takes the mouse where its glyphs are drawn, not across its whole box (without
// its fonts, by the box).
bool hitGlyphs(const swf::StaticText& text, const MovieData* owner, QPointF local) {
    // Without an owner no font can be looked up, so a point already inside the text bounds counts.
    if (!owner)
        return true;
    bool invertible = false;
    // Maps the point from character space into the records' space. A matrix that cannot be
    // inverted, such as a zero scale, hits nothing.
    const QPointF at = text.matrix.inverted(&invertible).map(local);
    if (!invertible)
        return false;
    for (const swf::TextRecord& rec : text.records) {
        const auto* fc = std::get_if<swf::FontChar>(owner->character(rec.fontId));
        if (!fc || rec.height <= 0)
            continue;
        const swf::Font& font = fc->font;
        // s turns font units into text units. A height of 2048 on an emSquare of 1024 gives s=2,
        // so a point 100 right of the pen lies 50 into the glyph.
        const double s = rec.height / font.emSquare;
        double x = rec.x;
        for (const swf::GlyphEntry& g : rec.glyphs) {
            if (g.index >= 0 && static_cast<size_t>(g.index) < font.glyphs.size()) {
                const QPointF glyphAt((at.x() - x) / s, (at.y() - rec.y) / s);
                if (font.glyphs[static_cast<size_t>(g.index)].contains(glyphAt))
                    return true;
            }
            // The pen advances even past glyphs with a bad index, so later glyphs keep their
            // places.
            x += g.advance;
        }
    }
    return false;
}

// A sprite in a button's hit state counts with what its first frame places.
bool hitSpriteFrame(const swf::SpriteChar& s, const MovieData* owner, const QTransform& toStage,
                    QPointF pt, int nesting) {
    if (s.timeline.frames.empty() || !owner)
        return false;
    // Keyed by depth, so a later placement at the same depth replaces an earlier one. Placements
    // without a character id are left out.
    std::map<int, const swf::PlaceRecord*> placed;
    for (const swf::ControlTag& tag : s.timeline.frames[0].tags)
        if (tag.kind == swf::ControlTag::Place && tag.place.characterId)
            placed[tag.place.depth] = &tag.place;
    for (const auto& [depth, p] : placed) {
        // The child's matrix goes before toStage: child space, then sprite space, then stage.
        const QTransform m = p->matrix.value_or(swf::Matrix()) * toStage;
        if (hitCharacter(owner->character(*p->characterId), owner, p->ratio.value_or(0), m, pt,
                         nesting + 1))
            return true;
    }
    return false;
}

bool hitCharacter(const swf::Character* c, const MovieData* owner, int ratio,
                  const QTransform& toStage, QPointF pt, int nesting) {
    // Null characters and anything past the nesting limit hit nothing, which bounds the recursion.
    if (!c || nesting > PlayerState::kMaxNesting)
        return false;
    bool invertible = false;
    const QTransform back = toStage.inverted(&invertible);
    if (!invertible)
        return false;
    const QPointF local = back.map(pt);
    if (auto* s = std::get_if<swf::ShapeChar>(c)) {
        // A point outside the shape bounds, grown by one twip on each side, cannot hit.
        if (!s->bounds.adjusted(-1, -1, 1, 1).contains(local))
            return false;
        return hitPaths(render::shapePaths(*s), s->geometry, local);
    }
    if (auto* m = std::get_if<swf::MorphShapeChar>(c)) {
        const swf::ShapeGeometry* g = nullptr;
        // morphPaths sets g; if it leaves g null, there is no hit.
        const swf::ShapePaths& paths = render::morphPaths(*m, ratio, &g);
        return g && hitPaths(paths, *g, local);
    }
    if (auto* t = std::get_if<swf::TextChar>(c))
        return t->text.bounds.contains(local) && hitGlyphs(t->text, owner, local);
    if (auto* e = std::get_if<swf::EditTextChar>(c))
        return e->text.bounds.contains(local);
    if (auto* s = std::get_if<swf::SpriteChar>(c))
        return hitSpriteFrame(*s, owner, toStage, pt, nesting);
    return false;
}

} // namespace

MaskState::MaskState(const TimelineInstance& t, const QTransform& toStage, QPointF pt,
                     int nesting) {
    for (const auto& entry : t.list) {
        const DisplayObject& o = entry.second;
        if (o.clipDepth > 0) {
            // A mask is a mask whether it is visible or not.
            const bool hit = [&] {
                // hitObject returns false for invisible objects, so a hidden mask is tested
                // directly.
                if (!o.visible) {
                    // hitObject skips invisible objects; a hidden mask still masks.
                    const QTransform m = o.matrix * toStage;
                    if (o.child)
                        return hitList(*o.child, m, pt, nesting + 1);
                    return hitCharacter(o.character, t.owner, o.ratio, m, pt, nesting + 1);
                }
                return hitObject(o, toStage, pt, nesting + 1, t.owner);
            }();
            masks_.push_back({entry.first, o.clipDepth, hit});
        }
    }
}

// A depth is closed if any mask over it missed. Ranges run from just above from up to until: with
// {3,7,false}, depth 5 is closed while depths 3 and 8 stay open.
bool MaskState::open(int depth) const {
    for (const Mask& m : masks_)
        if (depth > m.from && depth <= m.until && !m.hit)
            return false;
    return true;
}

bool hitObject(const DisplayObject& obj, const QTransform& parentToStage, QPointF pt, int nesting,
               const MovieData* owner) {
    if (!obj.character || !obj.visible || nesting > PlayerState::kMaxNesting)
        return false;
    const QTransform m = obj.matrix * parentToStage;
    if (obj.child) {
        // A button child answers by its hit area, with m as the button's own matrix, not by its
        // display list.
        if (obj.child->isButton())
            return hitButtonArea(*obj.child, m, pt);
        return hitList(*obj.child, m, pt, nesting + 1);
    }
    // Nesting is not raised here; hitCharacter raises it when it descends into a sprite.
    return hitCharacter(obj.character, owner, obj.ratio, m, pt, nesting);
}

bool hitList(const TimelineInstance& t, const QTransform& toStage, QPointF pt, int nesting) {
    if (nesting > PlayerState::kMaxNesting)
        return false;
    // What scripts drew lies below the children, and counts as a shape does.
    if (t.drawing && !t.drawing->empty()) {
        // The drawing lies in t's own space. If toStage cannot be inverted, the drawing is skipped
        // but the children are still tested.
        bool invertible = false;
        const QPointF local = toStage.inverted(&invertible).map(pt);
        if (invertible && t.drawing->bounds().contains(local) &&
            hitPaths(t.drawing->paths(), t.drawing->geometry(), local))
            return true;
    }
    const MaskState masks(t, toStage, pt, nesting);
    for (const auto& [depth, o] : t.list) {
        // Masks themselves never take the point, and objects under a mask that missed are skipped.
        if (o.clipDepth > 0 || !masks.open(depth))
            continue;
        if (hitObject(o, toStage, pt, nesting + 1, t.owner))
            return true;
        // Stacked objects share the entry's depth, so the same mask check covers them.
        for (const DisplayObject& s : o.stacked)
            if (hitObject(s, toStage, pt, nesting + 1, t.owner))
                return true;
    }
    return false;
}

bool hitButtonArea(const TimelineInstance& button, const QTransform& toStage, QPointF pt) {
    const DisplayObject* d = button.display();
    const auto* b = d && d->character ? std::get_if<swf::ButtonChar>(d->character) : nullptr;
    if (!b)
        return false;
    for (const swf::ButtonRecord& r : b->records)
        if (r.states & swf::ButtonState::Hit)
            if (hitCharacter(button.owner->character(r.characterId), button.owner, 0,
                             r.matrix * toStage, pt, button.nesting + 1))
                return true;
    return false;
}

bool clipHitsPoint(const TimelineInstance& t, QPointF pt, bool shapes) {
    const QTransform toStage = clipToStage(t);
    if (!shapes) {
        const QRectF b = clipBounds(t, toStage);
        // Edges count as inside. A null rectangle, meaning there are no bounds, never hits.
        return !b.isNull() && pt.x() >= b.left() && pt.x() <= b.right() && pt.y() >= b.top() &&
               pt.y() <= b.bottom();
    }
    if (t.isButton())
        return hitButtonArea(t, toStage, pt);
    // Starts from t.nesting, so the depth limit counts from t's place in the tree.
    return hitList(t, toStage, pt, t.nesting);
}

} // namespace engine
