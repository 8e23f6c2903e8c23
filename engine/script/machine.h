// The virtual machine: one per player. It owns the heap and its collector, the interned names,
// the global object with the built-in classes, the timers, and runs action lists.
//
//   Machine m(&host);
//   m.run(doActionBytes, rootClip, 6);   // a frame's actions, rootClip as target and `this`
//   m.advanceTimers();                   // between frames: setInterval/setTimeout by host clock
//   m.collect();                         // between frames
#pragma once

#include "engine/script/function.h"
#include "engine/script/host.h"
#include "engine/script/names.h"
#include "engine/script/object.h"
#include "engine/script/value.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace engine::script {

// One link of a scope chain: an object searched for names (the global object, a clip, a with()
// object or a function's activation).
class Scope : public Cell {
  public:
    Scope(Object* object, Scope* parent) : object(object), parent(parent) {}
    void trace(Tracer& t) override;
    Object* object;
    Scope* parent;
};

// The prototypes and constructors of the built-in classes; builtins installers fill theirs.
struct Builtins {
    Object* objectProto = nullptr;
    Object* functionProto = nullptr;
    Object* arrayProto = nullptr;
    Object* stringProto = nullptr;
    Object* numberProto = nullptr;
    Object* booleanProto = nullptr;
    Object* errorProto = nullptr;
    Function* objectCtor = nullptr;
    Function* functionCtor = nullptr;
    Function* arrayCtor = nullptr;
    Function* stringCtor = nullptr;
    Function* numberCtor = nullptr;
    Function* booleanCtor = nullptr;
    Function* errorCtor = nullptr;
};

struct Limits {
    uint64_t instructions = 20'000'000; // per entry from the host (a frame's list, an event)
    int timeMs = 4000;                  // per entry from the host, checked every few thousand
    int recursion = 256;                // nested calls, as the reference player stops them
    size_t cells = 4'000'000;           // live objects before allocation fails
    qsizetype stringLength = 1 << 26;   // characters of one string
    uint32_t arrayLength = 1 << 24;     // elements of one array
};

class Machine {
  public:
    explicit Machine(Host* host = nullptr);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Host& host() { return *host_; }
    Object* global() { return global_; }
    Builtins& builtins() { return builtins_; }
    Limits& limits() { return limits_; }
    // How many times the host has entered the machine (frame actions, events, timers): a
    // count that moves whenever any script may have run.
    uint64_t entries() const;
    // The SWF version of the code running now (or of the last entry).
    int version() const { return version_; }
    void setVersion(int v) { version_ = v; }

    // ---- entries from the host (each catches script exceptions and limits, reports them as
    // the player does, and returns false when the list did not run to its end)
    // Runs a frame's (or a clip event's) action list with `target` as the current target and
    // `this`; the scope chain is the global object, then the target.
    bool run(const QByteArray& actions, Object* target, int version);
    bool run(const QByteArray& bytes, int start, int size, Object* target, int version);
    // Calls a script or native function (event handlers, listeners).
    Value callFromHost(const Value& fn, const Value& thisValue, std::span<const Value> args,
                       bool* ok = nullptr);
    // Calls obj[name](args) if it is a function; false when there is no such method.
    bool callMethodFromHost(Object* obj, Name name, std::span<const Value> args,
                            Value* result = nullptr);

    // ---- inside the machine (natives): these propagate ScriptThrow
    Value call(const Value& fn, const Value& thisValue, std::span<const Value> args);
    Value callMethod(const Value& obj, Name name, std::span<const Value> args);
    // `new fn(args)`.
    Value construct(const Value& fn, std::span<const Value> args);

    // ---- names
    Name name(QStringView text) { return names_.intern(text); }
    Name name(const String& s) { return names_.intern(s); }
    Name name(const QString& text) { return names_.intern(QStringView(text)); }
    NameTable& names() { return names_; }

    // ---- allocation (every object and scope goes through here)
    template <class T, class... A> T* make(A&&... args) {
        T* c = new T(std::forward<A>(args)...);
        adopt(c);
        return c;
    }
    Object* newObject(); // with Object.prototype
    ArrayObject* newArray(std::vector<Value> items = {});
    // An array as a script makes one (the InitArray action, Array called as a function): from
    // SWF 6 its prototype is whatever `_global.Array.prototype` is at the time.
    ArrayObject* newScriptArray(std::vector<Value> items = {});
    NativeFunction* newNative(NativeFn fn, int magic = 0, int length = 0);
    // A constructor function with a fresh prototype object (prototype.constructor set,
    // both hidden).
    NativeFunction* newClass(NativeFn ctor, Object* proto);
    // A script-visible Error (or subclass by constructor name) with a message.
    Value makeError(const QString& ctorName, const QString& message);

