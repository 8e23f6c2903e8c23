// MovieClip.prototype: the methods scripts call on clips (timeline control, depths, clips made
// and removed by script, what the movie knows of itself).
#include "engine/timeline/hit_test.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/textfield_class.h"

#include <cmath>
#include <limits>
#include <optional>

namespace engine {

using script::Call;
using script::Machine;
using script::Object;
using script::Value;

namespace {

ScriptStage& stageOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host());
}

TimelineInstance* self(Call& c) {
    return ScriptStage::instanceOf(c.thisValue);
}

Value clipValue(TimelineInstance* t) {
    return t && t->object ? Value(t->object) : Value();
}

// Depths scripts can move clips to.
constexpr int kMinDepth = -16384, kMaxDepth = 2130690044;

// A depth argument as scripts give it (a 32-bit integer), as the file numbers depths; nothing
// outside the depths scripts may use.
// duplicateMovieClip and createEmptyMovieClip take any depth the file's numbering holds.
std::optional<int> depthArg(Call& c, size_t i, bool bounded = true) {
    const int32_t v = script::toInt32(c.number(i)); // NaN and the infinities are 0
    if (bounded ? (v < kMinDepth || v > kMaxDepth)
                : v > std::numeric_limits<int>::max() - PlayerState::kDepthOffset)
        return std::nullopt;
    return v + PlayerState::kDepthOffset;
}

// Copies an init object's properties onto a new clip, as attachMovie and duplicateMovieClip do.
void copyInit(Call& c, TimelineInstance* t, const Value& init) {
    Object* from = init.asObject();
    if (!t || !t->object || !from)
        return;
    Machine& m = c.machine;
    for (const script::Name& n : m.enumerate(from))
        m.set(t->object, n, m.get(from, n));
}

Value mcPlay(Call& c) {
    if (TimelineInstance* t = self(c))
        t->playing = true;
    return Value();
}

Value mcStop(Call& c) {
    if (TimelineInstance* t = self(c))
        t->playing = false;
    return Value();
}

Value mcNextFrame(Call& c) {
    if (TimelineInstance* t = self(c))
        stageOf(c).nextFrame(t->object);
    return Value();
}

Value mcPrevFrame(Call& c) {
    if (TimelineInstance* t = self(c))
        stageOf(c).prevFrame(t->object);
    return Value();
}

Value mcGotoAndPlay(Call& c) {
    if (TimelineInstance* t = self(c); t && c.count() > 0)
        stageOf(c).gotoValue(*t, c.arg(0), true);
    return Value();
}

Value mcGotoAndStop(Call& c) {
    if (TimelineInstance* t = self(c); t && c.count() > 0)
        stageOf(c).gotoValue(*t, c.arg(0), false);
    return Value();
}

Value mcGetDepth(Call& c) {
    TimelineInstance* t = self(c);
    // The clips' getDepth answers for any display object, a text field too.
    if (auto* field = dynamic_cast<TextFieldObject*>(c.thisValue.asObject()); field && !t) {
        const DisplayObject* d = field->display();
        return d ? Value(d->depth - PlayerState::kDepthOffset) : Value();
    }
    if (!t || !t->parent)
        return t ? Value(-PlayerState::kDepthOffset) : Value();
    return Value(t->depth - PlayerState::kDepthOffset);
}

Value mcGetNextHighestDepth(Call& c) {
    TimelineInstance* t = self(c);
    if (!t)
        return Value();
    int next = 0;
    if (!t->list.empty())
        next = std::max(0, t->list.rbegin()->first - PlayerState::kDepthOffset + 1);
    return Value(next);
}

Value mcGetInstanceAtDepth(Call& c) {
    TimelineInstance* t = self(c);
    const auto depth = depthArg(c, 0);
    // No depth at all answers nothing (null and false count as 0).
    if (!t || !depth || c.count() == 0 || c.arg(0).isUndefined())
        return Value();
    auto it = t->list.find(*depth);
    if (it == t->list.end())
        return Value();
    if (!it->second.child || !it->second.child->object)
        return Value(t->object); // a shape answers with the clip that holds it
    return Value(it->second.child->object);
}

