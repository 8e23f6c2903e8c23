// The display properties of movie clips as scripts read and write them (_x, _xscale, _alpha,
// ... by name or by GetProperty's number).
#include "engine/timeline/drawing.h"
#include "engine/timeline/input_stage.h"
#include "engine/timeline/load_stage.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <QtMath>

#include <cmath>

namespace engine {

using script::Value;

namespace {

constexpr double kTwips = 20;

// The rectangle an object's characters cover, in the coordinates `toParent` maps into.
QRectF boundsOf(const DisplayObject& obj, const QTransform& toParent, int nesting);

QRectF listBounds(const TimelineInstance& t, const QTransform& m, int nesting) {
    QRectF out;
    if (nesting > PlayerState::kMaxNesting)
        return out;
    if (t.drawing && !t.drawing->empty())
        out = m.mapRect(t.drawing->bounds());
    for (const auto& [depth, o] : t.list) {
        const QRectF b = boundsOf(o, o.matrix * m, nesting + 1);
        if (b.isNull())
            continue;
        out = out.isNull() ? b : out.united(b);
    }
    return out;
}

QRectF boundsOf(const DisplayObject& obj, const QTransform& m, int nesting) {
    if (!obj.character)
        return QRectF();
    if (auto* s = std::get_if<swf::ShapeChar>(obj.character))
        return m.mapRect(s->bounds);
    if (auto* mo = std::get_if<swf::MorphShapeChar>(obj.character)) {
        const double r = obj.ratio / 65535.0;
        const QRectF a = mo->startBounds, b = mo->endBounds;
        return m.mapRect(
            QRectF(QPointF(a.left() + (b.left() - a.left()) * r, a.top() + (b.top() - a.top()) * r),
                   QPointF(a.right() + (b.right() - a.right()) * r,
                           a.bottom() + (b.bottom() - a.bottom()) * r)));
    }
    if (auto* text = std::get_if<swf::TextChar>(obj.character))
        return m.mapRect(text->text.bounds);
    if (auto* edit = std::get_if<swf::EditTextChar>(obj.character))
        return m.mapRect(edit->text.bounds);
    if (obj.child)
        return listBounds(*obj.child, m, nesting);
    return QRectF();
}

} // namespace

QRectF clipBounds(const TimelineInstance& t, const QTransform& m) {
    return listBounds(t, m, 0);
}

QTransform clipToStage(const TimelineInstance& t) {
    QTransform m;
    for (const TimelineInstance* c = &t; c; c = c->parent) {
        if (const DisplayObject* d = c->display())
            m = m * d->matrix;
        else if (!c->parent)
            m = m * c->rootPlace.matrix;
    }
    return m;
}

namespace {

// Scale and rotation as the matrix shows them, unless a script has set them.
ScriptTransform transformOf(const TimelineInstance& t, const DisplayObject& d) {
    if (t.transform.valid)
        return t.transform;
    const QTransform& m = d.matrix;
    ScriptTransform s;
    s.valid = true;
    s.xscale = std::hypot(m.m11(), m.m12()) * 100;
    s.yscale = std::hypot(m.m21(), m.m22()) * 100;
    if (m.m11() * m.m22() - m.m12() * m.m21() < 0)
        s.yscale = -s.yscale;
    s.rotation = qRadiansToDegrees(std::atan2(m.m12(), m.m11()));
    return s;
}

void applyTransform(TimelineInstance& t, DisplayObject& d, const ScriptTransform& s) {
    t.transform = s;
    const double r = qDegreesToRadians(s.rotation);
    const double c = std::cos(r), sn = std::sin(r);
    const double xs = s.xscale / 100, ys = s.yscale / 100;
    d.matrix = QTransform(c * xs, sn * xs, -sn * ys, c * ys, d.matrix.dx(), d.matrix.dy());
}

double normaliseDegrees(double deg) {
    deg = std::fmod(deg, 360.0);
    if (deg > 180)
        deg -= 360;
    else if (deg < -180)
        deg += 360;
    return deg;
}

// Twips as scripts see positions: whole twips.
double toTwips(double px) {
    return std::trunc(px * kTwips);
}

} // namespace

Value ScriptStage::property(TimelineInstance& t, int index) {
    DisplayObject* d = t.parent ? t.display() : &t.rootPlace;
    switch (index) {
    case PX:
        return Value(d ? d->matrix.dx() / kTwips : 0.0);
    case PY:
        return Value(d ? d->matrix.dy() / kTwips : 0.0);
    case PXScale:
        return Value(d ? transformOf(t, *d).xscale : 100.0);
    case PYScale:
        return Value(d ? transformOf(t, *d).yscale : 100.0);
    case PRotation:
        return Value(d ? transformOf(t, *d).rotation : 0.0);
    case PCurrentFrame:
        // A clip made empty by script has entered no frame.
        return Value(t.characterId == 0 && t.parent ? 0 : t.frame + 1);
    case PTotalFrames:
    case PFramesLoaded:
        // A sprite whose header counts no frames still plays its one frame but reports none.
        return Value(t.timeline && t.timeline->declaredEmpty ? 0 : t.frameCount());
    case PAlpha:
        return Value(d ? d->colorTransform.mul[3] * 100 : 100.0);
    case PVisible:
        return Value(d ? d->visible : true);
    case PWidth:
    case PHeight: {
        QRectF b;
        if (d && t.parent)
            b = boundsOf(*d, d->matrix, 0);
        else
            b = listBounds(t, d ? d->matrix : QTransform(), 0);
        const double v = index == PWidth ? b.width() : b.height();
        return Value(std::round(v) / kTwips);
    }
    case PTarget:
        return Value(slashPathOf(t));
    case PName:
        return Value(d ? d->name : QString());
    case PDropTarget:
        return Value(s_.input().dropTarget(t));
    case PUrl:
        return Value(loads().urlOf(t));
    case PHighQuality:
        return Value(1);
    case PFocusRect:
        return s_.input().focusRectSetting(t);
    case PSoundBufTime:
        return Value(5);
    case PQuality:
        return Value(QStringLiteral("HIGH"));
    case PXMouse:
    case PYMouse: {
        // The pointer rests at the stage's top left corner until input arrives. The player
        // takes the clip's place on stage to whole pixels, turns that around with its offset
        // in whole twips, and gives the point to the nearest twip.
        const QTransform toStage = clipToStage(t);
        const QTransform snapped(toStage.m11(), toStage.m12(), toStage.m21(), toStage.m22(),
                                 std::round(toStage.dx() / kTwips) * kTwips,
                                 std::round(toStage.dy() / kTwips) * kTwips);
        bool invertible = false;
        const QTransform back = snapped.inverted(&invertible);
        QPointF local = QTransform(back.m11(), back.m12(), back.m21(), back.m22(),
                                   std::round(back.dx()), std::round(back.dy()))
                            .map(s_.input().mouse());
        if (!invertible)
            local = s_.input().mouse() / kTwips; // a clip scaled to nothing: pixels read as twips
        return Value(std::round(index == PXMouse ? local.x() : local.y()) / kTwips);
    }
    default:
        return Value();
    }
}

void ScriptStage::setProperty(TimelineInstance& t, int index, const Value& v) {
    DisplayObject* d = t.display();
    s_.changes.mark();
    if (index == PName) {
        if (d)
            d->name = m_->toString(v).text();
        if (t.parent)
            t.parent->listChanged();
        return;
    }
    if (index == PFocusRect) {
        s_.input().setFocusRectSetting(t, v);
        return;
    }
    if (!d && !t.parent)
        d = &t.rootPlace;
    if (!d)
        return;
    auto number = [&](double& out) {
        out = m_->toNumber(v);
        return std::isfinite(out);
    };
    double n = 0;
    switch (index) {
    case PX:
        if (number(n))
            d->matrix = QTransform(d->matrix.m11(), d->matrix.m12(), d->matrix.m21(),
                                   d->matrix.m22(), toTwips(n), d->matrix.dy());
        break;
    case PY:
        if (number(n))
            d->matrix = QTransform(d->matrix.m11(), d->matrix.m12(), d->matrix.m21(),
                                   d->matrix.m22(), d->matrix.dx(), toTwips(n));
        break;
    case PXScale:
    case PYScale:
    case PRotation: {
        if (!number(n)) {
            // An endless turn reads back as NaN; the clip is drawn as it was.
            if (index == PRotation && std::isinf(n)) {
                t.transform = transformOf(t, *d);
                t.transform.rotation = qQNaN();
            }
            break;
        }
        ScriptTransform s = transformOf(t, *d);
        if (std::isnan(s.rotation))
            s.rotation = 0;
        if (index == PXScale)
            s.xscale = n;
        else if (index == PYScale)
            s.yscale = n;
        else
            s.rotation = normaliseDegrees(n);
        applyTransform(t, *d, s);
        break;
    }
    case PAlpha:
        // Kept in the player's 8.8 steps, as a color transform keeps it: 60 reads back as
        // 59.765625.
        if (number(n))
            d->colorTransform.mul[3] = static_cast<int16_t>(script::toInt32(n * 256 / 100)) / 256.0;
        break;
    case PVisible: {
        // Hiding an object takes the focus from it; hiding it again does not (a script may
        // have given the focus to the hidden object since).
        const bool was = d->visible;
        d->visible = m_->toBoolean(v);
        if (was && !d->visible)
            s_.input().dropLostFocus();
        break;
    }
    case PWidth:
    case PHeight: {
        if (!number(n))
            break;
        // Scale so that the bounds in the parent take the new size.
        const QRectF inner = boundsOf(*d, QTransform(), 0);
        const double extent = index == PWidth ? inner.width() : inner.height();
        if (extent <= 0)
            break;
        ScriptTransform s = transformOf(t, *d);
        if (index == PWidth)
            s.xscale = n * kTwips / extent * 100;
        else
            s.yscale = n * kTwips / extent * 100;
        applyTransform(t, *d, s);
        break;
    }
    default:
        break; // read-only
    }
}

} // namespace engine
