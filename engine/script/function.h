// Functions: native ones (C++ with the `Value (*)(Call&)` signature) and script ones (byte code
// with the scope chain they were defined in).
#pragma once

#include "engine/script/object.h"

#include <QByteArray>

#include <memory>
#include <span>
#include <vector>

namespace engine::script {

class Machine;
class Scope;
struct ConstantPool;
struct Program;

// A script exception in flight: the thrown value. Natives throw it through Call::raise.
struct ScriptThrow {
    Value value;
};

// What a native function receives.
struct Call {
    Machine& machine;
    Value thisValue;
    std::span<const Value> args;
    Function* callee = nullptr;
    bool constructing = false; // called by `new`: thisValue is the fresh object

    int version() const;
    size_t count() const { return args.size(); }
    const Value& arg(size_t i) const {
        static const Value undef;
        return i < args.size() ? args[i] : undef;
    }
    Object* thisObject() const { return thisValue.asObject(); }
    // Conversions of an argument by the movie's version (undefined when missing).
    double number(size_t i) const;
    String string(size_t i) const;
    bool boolean(size_t i) const;
    int32_t int32(size_t i) const;
    // Throws `v` as a script exception (catchable by try/catch in the movie).
    [[noreturn]] void raise(const Value& v) const { throw ScriptThrow{v}; }
};

using NativeFn = Value (*)(Call&);

class Function : public Object {
  public:
    // SWF 5 movies see no prototype link on a function (and so nothing it would inherit).
    explicit Function(Object* proto) : Object(proto) {
        setProtoAttrs(attr::Hidden | attr::Version6Up);
    }
    QString typeOf() const override { return QStringLiteral("function"); }
    QString className() const override { return QStringLiteral("Function"); }
    bool isFunction() const override { return true; }
    // Runs the function. `constructing`: called by `new` with thisValue the fresh object.
    virtual Value invoke(Machine& m, const Value& thisValue, std::span<const Value> args,
                         bool constructing) = 0;
};

class NativeFunction : public Function {
  public:
    NativeFunction(Object* proto, NativeFn fn, int magic = 0)
        : Function(proto), fn(fn), magic(magic) {}
    Value invoke(Machine& m, const Value& thisValue, std::span<const Value> args,
                 bool constructing) override;
    void trace(Tracer& t) override;

    NativeFn fn;
    int magic;  // tells apart entries sharing one NativeFn (ASnative tables, getters)
    Value data; // anything the native keeps (marked by the collector)
};

// The compiled form of DefineFunction / DefineFunction2.
struct FunctionCode {
    QByteArray bytes; // the action list the body lives in (shared, never copied)
    int start = 0;    // body offset and size inside `bytes`
    int size = 0;
    int version = 5;
    QString name;
    std::vector<Name> params;
    std::vector<uint8_t> paramRegisters; // DefineFunction2: 0 = the parameter is a variable
    int registerCount = 0;               // DefineFunction2 only; 4 for DefineFunction's globals
    uint16_t flags = 0;                  // DefineFunction2's flag word (see interpreter.cpp)
    bool v2 = false;
    bool usesArguments = true;                // the body can name `arguments` (else none is made)
    bool usesSuper = true;                    // likewise `super`
    std::shared_ptr<const ConstantPool> pool; // the pool in force where the function was defined
    mutable std::shared_ptr<Program> program; // the body decoded, made on the first call
};

class ScriptFunction : public Function {
  public:
    ScriptFunction(Object* proto, std::shared_ptr<const FunctionCode> code, Scope* scope,
                   Object* target)
        : Function(proto), code(std::move(code)), scope(scope), target(target) {}
    Value invoke(Machine& m, const Value& thisValue, std::span<const Value> args,
                 bool constructing) override;
    void trace(Tracer& t) override;

    std::shared_ptr<const FunctionCode> code;
    Scope* scope;   // the chain the function closes over
    Object* target; // the clip that was the target where it was defined
};

} // namespace engine::script