Value mcSwapDepths(Call& c) {
    TimelineInstance* t = self(c);
    if (!t || !t->parent || c.count() == 0)
        return Value();
    int depth;
    TimelineInstance* other = ScriptStage::instanceOf(c.arg(0));
    if (!other && c.arg(0).isString())
        other = stageOf(c).resolve(t, c.arg(0).text());
    if (c.arg(0).isUndefined())
        return Value();
    if (other) {
        if (other->parent != t->parent)
            return Value();
        depth = other->depth;
    } else {
        const auto d = depthArg(c, 0);
        if (!d)
            return Value();
        depth = *d;
    }
    stageOf(c).state().swapDepths(*t, depth);
    return Value();
}

Value mcCreateEmptyMovieClip(Call& c) {
    TimelineInstance* t = self(c);
    const auto depth = depthArg(c, 1, false);
    if (!t || !depth || c.count() < 2)
        return Value();
    return clipValue(stageOf(c).state().createClip(*t, 0, *depth, c.string(0).text()));
}

Value mcAttachMovie(Call& c) {
    TimelineInstance* t = self(c);
    const auto depth = depthArg(c, 2);
    if (!t || !depth || c.count() < 3)
        return Value();
    PlayerState& s = stageOf(c).state();
    const QString name = c.string(0).text();
    const int id = t->owner->exportedId(name);
    if (!id)
        return Value();
    // A name is exported once the movie's root has played the frame that exports it.
    const TimelineInstance* root = t;
    while (root && root->owner && root->timeline != &root->owner->root)
        root = root->parent;
    if (root && root->owner == t->owner && root->furthest < t->owner->exportFrame(name))
        return Value();
    const Value init = c.arg(3);
    TimelineInstance* made = s.createClip(*t, id, *depth, c.string(1).text(), nullptr,
                                          [&](TimelineInstance& n) { copyInit(c, &n, init); });
    return clipValue(made);
}

Value mcDuplicateMovieClip(Call& c) {
    TimelineInstance* t = self(c);
    if (!t || c.count() < 2)
        return Value();
    const double d = c.number(1);
    if (!std::isfinite(d))
        return Value();
    TimelineInstance* made = stageOf(c).duplicate(
        *t, c.string(0).text(), static_cast<int>(std::clamp(d, -2147000000.0, 2147000000.0)));
    copyInit(c, made, c.arg(2));
    return clipValue(made);
}

Value mcRemoveMovieClip(Call& c) {
    TimelineInstance* t = self(c);
    if (t && stageOf(c).removable(*t, true))
        stageOf(c).state().removeClip(*t);
    return Value();
}

// A rectangle of pixels as getBounds gives it. An empty clip answers with the largest
// coordinates the format holds, one twip more in its own space.
Value boundsObject(Call& c, const QRectF& twips, bool ownSpace) {
    Machine& m = c.machine;
    Object* o = m.newObject();
    const double none = (ownSpace ? 0x8000000 : 0x7ffffff) / 20.0;
    const bool empty = twips.isNull();
    // The player's rectangles hold whole twips.
    auto px = [&](double v) { return Value(empty ? none : std::round(v) / 20); };
    m.set(o, m.name(u"xMin"), px(twips.left()));
    m.set(o, m.name(u"xMax"), px(twips.right()));
    m.set(o, m.name(u"yMin"), px(twips.top()));
    m.set(o, m.name(u"yMax"), px(twips.bottom()));
    return Value(o);
}

Value mcGetBounds(Call& c) {
    TimelineInstance* t = self(c);
    if (!t)
        return Value();
    QTransform m = clipToStage(*t);
    bool own = false;
    if (c.count() > 0) {
        TimelineInstance* space = ScriptStage::instanceOf(c.arg(0));
        if (!space && c.arg(0).isString())
            space = stageOf(c).resolve(t, c.arg(0).text());
        if (!space)
            return Value();
        own = space == t;
        m = own ? QTransform() : m * clipToStage(*space).inverted();
    } else {
        m = QTransform();
    }
    // The clip's own rectangle, then that rectangle as the other space sees it.
    const QRectF local = clipBounds(*t, QTransform());
    return boundsObject(c, local.isNull() ? local : m.mapRect(local), own);
}

