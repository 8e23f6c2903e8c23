// The drawing methods of MovieClip.prototype: scripts draw lines, curves and fills into a
// clip, below its children.
#include "engine/timeline/drawing.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace engine {

using script::Call;
using script::Machine;
using script::Object;
using script::Value;

Drawing& drawingOf(TimelineInstance& t) {
    if (!t.drawing)
        t.drawing = std::make_shared<Drawing>();
    return *t.drawing;
}

namespace {

constexpr double kTwips = 20;

Drawing* drawing(Call& c) {
    TimelineInstance* t = ScriptStage::instanceOf(c.thisValue);
    if (!t)
        return nullptr;
    Drawing& d = drawingOf(*t);
    d.strokesOnPixelCentres = c.version() < 8;
    return &d;
}

double finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// A colour argument: its low 24 bits.
QRgb rgbArg(Call& c, size_t i) {
    return static_cast<QRgb>(c.int32(i)) & 0xffffff;
}

// An alpha argument, 0..100 to 0..255; a missing one is opaque.
int alphaArg(Call& c, size_t i) {
    if (i >= c.count())
        return 255;
    const double a = std::clamp(finite(c.number(i)), 0.0, 100.0);
    return static_cast<int>(std::lround(a * 255 / 100));
}

QPointF pointArg(Call& c, size_t i) {
    return QPointF(c.number(i) * kTwips, c.number(i + 1) * kTwips);
}

Value mcClear(Call& c) {
    if (Drawing* d = drawing(c))
        d->clear();
    return Value();
}

Value mcMoveTo(Call& c) {
    Drawing* d = drawing(c);
    if (d && c.count() >= 2)
        d->moveTo(pointArg(c, 0));
    return Value();
}

Value mcLineTo(Call& c) {
    Drawing* d = drawing(c);
    if (d && c.count() >= 2)
        d->lineTo(pointArg(c, 0));
    return Value();
}

Value mcCurveTo(Call& c) {
    Drawing* d = drawing(c);
    if (d && c.count() >= 4)
        d->curveTo(pointArg(c, 0), pointArg(c, 2));
    return Value();
}

Value mcEndFill(Call& c) {
    if (Drawing* d = drawing(c))
        d->endFill();
    return Value();
}

// lineStyle(thickness, rgb, alpha, pixelHinting, noScale, capsStyle, jointStyle, miterLimit)
Value mcLineStyle(Call& c) {
    Drawing* d = drawing(c);
    if (!d)
        return Value();
    if (c.arg(0).isUndefined()) {
        d->lineStyle(std::nullopt);
        return Value();
    }
    swf::LineStyle l;
    l.width = std::round(std::clamp(finite(c.number(0)), 0.0, 255.0) * kTwips);
    l.color = (rgbArg(c, 1)) | (static_cast<QRgb>(alphaArg(c, 2)) << 24);
    if (c.count() > 4 && !c.arg(4).isUndefined()) {
        const QString scale = c.string(4).text();
        l.noHScale = scale == u"none" || scale == u"horizontal";
        l.noVScale = scale == u"none" || scale == u"vertical";
    }
    if (c.count() > 5 && !c.arg(5).isUndefined()) {
        const QString caps = c.string(5).text();
        l.startCap = l.endCap = caps == u"none" ? 1 : caps == u"square" ? 2 : 0;
    }
    if (c.count() > 6 && !c.arg(6).isUndefined()) {
        const QString join = c.string(6).text();
        l.join = join == u"bevel" ? 1 : join == u"miter" ? 2 : 0;
    }
    if (c.count() > 7 && !c.arg(7).isUndefined())
        l.miterLimit = std::clamp(finite(c.number(7)), 1.0, 255.0);
    d->lineStyle(l);
    return Value();
}

Value mcBeginFill(Call& c) {
    Drawing* d = drawing(c);
    if (!d)
        return Value();
    if (c.arg(0).isUndefined()) { // no colour: no fill
        d->endFill();
        return Value();
    }
    swf::FillStyle f;
    f.kind = swf::FillStyle::Solid;
    f.color = rgbArg(c, 0) | (static_cast<QRgb>(alphaArg(c, 1)) << 24);
    d->beginFill(f);
    return Value();
}

Value element(Machine& m, Object* array, int i) {
    return m.get(array, m.name(QString::number(i)));
}

// The matrix of a gradient: {a, b, c, d, tx, ty} in pixels, {a, b, d, e, g, h} (the rows of a
// 3x3 matrix), or {matrixType: "box", x, y, w, h, r}. It places the gradient's square of 32768
// twips.
std::optional<QTransform> gradientMatrix(Machine& m, Object* o) {
    auto num = [&](const char16_t* name) { return finite(m.toNumber(m.get(o, m.name(name)))); };
    if (m.toString(m.get(o, m.name(u"matrixType"))).text() == u"box") {
        const double w = num(u"w"), h = num(u"h"), r = num(u"r");
        const double x = num(u"x"), y = num(u"y");
        constexpr double kSquare = 32768 / kTwips;
        return QTransform(std::cos(r) * w / kSquare, std::sin(r) * w / kSquare,
                          -std::sin(r) * h / kSquare, std::cos(r) * h / kSquare,
                          (x + w / 2) * kTwips, (y + h / 2) * kTwips);
    }
    // The old form: the first two columns of a 3x3 matrix {a b c, d e f, g h i}, placing a
    // gradient square one pixel wide.
    const bool rows = !m.get(o, m.name(u"e")).isUndefined() ||
                      !m.get(o, m.name(u"g")).isUndefined() ||
                      !m.get(o, m.name(u"h")).isUndefined();
    if (rows) {
        constexpr double kUnit = kTwips / 32768;
        return QTransform(num(u"a") * kUnit, num(u"b") * kUnit, num(u"d") * kUnit,
                          num(u"e") * kUnit, num(u"g") * kTwips, num(u"h") * kTwips);
    }
    return QTransform(num(u"a"), num(u"b"), num(u"c"), num(u"d"), num(u"tx") * kTwips,
                      num(u"ty") * kTwips);
}

// beginGradientFill's and lineGradientStyle's arguments: fillType, colors, alphas, ratios,
// matrix, spreadMethod, interpolationMethod, focalPointRatio.
std::optional<swf::FillStyle> gradientArgs(Call& c) {
    Machine& m = c.machine;
    const QString type = c.string(0).text();
    Object* colors = c.arg(1).asObject();
    Object* alphas = c.arg(2).asObject();
    Object* ratios = c.arg(3).asObject();
    Object* matrix = c.arg(4).asObject();
    if (c.count() < 5 || c.count() > 8 || (type != u"linear" && type != u"radial") || !colors ||
        !alphas || !ratios || !matrix)
        return std::nullopt;
    const int lengths[] = {m.toInt32(m.get(colors, m.name(u"length"))),
                           m.toInt32(m.get(alphas, m.name(u"length"))),
                           m.toInt32(m.get(ratios, m.name(u"length")))};
    // Lists of different lengths draw nothing.
    const int count = lengths[0];
    const int most = c.version() >= 8 ? 15 : 8;
    if (count <= 0 || lengths[1] != count || lengths[2] != count)
        return std::nullopt;
    swf::FillStyle f;
    f.kind = type == u"linear" ? swf::FillStyle::Linear : swf::FillStyle::Radial;
    for (int i = 0; i < std::min(count, most); ++i) {
        const QRgb rgb = static_cast<QRgb>(m.toInt32(element(m, colors, i))) & 0xffffff;
        const double a = std::clamp(finite(m.toNumber(element(m, alphas, i))), 0.0, 100.0);
        // Ratios count in whole steps of 0..255; one outside makes the gradient void.
        const double r = std::trunc(finite(m.toNumber(element(m, ratios, i))));
        if (r < 0 || r > 255)
            return std::nullopt;
        const QRgb argb = rgb | (static_cast<QRgb>(std::lround(a * 255 / 100)) << 24);
        f.stops.append({r / 255, QColor::fromRgba(argb)});
    }
    const auto mx = gradientMatrix(m, matrix);
    if (!mx)
        return std::nullopt;
    f.matrix = *mx;
    if (c.count() > 5) {
        const QString spread = c.string(5).text();
        f.spread = spread == u"reflect" ? 1 : spread == u"repeat" ? 2 : 0;
    }
    if (c.count() > 6)
        f.interpolation = c.string(6).text() == u"linearRGB" ? 1 : 0;
    if (c.count() > 7 && f.kind == swf::FillStyle::Radial) {
        f.focal = std::clamp(finite(c.number(7)), -1.0, 1.0);
        if (f.focal != 0)
            f.kind = swf::FillStyle::Focal;
    }
    return f;
}

Value mcBeginGradientFill(Call& c) {
    Drawing* d = drawing(c);
    if (!d)
        return Value();
    // No fill type ends the fill; a call with arguments that make no gradient is ignored.
    if (c.arg(0).isUndefined())
        d->endFill();
    else if (const auto f = gradientArgs(c))
        d->beginFill(*f);
    return Value();
}

Value mcLineGradientStyle(Call& c) {
    Drawing* d = drawing(c);
    if (!d)
        return Value();
    if (const auto f = gradientArgs(c))
        d->lineFill(*f);
    return Value();
}

} // namespace

void installDrawingMethods(ScriptStage& stage, Object* proto) {
    Machine& m = stage.machine();
    using namespace script::attr;
    struct Method {
        const char16_t* name;
        script::NativeFn fn;
        uint16_t since;
    };
    const Method methods[] = {
        {u"clear", mcClear, Version6Up},
        {u"lineStyle", mcLineStyle, Version6Up},
        {u"lineGradientStyle", mcLineGradientStyle, Version8Up},
        {u"beginFill", mcBeginFill, Version6Up},
        {u"beginGradientFill", mcBeginGradientFill, Version6Up},
        {u"moveTo", mcMoveTo, Version6Up},
        {u"lineTo", mcLineTo, Version6Up},
        {u"curveTo", mcCurveTo, Version6Up},
        {u"endFill", mcEndFill, Version6Up},
    };
    for (const Method& me : methods)
        m.defineMethod(proto, QStringView(me.name), me.fn, Hidden | me.since);
}

} // namespace engine
