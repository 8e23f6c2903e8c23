// The machine's private state, shared by machine.cpp, the interpreter and the collector.
#pragma once

#include "engine/script/machine.h"

#include <QElapsedTimer>

#include <vector>

namespace engine::script {

// A ConstantPool action's strings, interned once.
struct ConstantPool {
    std::vector<String> strings;
};

// Stops the running entry (budget, recursion, allocation); never catchable by scripts.
struct ScriptAbort {
    QString reason;
};

class Heap {
  public:
    ~Heap();
    void adopt(Cell* c);
    // Marks from the tracer's roots, then frees the unmarked.
    template <class MarkRoots> void collect(MarkRoots&& roots);
    size_t count() const { return count_; }

  private:
    Cell* head_ = nullptr;
    size_t count_ = 0;
};

struct Timer {
    int id = 0;
    Value fn; // a function, or an object whose `method` is called
    Value thisValue;
    Name method;
    std::vector<Value> args;
    double interval = 0;
    double due = 0;
    bool repeat = true;
};

// Names the machine looks for itself.
struct CommonNames {
    Name proto, prototype, constructor, ctor2, length, thisName, arguments, super, global, root,
        parent, valueOf, toString, callee, caller, message, name, level0, addListener;
};

struct Machine::Impl {
    Heap heap;
    CommonNames n;
    std::vector<Object*> roots;
    std::vector<Timer> timers;
    int nextTimer = 1;
    int depth = 0;      // nested calls into script or native functions
    int entryDepth = 0; // nested entries from the host
    uint64_t instructions = 0;
    QElapsedTimer clock;
    bool aborted = false; // the current entry was stopped
    Scope* globalScope = nullptr;
    std::vector<Value> stack; // the operand stack shared by every frame (marked as a root)
    // Frames of running script functions: their `arguments.caller` and activation values.
    std::vector<Object*> callees;
    std::vector<Object*> activeObjects; // extra values held by running natives
    size_t lastCollectCount = 0;
    Object* nextHome = nullptr; // the prototype a method was found on, for its `super`
    Name interfaces;            // internal: the interfaces ImplementsOp gave a prototype
    uint64_t random = 0x2545F4914F6CDD1Dull;
};

// `super` inside a method: properties from above the method's home prototype, `this` kept.
class SuperObject : public Function {
  public:
    SuperObject(Object* proto, Object* self, Object* home)
        : Function(proto), self(self), home(home) {}
    QString typeOf() const override { return QStringLiteral("object"); }
    bool hookGet(Machine& m, Name n, Value& out) override;
    Value invoke(Machine& m, const Value& thisValue, std::span<const Value> args,
                 bool constructing) override;
    void trace(Tracer& t) override {
        Function::trace(t);
        t.mark(self);
        t.mark(home);
    }
    Object* self;
    Object* home;
};

// A function's activation: its local variables.
class Activation : public Object {
  public:
    Activation() : Object(nullptr) {}
};

// Makes the `arguments` array of a call.
ArrayObject* makeArguments(Machine& m, std::span<const Value> args, Object* callee, Object* caller);

// The interpreter's entry: runs code[start, start+size) in the given context.
Value interpret(Machine& m, const QByteArray& code, int start, int size, int version, Scope* scope,
                Object* target, const Value& thisValue, std::shared_ptr<const ConstantPool> pool,
                Value* registers, int registerCount, ScriptFunction* function, bool sharedStack = false);

} // namespace engine::script
