// What scripts draw into a clip (clear, lineStyle, beginFill, moveTo, lineTo, curveTo, endFill):
// a shape of the same edges and style groups as shapes from the file, so the renderer fills and
// strokes it as it does those. Each fill begun starts a new style group, so a later fill covers
// the strokes drawn before it, and a fill's own strokes lie on top of it.
#pragma once

#include "engine/swf/movie_data.h"

#include <optional>

namespace engine {

class Drawing {
  public:
    // Forgets everything drawn and the line style; the pen goes back to 0,0.
    void clear();
    // The line later edges are stroked with; none: no stroke.
    void lineStyle(const std::optional<swf::LineStyle>& style);
    // Gives the current line a fill (a gradient) in place of its colour.
    void lineFill(const swf::FillStyle& fill);
    // Starts a fill at the pen, closing one that is open. A fill of any kind: a solid colour,
    // a gradient, or a picture (kind Bitmap with `image` or a bitmap id).
    void beginFill(const swf::FillStyle& fill);
    // Closes the open fill back to where its outline began.
    void endFill();
    // Points in twips.
    void moveTo(QPointF to);
    void lineTo(QPointF to);
    void curveTo(QPointF control, QPointF to);

    bool empty() const { return edges_.empty(); }
    QPointF pen() const { return pen_; }
    bool filling() const { return fillOpen_; }

    // The shape as drawn so far; an open fill shows as if closed.
    const swf::ShapeGeometry& geometry() const;
    const swf::ShapePaths& paths() const;
    // What the shape covers in twips, half the stroke widths included; null when empty.
    QRectF bounds() const;
    // Rises with every change, for caches keyed on what a clip shows.
    uint64_t version() const { return version_; }

    // Movies before version 8 see their strokes laid on pixel centres, half a pixel right of
    // and below where the edges run.
    bool strokesOnPixelCentres = false;

  private:
    void changed();
    swf::StyleGroup& group();
    void addEdge(QPointF control, QPointF to, bool curved, bool stroked);
    void closeFill();

    std::vector<swf::StyleGroup> groups_;
    std::vector<swf::Edge> edges_;
    std::optional<swf::LineStyle> line_; // carried into the groups of later fills
    QPointF pen_, fillStart_;
    bool fillOpen_ = false;
    int fill_ = 0, lineIndex_ = 0; // 1-based in the last group; 0 none
    uint64_t version_ = 0;

    mutable uint64_t builtFor_ = ~uint64_t(0);
    mutable swf::ShapeGeometry geometry_;
    mutable std::optional<swf::ShapePaths> paths_;
    mutable std::optional<QRectF> bounds_;
};

struct TimelineInstance;
// The clip's drawing, made on first use. Other drawing methods (beginBitmapFill) reach the
// shape through this.
Drawing& drawingOf(TimelineInstance& t);

} // namespace engine
