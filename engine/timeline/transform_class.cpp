// Colour and geometry of clips as scripts see them: Color (version 5 on), and flash.geom's
// ColorTransform and Transform (version 8 on).
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/flash_package.h"
#include "engine/timeline/display_script.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <cmath>

namespace engine {

using script::Call;
using script::Machine;
using script::NativeFunction;
using script::Object;
using script::Value;

namespace {

ScriptStage& stageOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host());
}

// Color.setTransform's values land in 16 bits, cut toward zero and wrapped around.
double wrappedStep(double v) {
    return static_cast<int16_t>(script::toInt32(v));
}

// A ColorTransform given to a clip is rounded down to the same steps, wrapped into 16 bits.
double flooredMultiplier(double m) {
    return wrappedStep(std::floor(m * 256)) / 256;
}

double flooredOffset(double a) {
    return wrappedStep(std::floor(a));
}

// Where a clip's place lives: its display entry, or for a level the place kept for it.
DisplayObject* placeOf(TimelineInstance* t) {
    if (!t)
        return nullptr;
    return t->parent ? t->display() : &t->rootPlace;
}

swf::ColorTransform* colorOf(TimelineInstance* t) {
    DisplayObject* d = placeOf(t);
    return d ? &d->colorTransform : nullptr;
}

// ---- ColorTransform

const char16_t* const kFieldNames[8] = {u"redMultiplier",   u"greenMultiplier", u"blueMultiplier",
                                        u"alphaMultiplier", u"redOffset",       u"greenOffset",
                                        u"blueOffset",      u"alphaOffset"};

Value ctCtor(Call& c) {
    // Movies before version 8 get a plain object.
    if (c.version() < 8)
        return Value();
    // Called as a function it makes one all the same.
    Object* proto = c.constructing && c.thisObject()
                        ? c.thisObject()->proto()
                        : c.machine.get(c.callee, c.machine.name(u"prototype")).asObject();
    auto* ct = script::constructedAs<ColorTransformObject>(c, proto);
    // All eight or none: fewer arguments leave the identity.
    if (c.count() >= 8)
        for (int i = 0; i < 8; ++i)
            ct->v[i] = c.number(i);
    return Value(static_cast<Object*>(ct));
}

Value ctGet(Call& c) {
    auto* ct = script::thisAs<ColorTransformObject>(c);
    if (!ct)
        return Value();
    const int i = static_cast<NativeFunction*>(c.callee)->magic;
    if (i == 8) {
        auto ch = [&](int k) { return script::toInt32(ct->v[k]); };
        return Value(static_cast<int32_t>((uint32_t(ch(4)) << 16) | (uint32_t(ch(5)) << 8) |
                                          uint32_t(ch(6))));
    }
    return Value(ct->v[i]);
}

Value ctSet(Call& c) {
    auto* ct = script::thisAs<ColorTransformObject>(c);
    if (!ct)
        return Value();
    const int i = static_cast<NativeFunction*>(c.callee)->magic;
    if (i == 8) {
        const uint32_t rgb = script::toUint32(c.number(0));
        ct->v[0] = ct->v[1] = ct->v[2] = 0;
        ct->v[4] = (rgb >> 16) & 0xff;
        ct->v[5] = (rgb >> 8) & 0xff;
        ct->v[6] = rgb & 0xff;
        return Value();
    }
    ct->v[i] = c.number(0);
    return Value();
}

Value ctConcat(Call& c) {
    auto* ct = script::thisAs<ColorTransformObject>(c);
    auto* o = dynamic_cast<ColorTransformObject*>(c.arg(0).asObject());
    if (!ct || !o)
        return Value();
    // The argument applies first, then this one.
    for (int i = 0; i < 4; ++i) {
        ct->v[4 + i] = ct->v[4 + i] + ct->v[i] * o->v[4 + i];
        ct->v[i] = ct->v[i] * o->v[i];
    }
    return Value();
}

