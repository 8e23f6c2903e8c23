/*
 * Builds what scripts draw as edges and style groups in the form shapes from the file take, and
 * caches the paths and bounds made from them. Each drawing call appends edges or groups and raises
 * version_. geometry(), paths() and bounds() rebuild their caches only when version_ has moved
 * past builtFor_. An open fill stays open in edges_ and is closed only in the cached copy, so
 * later lineTo calls keep extending its outline.
 */
#include "engine/timeline/drawing.h"

#include "engine/render/shape_paths.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Coordinates past plus or minus this many twips are clamped, and NaN or infinity becomes 0.
constexpr double kFar = 1e9;
// 262144 edges at most per drawing; past that, drawing calls only move the pen.
constexpr size_t kMaxEdges = size_t(1) << 18;

// Points as far out as a shape's twips reach; scripts give any number.
QPointF bounded(QPointF p) {
    auto b = [](double v) { return std::isfinite(v) ? std::clamp(v, -kFar, kFar) : 0.0; };
    return QPointF(b(p.x()), b(p.y()));
}

// Widens r to hold the quadratic curve from a through c to b.
void addCurve(QRectF& r, QPointF a, QPointF c, QPointF b) {
    auto extend = [&](QPointF p) {
        r.setLeft(std::min(r.left(), p.x()));
        r.setRight(std::max(r.right(), p.x()));
        r.setTop(std::min(r.top(), p.y()));
        r.setBottom(std::max(r.bottom(), p.y()));
    };
    extend(a);
    extend(b);
    // The curve turns where its derivative along an axis is zero.
    auto at = [&](double t) {
        const double u = 1 - t;
        return QPointF(u * u * a.x() + 2 * u * t * c.x() + t * t * b.x(),
                       u * u * a.y() + 2 * u * t * c.y() + t * t * b.y());
    };
    // dx is the second difference, and t = (a - c) / dx is where the derivative is zero. With a.x
    // = 0, c.x = 10, b.x = 0: dx = -20, t = 0.5, x at t is 5, so the box reaches 5, not the
    // control's 10.
    const double dx = a.x() - 2 * c.x() + b.x(), dy = a.y() - 2 * c.y() + b.y();
    if (dx != 0) {
        const double t = (a.x() - c.x()) / dx;
        // A turning point at either end is already covered by extend(a) and extend(b).
        if (t > 0 && t < 1)
            extend(at(t));
    }
    if (dy != 0) {
        const double t = (a.y() - c.y()) / dy;
        if (t > 0 && t < 1)
            extend(at(t));
    }
}

} // namespace

void Drawing::changed() {
    ++version_;
}

void Drawing::clear() {
    groups_.clear();
    edges_.clear();
    line_.reset();
    pen_ = fillStart_ = QPointF();
    fillOpen_ = false;
    fill_ = lineIndex_ = 0;
    changed();
}

swf::StyleGroup& Drawing::group() {
    if (groups_.empty())
        groups_.emplace_back();
    return groups_.back();
}

void Drawing::lineStyle(const std::optional<swf::LineStyle>& style) {
    line_ = style;
    if (!style) {
        lineIndex_ = 0;
        return;
    }
    swf::StyleGroup& g = group();
    g.lines.push_back(*style);
    // Line indices are 1-based, so the new style's index is the group's line count.
    lineIndex_ = static_cast<int>(g.lines.size());
}

void Drawing::lineFill(const swf::FillStyle& fill) {
    if (!line_)
        return;
    line_->hasFill = true;
    line_->fill = fill;
    // The changed line is appended as a new entry, so edges drawn earlier keep their old stroke.
    lineStyle(line_);
}

void Drawing::beginFill(const swf::FillStyle& fill) {
    if (fillOpen_)
        closeFill();
    // A fill gets a group of its own holding just that fill and the current line, so both take
    // index 1.
    swf::StyleGroup g;
    g.fills.push_back(fill);
    if (line_)
        g.lines.push_back(*line_);
    groups_.push_back(std::move(g));
    fill_ = 1;
    lineIndex_ = line_ ? 1 : 0;
    fillOpen_ = true;
    fillStart_ = pen_;
    changed();
}

