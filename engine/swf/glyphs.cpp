/*
 * Decodes one glyph's shape records from the bit stream into a path in font units. The pen
 * accumulates edge deltas, and a move record sets it absolutely and marks the contour closed. The
 * start lambda opens a subpath only when the next edge is drawn, so a move with no edges adds no
 * empty subpath.
 */
#include "engine/swf/glyphs.h"

namespace engine::swf {

QPainterPath readGlyph(Reader& r) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // The shape starts on a byte boundary even if the reader stopped mid-byte.
    r.align();
    int fillBits = static_cast<int>(r.ub(4));
    int lineBits = static_cast<int>(r.ub(4));
    QPointF pen(0, 0);
    bool open = false;
    auto start = [&] {
        if (!open) {
            path.moveTo(pen);
            open = true;
        }
    };
    for (;;) {
        if (r.flag()) {
            bool straight = r.flag();
            // The coordinate width is stored minus two: a stored 3 means 5-bit signed deltas.
            int n = static_cast<int>(r.ub(4)) + 2;
            start();
            if (straight) {
                double dx = 0, dy = 0;
                // A general line carries both deltas. Otherwise a second flag picks a vertical
                // edge (dy only) or a horizontal one (dx only).
                if (r.flag()) {
                    dx = r.sb(n);
                    dy = r.sb(n);
                } else if (r.flag()) {
                    dy = r.sb(n);
                } else {
                    dx = r.sb(n);
                }
                pen += QPointF(dx, dy);
                path.lineTo(pen);
            } else {
                // Four reads in a fixed order: the order in which arguments are evaluated is not
                // fixed.
                double cx = r.sb(n);
                double cy = r.sb(n);
                double ax = r.sb(n);
                double ay = r.sb(n);
                QPointF control = pen + QPointF(cx, cy);
                // The anchor delta is relative to the control point, not to the pen.
                pen = control + QPointF(ax, ay);
                path.quadTo(control, pen);
            }
            continue;
        }
        uint32_t flags = r.ub(5);
        if (flags == 0)
            break; // end of shape
        bool newStyles = flags & 0x10, lineStyle = flags & 0x08, fill1 = flags & 0x04,
             fill0 = flags & 0x02, moveTo = flags & 0x01;
        if (moveTo) {
            int n = static_cast<int>(r.ub(5));
            double x = r.sb(n), y = r.sb(n);
            pen = QPointF(x, y);
            open = false;
        }
        // Style indices only advance the reader; a glyph has a single fill, so their values are
        // not needed.
        if (fill0)
            r.ub(fillBits);
        if (fill1)
            r.ub(fillBits);
        if (lineStyle)
            r.ub(lineBits);
        if (newStyles)
            break; // glyphs have no style arrays: whatever follows is not a glyph
    }
    return path;
}

} // namespace engine::swf
