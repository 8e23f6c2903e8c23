// The machine: entries from the host, calls, property access with the whole rule set, timers
// and the collector's roots.
#include "engine/script/machine.h"

#include "engine/script/builtins/core_install.h"
#include "engine/script/machine_impl.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine::script {

// ---- heap

Heap::~Heap() {
    Cell* c = head_;
    while (c) {
        Cell* n = c->next_;
        delete c;
        c = n;
    }
}

void Heap::adopt(Cell* c) {
    c->next_ = head_;
    head_ = c;
    ++count_;
}

namespace {
class MarkingTracer : public Tracer {
  public:
    void mark(Cell* c) override {
        if (c && !marked(c)) {
            setMarked(c);
            work.push_back(c);
        }
    }
    static bool marked(Cell* c);
    static void setMarked(Cell* c);
    std::vector<Cell*> work;
};
} // namespace

} // namespace engine::script

namespace engine::script {

// Cell's mark bit is private to Heap; the tracer reaches it through these.
class HeapAccess {
  public:
    static bool& marked(Cell* c);
};

template <class MarkRoots> void Heap::collect(MarkRoots&& roots) {
    MarkingTracer t;
    roots(t);
    while (!t.work.empty()) {
        Cell* c = t.work.back();
        t.work.pop_back();
        c->trace(t);
    }
    Cell** link = &head_;
    while (Cell* c = *link) {
        if (c->marked_) {
            c->marked_ = false;
            link = &c->next_;
        } else {
            *link = c->next_;
            delete c;
            --count_;
        }
    }
}

bool MarkingTracer::marked(Cell* c) {
    return HeapAccess::marked(c);
}
void MarkingTracer::setMarked(Cell* c) {
    HeapAccess::marked(c) = true;
}

void Scope::trace(Tracer& t) {
    t.mark(object);
    t.mark(parent);
}

// ---- machine

Machine::Machine(Host* host) : impl_(std::make_unique<Impl>()) {
    if (!host) {
        ownHost_ = std::make_unique<Host>();
        host = ownHost_.get();
    }
    host_ = host;
    auto& n = impl_->n;
    n.proto = name(u"__proto__");
    n.resolve = name(u"__resolve");
    n.prototype = name(u"prototype");
    n.constructor = name(u"constructor");
    n.ctor2 = name(u"__constructor__");
    n.length = name(u"length");
    n.thisName = name(u"this");
    n.arguments = name(u"arguments");
    n.super = name(u"super");
    n.global = name(u"_global");
    n.root = name(u"_root");
    n.parent = name(u"_parent");
    n.valueOf = name(u"valueOf");
    n.toString = name(u"toString");
    n.callee = name(u"callee");
    n.caller = name(u"caller");
    n.message = name(u"message");
    n.name = name(u"name");
    n.level0 = name(u"_level0");
    n.addListener = name(u"addListener");
    n.arrayClass = name(u"Array");
    n.stringClass = name(u"String");
    n.numberClass = name(u"Number");
    n.booleanClass = name(u"Boolean");
    // A name no script can spell: where ImplementsOp keeps a class's interfaces.
    impl_->interfaces = name(QStringLiteral("\x01implements"));
    impl_->clock.start();

    // The two prototypes everything else hangs from, then the global object.
    auto* objectProto = make<Object>(nullptr);
    builtins_.objectProto = objectProto;
    auto* functionProto = make<Object>(objectProto); // typeof "object": no function itself
    builtins_.functionProto = functionProto;
    global_ = make<Object>(nullptr); // _global inherits nothing (not even valueOf)
    impl_->globalScope = make<Scope>(global_, nullptr);
    installCore(*this, *global_);
}

Machine::~Machine() = default;

void Machine::adopt(Cell* c) {
    impl_->heap.adopt(c);
}

bool Machine::running() const {
    return impl_->entryDepth > 0;
}

size_t Machine::liveCells() const {
    return impl_->heap.count();
}

bool& HeapAccess::marked(Cell* c) {
    return c->marked_;
}

void Machine::collect() {
    if (impl_->entryDepth > 0 || impl_->depth > 0)
        return;
    Impl& I = *impl_;
    impl_->heap.collect([&](Tracer& t) {
        t.mark(global_);
        t.mark(I.globalScope);
        Builtins& b = builtins_;
        for (Cell* c : {static_cast<Cell*>(b.objectProto), static_cast<Cell*>(b.functionProto),
                        static_cast<Cell*>(b.arrayProto), static_cast<Cell*>(b.stringProto),
                        static_cast<Cell*>(b.numberProto), static_cast<Cell*>(b.booleanProto),
                        static_cast<Cell*>(b.errorProto), static_cast<Cell*>(b.objectCtor),
                        static_cast<Cell*>(b.functionCtor), static_cast<Cell*>(b.arrayCtor),
                        static_cast<Cell*>(b.stringCtor), static_cast<Cell*>(b.numberCtor),
                        static_cast<Cell*>(b.booleanCtor), static_cast<Cell*>(b.errorCtor)})
            t.mark(c);
        for (Object* o : I.roots)
            t.mark(o);
        for (const Value& v : I.stack)
            t.mark(v);
        for (const Timer& tm : I.timers) {
            t.mark(tm.fn);
            t.mark(tm.thisValue);
            for (const Value& a : tm.args)
                t.mark(a);
        }
        host_->markRoots(t);
    });
    I.lastCollectCount = I.heap.count();
}

void Machine::addRoot(Object* o) {
    impl_->roots.push_back(o);
}

void Machine::removeRoot(Object* o) {
    auto& r = impl_->roots;
    auto it = std::find(r.begin(), r.end(), o);
    if (it != r.end())
        r.erase(it);
}

void Machine::registerNative(int table, int index, Object* fn) {
    if (!fn)
        return;
    auto [it, added] = natives_.try_emplace({table, index}, fn);
    if (!added) {
        removeRoot(it->second);
        it->second = fn;
    }
    addRoot(fn);
}

Object* Machine::registeredNative(int table, int index) const {
    auto it = natives_.find({table, index});
    return it == natives_.end() ? nullptr : it->second;
}

// ---- allocation helpers

// Objects and arrays the player makes itself (and literals) name their class as constructor,
// hidden and permanent; `new` sets its own.
Object* Machine::newObject() {
    auto* o = make<Object>(builtins_.objectProto);
    if (builtins_.objectCtor)
        o->put(impl_->n.constructor, Value(static_cast<Object*>(builtins_.objectCtor)),
               attr::Hidden);
    return o;
}

ArrayObject* Machine::newArray(std::vector<Value> items) {
    auto* a =
        make<ArrayObject>(builtins_.arrayProto ? builtins_.arrayProto : builtins_.objectProto);
    if (builtins_.arrayCtor)
        a->put(impl_->n.constructor, Value(static_cast<Object*>(builtins_.arrayCtor)),
               attr::Hidden);
    // The length is an own property: hidden and permanent. The array answers its value; the
    // table entry keeps its attributes for ASSetPropFlags and for-in.
    a->put(impl_->n.length, Value(), attr::Hidden);
    a->items = std::move(items);
    for (Value& v : a->items)
        stampNan(v);
    return a;
}

ArrayObject* Machine::newScriptArray(std::vector<Value> items) {
    ArrayObject* a = newArray(std::move(items));
    if (version_ >= 6) {
        Value ctor = get(Value(static_cast<Object*>(global())), impl_->n.arrayClass);
        if (Object* c = ctor.asObject(); c && c != builtins_.arrayCtor) {
            if (Object* proto = get(ctor, impl_->n.prototype).asObject())
                a->setProto(proto);
        }
    }
    return a;
}

NativeFunction* Machine::newNative(NativeFn fn, int magic, int length) {
    (void)length;
    auto* f = make<NativeFunction>(builtins_.functionProto, fn, magic);
    if (builtins_.functionCtor)
        f->put(impl_->n.constructor, Value(static_cast<Object*>(builtins_.functionCtor)),
               attr::Hidden);
    return f;
}

NativeFunction* Machine::newClass(NativeFn ctor, Object* proto) {
    NativeFunction* f = newNative(ctor);
    if (!proto)
        proto = newObject();
    f->put(impl_->n.prototype, Value(proto), attr::Hidden);
    proto->put(impl_->n.constructor, Value(static_cast<Object*>(f)), attr::Hidden);
    return f;
}

NativeFunction* Machine::defineMethod(Object* o, QStringView n, NativeFn fn, uint16_t attrs,
                                      int magic) {
    NativeFunction* f = newNative(fn, magic);
    o->put(name(n), Value(static_cast<Object*>(f)), attrs);
    return f;
}

void Machine::defineValue(Object* o, QStringView n, const Value& v, uint16_t attrs) {
    o->put(name(n), v, attrs);
}

void Machine::addAttrsToAll(Object* o, uint16_t attrs) {
    for (Property& p : o->properties())
        p.attrs |= attrs;
    o->setProtoAttrs(o->protoAttrs() | attrs);
}

void Machine::defineAccessor(Object* o, QStringView n, NativeFn getter, NativeFn setter,
                             uint16_t attrs, int magic) {
    Property& p = o->put(name(n), Value(), attrs);
    p.getter = newNative(getter, magic);
    p.setter = setter ? newNative(setter, magic) : nullptr;
}

Value Machine::makeError(const QString& ctorName, const QString& message) {
    Value ctor = get(global_, name(ctorName));
    if (ctor.isObject() && ctor.object()->isFunction()) {
        Value arg(message);
        try {
            return construct(ctor, std::span<const Value>(&arg, 1));
        } catch (const ScriptThrow&) {
        }
    }
    Object* e = newObject();
    e->put(impl_->n.message, Value(message));
    return Value(e);
}

// ---- properties

Property* Machine::findVisible(Object* obj, Name n) {
    Property* p = obj->findOwn(n, version_);
    if (p && !attr::visibleIn(p->attrs, version_))
        return nullptr;
    return p;
}

namespace {
// How many prototype links the player follows looking for a name. A chain that goes on past
// them without the name (a loop of __proto__ links, say) stops the whole list.
constexpr int kMaxChainSteps = 256;

// Counts a call of one of a property's functions while it runs. The property is found again
// by its exact name afterwards (the table may have moved meanwhile, or lost it).
class Active {
  public:
    Active(Object* holder, Property* p) : holder_(holder), name_(p ? p->name : Name()) {
        if (p)
            ++p->active;
    }
    ~Active() {
        if (name_)
            if (Property* q = holder_->findOwn(name_, 7); q && q->active)
                --q->active;
    }
    Active(const Active&) = delete;
    Active& operator=(const Active&) = delete;