// hitTest(x, y[, shapeFlag]) against the stage point, or hitTest(target) against its bounds.
Value mcHitTest(Call& c) {
    TimelineInstance* t = self(c);
    if (!t || c.count() == 0)
        return Value();
    const QRectF mine = clipBounds(*t, clipToStage(*t));
    if (c.count() == 1) {
        TimelineInstance* other = ScriptStage::instanceOf(c.arg(0));
        if (!other && c.arg(0).isString())
            other = stageOf(c).resolve(t, c.arg(0).text());
        if (!other)
            return Value(false);
        const QRectF theirs = clipBounds(*other, clipToStage(*other));
        return Value(!mine.isNull() && !theirs.isNull() && mine.intersects(theirs));
    }
    const double x = c.number(0) * 20, y = c.number(1) * 20;
    if (!std::isfinite(x) || !std::isfinite(y) || mine.isNull())
        return Value(false);
    // A clip that masks another (setMask) is not drawn: its shapes hit nothing.
    if (c.boolean(2) && !t->masking.expired())
        return Value(false);
    return Value(clipHitsPoint(*t, QPointF(x, y), c.boolean(2)));
}

// localToGlobal / globalToLocal change the x and y of the point object given.
Value convertPoint(Call& c, bool toGlobal) {
    TimelineInstance* t = self(c);
    Object* pt = c.arg(0).asObject();
    if (!t || !pt)
        return Value();
    Machine& m = c.machine;
    const Value vx = m.get(pt, m.name(u"x")), vy = m.get(pt, m.name(u"y"));
    if (!vx.isNumber() || !vy.isNumber())
        return Value();
    QTransform tr = clipToStage(*t);
    if (!toGlobal)
        tr = tr.inverted();
    const QPointF p = tr.map(QPointF(vx.number() * 20, vy.number() * 20));
    m.set(pt, m.name(u"x"), Value(p.x() / 20));
    m.set(pt, m.name(u"y"), Value(p.y() / 20));
    return Value();
}

Value mcLocalToGlobal(Call& c) {
    return convertPoint(c, true);
}

Value mcGlobalToLocal(Call& c) {
    return convertPoint(c, false);
}

// setMask(clip): the clip's shape cuts this one wherever it is on stage, and is no longer drawn
// itself; setMask(null) undoes it. A mask cuts one clip at a time: the last call wins.
Value mcSetMask(Call& c) {
    TimelineInstance* t = self(c);
    if (!t)
        return Value();
    TimelineInstance* mask = ScriptStage::instanceOf(c.arg(0));
    if (!mask && c.arg(0).isString())
        mask = stageOf(c).resolve(t, c.arg(0).text());
    // A clip that takes part stops masking by its place's clip depth, for good.
    if (DisplayObject* d = t->display())
        d->clipDepth = 0;
    if (DisplayObject* d = mask ? mask->display() : nullptr)
        d->clipDepth = 0;
    if (auto old = t->mask.lock(); old && old->masking.lock().get() == t)
        old->masking.reset();
    t->mask.reset();
    if (mask && mask != t) {
        if (auto other = mask->masking.lock(); other && other->mask.lock().get() == mask)
            other->mask.reset();
        mask->masking = t->weak_from_this();
        t->mask = mask->weak_from_this();
    }
    return Value(true);
}

// ---- properties newer players brought, as accessors of MovieClip.prototype

const char16_t* const kBlendNames[] = {
    u"normal", u"layer",    u"multiply", u"screen", u"lighten", u"darken",  u"difference",
    u"add",    u"subtract", u"invert",   u"alpha",  u"erase",   u"overlay", u"hardlight"};
constexpr int kBlendCount = 14;

int accessorMagic(Call& c) {
    auto* f = dynamic_cast<script::NativeFunction*>(c.callee);
    return f ? f->magic : 0;
}

Value getLockRoot(Call& c) {
    TimelineInstance* t = self(c);
    return t ? Value(t->lockRoot) : Value();
}

