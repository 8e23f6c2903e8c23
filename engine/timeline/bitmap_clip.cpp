// The clip side of BitmapData: attachBitmap shows one at a depth of the clip, beginBitmapFill
// fills what the drawing methods draw with one. Both show the picture itself, so later changes
// to the BitmapData show too.
#include "engine/timeline/bitmap_data.h"
#include "engine/timeline/display_script.h"
#include "engine/timeline/drawing.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <cmath>

namespace engine {

using script::Call;
using script::Machine;
using script::Object;
using script::Value;

namespace {

constexpr double kTwips = 20;

// Pixels of the picture to twips of the clip, from a flash.geom.Matrix (or the identity).
QTransform fillMatrix(Call& c, const Value& v) {
    QTransform m;
    if (Object* o = v.asObject()) {
        Machine& mc = c.machine;
        auto n = [&](const char16_t* name, double fallback) {
            Value x;
            if (!mc.lookup(o, mc.name(QStringView(name)), x))
                return fallback;
            const double d = mc.toNumber(x);
            return std::isfinite(d) ? d : fallback;
        };
        m = QTransform(n(u"a", 1), n(u"b", 0), n(u"c", 0), n(u"d", 1), n(u"tx", 0), n(u"ty", 0));
    }
    // The matrix places the picture in the clip's pixels; the shape is in twips.
    return m * QTransform::fromScale(kTwips, kTwips);
}

swf::FillStyle bitmapFill(const BitmapDataObject& b, const QTransform& m, bool repeat,
                          bool smooth) {
    swf::FillStyle f;
    f.kind = swf::FillStyle::Bitmap;
    f.image = b.pixels;
    f.matrix = m;
    f.clipped = !repeat;
    f.smoothed = smooth;
    return f;
}

Value mcAttachBitmap(Call& c) {
    TimelineInstance* t = ScriptStage::instanceOf(c.thisObject());
    auto* b = dynamic_cast<BitmapDataObject*>(c.arg(0).asObject());
    if (!t || !b || !b->usable() || c.count() < 2)
        return Value();
    const double d = c.number(1);
    if (!std::isfinite(d) || std::abs(d) > 2130000000.0)
        return Value();
    PlayerState& s = static_cast<ScriptStage&>(c.machine.host()).state();
    TimelineInstance* shown =
        s.createClip(*t, 0, static_cast<int>(d) + PlayerState::kDepthOffset, QString());
    if (!shown)
        return Value();
    const bool smooth = c.count() > 3 && c.boolean(3);
    Drawing& drawing = drawingOf(*shown);
    drawing.beginFill(bitmapFill(*b, QTransform::fromScale(kTwips, kTwips), false, smooth));
    const double w = b->width() * kTwips, h = b->height() * kTwips;
    drawing.moveTo({0, 0});
    drawing.lineTo({w, 0});
    drawing.lineTo({w, h});
    drawing.lineTo({0, h});
    drawing.lineTo({0, 0});
    drawing.endFill();
    // A bitmap is no clip to scripts: getInstanceAtDepth and the clip's names do not find it.
    shown->object = nullptr;
    return Value();
}

Value mcBeginBitmapFill(Call& c) {
    TimelineInstance* t = ScriptStage::instanceOf(c.thisObject());
    auto* b = dynamic_cast<BitmapDataObject*>(c.arg(0).asObject());
    if (!t || !b || !b->usable())
        return Value();
    const QTransform m = fillMatrix(c, c.arg(1));
    const bool repeat = c.count() > 2 ? c.boolean(2) : true;
    const bool smooth = c.count() > 3 && c.boolean(3);
    drawingOf(*t).beginFill(bitmapFill(*b, m, repeat, smooth));
    return Value();
}

} // namespace

void installBitmapClipMethods(ScriptStage& stage, Object* clipProto) {
    Machine& m = stage.machine();
    const uint16_t attrs = script::attr::Hidden | script::attr::Version8Up;
    m.defineMethod(clipProto, u"attachBitmap", mcAttachBitmap, attrs);
    m.defineMethod(clipProto, u"beginBitmapFill", mcBeginBitmapFill, attrs);
}

} // namespace engine
