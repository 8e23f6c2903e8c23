#include "engine/render/shape_draw.h"

#include "engine/render/bitmap_draw.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::render {

using swf::FillStyle;
using swf::LineStyle;

namespace {

QColor transformed(QRgb c, const swf::ColorTransform& cx) {
    return QColor::fromRgba(cx.isIdentity() ? c : cx.apply(c));
}

// Linear-RGB interpolation blends light, not encoded values: mix in linear space.
double toLinear(int v) {
    double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
int fromLinear(double c) {
    c = std::clamp(c, 0.0, 1.0);
    double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return static_cast<int>(v * 255 + 0.5);
}

// A gradient is a table of 256 straight colours, one per ratio, filled stop by stop: each stop
// fills the entries from the last one filled up to its ratio, blending from the stop before it.
// A stop whose ratio does not rise past the last entry filled still takes the next entry, with
// the colour of the stop before it, so stops at one ratio show as one-entry bands and stops out
// of order push the rest along; stops that find no room left are dropped.
struct GradientTable {
    std::array<QRgb, 256> entries{};
    QRgb pad = 0; // shown past the end: the colour of the last stop that found room
};

GradientTable gradientTable(const QGradientStops& stops, bool linearRgb) {
    GradientTable out;
    auto& table = out.entries;
    int next = 0; // first entry not yet filled
    for (int k = 0; k < stops.size() && next < 256; ++k) {
        const int ratio = static_cast<int>(std::lround(stops[k].first * 255));
        const QRgb c = stops[k].second.rgba();
        out.pad = c;
        const int last = std::min(255, std::max(ratio, next));
        if (k == 0) {
            for (; next <= last; ++next)
                table[static_cast<size_t>(next)] = c;
            continue;
        }
        const QRgb a = stops[k - 1].second.rgba();
        const int r0 = static_cast<int>(std::lround(stops[k - 1].first * 255));
        for (; next <= last; ++next) {
            if (ratio <= r0) {
                table[static_cast<size_t>(next)] = a;
                continue;
            }
            const double t = std::clamp(static_cast<double>(next - r0) / (ratio - r0), 0.0, 1.0);
            auto mix = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
            auto mixLight = [t, linearRgb, &mix](int x, int y) {
                return linearRgb ? fromLinear(toLinear(x) + (toLinear(y) - toLinear(x)) * t)
                                 : mix(x, y);
            };
            table[static_cast<size_t>(next)] =
                qRgba(mixLight(qRed(a), qRed(c)), mixLight(qGreen(a), qGreen(c)),
                      mixLight(qBlue(a), qBlue(c)), mix(qAlpha(a), qAlpha(c)));
        }
    }
    for (; next < 256; ++next)
        table[static_cast<size_t>(next)] = out.pad;
    return out;
}

// The table as gradient stops, each entry one flat colour as a lookup gives it. The player's
// lookup runs ahead of the exact position: entry i starts three quarters of an entry before
// i/256 (measured against its output on ramps one pixel per entry).
constexpr double kEntryLead = 0.75;

QGradientStops tableStops(const GradientTable& table, const swf::ColorTransform& cx) {
    QGradientStops out;
    out.reserve(513);
    for (int i = 0; i < 256; ++i) {
        const QColor c = transformed(table.entries[static_cast<size_t>(i)], cx);
        out.append({i == 0 ? 0.0 : (i - kEntryLead) / 256, c});
        out.append({(i + 1 - kEntryLead) / 256 - 1e-6, c});
    }
    out.append({1.0, transformed(table.pad, cx)});
    return out;
}

QBrush gradientBrush(const FillStyle& f, const swf::ColorTransform& cx) {
    if (f.stops.isEmpty()) // a gradient without colours draws black
        return QBrush(transformed(qRgb(0, 0, 0), cx));
    const QGradientStops stops = tableStops(gradientTable(f.stops, f.interpolation == 1), cx);
    QGradient::Spread spread = f.spread == 1   ? QGradient::ReflectSpread
                               : f.spread == 2 ? QGradient::RepeatSpread
                                               : QGradient::PadSpread;
    // Gradients are laid out in a square from -16384 to 16384 that the matrix places.
    QBrush brush;
    if (f.kind == FillStyle::Linear) {
        QLinearGradient g(-16384, 0, 16384, 0);
        g.setStops(stops);
        g.setSpread(spread);
        g.setInterpolationMode(QGradient::ComponentInterpolation);
        brush = QBrush(g);
    } else {
        QRadialGradient g(QPointF(0, 0), 16384, QPointF(f.focal * 16384, 0));
        g.setStops(stops);
        g.setSpread(spread);
        g.setInterpolationMode(QGradient::ComponentInterpolation);
        brush = QBrush(g);
    }
    brush.setTransform(f.matrix);
    return brush;
}

bool degenerate(const swf::Matrix& m) {
    return std::abs(m.determinant()) < 1e-12;
}

Qt::PenCapStyle cap(int c) {
    return c == 1 ? Qt::FlatCap : c == 2 ? Qt::SquareCap : Qt::RoundCap;
}

} // namespace

void drawShape(RenderContext& ctx, const swf::ShapeGeometry& g, const swf::ShapePaths& paths,
               const swf::ColorTransform& cx, bool strokeShift) {
    QPainter& p = ctx.painter;
    p.setRenderHint(QPainter::Antialiasing, ctx.antialias());
    const QTransform m = p.transform();
    const double xScale = std::hypot(m.m11(), m.m12()), yScale = std::hypot(m.m21(), m.m22());
    // Under a stretch or skew the reference player keeps strokes as thin as the axis that
    // shrinks them most (measured on skewed outlines): the smaller of the two axis scales.
    const double strokeScale = std::min(xScale, yScale);
    for (const auto& part : paths.parts) {
        const swf::StyleGroup& group = g.groups[static_cast<size_t>(part.group)];
        if (!part.line) {
            const FillStyle& f = group.fills[static_cast<size_t>(part.style - 1)];
            switch (f.kind) {
            case FillStyle::Solid:
                p.fillPath(part.path, transformed(f.color, cx));
                break;
            case FillStyle::Linear:
            case FillStyle::Radial:
            case FillStyle::Focal:
                if (!degenerate(f.matrix))
                    p.fillPath(part.path, gradientBrush(f, cx));
                break;
            case FillStyle::Bitmap:
                fillBitmap(ctx, part.path, f, cx);
                break;
            }
            continue;
        }
        const LineStyle& l = group.lines[static_cast<size_t>(part.style - 1)];
        QBrush brush =
            l.hasFill && l.fill.kind != FillStyle::Solid && l.fill.kind != FillStyle::Bitmap
                ? gradientBrush(l.fill, cx)
                : QBrush(transformed(l.color, cx));
        QPen pen(brush, l.width);
        pen.setCapStyle(cap(l.startCap));
        pen.setJoinStyle(l.join == 1 ? Qt::BevelJoin : l.join == 2 ? Qt::MiterJoin : Qt::RoundJoin);
        if (l.join == 2)
            pen.setMiterLimit(std::max(1.0, l.miterLimit));
        // Strokes keep one width all round however the shape is stretched, laid down in device
        // pixels.
        // A stroke that does not scale along one axis follows the other axis only.
        double device = l.width * strokeScale;
        if (l.noHScale && l.noVScale)
            device = l.width / 20.0 * ctx.stageScale;
        else if (l.noHScale)
            device = l.width * yScale;
        else if (l.noVScale)
            device = l.width * xScale;
        pen.setCosmetic(true);
        pen.setWidthF(std::max(1.0, device)); // hairlines and thinner strokes: one pixel
        if (strokeShift) {
            p.setTransform(m * QTransform::fromTranslate(0.5, 0.5));
            p.strokePath(part.path, pen);
            p.setTransform(m);
        } else {
            p.strokePath(part.path, pen);
        }
    }
}

} // namespace engine::render