void Drawing::endFill() {
    if (!fillOpen_)
        return;
    closeFill();
    fillOpen_ = false;
    fill_ = 0;
    changed();
}

void Drawing::closeFill() {
    // The outline closes back to its start, stroked with the line in force.
    if (pen_ != fillStart_)
        addEdge(pen_, fillStart_, false, true);
    pen_ = fillStart_;
}

void Drawing::moveTo(QPointF to) {
    if (fillOpen_)
        closeFill();
    // Moving with a fill open closes its outline first; the fill stays open and a new outline
    // starts at the new point.
    pen_ = fillStart_ = bounded(to);
}

void Drawing::lineTo(QPointF to) {
    addEdge(pen_, bounded(to), false, true);
}

void Drawing::curveTo(QPointF control, QPointF to) {
    addEdge(bounded(control), bounded(to), true, true);
}

void Drawing::addEdge(QPointF control, QPointF to, bool curved, bool stroked) {
    if (edges_.size() >= kMaxEdges) { // a hostile script's endless drawing stops here
        pen_ = to;
        return;
    }
    // Edges with neither fill nor line draw nothing but still count in the bounds.
    swf::Edge e;
    e.from = pen_;
    e.control = control;
    e.to = to;
    e.curved = curved;
    e.fill1 = fillOpen_ ? fill_ : 0;
    e.line = stroked ? lineIndex_ : 0;
    // Edges drawn before any group refer to group 0, which is created just below.
    e.group = std::max(0, static_cast<int>(groups_.size()) - 1);
    if (groups_.empty())
        groups_.emplace_back();
    edges_.push_back(e);
    pen_ = to;
    changed();
}

const swf::ShapeGeometry& Drawing::geometry() const {
    // builtFor_ starts at all ones, so the first call always builds.
    if (builtFor_ != version_ || !paths_) {
        geometry_.groups = groups_;
        geometry_.edges = edges_;
        // The closing edge goes into the cached copy only, with its control at its end point.
        if (fillOpen_ && pen_ != fillStart_) {
            swf::Edge e;
            e.from = pen_;
            e.control = e.to = fillStart_;
            e.fill1 = fill_;
            e.line = lineIndex_;
            e.group = static_cast<int>(groups_.size()) - 1;
            geometry_.edges.push_back(e);
        }
        paths_ = render::buildShapePaths(geometry_);
        bounds_.reset();
        builtFor_ = version_;
    }
    return geometry_;
}

const swf::ShapePaths& Drawing::paths() const {
    geometry();
    return *paths_;
}

QRectF Drawing::bounds() const {
    const swf::ShapeGeometry& g = geometry();
    if (bounds_)
        return *bounds_;
    QRectF out;
    bool any = false;
    for (const swf::Edge& e : g.edges) {
        QRectF r(e.from, QSizeF(0, 0));
        if (e.curved)
            addCurve(r, e.from, e.control, e.to);
        else
            addCurve(r, e.from, e.from, e.to);
        // A stroked edge widens by half its line width on every side: a 40-twip line adds 20 twips
        // each way.
        if (e.line > 0) {
            const auto& lines = g.groups[static_cast<size_t>(e.group)].lines;
            const double half = lines[static_cast<size_t>(e.line - 1)].width / 2;
            r.adjust(-half, -half, half, half);
        }
        // The first edge sets out, so the union never takes in the null rectangle's origin.
        if (!any)
            out = r;
        out.setCoords(std::min(out.left(), r.left()), std::min(out.top(), r.top()),
                      std::max(out.right(), r.right()), std::max(out.bottom(), r.bottom()));
        any = true;
    }
    bounds_ = out;
    return out;
}

} // namespace engine