Value ctToString(Call& c) {
    Object* self = c.thisObject();
    if (!self)
        return Value();
    QString out = QStringLiteral("(");
    for (int i = 0; i < 8; ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += QStringView(kFieldNames[i]);
        out += u'=';
        const Value v = c.machine.get(self, c.machine.name(QStringView(kFieldNames[i])));
        out += c.machine.toString(c.machine.toPrimitive(v)).text();
    }
    out += u')';
    return Value(out);
}

// ---- Transform

class TransformObject : public Object {
  public:
    using Object::Object;
    void trace(script::Tracer& t) override {
        Object::trace(t);
        t.mark(clip);
    }
    Value clip;
};

enum TransformField { TMatrix, TColor, TConcatMatrix, TConcatColor, TPixelBounds };

// The Transform class keeps the classes its fields are made of.
struct TransformClasses {
    Value matrix, colorTransform, rectangle;
};

Value transformCtor(Call& c) {
    // Movies before version 8 get a plain object.
    if (c.version() < 8)
        return Value();
    Object* proto = c.thisObject() ? c.thisObject()->proto() : nullptr;
    auto* t = script::constructedAs<TransformObject>(c, proto);
    if (c.arg(0).isObject() && c.arg(0).object()->isClip())
        t->clip = c.arg(0);
    if (!c.constructing)
        return Value();
    return Value(static_cast<Object*>(t));
}

TimelineInstance* transformClip(Call& c) {
    auto* t = script::thisAs<TransformObject>(c);
    return t ? ScriptStage::instanceOf(t->clip) : nullptr;
}

Value matrixValue(Call& c, const QTransform& m) {
    std::vector<Value> args{Value(m.m11()), Value(m.m12()),       Value(m.m21()),
                            Value(m.m22()), Value(m.dx() / 20.0), Value(m.dy() / 20.0)};
    return c.machine.construct(c.callee ? static_cast<NativeFunction*>(c.callee)->data : Value(),
                               args);
}

Value colorValue(Call& c, const swf::ColorTransform& ct) {
    std::vector<Value> args;
    for (double m : ct.mul)
        args.emplace_back(m);
    for (double a : ct.add)
        args.emplace_back(a);
    return c.machine.construct(static_cast<NativeFunction*>(c.callee)->data, args);
}

// The clip's transform after its parents', kept in the same steps as each clip's own.
swf::ColorTransform concatenatedColor(TimelineInstance& t) {
    swf::ColorTransform ct;
    for (TimelineInstance* p = &t; p; p = p->parent)
        if (const swf::ColorTransform* own = colorOf(p))
            ct = own->after(ct);
    for (int i = 0; i < 4; ++i) {
        ct.mul[i] = flooredMultiplier(ct.mul[i]);
        ct.add[i] = flooredOffset(ct.add[i]);
    }
    return ct;
}

Value transformGet(Call& c) {
    TimelineInstance* t = transformClip(c);
    if (!t)
        return Value();
    const DisplayObject* d = placeOf(t);
    switch (static_cast<NativeFunction*>(c.callee)->magic) {
    case TMatrix:
        return matrixValue(c, d ? d->matrix : QTransform());
    case TColor:
        return colorValue(c, d ? d->colorTransform : swf::ColorTransform());
    case TConcatMatrix:
        return matrixValue(c, clipToStage(*t));
    case TConcatColor:
        return colorValue(c, concatenatedColor(*t));
    case TPixelBounds: {
        const QRectF r = clipBounds(*t, clipToStage(*t));
        std::vector<Value> args{Value(std::round(r.x() / 20)), Value(std::round(r.y() / 20)),
                                Value(std::round(r.width() / 20)),
                                Value(std::round(r.height() / 20))};
        if (r.isEmpty())
            args = {Value(0), Value(0), Value(0), Value(0)};
        return c.machine.construct(static_cast<NativeFunction*>(c.callee)->data, args);
    }
    }
    return Value();
}

