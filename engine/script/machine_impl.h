// The machine's private state, shared by machine.cpp, the interpreter and the collector.
#pragma once

#include "engine/script/machine.h"

#include <QElapsedTimer>

#include <unordered_map>

#include <vector>

namespace engine::script {

// A ConstantPool action's strings, interned once.
struct ConstantPool {
    std::vector<String> strings;
};

// Stops the running entry (budget, recursion, allocation); never catchable by scripts.
struct ScriptAbort {
    QString reason;
    bool recursion = false; // the recursion limit (getters and conversions stop it, see below)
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

// The operand stack: a fixed block, so a push is a store and a bound check.
class OperandStack {
  public:
    static constexpr size_t kCapacity = 1 << 16;
    OperandStack() : data_(new Value[kCapacity]) {}
    size_t size() const { return sp_; }
    bool full() const { return sp_ == kCapacity; }
    [[gnu::always_inline]] void push_back(Value v) {
        if (sp_ == kCapacity)
            throw ScriptAbort{QStringLiteral("A script in this movie overflowed the stack")};
        data_[sp_++] = std::move(v);
    }
    Value& back() { return data_[sp_ - 1]; }
    [[gnu::always_inline]] Value take() { return std::move(data_[--sp_]); }
    void pop_back() { data_[--sp_] = Value(); }
    // Drops everything above n.
    void resize(size_t n) {
        while (sp_ > n)
            data_[--sp_] = Value();
    }
    // Keeps the top n values only, moved down.
    void keepTop(size_t n) {
        if (sp_ <= n)
            return;
        size_t drop = sp_ - n;
        for (size_t i = 0; i < n; ++i)
            data_[i] = std::move(data_[i + drop]);
        for (size_t i = n; i < sp_; ++i)
            data_[i] = Value();
        sp_ = n;
    }
    const Value* begin() const { return data_.get(); }
    const Value* end() const { return data_.get() + sp_; }

  private:
    std::unique_ptr<Value[]> data_;
    size_t sp_ = 0;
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
        parent, valueOf, toString, callee, caller, message, name, level0, addListener, resolve,
        arrayClass, stringClass, numberClass, booleanClass;
};

struct Machine::Impl {
    Heap heap;
    CommonNames n;
    std::vector<Object*> roots;
    std::vector<Timer> timers;
    int nextTimer = 1;
    int depth = 0;        // nested calls into script or native functions
    int entryDepth = 0;   // nested entries from the host
    uint64_t entries = 0; // times the host ran code or called a function so far
    uint64_t instructions = 0;
    QElapsedTimer clock;
    bool aborted = false; // the current entry was stopped
    Scope* globalScope = nullptr;
    OperandStack stack;     // shared by every frame (marked as a root)
    int64_t budgetLeft = 0; // instructions before the next budget check
    // Frames of running script functions: their `arguments.caller` and activation values.
    std::vector<Object*> callees;
    bool resolveSeen = false;           // some script has stored a __resolve: misses consult it
    std::vector<uint8_t> constructing;  // beside callees: whether that frame runs for `new`
    std::vector<Object*> activeObjects; // extra values held by running natives
    size_t lastCollectCount = 0;
    bool recursionReported = false; // once an entry
    int accessorDepth = 0;          // conversion methods running
    Object* nextHome = nullptr;     // the prototype a method was found on, for its `super`
    bool nextPlain = false;         // the next call is by name alone: it gets no `super`
    Name interfaces;                // internal: the interfaces ImplementsOp gave a prototype
    uint64_t random = 0x2545F4914F6CDD1Dull;
    // Frame lists decoded once, by where their code is (the program keeps the bytes alive).
    std::unordered_map<uint64_t, std::shared_ptr<Program>> programs;
};

// The decoded form of code[start, start + size) for the given version.
std::shared_ptr<Program> makeProgram(Machine& m, const QByteArray& code, int start, int size,
                                     int version);

// `super` inside a method: properties from above the method's home prototype, `this` kept.
class SuperObject : public Function {
  public:
    SuperObject(Object* proto, Object* self, Object* home)
        : Function(proto), self(self), home(home) {}
    QString typeOf() const override { return QStringLiteral("object"); }
    // Callable only through super(...) itself; otherwise it is an object ("[object Object]").
    bool isFunction() const override { return false; }
    bool hookGet(Machine& m, Name n, Value& out) override;
    bool hookPrimitive(Machine& m, int hint, Value& out) override;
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
                Value* registers, int registerCount, ScriptFunction* function,
                bool sharedStack = false);

} // namespace engine::script
