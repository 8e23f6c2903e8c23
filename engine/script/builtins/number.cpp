// Number: the constructor (a conversion when called, a box under `new`), toString with a
// radix, valueOf and the constants.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"

#include <cmath>
#include <limits>

namespace engine::script {

namespace {

constexpr uint16_t kConstant = attr::DontEnum | attr::DontDelete | attr::ReadOnly;

Value numberCtor(Call& c) {
    double n = c.count() > 0 ? c.machine.toNumber(c.arg(0)) : 0.0;
    if (!c.constructing)
        return Value(n);
    return Value(constructedAs<BoxedPrimitive>(c, c.machine.builtins().numberProto, Value(n)));
}

// The number a Number method works on; false when `this` is no number.
bool thisNumber(Call& c, double& out) {
    if (c.thisValue.isNumber()) {
        out = c.thisValue.number();
        return true;
    }
    if (auto* box = thisAs<BoxedPrimitive>(c); box && box->primitive.isNumber()) {
        out = box->primitive.number();
        return true;
    }
    return false;
}

// Called on something that is no number, toString and valueOf hand `this` back.
Value numberToStringMethod(Call& c) {
    double n;
    if (!thisNumber(c, n))
        return c.thisValue;
    int radix = 10;
    if (c.count() > 0 && !c.arg(0).isUndefined())
        radix = c.int32(0);
    return Value(numberToString(n, radix));
}

Value numberValueOf(Call& c) {
    double n;
    if (!thisNumber(c, n))
        return c.thisValue;
    return Value(n);
}

} // namespace

void installNumber(Machine& m, Object& global) {
    Object* proto = m.newObject();
    NativeFunction* ctor = m.newClass(numberCtor, proto);
    m.builtins().numberProto = proto;
    m.builtins().numberCtor = ctor;
    m.defineMethod(proto, u"toString", numberToStringMethod);
    m.defineMethod(proto, u"valueOf", numberValueOf);
    m.defineValue(ctor, u"MAX_VALUE", Value(std::numeric_limits<double>::max()), kConstant);
    m.defineValue(ctor, u"MIN_VALUE", Value(std::numeric_limits<double>::denorm_min()), kConstant);
    m.defineValue(ctor, u"NaN", Value(std::nan("")), kConstant);
    m.defineValue(ctor, u"NEGATIVE_INFINITY", Value(-INFINITY), kConstant);
    m.defineValue(ctor, u"POSITIVE_INFINITY", Value(INFINITY), kConstant);
    m.addAttrsToAll(ctor, kConstant);
    m.defineValue(&global, u"Number", Value(static_cast<Object*>(ctor)));
}

} // namespace engine::script