Value transformSet(Call& c) {
    TimelineInstance* t = transformClip(c);
    if (!t)
        return Value();
    DisplayObject* d = placeOf(t);
    const Value& v = c.arg(0);
    switch (static_cast<NativeFunction*>(c.callee)->magic) {
    case TMatrix: {
        // Only an object with a matrix's six fields is taken.
        Object* o = v.asObject();
        Value ignored;
        if (!d || !o)
            break;
        bool complete = true;
        for (const char16_t* f : {u"a", u"b", u"c", u"d", u"tx", u"ty"})
            complete = complete && c.machine.lookup(o, c.machine.name(QStringView(f)), ignored);
        if (!complete)
            break;
        auto n = [&](const char16_t* name) {
            double x = c.machine.toNumber(c.machine.get(o, c.machine.name(QStringView(name))));
            return std::isfinite(x) ? x : 0.0;
        };
        d->matrix = QTransform(n(u"a"), n(u"b"), n(u"c"), n(u"d"), std::round(n(u"tx") * 20),
                               std::round(n(u"ty") * 20));
        t->transform.valid = false;
        break;
    }
    case TColor: {
        auto* ct = dynamic_cast<ColorTransformObject*>(v.asObject());
        if (!ct)
            break;
        swf::ColorTransform* to = colorOf(t);
        if (!to)
            break;
        for (int i = 0; i < 4; ++i) {
            to->mul[i] = flooredMultiplier(ct->v[i]);
            to->add[i] = flooredOffset(ct->v[4 + i]);
        }
        break;
    }
    default:
        break; // read-only
    }
    return Value();
}

// ---- Color

class ColorObject : public Object {
  public:
    using Object::Object;
};

swf::ColorTransform* colorTarget(Call& c) {
    auto* col = script::thisAs<ColorObject>(c);
    if (!col)
        return nullptr;
    // The clip is found again each time from the `target` the constructor stored.
    const Value target = c.machine.get(col, c.machine.name(u"target"));
    TimelineInstance* t = nullptr;
    if (target.isObject() && target.object()->isClip()) {
        t = ScriptStage::instanceOf(target);
    } else if (!target.isNullish()) {
        // Anything else names a clip by its path, converted anew on each call.
        ScriptStage& stage = stageOf(c);
        const QString path = c.machine.toString(target).text();
        // An empty path names nothing (not the level it would start from).
        Object* o = path.isEmpty() ? nullptr : stage.resolveTarget(c.machine, stage.level(0), path);
        t = ScriptStage::instanceOf(o);
    }
    return colorOf(t);
}

Value colorCtor(Call& c) {
    Object* proto = c.thisObject() ? c.thisObject()->proto() : nullptr;
    auto* col = script::constructedAs<ColorObject>(c, proto);
    col->put(c.machine.name(u"target"), c.arg(0), script::attr::Hidden);
    if (!c.constructing)
        return Value();
    return Value(static_cast<Object*>(col));
}

Value colorSetRGB(Call& c) {
    swf::ColorTransform* d = colorTarget(c);
    if (!d)
        return Value();
    const int32_t rgb = c.int32(0);
    for (int i = 0; i < 3; ++i) {
        d->mul[i] = 0;
        d->add[i] = (rgb >> (16 - 8 * i)) & 0xff;
    }
    return Value();
}

Value colorGetRGB(Call& c) {
    swf::ColorTransform* d = colorTarget(c);
    if (!d)
        return Value();
    auto ch = [&](int i) { return static_cast<int32_t>(d->add[i]); };
    return Value((ch(0) << 16) | (ch(1) << 8) | ch(2));
}

const char16_t* const kColorKeys[8] = {u"ra", u"ga", u"ba", u"aa", u"rb", u"gb", u"bb", u"ab"};

