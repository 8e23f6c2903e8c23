// The interpreter loop.
#include "engine/script/machine_impl.h"

namespace engine::script {

Value interpret(Machine& m, const QByteArray& code, int start, int size, int version, Scope* scope,
                Object* target, const Value& thisValue, std::shared_ptr<const ConstantPool> pool,
                Value* registers, int registerCount, ScriptFunction* function) {
    (void)m;
    (void)code;
    (void)start;
    (void)size;
    (void)version;
    (void)scope;
    (void)target;
    (void)thisValue;
    (void)pool;
    (void)registers;
    (void)registerCount;
    (void)function;
    return Value();
}

Value ScriptFunction::invoke(Machine& m, const Value& thisValue, std::span<const Value> args,
                             bool constructing) {
    (void)m;
    (void)thisValue;
    (void)args;
    (void)constructing;
    return Value();
}

} // namespace engine::script
