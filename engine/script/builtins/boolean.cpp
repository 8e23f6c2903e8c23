// Boolean: a conversion when called, a box under `new`; toString and valueOf.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"

namespace engine::script {

namespace {

Value booleanCtor(Call& c) {
    bool b = c.count() > 0 && c.machine.toBoolean(c.arg(0));
    // Boolean() with nothing to convert gives undefined.
    if (!c.constructing)
        return c.count() > 0 ? Value(b) : Value();
    return Value(constructedAs<BoxedPrimitive>(c, c.machine.builtins().booleanProto, Value(b)));
}

bool thisBoolean(Call& c, bool& out) {
    if (c.thisValue.isBoolean()) {
        out = c.thisValue.boolean();
        return true;
    }
    if (auto* box = thisAs<BoxedPrimitive>(c); box && box->primitive.isBoolean()) {
        out = box->primitive.boolean();
        return true;
    }
    return false;
}

Value booleanToString(Call& c) {
    bool b;
    if (!thisBoolean(c, b))
        return c.thisValue;
    return Value(String(b ? "true" : "false"));
}

Value booleanValueOf(Call& c) {
    bool b;
    if (!thisBoolean(c, b))
        return c.thisValue;
    return Value(b);
}

} // namespace

void installBoolean(Machine& m, Object& global) {
    Object* proto = m.newObject();
    NativeFunction* ctor = m.newClass(booleanCtor, proto);
    m.builtins().booleanProto = proto;
    m.builtins().booleanCtor = ctor;
    m.defineMethod(proto, u"toString", booleanToString);
    m.defineMethod(proto, u"valueOf", booleanValueOf);
    m.defineValue(&global, u"Boolean", Value(static_cast<Object*>(ctor)));
}

} // namespace engine::script
