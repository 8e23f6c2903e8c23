/*
 * Turns a shape's edges into one path per style. Fill edges are sorted by fill style, with each
 * edge's direction set so that every region's boundary runs the same way, and are then chained end
 * to start into closed contours. Line edges go to their line style in edge order, and a new
 * subpath starts wherever an edge does not begin where the previous one ended. A shape's paths are
 * built on first use and kept on the shape; a morph keeps the paths for one ratio. maskOutline
 * unites the fill parts of already built paths once and keeps the result.
 */
#include "engine/render/shape_paths.h"

#include "engine/swf/shapes.h"

#include <QHash>

#include <unordered_map>

namespace engine::render {

using swf::Edge;

namespace {

// A directed edge; control is used only when curved is set, as the quadratic's control point.
struct Segment {
    QPointF from, control, to;
    bool curved;
};

// Points are scaled by 8 before rounding, so those less than about a sixteenth of a twip apart
// share a key: 100.04 and 100 both give 800. x takes the high 32 bits and y the low 32.
qint64 key(QPointF p) {
    // Twips are whole numbers in shapes; morphs interpolate, so allow a sliver of rounding.
    qint64 x = qRound64(p.x() * 8), y = qRound64(p.y() * 8);
    return (x << 32) ^ (y & 0xffffffff);
}

// Continues from the path's current point, which callers have already placed at s.from.
void addSegment(QPainterPath& path, const Segment& s) {
    if (s.curved)
        path.quadTo(s.control, s.to);
    else
        path.lineTo(s.to);
}

// Joins directed segments end to start into closed contours.
QPainterPath linkRegions(const std::vector<Segment>& segs, bool winding) {
    // Greedy chaining: each unused segment opens a contour, which then follows the first unused
    // segment starting at its end point until it comes back to its start point or runs out of
    // segments.
    QPainterPath path;
    path.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
    // The segments starting at each point, in drawing order, and how many of them are used
    // up: many edges meeting at one point cost no more than once each.
    struct Starts {
        // ids are in segs order; every id before taken is already used, so each search resumes
        // there and every id is passed over at most once.
        std::vector<size_t> ids;
        size_t taken = 0;
    };
    std::unordered_map<qint64, Starts> starts;
    starts.reserve(segs.size());
    for (size_t i = 0; i < segs.size(); ++i)
        starts[key(segs[i].from)].ids.push_back(i);
    std::vector<bool> used(segs.size(), false);
    for (size_t i = 0; i < segs.size(); ++i) {
        if (used[i])
            continue;
        used[i] = true;
        qint64 startKey = key(segs[i].from);
        path.moveTo(segs[i].from);
        addSegment(path, segs[i]);
        QPointF end = segs[i].to;
        // Points are compared by key, so ends that differ only by morph rounding still join.
        while (key(end) != startKey) {
            size_t next = segs.size();
            if (auto found = starts.find(key(end)); found != starts.end()) {
                Starts& at = found->second;
                while (at.taken < at.ids.size() && used[at.ids[at.taken]])
                    ++at.taken;
                if (at.taken < at.ids.size())
                    next = at.ids[at.taken++];
            }
            // No unused segment starts here: the chain stops, and closeSubpath below joins it back
            // to its start with a straight line.
            if (next == segs.size())
                break;
            used[next] = true;
            addSegment(path, segs[next]);
            end = segs[next].to;
        }
        path.closeSubpath();
    }
    return path;
}

// A stroke that comes back to where it started is closed, so that it joins there.
void closeIfRound(QPainterPath& p, QPointF first, QPointF last, const swf::LineStyle& style) {
    // A path holding only a moveTo is never closed, and a style with noClose never is.
    if (!style.noClose && first == last && p.elementCount() > 1)
        p.closeSubpath();
}

} // namespace

// Style number 0 means no style, so each table gets one extra slot and the 1-based style numbers
// index it directly.
swf::ShapePaths buildShapePaths(const swf::ShapeGeometry& g) {
    swf::ShapePaths out;
    size_t groups = g.groups.size();
    std::vector<std::vector<std::vector<Segment>>> fills(groups);
    std::vector<std::vector<QPainterPath>> lines(groups);
    std::vector<std::vector<QPointF>> lineEnds(groups), lineStarts(groups);
    for (size_t i = 0; i < groups; ++i) {
        fills[i].resize(g.groups[i].fills.size() + 1);
        lines[i].resize(g.groups[i].lines.size() + 1);
        // Infinite sentinels never equal a real point, so the first edge of each line style always
        // starts a subpath.
        lineEnds[i].resize(g.groups[i].lines.size() + 1, QPointF(qInf(), qInf()));
        lineStarts[i].resize(g.groups[i].lines.size() + 1, QPointF(qInf(), qInf()));
    }
    for (const Edge& e : g.edges) {
        // Edges naming a group that does not exist are dropped, as are fill and line numbers out
        // of range further down.
        if (e.group < 0 || static_cast<size_t>(e.group) >= groups)
            continue;
        auto& gf = fills[static_cast<size_t>(e.group)];
        size_t nf = gf.size();
        // Fill 1 lies on one side of the edge as drawn, fill 0 on the other: reversing the
        // fill 0 edges gives every region's boundary one direction.
        if (e.fill1 > 0 && static_cast<size_t>(e.fill1) < nf)
            gf[static_cast<size_t>(e.fill1)].push_back({e.from, e.control, e.to, e.curved});
        // An edge with the same fill on both sides is kept once, in the fill 1 direction.
        if (e.fill0 > 0 && static_cast<size_t>(e.fill0) < nf && e.fill0 != e.fill1)
            gf[static_cast<size_t>(e.fill0)].push_back({e.to, e.control, e.from, e.curved});
        auto& gl = lines[static_cast<size_t>(e.group)];
        if (e.line > 0 && static_cast<size_t>(e.line) < gl.size()) {
            auto li = static_cast<size_t>(e.line);
            QPainterPath& p = gl[li];
            QPointF& last = lineEnds[static_cast<size_t>(e.group)][li];
            QPointF& first = lineStarts[static_cast<size_t>(e.group)][li];
            // A gap in the stroke: the subpath before it is closed if it came back to its start,
            // and a new one begins.
            if (last != e.from) {
                // Line style numbers are 1-based, so style li is lines[li - 1].
                closeIfRound(p, first, last, g.groups[static_cast<size_t>(e.group)].lines[li - 1]);
                p.moveTo(e.from);
                first = e.from;
            }
            if (e.curved)
                p.quadTo(e.control, e.to);
            else
                p.lineTo(e.to);
            last = e.to;
        }
    }
    for (size_t gi = 0; gi < groups; ++gi) {
        for (size_t f = 1; f < fills[gi].size(); ++f) {
            if (fills[gi][f].empty())
                continue;
            swf::ShapePaths::Part part;
            part.group = static_cast<int>(gi);
            part.style = static_cast<int>(f);
            part.path = linkRegions(fills[gi][f], g.windingFill);
            out.parts.push_back(std::move(part));
        }
        for (size_t l = 1; l < lines[gi].size(); ++l) {
            if (lines[gi][l].isEmpty())
                continue;
            QPainterPath p = lines[gi][l];
            // The last subpath of each style has no later edge to close it, so it is checked here.
            closeIfRound(p, lineStarts[gi][l], lineEnds[gi][l], g.groups[gi].lines[l - 1]);
            swf::ShapePaths::Part part;
            part.group = static_cast<int>(gi);
            part.style = static_cast<int>(l);
            part.line = true;
            part.path = std::move(p);
            out.parts.push_back(std::move(part));
        }
    }
    for (const auto& part : out.parts)
        out.extent = out.extent.united(part.path.controlPointRect());
    return out;
}

const QPainterPath& maskOutline(const swf::ShapePaths& paths) {
    // The outline is stored on paths on the first call; strokes are left out, and shapes with no
    // fills give an empty path.
    if (!paths.outline) {
        QPainterPath joined;
        bool first = true;
        for (const auto& part : paths.parts) {
            if (part.line)
                continue;
            joined = first ? part.path : joined.united(part.path);
            first = false;
        }
        paths.outline = std::move(joined);
    }
    return *paths.outline;
}

const swf::ShapePaths& shapePaths(const swf::ShapeChar& s) {
    // Built on the first request and reused afterwards.
    if (!s.paths)
        s.paths = buildShapePaths(s.geometry);
    return *s.paths;
}

const swf::ShapePaths& morphPaths(const swf::MorphShapeChar& m, int ratio,
                                  const swf::ShapeGeometry** geometry) {
    // One cached ratio per morph: switching back and forth between two ratios rebuilds each time,
    // and the references handed out earlier then refer to the new ratio's geometry and paths.
    if (m.cachedRatio != ratio) {
        m.cachedGeometry = swf::morphGeometry(m, ratio);
        m.cachedPaths = buildShapePaths(m.cachedGeometry);
        m.cachedRatio = ratio;
    }
    *geometry = &m.cachedGeometry;
    return m.cachedPaths;
}

} // namespace engine::render