Value setLockRoot(Call& c) {
    if (TimelineInstance* t = self(c))
        t->lockRoot = c.boolean(0);
    return Value();
}

Value getBlendMode(Call& c) {
    TimelineInstance* t = self(c);
    const DisplayObject* d = t ? t->display() : nullptr;
    if (!t)
        return Value();
    const int mode = d ? d->blendMode : 0;
    return Value(QString::fromUtf16(kBlendNames[mode >= 1 && mode <= kBlendCount ? mode - 1 : 0]));
}

// A name of the list, or its number (1 to 14, the low byte of any number); null and undefined
// are normal; anything else is taken as invert, as the player shows it.
Value setBlendMode(Call& c) {
    TimelineInstance* t = self(c);
    DisplayObject* d = t ? t->display() : nullptr;
    if (!d)
        return Value();
    const Value& v = c.arg(0);
    int mode = 0;
    if (v.isUndefined() || v.isNull()) {
        mode = 1;
    } else if (v.isNumber()) {
        const int n = script::toInt32(v.number()) & 0xff;
        mode = n >= 1 && n <= kBlendCount ? n : 0;
    } else if (v.isString()) {
        for (int i = 0; i < kBlendCount; ++i)
            if (v.text() == QStringView(kBlendNames[i]))
                mode = i + 1;
    }
    d->blendMode = mode ? mode : 10;
    return Value();
}

Value getCacheAsBitmap(Call& c) {
    TimelineInstance* t = self(c);
    const DisplayObject* d = t ? t->display() : nullptr;
    return t ? Value(d && d->cacheAsBitmap) : Value();
}

Value setCacheAsBitmap(Call& c) {
    TimelineInstance* t = self(c);
    if (DisplayObject* d = t ? t->display() : nullptr)
        d->cacheAsBitmap = c.boolean(0);
    return Value();
}

ClipObject* clipObject(Call& c) {
    TimelineInstance* t = self(c);
    return t ? dynamic_cast<ClipObject*>(t->object) : nullptr;
}

Value getStored(Call& c) {
    ClipObject* o = clipObject(c);
    return o ? o->stored(accessorMagic(c)) : Value();
}

Value setStored(Call& c) {
    if (ClipObject* o = clipObject(c)) {
        o->store(accessorMagic(c), c.arg(0));
        stageOf(c).state().changes.markAll(); // a background or a window onto the clip
    }
    return Value();
}

// tabIndex on clips and buttons: undefined, or a whole number; the player cuts the fraction off
// and takes a number past the 32-bit range (or not a number at all) as the lowest.
Value setTabIndex(Call& c) {
    ClipObject* o = clipObject(c);
    if (!o)
        return Value();
    const Value& v = c.arg(0);
    // A movie's root keeps whatever it is given: levels are not in the Tab order.
    const TimelineInstance* t = self(c);
    if (v.isUndefined() || !t->parent) {
        o->store(ClipObject::TabIndex, v);
        return Value();
    }
    const double n = std::trunc(c.machine.toNumber(v));
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    const bool fits = n >= lowest && n <= std::numeric_limits<int32_t>::max();
    o->store(ClipObject::TabIndex, Value(fits ? n : lowest));
    return Value();
}

// Object.registerClass(symbol, constructor): clips of the exported symbol are made with the
// constructor's prototype and run it.
Value registerClass(Call& c) {
    if (c.count() < 2)
        return Value(false);
    Object* ctor = c.arg(1).asObject();
    if (ctor && !ctor->isFunction())
        return Value(false);
    stageOf(c).registerClass(c.string(0).text(), ctor);
    return Value(true);
}

Value mcCtor(Call&) {
    return Value();
}

} // namespace

void installDrawingMethods(ScriptStage& stage, Object* proto); // drawing_class.cpp

