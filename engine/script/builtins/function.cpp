// Function and Function.prototype (call, apply).
#include "engine/script/builtins/core_install.h"

#include "engine/script/machine.h"
#include "engine/script/machine_impl.h"

namespace engine::script {

namespace {

Value functionCtor(Call& c) {
    // The player makes no functions from source text; Function() gives a plain object.
    if (c.constructing)
        return c.thisValue;
    return Value(c.machine.newObject());
}

Value functionCall(Call& c) {
    Value thisArg = c.arg(0);
    std::span<const Value> rest = c.count() > 1 ? c.args.subspan(1) : std::span<const Value>();
    return c.machine.call(c.thisValue, thisArg, rest);
}

Value functionApply(Call& c) {
    Machine& m = c.machine;
    Value thisArg = c.arg(0);
    std::vector<Value> args;
    if (Object* a = c.arg(1).asObject()) {
        if (auto* arr = dynamic_cast<ArrayObject*>(a)) {
            args = arr->items;
        } else {
            double n = m.toNumber(m.get(a, m.name(u"length")));
            for (int i = 0; i < n && i < (1 << 20); ++i)
                args.push_back(m.get(a, m.name(QString::number(i))));
        }
    }
    return m.call(c.thisValue, thisArg, args);
}

} // namespace

void makeFunctionClass(Machine& m) {
    Builtins& b = m.builtins();
    NativeFunction* ctor = m.newClass(functionCtor, b.functionProto);
    b.functionCtor = ctor;
    // Every function names Function as its constructor, Function itself too.
    ctor->put(m.impl().n.constructor, Value(static_cast<Object*>(ctor)), attr::Hidden);
}

void installFunction(Machine& m, Object& global) {
    Builtins& b = m.builtins();
    Object* proto = b.functionProto;
    Function* ctor = b.functionCtor;
    m.defineMethod(proto, u"call", functionCall, attr::Hidden | attr::Version6Up);
    m.defineMethod(proto, u"apply", functionApply, attr::Hidden | attr::Version6Up);
    // SWF 5 movies see no Function object.
    m.defineValue(&global, u"Function", Value(static_cast<Object*>(ctor)),
                  attr::DontEnum | attr::Version6Up);
}

} // namespace engine::script