  private:
    Object* holder_;
    Name name_;
};
} // namespace

void Machine::chainTooLong() {
    throw ScriptAbort{
        QStringLiteral("A script in this movie looked up a name along too long a prototype chain")};
}

Value Machine::readAccessor(Object* holder, Property& p, const Value& self) {
    if (p.active >= accessorLimit())
        return p.value;
    Function* g = p.getter;
    Active active(holder, &p);
    return call(Value(static_cast<Object*>(g)), self, {});
}

bool Machine::lookup(Object* obj, Name n, Value& out, Object** where) {
    int steps = 0;
    // A clip is no prototype: the chain ends where it would pass through one.
    for (Object* o = obj; o && (o == obj || !o->isClip()); o = o->chainProto(version_), ++steps) {
        if (o->hookGet(*this, n, out)) {
            if (where)
                *where = o;
            return true;
        }
        if (Property* p = findVisible(o, n)) {
            if (where)
                *where = o;
            out = p->accessor() ? readAccessor(o, *p, Value(obj)) : p->value;
            return true;
        }
        if (o == obj && n.same(impl_->n.proto, version_)) {
            // The link reads as the chain walks it: one its version flags cut is not there.
            if (!o->hasProtoLink() || (o->protoValue().isObject() && !o->chainProto(version_)))
                break;
            if (where)
                *where = o;
            out = o->protoValue();
            return true;
        }
        if (steps >= kMaxChainSteps) [[unlikely]]
            chainTooLong();
    }
    out = Value();
    if (impl_->resolveSeen) [[unlikely]]
        return resolveMissing(obj, n, out, where);
    return false;
}

// A name found nowhere on the chain goes to the first __resolve the chain has (whatever its
// version flags say): a function is called on the object with the name and gives the value; a
// plain object ends the search with undefined; anything else is passed over.
bool Machine::resolveMissing(Object* obj, Name n, Value& out, Object** where) {
    const Name resolve = impl_->n.resolve;
    if (n.same(resolve, version_))
        return false;
    int guard = 0;
    for (Object* o = obj; o && guard < 256 && (o == obj || !o->isClip());
         o = o->chainProto(version_), ++guard) {
        Property* p = o->findOwn(resolve, version_);
        if (!p || p->accessor() || !p->value.isObject() || p->value.object()->isClip())
            continue;
        if (!p->value.object()->isFunction())
            return false;
        Value fn = p->value;
        Value arg(n.string());
        out = call(fn, Value(obj), std::span<const Value>(&arg, 1));
        if (where)
            *where = obj;
        return true;
    }
    return false;
}

Value Machine::get(Object* obj, Name n) {
    Value out;
    lookup(obj, n, out);
    return out;
}

bool Machine::primitiveClassIsBuiltin(const Value& v) {
    const auto& names = impl_->n;
    Name n = v.isString()   ? names.stringClass
             : v.isNumber() ? names.numberClass
                            : names.booleanClass;
    Function* builtin = v.isString()   ? builtins_.stringCtor
                        : v.isNumber() ? builtins_.numberCtor
                                       : builtins_.booleanCtor;
    Property* p = findVisible(global(), n);
    return p && !p->accessor() && p->value.asObject() == builtin;
}

Object* Machine::currentPrimitiveClass(const Value& v) {
    if (version_ < 6 || primitiveClassIsBuiltin(v)) {
        return v.isString()   ? builtins_.stringCtor
               : v.isNumber() ? builtins_.numberCtor
                              : builtins_.booleanCtor;
    }
    const auto& names = impl_->n;
    Name n = v.isString()   ? names.stringClass
             : v.isNumber() ? names.numberClass
                            : names.booleanClass;
    Object* o = get(global(), n).asObject();
    return o && o->isFunction() ? o : nullptr;
}

Value Machine::get(const Value& v, Name n) {
    switch (v.type()) {
    case Type::Object:
        return get(v.object(), n);
    case Type::String: {
        if (version_ >= 6 && !primitiveClassIsBuiltin(v)) {
            // Another class took the name: the value is boxed by it (and nothing but a
            // function boxes).
            Object* box = toObject(v);
            return box ? get(box, n) : Value();
        }
        if (n.same(impl_->n.length, version_))
            return Value(static_cast<double>(v.text().size()));
        [[fallthrough]];
    }
    case Type::Number:
    case Type::Boolean: {
        if (!v.isString() && version_ >= 6 && !primitiveClassIsBuiltin(v)) {
            Object* box = toObject(v);
            return box ? get(box, n) : Value();
        }
        Object* proto = v.isString()   ? builtins_.stringProto
                        : v.isNumber() ? builtins_.numberProto
                                       : builtins_.booleanProto;
        int steps = 0;
        for (Object* o = proto; o; o = o->chainProto(version_), ++steps) {
            Value out;
            if (o->hookGet(*this, n, out))
                return out;
            if (Property* p = findVisible(o, n))
                return p->accessor() ? readAccessor(o, *p, v) : p->value;
            if (n.same(impl_->n.proto, version_))
                return o == proto ? Value(proto) : Value(o->proto());
            if (steps >= kMaxChainSteps) [[unlikely]]
                chainTooLong();
        }
        return Value();
    }
    default:
        return Value();
    }
}

void Machine::set(Object* obj, Name n, const Value& v) {
    if (!obj)
        return;
    if (n.rep()->folded == impl_->n.resolve.rep()->folded) [[unlikely]]
        impl_->resolveSeen = true;
    if (obj->hookSet(*this, n, v))
        return;
    Property* p = findVisible(obj, n);
    // A getter-setter pair added under the link's name takes the assignment; the link stays.
    if (n.same(impl_->n.proto, version_) && !(p && p->accessor())) {
        if (!obj->hasProtoLink() || !(obj->protoAttrs() & attr::ReadOnly))
            obj->setProtoValue(v);
        return;
    }
    if (!p && version_ == 6) [[unlikely]] {
        // SWF 6 writes a value that only the 7-and-up flag hides from it in place, hidden as
        // it stays.
        Property* q = obj->findOwn(n, version_);
        if (q && (q->attrs & attr::Version7Up) && !q->accessor() &&
            attr::visibleIn(q->attrs & ~attr::Version7Up, version_)) {
            if (!(q->attrs & attr::ReadOnly)) {
                q->value = v;
                stampNan(q->value);
            }
            return;
        }
    }
    if (p && !p->accessor() && (p->attrs & attr::ReadOnly))
        return;
    // Without an own property the nearest one up the chain counts: its setter takes the
    // assignment for this object, and a watcher sees its value as the old one.
    Object* holder = nullptr;
    Value inheritedValue;
    bool inheritedAccessor = false;
    if (!p) {
        int steps = 1;
        for (Object* o = obj->chainProto(version_); o && !o->isClip();
             o = o->chainProto(version_), ++steps) {
            if (Property* q = findVisible(o, n)) {
                holder = o;
                inheritedValue = q->value;
                inheritedAccessor = q->accessor();
                break;
            }
            if (steps >= kMaxChainSteps) [[unlikely]]
                chainTooLong();
        }
    }
    Value stored = v;
    auto& watches = obj->watches();
    size_t wi = 0;
    while (wi < watches.size() && !watches[wi].name.same(n, version_))
        ++wi;
    // The watcher shares its property's count of running calls (a watcher of SWF 6 and older
    // does not fire from within itself, nor from its property's getter or setter).
    if (wi < watches.size() && (p ? p->active : watches[wi].running) < accessorLimit()) {
        Watch& w = watches[wi];
        Value old = p ? p->value : inheritedValue;
        // The watched property exists while its watcher runs (deleting it there drops the
        // assignment), unless an inherited setter is to take the value.
        if (!p && !inheritedAccessor)
            p = &obj->put(n, Value());
        Value args[4] = {Value(n.string()), old, stored, w.userData};
        Function* cb = w.callback;
        struct Running {
            Machine& m;
            Object* obj;
            Name n;
            bool on;
            void step(int d) {
                for (Watch& x : obj->watches())
                    if (x.name.same(n, m.version_) && (d > 0 || x.running))
                        x.running = static_cast<uint8_t>(x.running + d);
            }
            ~Running() {
                if (on)
                    step(-1);
            }
        } running{*this, obj, n, !p};
        if (running.on)
            running.step(1);
        {
            Active active(obj, p);
            try {
                stored = call(Value(static_cast<Object*>(cb)), Value(obj), args);
            } catch (const ScriptThrow&) {
                // A watcher that throws leaves the property undefined.
                if (Property* q = findVisible(obj, n); q && !q->accessor())
                    q->value = Value();
                throw;
            }
        }
        p = findVisible(obj, n);
        if (!p && !inheritedAccessor)
            return;
    }
    if (p && p->accessor()) {
        // A read-only accessor does not call its setter (addProperty keeps the flag). The
        // value is kept as the property's stored one after the setter ran.
        if (!p->setter || (p->attrs & attr::ReadOnly))
            return;
        if (p->active < accessorLimit()) {
            Name key = p->name;
            Function* s = p->setter;
            {
                Active active(obj, p);
                Value arg = stored;
                call(Value(static_cast<Object*>(s)), Value(obj), std::span<const Value>(&arg, 1));
            }
            p = obj->findOwn(key, 7);
            if (!p || !p->accessor())
                return;
        }
        p->value = stored;
        stampNan(p->value);
        return;
    }
    if (!p && inheritedAccessor) {
        Property* q = findVisible(holder, n);
        if (q && q->accessor() && q->setter && !(q->attrs & attr::ReadOnly) &&
            q->active < accessorLimit()) {
            Function* s = q->setter;
            Active active(holder, q);
            Value arg = stored;
            call(Value(static_cast<Object*>(s)), Value(obj), std::span<const Value>(&arg, 1));
        }
        return;
    }
    if (p) {
        if (p->attrs & attr::ReadOnly)
            return;
        p->value = stored;
        stampNan(p->value);
        return;
    }
    obj->put(n, stored);
}

bool Machine::has(Object* obj, Name n) {
    int steps = 0;
    for (Object* o = obj; o; o = o->chainProto(version_), ++steps) {
        Value out;
        if (o->hookGet(*this, n, out))
            return true;
        if (findVisible(o, n))
            return true;
        if (steps >= kMaxChainSteps) [[unlikely]]
            chainTooLong();
    }
    return obj && obj->hasProtoLink() && n.same(impl_->n.proto, version_);
}

bool Machine::remove(Object* obj, Name n) {
    if (!obj)
        return false;
    bool deleted = false;
    if (obj->hookDelete(*this, n, deleted))
        return deleted;
    Property* p = findVisible(obj, n);
    if (!p) {
        // The prototype link goes like any own property: the object then inherits nothing.
        if (obj->hasProtoLink() && n.same(impl_->n.proto, version_) &&
            !(obj->protoAttrs() & attr::DontDelete)) {
            obj->removeProtoLink();
            return true;
        }
        return false;
    }
    if (p->attrs & attr::DontDelete)
        return false;
    return obj->removeOwn(p->name, 7);
}

std::vector<Name> Machine::enumerate(Object* obj) {
    std::vector<Name> out;
    std::vector<Name> hidden; // names shadowed by a don't-enum property nearer the object
    auto seen = [&](Name n) {
        for (const Name& s : out)
            if (s.same(n, version_))
                return true;
        for (const Name& s : hidden)
            if (s.same(n, version_))
                return true;
        return false;
    };
    int guard = 0;
    for (Object* o = obj; o && guard < 256; o = o->listingProto(version_), ++guard) {
        const auto& props = o->properties();
        for (auto it = props.rbegin(); it != props.rend(); ++it) {
            // for-in lists a property its version flags hide (only don't-enum keeps it out).
            if (seen(it->name))
                continue;
            if (it->attrs & attr::DontEnum)
                hidden.push_back(it->name);
            else
                out.push_back(it->name);
        }
        // The prototype link is the oldest own property: listed after the table's.
        if (o->hasProtoLink() && !seen(impl_->n.proto)) {
            if (o->protoAttrs() & attr::DontEnum)
                hidden.push_back(impl_->n.proto);
            else
                out.push_back(impl_->n.proto);
        }
        std::vector<Name> extra;
        o->hookKeys(*this, extra);
        for (auto it = extra.rbegin(); it != extra.rend(); ++it)
            if (!seen(*it))
                out.push_back(*it);
    }
    return out;
}

// ---- calls

// The reference player refuses the call that would go past the limit: it does nothing and
// gives undefined, and the calls below it go on (recorded movies print on after it).
void Machine::recursionExceeded() {
    Impl& I = *impl_;
    if (!I.recursionReported) {
        I.recursionReported = true;
        std::fprintf(stderr, "zscript: 256 levels of recursion were exceeded in one action list. "
                             "This is probably an infinite loop.\n");
    }
    throw ScriptAbort{QStringLiteral("recursion"), true};
}

// A conversion method (valueOf, toString). Going past the recursion limit inside one stops
// everything up to the outermost of them, which then gives undefined and the code around it
// goes on; plain calls stop the whole list.
Value Machine::callConversion(const Value& fn, const Value& thisValue, std::span<const Value> args,
                              bool* stopped) {
    Impl& I = *impl_;
    // A conversion costs the player more of its levels than a call: four, by its recordings.
    constexpr int kWeight = 3;
    ++I.accessorDepth;
    I.depth += kWeight;
    struct Leave {
        int& d;
        int& depth;
        ~Leave() {
            --d;
            depth -= kWeight;
        }
    } leave{I.accessorDepth, I.depth};
    if (I.accessorDepth > 1)
        return call(fn, thisValue, args);
    try {
        return call(fn, thisValue, args);
    } catch (const ScriptAbort& a) {
        if (!a.recursion)
            throw;
        if (stopped)
            *stopped = true;
        return Value();
    }
}

Value Machine::call(const Value& fn, const Value& thisValue, std::span<const Value> args) {
    Object* f = fn.asObject();
    if (!f || !f->isFunction())
        return Value();
    Impl& I = *impl_;
    // The list itself is the first level.
    if (I.depth >= limits_.recursion - 1)
        recursionExceeded();
    ++I.depth;
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{I.depth};
    return static_cast<Function*>(f)->invoke(*this, thisValue, args, false);
}

Value Machine::callMethod(const Value& obj, Name n, std::span<const Value> args) {
    Value fn = get(obj, n);
    return call(fn, obj, args);
}

Value Machine::construct(const Value& fn, std::span<const Value> args) {
    Object* f = fn.asObject();
    if (!f || !f->isFunction())
        return Value();
    Impl& I = *impl_;
    Value protoV = get(f, I.n.prototype);
    Object* obj = make<Object>(protoV.isObject() ? protoV.object() : builtins_.objectProto);
    // Both may be deleted; __constructor__ is no name to a SWF 5 movie, and SWF 7 and later
    // movies get no `constructor` of the object's own.
    obj->put(I.n.ctor2, Value(f), attr::DontEnum | attr::Version6Up);
    if (version_ <= 6)
        obj->put(I.n.constructor, Value(f), attr::DontEnum);
    // The list itself is the first level.
    if (I.depth >= limits_.recursion - 1)
        recursionExceeded();
    ++I.depth;
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{I.depth};
    Value r = static_cast<Function*>(f)->invoke(*this, Value(obj), args, true);
    // A native constructor may hand back the object it made (arrays, boxed primitives).
    if (r.isObject())
        return r;
    return Value(obj);
}

// ---- entries

namespace {
struct Entry {
    Machine::Impl& I;
    bool outer;
    explicit Entry(Machine::Impl& impl) : I(impl), outer(impl.entryDepth == 0) {
        if (outer) {
            I.instructions = 0;
            I.budgetLeft = 4096;
            I.recursionReported = false;
            I.clock.restart();
            I.aborted = false;
        }
        ++I.entryDepth;
    }
    ~Entry() { --I.entryDepth; }
};
} // namespace

static void reportAbort(Machine& m, const QString& reason) {
    std::fprintf(stderr, "zscript: %s\n", qPrintable(QString(reason).replace('\n', ' ')));
    (void)m;
}

static void reportUncaught(Machine& m, const Value& v) {
    // The reference player logs an uncaught exception with its value as a string.
    QString text;
    try {
        if (Object* o = v.asObject()) {
            Value msg = m.get(o, m.name(u"message"));
            text = m.toString(msg.isUndefined() ? v : v).text();
        } else {
            text = m.toString(v).text();
        }
    } catch (...) {
        text = QStringLiteral("[object]");
    }
    m.warn(QStringLiteral("Warning: Uncaught exception, ") + text);
}

uint64_t Machine::entries() const {
    return impl_->entries;
}

bool Machine::run(const QByteArray& actions, Object* target, int version) {
    return run(actions, 0, static_cast<int>(actions.size()), target, version);
}

bool Machine::run(const QByteArray& bytes, int start, int size, Object* target, int version) {
    Impl& I = *impl_;
    if (start < 0 || size < 0 || start > bytes.size() || size > bytes.size() - start)
        return false;
    Entry entry(I);
    ++I.entries;
    int savedVersion = version_;
    version_ = version;
    size_t stackBase = I.stack.size();
    bool ok = true;
    try {
        Scope* scope = I.globalScope;
        if (target)
            scope = make<Scope>(target, scope);
        interpret(*this, bytes, start, size, version, scope, target, Value(target), nullptr,
                  nullptr, 0, nullptr, entry.outer);
    } catch (const ScriptThrow& t) {
        reportUncaught(*this, t.value);
        ok = false;
    } catch (const ScriptAbort& a) {
        if (entry.outer)
            reportAbort(*this, a.reason);
        else
            throw;
        ok = false;
    }
    if (!entry.outer || !ok)
        I.stack.resize(entry.outer ? 0 : stackBase);
    version_ = savedVersion;
    return ok;
}

Value Machine::callFromHost(const Value& fn, const Value& thisValue, std::span<const Value> args,
                            bool* ok) {
    Impl& I = *impl_;
    Entry entry(I);
    ++I.entries;
    size_t stackBase = I.stack.size();
    Value r;
    bool good = true;
    try {
        r = call(fn, thisValue, args);
    } catch (const ScriptThrow& t) {
        reportUncaught(*this, t.value);
        good = false;
    } catch (const ScriptAbort& a) {
        if (!entry.outer)
            throw;
        reportAbort(*this, a.reason);
        good = false;
    }
    I.stack.resize(stackBase);
    if (ok)
        *ok = good;
    return r;
}

bool Machine::callMethodFromHost(Object* obj, Name n, std::span<const Value> args, Value* result) {
    if (!obj)
        return false;
    Value fn;
    {
        Entry entry(*impl_);
        try {
            fn = get(obj, n);
        } catch (...) {
            return false;
        }
    }
    if (!fn.isObject() || !fn.object()->isFunction())
        return false;
    Value r = callFromHost(fn, Value(obj), args);
    if (result)
        *result = r;
    return true;
}

// ---- timers

int Machine::addTimer(const Value& fn, const Value& thisValue, Name method, std::vector<Value> args,
                      double intervalMs, bool repeat) {
    Impl& I = *impl_;
    if (I.timers.size() >= 4096)
        return 0;
    Timer t;
    t.id = I.nextTimer++;
    t.fn = fn;
    t.thisValue = thisValue;
    t.method = method;
    t.args = std::move(args);
    t.interval = std::isfinite(intervalMs) && intervalMs > 0 ? intervalMs : 0;
    t.due = host_->clockMs() + t.interval;
    t.repeat = repeat;
    I.timers.push_back(std::move(t));
    return I.timers.back().id;
}

bool Machine::removeTimer(int id) {
    auto& ts = impl_->timers;
    for (auto it = ts.begin(); it != ts.end(); ++it) {
        if (it->id == id) {
            ts.erase(it);
            return true;
        }
    }
    return false;
}

void Machine::advanceTimers() {
    Impl& I = *impl_;
    // All timers of one advance share one budget: many intervals cannot each take a full one.
    Entry entry(I);
    try {
        fireTimers();
    } catch (const ScriptAbort& a) {
        if (!entry.outer)
            throw;
        reportAbort(*this, a.reason);
    }
}

void Machine::fireTimers() {
    Impl& I = *impl_;
    double now = host_->clockMs();
    // Each due timer fires once per advance; the order is by due time, then creation.
    std::vector<std::pair<double, int>> due;
    for (const Timer& t : I.timers)
        if (t.due <= now)
            due.push_back({t.due, t.id});
    std::sort(due.begin(), due.end());
    for (const auto& d : due) {
        auto it = std::find_if(I.timers.begin(), I.timers.end(),
                               [&](const Timer& t) { return t.id == d.second; });
        if (it == I.timers.end())
            continue;
        Timer t = *it;
        if (t.repeat) {
            double step = t.interval > 0 ? t.interval : 1;
            it->due = std::max(it->due + step, now + (t.interval > 0 ? 0 : 1));
            if (it->due <= now)
                it->due = now + step;
        } else {
            I.timers.erase(it);
        }
        if (t.method) {
            if (Object* o = t.fn.asObject())
                callMethodFromHost(o, t.method, t.args);
        } else {
            callFromHost(t.fn, t.thisValue, t.args);
        }
    }
}

Value Machine::pathVariable(Object* target, QStringView path, bool* found) {
    (void)target;
    (void)path;
    if (found)
        *found = false;
    return Value();
}

int Call::version() const {
    return machine.version();
}
double Call::number(size_t i) const {
    return machine.toNumber(arg(i));
}
String Call::string(size_t i) const {
    return machine.toString(arg(i));
}
bool Call::boolean(size_t i) const {
    return machine.toBoolean(arg(i));
}
int32_t Call::int32(size_t i) const {
    return machine.toInt32(arg(i));
}

} // namespace engine::script