    // ---- definition helpers (attributes default to the built-ins' hidden ones)
    NativeFunction* defineMethod(Object* o, QStringView name, NativeFn fn,
                                 uint16_t attrs = attr::Hidden, int magic = 0);
    void defineValue(Object* o, QStringView name, const Value& v, uint16_t attrs = attr::Hidden);
    // Adds the attributes to every own property of `o` and to its prototype link, as
    // ASSetPropFlags(o, null, attrs) does: the player protects some objects whole that way.
    void addAttrsToAll(Object* o, uint16_t attrs);
    // A native getter/setter pair as addProperty makes it (setter may be null: read-only).
    void defineAccessor(Object* o, QStringView name, NativeFn getter, NativeFn setter,
                        uint16_t attrs = attr::Hidden, int magic = 0);
    // The numbered built-ins that ASnative(table, index) hands out, for classes installed
    // outside the core: the original function, whatever the script puts in its place later.
    void registerNative(int table, int index, Object* fn);
    Object* registeredNative(int table, int index) const;

    // ---- conversions by the running version
    double toNumber(const Value& v);
    String toString(const Value& v);
    bool toBoolean(const Value& v) const;
    int32_t toInt32(const Value& v) { return script::toInt32(toNumber(v)); }
    // hint: 0 none (number), 1 number, 2 string.
    Value toPrimitive(const Value& v, int hint = 0);
    // Boxes primitives with their class (null for undefined and null).
    Object* toObject(const Value& v);
    QString typeOf(const Value& v);
    // The abstract equality (==), strict equality (===) and less-than (<) of the running version.
    bool looseEquals(const Value& a, const Value& b);
    static bool strictEquals(const Value& a, const Value& b);
    // Returns 1 less, 0 not less, -1 undefined (NaN).
    int lessThan(const Value& a, const Value& b);

    // ---- properties with the whole rule set: hooks, prototype chain, getters and setters,
    // watchers, read-only, version hiding, __proto__, and the primitives' prototypes
    Value get(const Value& obj, Name name);
    Value get(Object* obj, Name name);
    void set(Object* obj, Name name, const Value& v);
    // Like get, and says whether the name exists at all (and on which object of the chain).
    bool lookup(Object* obj, Name name, Value& out, Object** where = nullptr);
    bool has(Object* obj, Name name);    // anywhere on the chain
    bool remove(Object* obj, Name name); // delete; false if absent or DontDelete
    // for-in order: own properties newest first, then the prototype's, no duplicates, skipping
    // DontEnum and hidden ones.
    std::vector<Name> enumerate(Object* obj);
    // The own property visible to the running version, or null.
    Property* findVisible(Object* obj, Name name);
    // Whether the global String, Number or Boolean (by the primitive's type) is still the
    // built-in class; the class that boxes the primitive now (null when that name holds no
    // function).
    bool primitiveClassIsBuiltin(const Value& v);
    Object* currentPrimitiveClass(const Value& v);

    // ---- timers (setInterval/setTimeout), run between frames by the host's clock
    int addTimer(const Value& fn, const Value& thisValue, Name method, std::vector<Value> args,
                 double intervalMs, bool repeat);
    bool removeTimer(int id);
    // Fires every timer that is due by host().clockMs().
    void advanceTimers();

    // ---- collector
    // Frees every object the roots do not reach. Does nothing while a script runs.
    void collect();
    // Extra roots for code that holds objects across frames outside the host.
    void addRoot(Object* o);
    void removeRoot(Object* o);
    size_t liveCells() const;

    // ---- messages
    void trace(const QString& line) { host_->trace(line); }
    void warn(const QString& line) { host_->warning(line); }

    // Internal to the interpreter and the natives (not for the host).
    struct Impl;
    Impl& impl() { return *impl_; }
    void adopt(Cell* c);
    bool running() const;
    Value pathVariable(Object* target, QStringView path, bool* found);
    [[noreturn]] void recursionExceeded();
    bool resolveMissing(Object* obj, Name name, Value& out, Object** where);
    void fireTimers();
    // How many calls of one property's getter, setter and watcher the player nests: past
    // that it calls none of them and the property's stored value stands in.
    int accessorLimit() const { return version_ < 7 ? 1 : 65; }
    Value readAccessor(Object* holder, Property& p, const Value& self);
    Value callConversion(const Value& fn, const Value& thisValue, std::span<const Value> args,
                         bool* stopped);
    [[noreturn]] void chainTooLong();

  private:
    Host* host_;
    std::unique_ptr<Host> ownHost_;
    std::unique_ptr<Impl> impl_;
    NameTable names_;
    Object* global_ = nullptr;
    Builtins builtins_;
    Limits limits_;
    int version_ = 7;
    std::map<std::pair<int, int>, Object*> natives_;
};

} // namespace engine::script
