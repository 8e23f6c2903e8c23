#include "engine/render/shape_draw.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace engine::render {

using swf::FillStyle;
using swf::LineStyle;

namespace {

QColor transformed(QRgb c, const swf::ColorTransform& cx) {
    return QColor::fromRgba(cx.isIdentity() ? c : cx.apply(c));
}

QImage transformedImage(const QImage& src, const swf::ColorTransform& cx) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Fully transparent pixels stay so: the add terms never make a picture's holes opaque.
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]) != 0)
                line[x] = cx.apply(line[x]);
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool inOrder(const QGradientStops& stops) {
    for (int i = 1; i < stops.size(); ++i)
        if (stops[i].first < stops[i - 1].first)
            return false;
    return true;
}

// Stops whose ratios go back and forth: each of the 256 ramp positions takes its colour from
// the first stop at or beyond it, blended from the stop before that one.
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

QGradientStops rampStops(const QGradientStops& stops, bool linearRgb) {
    QGradientStops out;
    for (int i = 0; i < 256; ++i) {
        double pos = i / 255.0;
        int k = 0;
        while (k < stops.size() && stops[k].first < pos - 1e-9)
            ++k;
        QRgb c;
        if (k == stops.size()) {
            c = stops.back().second.rgba();
        } else if (k == 0) {
            c = stops[0].second.rgba();
        } else {
            double r0 = stops[k - 1].first, r1 = stops[k].first;
            double t = r1 > r0 ? std::clamp((pos - r0) / (r1 - r0), 0.0, 1.0) : 1.0;
            QRgb a = stops[k - 1].second.rgba(), b = stops[k].second.rgba();
            auto mix = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
            auto mixLinear = [t, linearRgb, &mix](int x, int y) {
                return linearRgb ? fromLinear(toLinear(x) + (toLinear(y) - toLinear(x)) * t)
                                 : mix(x, y);
            };
            c = qRgba(mixLinear(qRed(a), qRed(b)), mixLinear(qGreen(a), qGreen(b)),
                      mixLinear(qBlue(a), qBlue(b)), mix(qAlpha(a), qAlpha(b)));
        }
        // Each ramp entry covers its own 256th of the gradient, as a lookup table would.
        out.append({i / 256.0, QColor::fromRgba(c)});
        out.append({(i + 1) / 256.0 - 1e-6, QColor::fromRgba(c)});
    }
    return out;
}

QBrush gradientBrush(const FillStyle& f, const swf::ColorTransform& cx) {
    QGradientStops stops = inOrder(f.stops) && f.interpolation != 1
                               ? f.stops
                               : rampStops(f.stops, f.interpolation == 1);
    for (auto& s : stops)
        s.second = transformed(s.second.rgba(), cx);
    // Stops at equal ratios make a hard edge; the gradient keeps only one stop per position, so
    // part them by a hair, forward first, then back from the end where they would pass 1.
    for (int i = 1; i < stops.size(); ++i)
        stops[i].first = std::max(stops[i].first, stops[i - 1].first + 1e-6);
    for (int i = stops.size() - 1; i >= 0; --i)
        stops[i].first =
            std::min(stops[i].first, i + 1 < stops.size() ? stops[i + 1].first - 1e-6 : 1.0);
    if (stops.isEmpty()) // a gradient without colours draws black
        return QBrush(transformed(qRgb(0, 0, 0), cx));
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

constexpr int kEdge = 2;

QImage withEdges(const QImage& picture) {
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.width() + 2 * kEdge, src.height() + 2 * kEdge, src.format());
    const int w = src.width(), h = src.height();
    for (int y = 0; y < out.height(); ++y) {
        const auto* in =
            reinterpret_cast<const QRgb*>(src.constScanLine(std::clamp(y - kEdge, 0, h - 1)));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = in[std::clamp(x - kEdge, 0, w - 1)];
    }
    return out;
}

bool degenerate(const swf::Matrix& m) {
    return std::abs(m.determinant()) < 1e-12;
}

void fillBitmap(RenderContext& ctx, const QPainterPath& path, const FillStyle& f,
                const swf::ColorTransform& cx) {
    const QImage& src = bitmapImage(ctx.movie, f.bitmapId);
    if (src.isNull() || degenerate(f.matrix))
        return;
    QImage img = cx.isIdentity() ? src : transformedImage(src, cx);
    QPainter& p = ctx.painter;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, f.smoothed && ctx.antialias());
    if (f.clipped) {
        // Clipped fills show the picture once, its edge pixels repeated beyond it; a shape
        // reaches past its picture by a pixel or two at most in practice.
        p.setClipPath(path, Qt::IntersectClip);
        p.setTransform(f.matrix * p.transform());
        p.drawImage(QPointF(-kEdge, -kEdge), withEdges(img));
    } else {
        QBrush brush(img);
        brush.setTransform(f.matrix);
        p.fillPath(path, brush);
    }
    p.restore();
}

Qt::PenCapStyle cap(int c) {
    return c == 1 ? Qt::FlatCap : c == 2 ? Qt::SquareCap : Qt::RoundCap;
}

} // namespace

void drawShape(RenderContext& ctx, const swf::ShapeGeometry& g, const swf::ShapePaths& paths,
               const swf::ColorTransform& cx) {
    QPainter& p = ctx.painter;
    p.setRenderHint(QPainter::Antialiasing, ctx.antialias());
    const QTransform& m = p.transform();
    const double xScale = std::hypot(m.m11(), m.m12()), yScale = std::hypot(m.m21(), m.m22());
    const double strokeScale = std::sqrt((xScale * xScale + yScale * yScale) / 2);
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
        // Strokes keep one width all round however the shape is stretched: the width follows
        // the mean scale of the two axes and is laid down in device pixels.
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
        p.strokePath(part.path, pen);
    }
}

} // namespace engine::render