Value colorGetTransform(Call& c) {
    swf::ColorTransform* d = colorTarget(c);
    if (!d)
        return Value();
    Object* o = c.machine.newObject();
    // The player lists them in this order.
    const int order[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    for (int k : order) {
        const double v = k < 4 ? d->mul[k] * 100 : d->add[k - 4];
        o->put(c.machine.name(QStringView(kColorKeys[k])), Value(v));
    }
    return Value(o);
}

Value colorSetTransform(Call& c) {
    swf::ColorTransform* d = colorTarget(c);
    Object* o = c.arg(0).asObject();
    if (!d || !o)
        return Value();
    for (int k = 0; k < 8; ++k) {
        // Only the object's own fields count, not inherited ones.
        const script::Name key = c.machine.name(QStringView(kColorKeys[k]));
        if (!c.machine.findVisible(o, key))
            continue;
        const Value v = c.machine.get(o, key);
        const double n = c.machine.toNumber(v);
        if (k < 4)
            d->mul[k] = wrappedStep(n * 256 / 100) / 256;
        else
            d->add[k - 4] = wrappedStep(n);
    }
    return Value();
}

NativeFunction* classIn(Machine& m, Object* package, const char16_t* name, script::NativeFn ctor,
                        Object*& proto, uint16_t attrs) {
    proto = m.newObject();
    NativeFunction* cls = m.newClass(ctor, proto);
    m.defineValue(package, QStringView(name), Value(static_cast<Object*>(cls)), attrs);
    return cls;
}

void setAccessorData(Machine& m, Object* o, const char16_t* name, const Value& data) {
    if (script::Property* p = o->findOwn(m.name(QStringView(name)), 8))
        for (script::Function* f : {p->getter, p->setter})
            if (f)
                static_cast<NativeFunction*>(f)->data = data;
}

} // namespace

void installColorClasses(ScriptStage& stage, Object& global) {
    Machine& m = stage.machine();
    Object* geom = script::flashPackage(m, u"geom");

    Object* ctProto = nullptr;
    NativeFunction* ct = classIn(m, geom, u"ColorTransform", ctCtor, ctProto, 0);
    for (int i = 0; i < 8; ++i)
        m.defineAccessor(ctProto, QStringView(kFieldNames[i]), ctGet, ctSet, 0, i);
    m.defineAccessor(ctProto, u"rgb", ctGet, ctSet, 0, 8);
    m.defineMethod(ctProto, u"concat", ctConcat, 0);
    script::giveOwnPrototype(m, m.defineMethod(ctProto, u"toString", ctToString, 0));

    Object* tProto = nullptr;
    classIn(m, geom, u"Transform", transformCtor, tProto, 0);
    const Value matrix = m.get(geom, m.name(u"Matrix"));
    const Value rectangle = m.get(geom, m.name(u"Rectangle"));
    const std::pair<const char16_t*, Value> fields[] = {
        {u"matrix", matrix},
        {u"colorTransform", Value(static_cast<Object*>(ct))},
        {u"concatenatedMatrix", matrix},
        {u"concatenatedColorTransform", Value(static_cast<Object*>(ct))},
        {u"pixelBounds", rectangle}};
    for (int i = 0; i < 5; ++i) {
        m.defineAccessor(tProto, QStringView(fields[i].first), transformGet,
                         i == TMatrix || i == TColor ? transformSet : nullptr, 0, i);
        setAccessorData(m, tProto, fields[i].first, fields[i].second);
    }

    Object* colorProto = nullptr;
    // A script may delete the global Color (it is only kept from enumeration).
    classIn(m, &global, u"Color", colorCtor, colorProto, script::attr::DontEnum);
    m.defineMethod(colorProto, u"setRGB", colorSetRGB);
    m.defineMethod(colorProto, u"getRGB", colorGetRGB);
    m.defineMethod(colorProto, u"setTransform", colorSetTransform);
    m.defineMethod(colorProto, u"getTransform", colorGetTransform);
}

// A clip's `transform` property: a new Transform of it each time.
Value transformOfClip(ScriptStage& stage, Object* clip) {
    Machine& m = stage.machine();
    Value cls = m.get(script::flashPackage(m, u"geom"), m.name(u"Transform"));
    std::vector<Value> args{Value(clip)};
    return m.construct(cls, args);
}

} // namespace engine