// Button.prototype: buttons answer for their depth, and are enabled with a hand cursor until a
// script says otherwise.
void installButtonClass(ScriptStage& stage, Object* proto) {
    Machine& m = stage.machine();
    using namespace script::attr;
    script::NativeFunction* ctor = m.newClass(mcCtor, proto);
    m.defineValue(m.global(), u"Button", Value(ctor));
    m.defineMethod(proto, u"getDepth", mcGetDepth, Hidden | Version6Up);
    // A button's enabled and tabIndex show when its properties are listed.
    m.defineValue(proto, u"enabled", Value(true), Version6Up);
    m.defineValue(proto, u"useHandCursor", Value(true), Hidden | Version6Up);
    m.defineAccessor(proto, u"tabIndex", getStored, setTabIndex, Version6Up, ClipObject::TabIndex);
    m.defineAccessor(proto, u"blendMode", getBlendMode, setBlendMode, Hidden | Version8Up);
    m.defineAccessor(proto, u"cacheAsBitmap", getCacheAsBitmap, setCacheAsBitmap,
                     Hidden | Version8Up);
}

void installMovieClipClass(ScriptStage& stage, Object* proto) {
    Machine& m = stage.machine();
    script::NativeFunction* ctor = m.newClass(mcCtor, proto);
    m.defineValue(m.global(), u"MovieClip", Value(ctor));
    struct Method {
        const char16_t* name;
        script::NativeFn fn;
        uint16_t since = 0; // version-hiding flags of methods newer players brought
    };
    using namespace script::attr;
    const Method methods[] = {
        {u"play", mcPlay},
        {u"stop", mcStop},
        {u"nextFrame", mcNextFrame},
        {u"prevFrame", mcPrevFrame},
        {u"gotoAndPlay", mcGotoAndPlay},
        {u"gotoAndStop", mcGotoAndStop},
        {u"getDepth", mcGetDepth, Version6Up},
        {u"getNextHighestDepth", mcGetNextHighestDepth, Version7Up},
        {u"getInstanceAtDepth", mcGetInstanceAtDepth, Version7Up},
        {u"swapDepths", mcSwapDepths},
        {u"createEmptyMovieClip", mcCreateEmptyMovieClip, Version6Up},
        {u"attachMovie", mcAttachMovie},
        {u"duplicateMovieClip", mcDuplicateMovieClip},
        {u"removeMovieClip", mcRemoveMovieClip},
        {u"getBounds", mcGetBounds},
        {u"getRect", mcGetBounds, Version8Up},
        {u"hitTest", mcHitTest},
        {u"localToGlobal", mcLocalToGlobal},
        {u"globalToLocal", mcGlobalToLocal},
        {u"setMask", mcSetMask, Version6Up},
    };
    for (const Method& me : methods)
        m.defineMethod(proto, QStringView(me.name), me.fn, Hidden | me.since);
    installDrawingMethods(stage, proto);
    m.defineAccessor(proto, u"_lockroot", getLockRoot, setLockRoot, Hidden | Version7Up);
    m.defineAccessor(proto, u"blendMode", getBlendMode, setBlendMode, Hidden | Version8Up);
    m.defineAccessor(proto, u"cacheAsBitmap", getCacheAsBitmap, setCacheAsBitmap,
                     Hidden | Version8Up);
    m.defineAccessor(proto, u"opaqueBackground", getStored, setStored, Hidden | Version8Up,
                     ClipObject::OpaqueBackground);
    m.defineAccessor(proto, u"scrollRect", getStored, setStored, Hidden | Version8Up,
                     ClipObject::ScrollRect);
    m.defineAccessor(proto, u"scale9Grid", getStored, setStored, Hidden | Version8Up,
                     ClipObject::Scale9Grid);
    // Buttons and clips that act as buttons: on by default, a plain value scripts override.
    m.defineValue(proto, u"enabled", Value(true), Hidden | Version6Up);
    m.defineValue(proto, u"useHandCursor", Value(true), Hidden | Version6Up);
    m.defineAccessor(proto, u"tabIndex", getStored, setTabIndex, Hidden | Version6Up,
                     ClipObject::TabIndex);
    if (Object* object = m.builtins().objectCtor)
        m.defineMethod(object, u"registerClass", registerClass,
                       Hidden | script::attr::ReadOnly | Version6Up);
}

} // namespace engine
