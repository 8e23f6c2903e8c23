// Native functions and what functions hold for the collector.
#include "engine/script/function.h"

#include "engine/script/machine.h"

namespace engine::script {

Value NativeFunction::invoke(Machine& m, const Value& thisValue, std::span<const Value> args,
                             bool constructing) {
    Call c{m, thisValue, args, this, constructing};
    return fn(c);
}

void NativeFunction::trace(Tracer& t) {
    Function::trace(t);
    t.mark(data);
}

void ScriptFunction::trace(Tracer& t) {
    Function::trace(t);
    t.mark(scope);
    t.mark(target);
}

} // namespace engine::script
