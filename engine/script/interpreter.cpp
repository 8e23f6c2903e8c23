// The interpreter loop: every action of SWF 1 to 8. Action records are read in place from the
// movie's bytes; every read is bounded by the action list (or the block) it runs in, and a record
// that does not fit, a jump out of the list or a bad register ends the list or is skipped.
#include "engine/script/machine_impl.h"

#include <QDebug>

#include <cmath>
#include <cstring>

namespace engine::script {

namespace {

// DefineFunction2's flag word.
enum : uint16_t {
    PreloadThis = 0x01,
    SuppressThis = 0x02,
    PreloadArguments = 0x04,
    SuppressArguments = 0x08,
    PreloadSuper = 0x10,
    SuppressSuper = 0x20,
    PreloadRoot = 0x40,
    PreloadParent = 0x80,
    PreloadGlobal = 0x100,
};

struct Frame {
    Machine& m;
    Machine::Impl& I;
    const QByteArray& bytes;
    const uint8_t* code;
    int listStart, listEnd; // the whole action list (jumps must stay inside)
    int version;
    Scope* scope;
    Object* target;         // the current target (SetTarget changes it)
    Object* originalTarget; // the target the list started with
    Value thisValue;
    bool thisVisible = true;
    std::shared_ptr<const ConstantPool> pool;
    Value* regs;
    int nregs;
    size_t stackBase;
    ScriptFunction* function;
    Object* activation; // the function's locals (nullptr in frame actions)
    bool returned = false;
    Value result;
    bool stopped = false; // the list ended (End action, jump out, malformed record)
    bool superVisible = true;
    Program* prog = nullptr;
    // SetTarget named nothing: variables still come from the list's own target, but the
    // current clip's properties ("" in GetProperty) are nobody's.
    bool targetLost = false;

    // ---- stack
    [[gnu::always_inline]] void push(Value v) { I.stack.push_back(std::move(v)); }
    [[gnu::always_inline]] Value pop() {
        if (I.stack.size() <= stackBase)
            return Value();
        return I.stack.take();
    }
    [[gnu::always_inline]] Value& top() {
        if (I.stack.size() <= stackBase)
            I.stack.push_back(Value());
        return I.stack.back();
    }
};

// A bounded reader over one action's payload.
struct Payload {
    const uint8_t* p;
    int n;
    int at = 0;
    bool ok = true;
    int u8() {
        if (at + 1 > n) {
            ok = false;
            return 0;
        }
        return p[at++];
    }
    int u16() {
        if (at + 2 > n) {
            ok = false;
            at = n;
            return 0;
        }
        int v = p[at] | (p[at + 1] << 8);
        at += 2;
        return v;
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        if (at + 4 > n) {
            ok = false;
            at = n;
            return 0;
        }
        uint32_t v = p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (uint32_t(p[at + 3]) << 24);
        at += 4;
        return v;
    }
    // A NUL-terminated string (the rest of the payload when the NUL is missing).
    QByteArray raw() {
        int s = at;
        while (at < n && p[at] != 0)
            ++at;
        QByteArray r(reinterpret_cast<const char*>(p + s), at - s);
        if (at < n)
            ++at;
        else
            ok = ok && false;
        return r;
    }
};

QString decode(const QByteArray& raw, int version) {
    return version >= 6 ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
}

// An action list decoded once: each record's header and Push's values, found by offset.
struct PushItem {
    enum Kind : uint8_t { Plain, Register, Constant };
    Kind kind = Plain;
    uint16_t index = 0;
    Value value;
};

struct Ins {
    int op = -1; // -1: the header does not fit the list
    int dataAt = 0;
    int len = 0;
    int next = 0;
    uint32_t first = 0, count = 0;            // Push: the items
    int32_t nextIns = -1;                     // the record at `next`, once known
    std::shared_ptr<const ConstantPool> pool; // ConstantPool: its strings
    // Records that compilers emit together, run as one where the values allow it: each
    // record keeps its own entry too, so a jump into the middle runs them one by one.
    enum Fuse : uint8_t { None, StorePop, LessIf, LessNotIf, RegisterStep };
    Fuse fuse = None;
    int fuseEnd = 0;    // the offset after the last fused record
    int fuseTarget = 0; // LessIf/LessNotIf: where the branch goes
};

} // namespace

struct Program {
    QByteArray bytes; // keeps the code alive while it is cached
    int start = 0, end = 0, version = 0;
    std::vector<int32_t> index; // by offset from start: the record's Ins, or -1
    std::vector<Ins> ins;
    std::vector<PushItem> items;

    // The record at pc (lo <= pc < end), decoded the first time it is reached.
    [[gnu::always_inline]] int at(Machine& m, int pc) {
        int32_t& slot = index[static_cast<size_t>(pc - start)];
        if (slot < 0) {
            slot = static_cast<int32_t>(ins.size());
            ins.push_back(decodeAt(m, pc));
        }
        return slot;
    }
    Ins decodeAt(Machine& m, int pc);
};

namespace {

bool isFunctionValue(const Value& v) {
    return v.isObject() && v.object()->isFunction();
}

constexpr const char* kTooLong = "A script in this movie ran too long and was stopped";

// InitArray and InitObject take a count past 2^31 - 1 as no count: they push undefined and leave
// the stack as it is.
constexpr double kMaxInitCount = 2147483647.0;

} // namespace

Ins Program::decodeAt(Machine& m, int pc) {
    const auto* code = reinterpret_cast<const uint8_t*>(bytes.constData());
    Ins in;
    int op = code[pc];
    in.dataAt = pc + 1;
    if (op >= 0x80) {
        if (pc + 3 > end)
            return in; // op stays -1
        in.len = code[pc + 1] | (code[pc + 2] << 8);
        in.dataAt = pc + 3;
    }
    in.op = op;
    in.next = in.dataAt + in.len;
    if (in.next > end)
        return in; // the run-time check stops the list there
    if (op == 0x87 && in.len >= 1 && in.next < end && code[in.next] == 0x17) {
        in.fuse = Ins::StorePop; // StoreRegister; Pop
        in.fuseEnd = in.next + 1;
    } else if ((op == 0x48 || op == 0x67) && in.len == 0) {
        // Less2 or Greater, an optional Not, then If.
        int q = in.next;
        bool negate = q < end && code[q] == 0x12;
        if (negate)
            ++q;
        if (q + 5 <= end && code[q] == 0x9D && code[q + 1] == 2 && code[q + 2] == 0) {
            in.fuse = negate ? Ins::LessNotIf : Ins::LessIf;
            in.fuseEnd = q + 5;
            in.fuseTarget = in.fuseEnd + static_cast<int16_t>(code[q + 3] | (code[q + 4] << 8));
        }
    }
    Payload pl{code + in.dataAt, in.len};
    if (op == 0x96) {
        in.first = static_cast<uint32_t>(items.size());
        while (pl.at < pl.n) {
            int type = pl.u8();
            PushItem item;
            switch (type) {
            case 0: {
                String str(decode(pl.raw(), version));
                m.name(str); // pushed names are looked up: intern them once
                item.value = Value(str);
                break;
            }
            case 1: {
                uint32_t bits = pl.u32();
                float fl;
                std::memcpy(&fl, &bits, 4);
                item.value = Value(static_cast<double>(fl));
                break;
            }
            case 2:
                item.value = Value::null();
                break;
            case 3:
                break;
            case 4:
                item.kind = PushItem::Register;
                item.index = static_cast<uint16_t>(pl.u8());
                break;
            case 5:
                item.value = Value(pl.u8() != 0);
                break;
            case 6: {
                // The two 32-bit halves high first, each little-endian.
                uint64_t hi32 = pl.u32();
                uint64_t lo32 = pl.u32();
                uint64_t b = (hi32 << 32) | lo32;
                double d;
                std::memcpy(&d, &b, 8);
                // The player keeps no negative zero in its constants (-0 divides as 0).
                item.value = Value(d == 0 ? 0.0 : d);
                break;
            }
            case 7:
                item.value = Value(static_cast<double>(static_cast<int32_t>(pl.u32())));
                break;
            case 8:
            case 9:
                item.kind = PushItem::Constant;
                item.index = static_cast<uint16_t>(type == 8 ? pl.u8() : pl.u16());
                break;
            default:
                pl.at = pl.n; // an unknown type ends the record
                pl.ok = false;
                break;
            }
            if (!pl.ok)
                break; // a value cut short is not pushed
            items.push_back(std::move(item));
        }
        in.count = static_cast<uint32_t>(items.size()) - in.first;
        // Push register r; Increment or Decrement; StoreRegister r; Pop: a counter step.
        int q = in.next;
        if (in.count == 1 && items.back().kind == PushItem::Register && q + 6 <= end &&
            (code[q] == 0x50 || code[q] == 0x51) && code[q + 1] == 0x87 && code[q + 2] == 1 &&
            code[q + 3] == 0 && code[q + 4] == items.back().index && code[q + 5] == 0x17) {
            in.fuse = Ins::RegisterStep;
            in.fuseEnd = q + 6;
            in.fuseTarget = code[q] == 0x50 ? 1 : -1;
        }
    } else if (op == 0x88) {
        int count = pl.u16();
        auto pool = std::make_shared<ConstantPool>();
        pool->strings.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count && pl.at < pl.n; ++i) {
            String str(decode(pl.raw(), version));
            m.name(str); // member names from the pool cost no lookup later
            pool->strings.push_back(std::move(str));
        }
        in.pool = std::move(pool);
    }
    return in;
}

// ---- super and arguments

bool SuperObject::hookGet(Machine& m, Name n, Value& out) {
    Object* start = home ? home->proto() : nullptr;
    if (!start) {
        out = Value();
        return true;
    }
    int guard = 0;
    for (Object* o = start; o && guard < 256; o = o->proto(), ++guard) {
        if (o->hookGet(m, n, out))
            return true;
        if (Property* p = m.findVisible(o, n)) {
            if (p->accessor())
                out = m.call(Value(static_cast<Object*>(p->getter)), Value(self), {});
            else
                out = p->value;
            return true;
        }
    }
    out = Value();
    return true;
}

bool SuperObject::hookPrimitive(Machine& m, int hint, Value& out) {
    // The method found above the home runs on the object itself. A super with no object
    // reads as a function; one whose method is missing as an object.
    out = Value(static_cast<Object*>(this));
    if (!self) {
        if (hint == 2)
            out = Value(String("[type Function]"));
        return true;
    }
    Value fn;
    hookGet(m, hint == 2 ? m.impl().n.toString : m.impl().n.valueOf, fn);
    if (!isFunctionValue(fn)) {
        if (hint != 2)
            out = Value();
        return true;
    }
    Value r = m.call(fn, Value(self), {});
    // As for any object: toString counts when it gives text, valueOf a primitive or a clip.
    Object* ro = r.asObject();
    if (hint == 2 ? r.isString() : (r.isPrimitive() || (ro && ro->isClip())))
        out = r;
    return true;
}

Value SuperObject::invoke(Machine& m, const Value&, std::span<const Value> args, bool) {
    // super(...) calls the constructor of the class above the method's home.
    if (!home)
        return Value();
    Machine::Impl& I = m.impl();
    Value ctor;
    Object* where = nullptr;
    if (!m.lookup(home, I.n.ctor2, ctor, &where) || !isFunctionValue(ctor)) {
        Object* up = home->proto();
        ctor = up ? m.get(up, I.n.constructor) : Value();
    }
    I.nextHome = home->proto();
    Value r = m.call(ctor, Value(self), args);
    I.nextHome = nullptr;
    return r;
}

ArrayObject* makeArguments(Machine& m, std::span<const Value> args, Object* callee,
                           Object* caller) {
    ArrayObject* a = m.newArray(std::vector<Value>(args.begin(), args.end()));
    Machine::Impl& I = m.impl();
    a->put(I.n.callee, Value(callee), attr::Hidden);
    a->put(I.n.caller, Value(caller), attr::Hidden);
    return a;
}

// ---- the loop

namespace {

class Interpreter {
  public:
    explicit Interpreter(Frame& f) : f(f), m(f.m), I(f.I) {}

    // Runs [pc, hi) of the list; returns the pc where control left the range.
    int runRange(int pc, int lo, int hi);

  private:
    Frame& f;
    Machine& m;
    Machine::Impl& I;

    Name keyOf(const Value& v);
    [[gnu::always_inline]] String str(const Value& v) {
        return v.isString() ? v.string() : m.toString(v);
    }
    [[gnu::always_inline]] double num(const Value& v) {
        return v.isNumber() ? v.number() : m.toNumber(v);
    }
    [[gnu::always_inline]] bool truth(const Value& v) {
        return v.isBoolean() ? v.boolean() : m.toBoolean(v);
    }
    Value boolValue(bool b) { return Value(b); }

    [[gnu::always_inline]] void budget() {
        if (--I.budgetLeft <= 0)
            budgetCheck();
    }
    void budgetCheck();
    void checkAlloc();

    // Variables
    bool getVariable(const QString& name, Value& out);
    bool lookupName(Name n, Value& out, Object** where = nullptr);
    void setVariable(const QString& name, const Value& v);
    void setName(Name n, const Value& v);
    Object* resolvePath(QStringView path, bool* ok = nullptr, bool variable = false);
    Object* resolveDotted(QStringView path);
    Object* resolveVariablePath(QStringView path);
    Object* ownerOnScopeClips(QStringView path);
    Object* targetFromValue(const Value& v);
    Object* targetFromPath(const Value& v);
    Object* variableObject();

    // Members
    Value getMember(const Value& obj, const Value& key);
    void setMember(const Value& obj, const Value& key, const Value& v);
    Value callValue(const Value& fn, const Value& thisv, std::vector<Value>& args, Object* home);
    std::vector<Value> popArgs();

    // A comparison of two numbers on the stack followed by [Not] If: takes both and branches
    // at once. False when the records are not fused (or run past the block's end).
    [[gnu::always_inline]] bool fusedBranch(const Ins& rec, bool result, int hi, int& next) {
        if (rec.fuse != Ins::LessIf && rec.fuse != Ins::LessNotIf)
            return false;
        if (rec.fuseEnd > hi)
            return false;
        I.stack.pop_back();
        I.stack.pop_back();
        if (result != (rec.fuse == Ins::LessNotIf)) {
            if (rec.fuseTarget < f.listStart || rec.fuseTarget > f.listEnd) {
                f.stopped = true;
                return true;
            }
            next = rec.fuseTarget;
        } else {
            next = rec.fuseEnd;
        }
        return true;
    }

    void defineFunction(Payload& pl, int bodyStart, bool v2, int& next);
    int doTry(Payload& pl, int afterHeader, int hi);
    bool instanceOf(const Value& obj, const Value& ctor);
};

void Interpreter::budgetCheck() {
    // Counted in slices: the slow check runs every 4096 instructions.
    I.instructions += 4096;
    I.budgetLeft = 4096;
    if (I.instructions > m.limits().instructions)
        throw ScriptAbort{QString::fromLatin1(kTooLong) + QStringLiteral(" (instruction budget)")};
    if (I.clock.elapsed() > m.limits().timeMs)
        throw ScriptAbort{QString::fromLatin1(kTooLong) + QStringLiteral(" (time budget)")};
}

void Interpreter::checkAlloc() {
    if (I.heap.count() > m.limits().cells)
        throw ScriptAbort{QStringLiteral("A script in this movie allocated too many objects")};
}

Name Interpreter::keyOf(const Value& v) {
    if (v.isString())
        return m.name(v.string());
    return m.name(m.toString(v));
}

Object* Interpreter::variableObject() {
    if (f.activation)
        return f.activation;
    if (f.target)
        return f.target;
    return m.global();
}

bool Interpreter::lookupName(Name n, Value& out, Object** where) {
    const CommonNames& cn = I.n;
    if (n.same(cn.thisName, f.version)) {
        out = f.thisVisible ? f.thisValue : Value();
        return true;
    }
    if (f.version >= 6 && n.same(cn.global, f.version)) {
        out = Value(m.global());
        return true;
    }
    int guard = 0;
    for (Scope* s = f.scope; s && guard < 10000; s = s->parent, ++guard) {
        if (!s->object)
            continue;
        // A target changed by SetTarget stands in for the original one.
        Object* o = s->object;
        if (o == f.originalTarget && f.target != f.originalTarget) {
            if (!f.target)
                continue;
            o = f.target;
        }
        if (o->isClip())
            o = m.host().scopeClip(o);
        if (m.lookup(o, n, out, nullptr)) {
            if (where)
                *where = o;
            return true;
        }
    }
    // Names the player gives without an object holding them.
    const QString& t = n.text();
    if (t.startsWith(QLatin1Char('_'))) {
        if (n.same(cn.root, f.version) || n.same(cn.parent, f.version)) {
            Object* o = m.host().resolveTarget(m, f.target, t);
            if (!o && n.same(cn.root, f.version))
                o = m.host().level(0); // no clip on the scope chain (timers, with)
            out = o ? Value(o) : Value();
            return o != nullptr;
        }
        // _flashN is an old name of _levelN.
        if (t.startsWith(QLatin1String("_level"), Qt::CaseInsensitive) ||
            t.startsWith(QLatin1String("_flash"), Qt::CaseInsensitive)) {
            bool ok = false;
            int lv = t.mid(6).toInt(&ok);
            if (ok) {
                Object* o = m.host().level(lv);
                out = o ? Value(o) : Value();
                return o != nullptr;
            }
        }
    }
    out = Value();
    return false;
}

Object* Interpreter::targetFromValue(const Value& v) {
    if (Object* o = v.asObject())
        return o;
    return resolvePath(str(v).text());
}

Object* Interpreter::targetFromPath(const Value& v) {
    // A clip goes by its path (the first clip of its name there), another object by its
    // string, read as a variable's path is read from the current target.
    if (v.isObject() && v.object()->isClip()) {
        const QString path = m.host().dotPath(v.object());
        Object* o = path.isEmpty() ? nullptr : m.host().resolveVariableOwner(m, f.target, path);
        return o && o->isClip() ? o : v.object();
    }
    const QString text = str(v).text();
    bool primitive = false;
    Object* o = m.host().resolveTargetPath(m, f.target, text, primitive);
    if (!o && !primitive && !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char(':')) &&
        !text.contains(QLatin1Char('.')) && text.size() <= 127 &&
        text.compare(QLatin1String("this"), Qt::CaseInsensitive) != 0) {
        // A plain name may be a variable of the scope chain (a local) holding the target.
        Value found;
        if (lookupName(m.name(text), found)) {
            o = found.asObject();
            primitive = !o && !found.isNullish();
        }
    }
    if (primitive)
        m.host().warning(QStringLiteral("Parameters of primitive types are no longer coerced "
                                        "into the required type - Object."));
    return o;
}

Object* Interpreter::resolveDotted(QStringView path) {
    // "a.b.c": the first name through the scope chain, the rest as members. A scope whose `a`
    // does not lead to an object along the whole path gives way to the next scope.
    qsizetype dot = path.indexOf(QLatin1Char('.'));
    QStringView first = dot < 0 ? path : path.left(dot);
    QStringView rest = dot < 0 ? QStringView() : path.mid(dot + 1);
    // A path that leads to (or through) a primitive: the player says so and finds nothing.
    bool warned = false; // once, however many scopes are tried
    auto primitive = [&](const Value& v) {
        if (!v.isNullish() && !std::exchange(warned, true))
            m.host().warning(QStringLiteral("Parameters of primitive types are no longer coerced "
                                            "into the required type - Object."));
        return nullptr;
    };
    auto walk = [&](Value cur) -> Object* {
        QStringView p = rest;
        while (!p.isEmpty()) {
            qsizetype d = p.indexOf(QLatin1Char('.'));
            QStringView seg = d < 0 ? p : p.left(d);
            p = d < 0 ? QStringView() : p.mid(d + 1);
            if (!cur.isObject())
                return primitive(cur);
            // A clip takes each step as a path does: its children before its variables.
            if (Object* c = cur.object()->isClip()
                                ? m.host().resolveVariableOwner(m, cur.object(), seg)
                                : nullptr)
                cur = Value(c);
            else
                cur = m.get(cur.object(), m.name(seg));
        }
        return cur.isObject() ? cur.object() : primitive(cur);
    };
    Name n = m.name(first);
    const CommonNames& cn = I.n;
    Value cur;
    if (n.same(cn.thisName, f.version) || (f.version >= 6 && n.same(cn.global, f.version))) {
        lookupName(n, cur);
        return walk(cur);
    }
    int guard = 0;
    for (Scope* sc = f.scope; sc && guard < 10000; sc = sc->parent, ++guard) {
        Object* o = sc->object;
        if (!o)
            continue;
        if (o == f.originalTarget && f.target != f.originalTarget) {
            if (!f.target)
                continue;
            o = f.target;
        }
        // A clip takes the first step as a path does: its children before its variables.
        if (o->isClip()) {
            if (Object* c = m.host().resolveVariableOwner(m, o, first))
                if (Object* r = walk(Value(c)))
                    return r;
        }
        if (m.lookup(o, n, cur, nullptr)) {
            if (Object* r = walk(cur))
                return r;
        }
    }
    if (lookupName(n, cur))
        return walk(cur);
    return nullptr;
}

// A variable's relative path starts from the clips on the scope chain, the innermost first (a
// `with` clip comes before the timeline); the timeline itself is left to the caller.
Object* Interpreter::ownerOnScopeClips(QStringView path) {
    int guard = 0;
    for (Scope* sc = f.scope; sc && guard < 10000; sc = sc->parent, ++guard) {
        Object* base = sc->object;
        if (base == f.originalTarget && f.target != f.originalTarget)
            base = f.target;
        if (base == f.target)
            break;
        if (!base || !base->isClip())
            continue;
        if (Object* o = m.host().resolveVariableOwner(m, base, path))
            return o;
    }
    return nullptr;
}

Object* Interpreter::resolvePath(QStringView path, bool* ok, bool variable) {
    if (ok)
        *ok = true;
    if (path.isEmpty())
        return f.target;
    if (!path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char(':')) &&
        path.contains(QLatin1Char('.'))) {
        if (Object* o = resolveDotted(path))
            return o;
    }
    if (variable && !path.startsWith(QLatin1Char('/')) && !path.contains(u"//"))
        if (Object* o = ownerOnScopeClips(path))
            return o;
    // An empty step ("//") leads nowhere.
    Object* o = path.contains(u"//") ? nullptr
                : variable           ? m.host().resolveVariableOwner(m, f.target, path)
                                     : m.host().resolveTarget(m, f.target, path);
    // A name longer than the player reads as one step of a path is never a whole step.
    constexpr qsizetype kMaxPathPart = 127;
    if (!o && !path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char(':')) &&
        path.size() <= kMaxPathPart) {
        Value v;
        if (lookupName(m.name(path), v) && v.isObject())
            return v.object();
    }
    if (!o && ok)
        *ok = false;
    return o;
}

Object* Interpreter::resolveVariablePath(QStringView path) {
    if (path.isEmpty())
        return nullptr;
    // "a.b.c" (a trailing dot allowed) starts from the scope chain, locals included.
    const bool dotted = path.contains(QLatin1Char('.')) && !path.contains(QLatin1Char('/')) &&
                        !path.contains(QLatin1Char(':')) && !path.startsWith(QLatin1Char('.')) &&
                        !path.contains(u"..");
    if (dotted) {
        QStringView p = path.endsWith(QLatin1Char('.')) ? path.chopped(1) : path;
        if (Object* o = resolveDotted(p))
            return o;
    }
    if (!path.startsWith(QLatin1Char('/')))
        if (Object* o = ownerOnScopeClips(path))
            return o;
    if (Object* o = m.host().resolveVariableOwner(m, f.target, path))
        return o;
    // A variable of the scope chain holding an object (a name longer than the player reads
    // as one step of a path is never a whole step).
    constexpr qsizetype kMaxPathPart = 127;
    if (!path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char(':')) &&
        !path.contains(QLatin1Char('.')) && path.size() <= kMaxPathPart) {
        Value v;
        if (lookupName(m.name(path), v) && v.isObject())
            return v.object();
    }
    return nullptr;
}

namespace {

// Where the path of "path:name" or "path.name" ends: at the last colon or dot (-1: none).
qsizetype variableSplit(QStringView name) {
    return std::max(name.lastIndexOf(QLatin1Char(':')), name.lastIndexOf(QLatin1Char('.')));
}

} // namespace

bool Interpreter::getVariable(const QString& name, Value& out) {
    // Paths: "/a/b:x", "a:x", "_root.a.x", "a/.x", and a bare target "/a/b".
    out = Value();
    const qsizetype split = variableSplit(name);
    if (split < 0) {
        if (!name.contains(QLatin1Char('/')))
            return lookupName(m.name(name), out);
        // A bare slash path goes from the timeline alone, never from a `with` clip, and
        // names a clip (or a text field), not another object.
        Object* o = m.host().resolveVariableOwner(m, f.target, name);
        if (o && !o->isClip())
            o = m.host().resolveTarget(m, f.target, name);
        if (o) {
            out = Value(o);
            return true;
        }
        // No such clip: the whole text may still name a variable ("a/b").
        return lookupName(m.name(name), out);
    }
    // An empty path or an empty name finds nothing (":x", "a.", "a:").
    if (split == 0 || split + 1 == name.size())
        return false;
    Object* o = resolveVariablePath(QStringView(name).left(split));
    if (!o)
        return false;
    return m.lookup(o, m.name(QStringView(name).mid(split + 1)), out);
}

void Interpreter::setName(Name n, const Value& v) {
    int guard = 0;
    for (Scope* s = f.scope; s && guard < 10000; s = s->parent, ++guard) {
        Object* o = s->object;
        if (!o)
            continue;
        if (o == f.originalTarget && f.target != f.originalTarget) {
            if (!f.target)
                continue;
            o = f.target;
        }
        if (o->isClip())
            o = m.host().scopeClip(o);
        if (o == m.global())
            break;
        if (m.has(o, n)) {
            m.set(o, n, v);
            return;
        }
    }
    // A name only _global has is not assigned there: the timeline gets its own variable.
    // An unknown name becomes a variable of the timeline the code belongs to.
    Object* home = f.function ? f.function->target : f.target;
    if (!home)
        home = f.activation ? f.activation : m.global();
    else if (home->isClip())
        home = m.host().scopeClip(home);
    m.set(home, n, v);
}

void Interpreter::setVariable(const QString& name, const Value& v) {
    // The same paths as GetVariable's; a name without a colon or dot ("a/b") is a plain one.
    const qsizetype split = variableSplit(name);
    if (split < 0) {
        setName(m.name(name), v);
        return;
    }
    if (split == 0 || split + 1 == name.size())
        return;
    if (Object* o = resolveVariablePath(QStringView(name).left(split)))
        m.set(o, m.name(QStringView(name).mid(split + 1)), v);
}

Value Interpreter::getMember(const Value& obj, const Value& key) {
    if (Object* o = obj.asObject()) {
        if (key.isNumber()) {
            double d = key.number();
            if (d >= 0 && d < 4294967295.0 && d == std::floor(d)) {
                Value out;
                if (o->hookGetIndex(m, static_cast<uint32_t>(d), out))
                    return out;
            }
        }
        return m.get(o, keyOf(key));
    }
    if (obj.isNullish())
        return Value();
    return m.get(obj, keyOf(key));
}

void Interpreter::setMember(const Value& obj, const Value& key, const Value& v) {
    Object* o = obj.asObject();
    if (!o)
        return; // primitives take no properties
    if (key.isNumber()) {
        double d = key.number();
        if (d >= 0 && d < 4294967295.0 && d == std::floor(d) &&
            o->hookSetIndex(m, static_cast<uint32_t>(d), v))
            return;
    }
    Name k = keyOf(key);
    // The player reads member names up to their first NUL: one that leaves nothing names no
    // property and the assignment is dropped.
    const String& text = k.string();
    if (text.isEmpty() || text.text().front() == QChar(0))
        return;
    m.set(o, k, v);
}

std::vector<Value> Interpreter::popArgs() {
    double n = num(f.pop());
    std::vector<Value> args;
    if (!(n > 0))
        return args;
    // More arguments than the stack holds: only what is there (the player does not make up
    // undefined ones).
    size_t avail = I.stack.size() - f.stackBase;
    size_t count = static_cast<size_t>(std::min<double>(n, 65535));
    count = std::min(count, avail);
    args.reserve(count);
    for (size_t i = 0; i < count; ++i)
        args.push_back(f.pop());
    return args;
}

Value Interpreter::callValue(const Value& fn, const Value& thisv, std::vector<Value>& args,
                             Object* home) {
    if (!isFunctionValue(fn))
        return Value();
    I.nextHome = home;
    Value r = m.call(fn, thisv, args);
    I.nextHome = nullptr;
    return r;
}

bool Interpreter::instanceOf(const Value& obj, const Value& ctor) {
    Object* o = obj.asObject();
    Object* c = ctor.asObject();
    if (!o || !c)
        return false;
    Value protoV = m.get(c, I.n.prototype);
    Object* proto = protoV.asObject();
    if (!proto)
        return false;
    // The chain, with the interfaces each prototype's class implements.
    std::vector<Object*> work;
    int guard = 0;
    // The chain as isPrototypeOf walks it (a link hidden from the next version on ends it).
    for (Object* p = o->listingProto(m.version()); p && guard < 256;
         p = p->listingProto(m.version()), ++guard) {
        if (p == proto)
            return true;
        work.push_back(p);
    }
    int steps = 0;
    while (!work.empty() && steps++ < 1000) {
        Object* p = work.back();
        work.pop_back();
        const Property* ip = p->findOwn(I.interfaces, 7);
        if (!ip)
            continue;
        auto* list = dynamic_cast<ArrayObject*>(ip->value.asObject());
        if (!list)
            continue;
        for (const Value& iface : list->items) {
            Object* ic = iface.asObject();
            if (!ic)
                continue;
            Value ipv = m.get(ic, I.n.prototype);
            if (ipv.asObject() == proto)
                return true;
            if (Object* ipo = ipv.asObject())
                work.push_back(ipo);
        }
    }
    return false;
}

void Interpreter::defineFunction(Payload& pl, int bodyStart, bool v2, int& next) {
    auto code = std::make_shared<FunctionCode>();
    code->bytes = f.bytes;
    code->version = f.version;
    code->v2 = v2;
    code->pool = f.pool;
    code->name = decode(pl.raw(), f.version);
    int nparams = pl.u16();
    if (v2) {
        code->registerCount = pl.u8();
        code->flags = static_cast<uint16_t>(pl.u16());
        for (int i = 0; i < nparams && pl.ok; ++i) {
            code->paramRegisters.push_back(static_cast<uint8_t>(pl.u8()));
            code->params.push_back(m.name(decode(pl.raw(), f.version)));
        }
    } else {
        code->registerCount = 4;
        for (int i = 0; i < nparams && pl.ok; ++i) {
            code->params.push_back(m.name(decode(pl.raw(), f.version)));
            code->paramRegisters.push_back(0);
        }
    }
    int size = pl.u16();
    if (!pl.ok) {
        f.stopped = true;
        return;
    }
    // The body follows the record; a body past the list's end is cut at the end.
    int start = bodyStart;
    if (start > f.listEnd)
        start = f.listEnd;
    if (size > f.listEnd - start)
        size = f.listEnd - start;
    code->start = start;
    code->size = size;
    next = start + size;
    // A body that never names `arguments` gets none (the common case; saves an array a call).
    static const QByteArray argWord("arguments");
    QByteArrayView body(f.bytes.constData() + start, size);
    bool uses = body.contains(argWord);
    if (!uses && f.pool) {
        for (const String& s : f.pool->strings)
            if (s.text().compare(QLatin1String("arguments"), Qt::CaseInsensitive) == 0)
                uses = true;
    }
    code->usesArguments = uses || f.version < 7; // names fold case before 7: stay safe
    static const QByteArray superWord("super");
    bool usesSuper = body.contains(superWord);
    if (!usesSuper && f.pool) {
        for (const String& s : f.pool->strings)
            if (s.text().compare(QLatin1String("super"), Qt::CaseInsensitive) == 0)
                usesSuper = true;
    }
    // SWF 5 has no super at all; SWF 6 folds the name's case, so every function gets one.
    code->usesSuper = f.version >= 6 && (usesSuper || f.version < 7);
    checkAlloc();
    auto* fn = m.make<ScriptFunction>(m.builtins().functionProto, std::move(code), f.scope,
                                      f.function ? f.function->target : f.target);
    if (Function* ctor = m.builtins().functionCtor)
        fn->put(I.n.constructor, Value(static_cast<Object*>(ctor)), attr::Hidden);
    Object* proto = m.newObject();
    proto->put(I.n.constructor, Value(static_cast<Object*>(fn)), attr::Hidden);
    fn->put(I.n.prototype, Value(proto), attr::Hidden);
    if (fn->code->name.isEmpty()) {
        f.push(Value(static_cast<Object*>(fn)));
    } else {
        Name n = m.name(fn->code->name);
        m.set(variableObject(), n, Value(static_cast<Object*>(fn)));
    }
}

int Interpreter::doTry(Payload& pl, int afterHeader, int hi) {
    int flags = pl.u8();
    int trySize = pl.u16();
    int catchSize = pl.u16();
    int finallySize = pl.u16();
    bool catchInRegister = flags & 0x04;
    bool hasFinally = flags & 0x02;
    bool hasCatch = flags & 0x01;
    int catchReg = -1;
    Name catchName;
    if (catchInRegister)
        catchReg = pl.u8();
    else
        catchName = m.name(decode(pl.raw(), f.version));
    if (!pl.ok) {
        f.stopped = true;
        return hi;
    }
    int tryStart = afterHeader;
    int tryEnd = std::min(hi, tryStart + trySize);
    int catchStart = tryEnd;
    int catchEnd = std::min(hi, catchStart + catchSize);
    // Without the catch flag the finally block starts right after the try block, whatever
    // size the record gives a catch block.
    int finStart = hasCatch ? catchEnd : tryEnd;
    int finEnd = std::min(hi, finStart + finallySize);
    if (!hasCatch)
        catchEnd = catchStart;
    if (!hasFinally)
        finEnd = finStart;

    size_t depthStack = I.stack.size();
    Scope* savedScope = f.scope;
    auto runFinally = [&]() {
        if (finEnd > finStart) {
            bool wasReturned = f.returned;
            Value keep = f.result;
            f.returned = false;
            runRange(finStart, finStart, finEnd);
            if (!f.returned && wasReturned) {
                f.returned = true;
                f.result = keep;
            }
        }
    };

    int pc;
    try {
        pc = runRange(tryStart, tryStart, tryEnd);
    } catch (const ScriptThrow& t) {
        if (I.stack.size() > depthStack)
            I.stack.resize(depthStack);
        f.scope = savedScope;
        if (!hasCatch) {
            // No catch: the finally block runs, then the exception goes on.
            runFinally();
            if (f.returned || f.stopped)
                return hi;
            throw;
        }
        if (catchInRegister) {
            if (catchReg >= 0 && catchReg < f.nregs)
                f.regs[catchReg] = t.value;
        } else if (f.activation) {
            f.activation->put(catchName, t.value);
        } else {
            setName(catchName, t.value);
        }
        try {
            pc = runRange(catchStart, catchStart, catchEnd);
        } catch (const ScriptThrow&) {
            f.scope = savedScope;
            if (I.stack.size() > depthStack)
                I.stack.resize(depthStack);
            runFinally();
            if (f.returned || f.stopped)
                return hi;
            throw;
        }
        if (f.returned || f.stopped) {
            runFinally();
            return hi;
        }
        if (pc >= catchStart && pc <= catchEnd && catchEnd == finStart)
            return pc; // falls into the finally block as compiled
        return pc;
    }
    if (f.returned || f.stopped) {
        runFinally();
        return hi;
    }
    // Normal exit from the try block: the compiled code jumps over the catch block itself.
    return pc;
}

namespace {

// The pc `count` action records on from `pc`, stopping at `hi` (WaitForFrame's skip).
int skipRecords(const uint8_t* code, int pc, int hi, int count) {
    for (int i = 0; i < count && pc < hi; ++i) {
        if (code[pc] < 0x80) {
            pc += 1;
        } else if (pc + 3 > hi) {
            return hi;
        } else {
            pc += 3 + (code[pc + 1] | (code[pc + 2] << 8));
        }
    }
    return pc;
}

} // namespace

int Interpreter::runRange(int pc, int lo, int hi) {
    const uint8_t* code = f.code;
    Program& P = *f.prog;
    int idx = pc >= lo && pc < hi ? P.at(m, pc) : -1;
    while (pc >= lo && pc < hi && !f.returned && !f.stopped) {
        budget();
        const Ins& rec = P.ins[static_cast<size_t>(idx)];
        int op = rec.op;
        if (op < 0 || rec.next > hi) {
            f.stopped = true; // a truncated record, or one longer than what is left
            break;
        }
        int len = rec.len;
        int dataAt = rec.dataAt;
        int next = rec.next;
        const int recNext = next; // `rec` may move: nested blocks decode more records
        uint32_t pushFirst = rec.first, pushCount = rec.count;
        Payload pl{code + dataAt, len};

        switch (op) {
        case 0x00: // End
            f.stopped = true;
            break;

        // ---- SWF 3 timeline actions
        case 0x04:
            m.host().nextFrame(f.target);
            break;
        case 0x05:
            m.host().prevFrame(f.target);
            break;
        case 0x06:
            m.host().play(f.target);
            break;
        case 0x07:
            m.host().stop(f.target);
            break;
        case 0x08:
            m.host().toggleQuality();
            break;
        case 0x09:
            m.host().stopSounds();
            break;
        case 0x81: // GotoFrame
            m.host().gotoFrame(f.target, pl.u16(), false);
            break;
        case 0x83: { // GetURL
            QString url = decode(pl.raw(), f.version);
            QString window = decode(pl.raw(), f.version);
            m.host().getUrl(f.target, url, window, 0, 0);
            break;
        }
        case 0x8A: { // WaitForFrame
            int frame = pl.u16();
            int skip = pl.u8();
            if (!m.host().frameLoaded(f.target, frame))
                next = skipRecords(code, next, hi, skip);
            break;
        }
        case 0x8B: { // SetTarget
            QString path = decode(pl.raw(), f.version);
            if (path.isEmpty()) {
                f.target = f.originalTarget;
                f.targetLost = false;
            } else {
                Object* base = f.target;
                f.target = f.originalTarget;
                Object* t = targetFromPath(Value(path));
                // A path to nothing leaves the list's own target for variables.
                f.target = t ? t : f.originalTarget;
                f.targetLost = !t;
                (void)base;
            }
            break;
        }
        case 0x8C: // GoToLabel
            m.host().gotoLabel(f.target, decode(pl.raw(), f.version), false);
            break;

        // ---- SWF 4 stack actions
        case 0x0A:   // Add
        case 0x0B:   // Subtract
        case 0x0C:   // Multiply
        case 0x0D: { // Divide
            // The right operand, on top of the stack, converts first (its valueOf runs
            // first), except in Add, which converts the left one first.
            double a, b;
            if (op == 0x0A) {
                Value bv = f.pop();
                a = num(f.top());
                b = num(bv);
            } else {
                b = num(f.pop());
                a = num(f.top());
            }
            Value& t = f.top();
            if (op == 0x0D && b == 0 && f.version < 5) {
                t = Value(QStringLiteral("#ERROR#"));
                break;
            }
            t = Value(op == 0x0A ? a + b : op == 0x0B ? a - b : op == 0x0C ? a * b : a / b);
            break;
        }
        case 0x0E: { // Equals
            // The right operand converts first here (its valueOf runs first).
            double b = num(f.pop());
            double a = num(f.pop());
            f.push(boolValue(a == b));
            break;
        }
        case 0x0F: { // Less
            Value bv = f.pop();
            double a = num(f.pop());
            double b = num(bv);
            f.push(boolValue(a < b));
            break;
        }
        case 0x10: { // And
            bool b = m.toBoolean(f.pop());
            bool a = m.toBoolean(f.pop());
            f.push(boolValue(a && b));
            break;
        }
        case 0x11: { // Or
            bool b = m.toBoolean(f.pop());
            bool a = m.toBoolean(f.pop());
            f.push(boolValue(a || b));
            break;
        }
        case 0x12: { // Not
            Value& t = f.top();
            t = boolValue(!truth(t));
            break;
        }
        case 0x13: { // StringEquals
            String b = str(f.pop());
            String a = str(f.pop());
            f.push(boolValue(a.text() == b.text()));
            break;
        }
        case 0x14: // StringLength
        case 0x31: // MBStringLength
            f.push(Value(static_cast<double>(str(f.pop()).size())));
            break;
        case 0x15:   // StringExtract
        case 0x35: { // MBStringExtract
            // Index and count are 32-bit integers (NaN and Infinity are 0); a negative count
            // takes the rest of the string.
            int64_t count = toInt32(num(f.pop()));
            int64_t index = toInt32(num(f.pop()));
            String s = str(f.pop());
            const int64_t size = s.size();
            qsizetype from = static_cast<qsizetype>(std::clamp<int64_t>(index - 1, 0, size));
            qsizetype cnt = static_cast<qsizetype>(
                count < 0 ? size - from : std::min<int64_t>(count, size - from));
            f.push(Value(s.text().mid(from, cnt)));
            break;
        }
        case 0x17: // Pop
            f.pop();
            break;
        case 0x18: { // ToInteger
            // Through a 32-bit integer, as the player converts (4294967295 gives -1).
            f.push(Value(static_cast<double>(toInt32(num(f.pop())))));
            break;
        }
        case 0x1C: { // GetVariable
            Value nameV = f.pop();
            Value out;
            if (nameV.isString() && nameV.stringRep()->name &&
                !nameV.text().contains(QLatin1Char(':')) &&
                !nameV.text().contains(QLatin1Char('/')) &&
                !nameV.text().contains(QLatin1Char('.')))
                lookupName(m.name(nameV.string()), out);
            else
                getVariable(str(nameV).text(), out);
            f.push(std::move(out));
            break;
        }
        case 0x1D: { // SetVariable
            Value v = f.pop();
            Value nameV = f.pop();
            String name = str(nameV);
            const QString& t = name.text();
            if (!t.contains(QLatin1Char(':')) && !t.contains(QLatin1Char('/')) &&
                !t.contains(QLatin1Char('.')))
                setName(m.name(name), v);
            else
                setVariable(t, v);
            break;
        }
        case 0x20: { // SetTarget2
            Value t = f.pop();
            if (t.isString() && t.text().isEmpty()) {
                f.target = f.originalTarget;
                f.targetLost = false;
            } else {
                Object* saved = f.target;
                f.target = f.originalTarget;
                Object* o = targetFromPath(t);
                f.target = o ? o : f.originalTarget;
                f.targetLost = !o;
                (void)saved;
            }
            break;
        }
        case 0x21: { // StringAdd
            String b = str(f.pop());
            String a = str(f.pop());
            if (a.size() + b.size() > m.limits().stringLength)
                throw ScriptAbort{QStringLiteral("A script in this movie built a string too long")};
            f.push(Value(String::concat(a, b)));
            break;
        }
        case 0x22: { // GetProperty
            double index = num(f.pop());
            Value t = f.pop();
            Object* clip = !t.isString() || !t.text().isEmpty() ? targetFromPath(t)
                           : f.targetLost                       ? nullptr
                                                                : f.target;
            if (!std::isfinite(index) || index < 0 || index > 21) {
                f.push(Value());
                break;
            }
            f.push(m.host().getProperty(clip, static_cast<int>(index)));
            break;
        }
        case 0x23: { // SetProperty
            Value v = f.pop();
            double index = num(f.pop());
            Value t = f.pop();
            Object* clip = !t.isString() || !t.text().isEmpty() ? targetFromPath(t)
                           : f.targetLost                       ? nullptr
                                                                : f.target;
            if (std::isfinite(index) && index >= 0 && index <= 21)
                m.host().setProperty(clip, static_cast<int>(index), v);
            break;
        }
        case 0x24: { // CloneSprite
            double depth = num(f.pop());
            String name = str(f.pop());
            Value source = f.pop();
            Object* src = targetFromValue(source);
            m.host().cloneSprite(src, name.text(),
                                 std::isfinite(depth) ? static_cast<int>(depth) : 0);
            break;
        }
        case 0x25: // RemoveSprite
            m.host().removeSprite(targetFromValue(f.pop()));
            break;
        case 0x26: { // Trace
            Value v = f.pop();
            m.trace(v.isUndefined() ? QStringLiteral("undefined") : str(v).text());
            break;
        }
        case 0x27: { // StartDrag
            Value t = f.pop();
            bool lock = m.toBoolean(f.pop());
            bool constrain = m.toBoolean(f.pop());
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (constrain) {
                y2 = num(f.pop());
                x2 = num(f.pop());
                y1 = num(f.pop());
                x1 = num(f.pop());
            }
            m.host().startDrag(targetFromValue(t), lock, constrain, x1, y1, x2, y2);
            break;
        }
        case 0x28:
            m.host().stopDrag();
            break;
        case 0x29: { // StringLess
            String b = str(f.pop());
            String a = str(f.pop());
            f.push(boolValue(a.text() < b.text()));
            break;
        }
        case 0x30: { // RandomNumber
            double max = num(f.pop());
            I.random ^= I.random << 13;
            I.random ^= I.random >> 7;
            I.random ^= I.random << 17;
            int32_t mx = toInt32(max);
            f.push(Value(mx > 0 ? static_cast<double>(I.random % static_cast<uint64_t>(mx)) : 0.0));
            break;
        }
        case 0x32:   // CharToAscii
        case 0x36: { // MBCharToAscii
            String s = str(f.pop());
            f.push(Value(s.isEmpty() ? 0.0 : static_cast<double>(s.text()[0].unicode())));
            break;
        }
        case 0x33:   // AsciiToChar
        case 0x37: { // MBAsciiToChar
            int c = toInt32(num(f.pop())) & 0xffff;
            f.push(Value(c ? QString(QChar(c)) : QString()));
            break;
        }
        case 0x34: // GetTime
            f.push(Value(std::floor(m.host().clockMs())));
            break;
        case 0x96: { // Push
            if (P.ins[static_cast<size_t>(idx)].fuse == Ins::RegisterStep) {
                const Ins& in = P.ins[static_cast<size_t>(idx)];
                uint16_t r = P.items[pushFirst].index;
                if (in.fuseEnd <= hi && r < f.nregs && f.regs[r].isNumber()) {
                    f.regs[r] = Value(f.regs[r].number() + in.fuseTarget);
                    next = in.fuseEnd;
                    break;
                }
            }
            for (uint32_t i = 0; i < pushCount; ++i) {
                const PushItem& item = P.items[pushFirst + i];
                switch (item.kind) {
                case PushItem::Plain:
                    f.push(item.value);
                    break;
                case PushItem::Register:
                    f.push(item.index < f.nregs ? f.regs[item.index] : Value());
                    break;
                case PushItem::Constant:
                    if (f.pool && item.index < f.pool->strings.size())
                        f.push(Value(f.pool->strings[item.index]));
                    else
                        f.push(Value());
                    break;
                }
            }
            break;
        }
        case 0x99: { // Jump
            int off = pl.s16();
            int to = next + off;
            if (to < f.listStart || to > f.listEnd) {
                f.stopped = true;
                break;
            }
            next = to;
            break;
        }
        case 0x9D: { // If
            int off = pl.s16();
            if (truth(f.pop())) {
                int to = next + off;
                if (to < f.listStart || to > f.listEnd) {
                    f.stopped = true;
                    break;
                }
                next = to;
            }
            break;
        }
        case 0x9E: { // Call
            Value fr = f.pop();
            m.host().callFrame(m, f.target, str(fr).text());
            break;
        }
        case 0x9A: { // GetURL2
            int flags = pl.u8();
            String window = str(f.pop());
            String url = str(f.pop());
            m.host().getUrl(f.target, url.text(), window.text(), (flags >> 6) & 3, flags & 3);
            break;
        }
        case 0x9F: { // GotoFrame2
            int flags = pl.u8();
            int bias = (flags & 2) ? pl.u16() : 0;
            bool play = flags & 1;
            Value fr = f.pop();
            if (fr.isString()) {
                const QString& t = fr.text();
                bool isNum = false;
                double d = t.toDouble(&isNum);
                if (isNum && !t.contains(QLatin1Char(':')))
                    m.host().gotoFrame(f.target, static_cast<int>(d) - 1 + bias, play);
                else
                    m.host().gotoLabel(f.target, t, play);
            } else {
                double d = num(fr);
                if (std::isfinite(d))
                    m.host().gotoFrame(f.target, static_cast<int>(d) - 1 + bias, play);
            }
            break;
        }
        case 0x8D: { // WaitForFrame2
            int skip = pl.u8();
            Value fr = f.pop();
            double d = num(fr);
            int frame = std::isfinite(d) ? static_cast<int>(d) - 1 : 0;
            if (!m.host().frameLoaded(f.target, frame))
                next = skipRecords(code, next, hi, skip);
            break;
        }

        // ---- SWF 5
        case 0x88: // ConstantPool
            f.pool = P.ins[static_cast<size_t>(P.at(m, pc))].pool;
            break;
        case 0x9B: // DefineFunction
        case 0x8E: // DefineFunction2
            defineFunction(pl, next, op == 0x8E, next);
            break;
        case 0x3A: { // Delete
            Value key = f.pop();
            Value obj = f.pop();
            Object* o = obj.asObject();
            f.push(Value(o ? m.remove(o, keyOf(key)) : false));
            break;
        }
        case 0x3B: { // Delete2
            Value key = f.pop();
            const QString text = str(key).text();
            qsizetype cut = text.lastIndexOf(QLatin1Char(':'));
            if (!text.contains(QLatin1Char('/')))
                cut = std::max(cut, text.lastIndexOf(QLatin1Char('.')));
            if (cut > 0 && cut + 1 < text.size()) {
                // A path: "o.a", "o:a", "o:c.a" and "o:c:a" delete a of what the rest names
                // (colons between object names step like dots).
                QString path = text.left(cut);
                Object* o = nullptr;
                if (!path.contains(QLatin1Char('/'))) {
                    o = resolveDotted(QString(path).replace(QLatin1Char(':'), QLatin1Char('.')));
                    if (!o && path.contains(QLatin1Char(':')))
                        o = resolvePath(path);
                } else {
                    o = resolvePath(path);
                }
                f.push(Value(o ? m.remove(o, m.name(QStringView(text).mid(cut + 1))) : false));
                break;
            }
            Name n = keyOf(key);
            bool done = false;
            for (Scope* s = f.scope; s; s = s->parent) {
                Object* o = s->object;
                if (o && m.has(o, n)) {
                    done = m.remove(o, n);
                    break;
                }
            }
            f.push(Value(done));
            break;
        }
        case 0x3C: { // DefineLocal
            Value v = f.pop();
            Name n = keyOf(f.pop());
            // In a function it is a local; in frame code an ordinary assignment (a with()
            // object that has the name takes it).
            if (f.activation)
                m.set(f.activation, n, v);
            else
                setName(n, v);
            break;
        }
        case 0x41: { // DefineLocal2
            Name n = keyOf(f.pop());
            Object* o = variableObject();
            if (!m.findVisible(o, n))
                m.set(o, n, Value());
            break;
        }
        case 0x3D: { // CallFunction
            Value nameV = f.pop();
            std::vector<Value> args = popArgs();
            Value fn;
            Object* where = nullptr;
            if (nameV.isString() && !nameV.text().contains(QLatin1Char(':')) &&
                !nameV.text().contains(QLatin1Char('/')) && !nameV.text().contains('.')) {
                lookupName(m.name(nameV.string()), fn, &where);
            } else {
                getVariable(str(nameV).text(), fn);
            }
            // `this` is the object the name was found on, a function's locals included.
            Value thisv;
            if (where)
                thisv = Value(where);
            if (auto* sup = dynamic_cast<SuperObject*>(fn.asObject())) {
                f.push(sup->invoke(m, Value(), args, false));
                break;
            }
            // A function called by its name alone has no super.
            I.nextPlain = fn.asObject() && dynamic_cast<ScriptFunction*>(fn.asObject());
            f.push(callValue(fn, thisv, args, nullptr));
            I.nextPlain = false;
            break;
        }
        case 0x52: { // CallMethod
            Value nameV = f.pop();
            Value obj = f.pop();
            std::vector<Value> args = popArgs();
            // The name is read as text (an object's toString runs); undefined or an empty
            // name calls the object itself.
            Name n;
            if (!nameV.isUndefined())
                n = keyOf(nameV);
            if (nameV.isUndefined() || n.string().isEmpty()) {
                if (auto* sup = dynamic_cast<SuperObject*>(obj.asObject())) {
                    f.push(sup->invoke(m, Value(), args, false));
                    break;
                }
                f.push(callValue(obj, Value(), args, nullptr));
                break;
            }
            Value fn;
            Object* where = nullptr;
            Value thisv = obj;
            if (auto* sup = dynamic_cast<SuperObject*>(obj.asObject())) {
                Object* start = sup->home ? sup->home->proto() : nullptr;
                if (start)
                    m.lookup(start, n, fn, &where);
                // The found method runs on the same object. Its own super starts one level
                // above the one this super started at; from SWF 7 on it starts at the object
                // just below the one the method was found on, when the method was inherited.
                thisv = Value(sup->self);
                if (start && where && where != start && f.version >= 7) {
                    Object* below = start;
                    int guard = 0;
                    while (below->proto() && below->proto() != where && guard++ < 256)
                        below = below->proto();
                    where = below->proto() == where ? below : start;
                } else if (start && where) {
                    where = start;
                }
                // lookup called getters with `start` as this; methods are plain values.
            } else if (Object* o = obj.asObject()) {
                m.lookup(o, n, fn, &where);
            } else {
                fn = m.get(obj, n);
            }
            if (!isFunctionValue(fn)) {
                f.push(Value());
                break;
            }
            f.push(callValue(fn, thisv, args, where));
            break;
        }
        case 0x53: { // NewMethod
            Value nameV = f.pop();
            Value obj = f.pop();
            std::vector<Value> args = popArgs();
            Value ctor;
            // The name is read as text first (an object's toString runs); undefined or an
            // empty name constructs the object itself.
            String name = nameV.isUndefined() ? String() : str(nameV);
            if (name.isEmpty())
                ctor = obj;
            else
                ctor = getMember(obj, Value(name));
            checkAlloc();
            if (!isFunctionValue(ctor)) {
                f.push(Value());
                break;
            }
            f.push(m.construct(ctor, args));
            break;
        }
        case 0x40: { // NewObject
            Value nameV = f.pop();
            std::vector<Value> args = popArgs();
            Value ctor;
            getVariable(str(nameV).text(), ctor);
            checkAlloc();
            if (!isFunctionValue(ctor)) {
                f.push(Value());
                break;
            }
            f.push(m.construct(ctor, args));
            break;
        }
        case 0x42: { // InitArray
            double n = num(f.pop());
            checkAlloc();
            if (n > kMaxInitCount) { // no count at all: nothing is taken, nothing made
                f.push(Value());
                break;
            }
            std::vector<Value> items;
            if (n > 0) {
                size_t count = static_cast<size_t>(std::min<double>(n, 1 << 20));
                size_t avail = I.stack.size() - f.stackBase;
                items.reserve(std::min(count, avail));
                for (size_t i = 0; i < count; ++i)
                    items.push_back(f.pop());
            }
            f.push(Value(m.newScriptArray(std::move(items))));
            break;
        }
        case 0x43: { // InitObject
            double n = num(f.pop());
            checkAlloc();
            if (n > kMaxInitCount) {
                f.push(Value());
                break;
            }
            Object* o = m.newObject();
            if (n > 0) {
                size_t count = static_cast<size_t>(std::min<double>(n, 1 << 20));
                size_t avail = (I.stack.size() - f.stackBase) / 2;
                count = std::min(count, avail + 1);
                for (size_t i = 0; i < count; ++i) {
                    Value v = f.pop();
                    Name k = keyOf(f.pop());
                    m.set(o, k, v);
                }
            }
            f.push(Value(o));
            break;
        }
        case 0x44: // TypeOf
            f.push(Value(m.typeOf(f.pop())));
            break;
        case 0x45: { // TargetPath
            Value v = f.pop();
            Object* o = v.asObject();
            QString path = o && o->isClip() ? m.host().dotPath(o) : QString();
            // A clip the host no longer knows (removed) has no path.
            f.push(path.isEmpty() ? Value() : Value(path));
            break;
        }
        case 0x46:   // Enumerate
        case 0x55: { // Enumerate2
            Value v = f.pop();
            Object* o = nullptr;
            if (op == 0x55) {
                o = v.asObject();
            } else {
                Value found;
                getVariable(str(v).text(), found);
                o = found.asObject();
            }
            f.push(Value()); // the end marker
            if (o) {
                std::vector<Name> names = m.enumerate(o);
                for (auto it = names.rbegin(); it != names.rend(); ++it)
                    f.push(Value(it->string()));
            }
            break;
        }
        case 0x47: { // Add2
            if (I.stack.size() >= f.stackBase + 2) {
                Value& tb = I.stack.back();
                Value& ta = *(&tb - 1);
                if (ta.isNumber() && tb.isNumber()) {
                    ta = Value(ta.number() + tb.number());
                    I.stack.pop_back();
                    break;
                }
            }
            // The right operand converts first, as in every arithmetic action.
            Value bRaw = f.pop();
            Value aRaw = f.pop();
            Value b = m.toPrimitive(bRaw);
            Value a = m.toPrimitive(aRaw);
            // An object whose valueOf gave no primitive is converted again from the start:
            // by toString beside a string, by valueOf (NaN) beside anything else. A clip
            // converts as itself.
            auto plainObject = [](const Value& v) { return v.isObject() && !v.object()->isClip(); };
            if (plainObject(a))
                a = aRaw;
            if (plainObject(b))
                b = bRaw;
            if (a.isString() || b.isString()) {
                String sa = str(a);
                String sb = str(b);
                if (sa.size() + sb.size() > m.limits().stringLength)
                    throw ScriptAbort{
                        QStringLiteral("A script in this movie built a string too long")};
                f.push(Value(String::concat(sa, sb)));
            } else {
                f.push(Value(num(a) + num(b)));
            }
            break;
        }
        case 0x48: { // Less2
            if (I.stack.size() >= f.stackBase + 2) {
                Value& tb = I.stack.back();
                Value& ta = *(&tb - 1);
                if (ta.isNumber() && tb.isNumber()) {
                    bool less = ta.number() < tb.number();
                    if (fusedBranch(P.ins[static_cast<size_t>(idx)], less, hi, next))
                        break;
                    // NaN compares undefined
                    ta = std::isnan(ta.number()) || std::isnan(tb.number()) ? Value() : Value(less);
                    I.stack.pop_back();
                    break;
                }
            }
            Value b = f.pop();
            Value a = f.pop();
            int r = m.lessThan(a, b);
            f.push(r < 0 ? Value() : Value(r == 1)); // NaN compares undefined
            break;
        }
        case 0x67: { // Greater
            if (I.stack.size() >= f.stackBase + 2) {
                Value& tb = I.stack.back();
                Value& ta = *(&tb - 1);
                if (ta.isNumber() && tb.isNumber()) {
                    bool greater = ta.number() > tb.number();
                    if (fusedBranch(P.ins[static_cast<size_t>(idx)], greater, hi, next))
                        break;
                    ta = std::isnan(ta.number()) || std::isnan(tb.number()) ? Value()
                                                                            : Value(greater);
                    I.stack.pop_back();
                    break;
                }
            }
            Value b = f.pop();
            Value a = f.pop();
            int r = m.lessThan(b, a);
            f.push(r < 0 ? Value() : Value(r == 1)); // NaN compares undefined
            break;
        }
        case 0x49: { // Equals2
            Value b = f.pop();
            Value a = f.pop();
            f.push(Value(m.looseEquals(a, b)));
            break;
        }
        case 0x66: { // StrictEquals
            Value b = f.pop();
            Value a = f.pop();
            f.push(Value(Machine::strictEquals(a, b)));
            break;
        }
        case 0x68: { // StringGreater
            String b = str(f.pop());
            String a = str(f.pop());
            f.push(Value(a.text() > b.text()));
            break;
        }
        case 0x3F: { // Modulo
            double b = num(f.pop());
            Value& t = f.top();
            double a = num(t);
            // Small non-negative integers (loop counters) skip the library's fmod.
            if (a >= 0 && b > 0 && a < 2147483648.0 && b < 2147483648.0 &&
                a == static_cast<int32_t>(a) && b == static_cast<int32_t>(b))
                t = Value(static_cast<double>(static_cast<int32_t>(a) % static_cast<int32_t>(b)));
            else
                t = Value(std::fmod(a, b));
            break;
        }
        case 0x4A: // ToNumber
            f.push(Value(num(f.pop())));
            break;
        case 0x4B: // ToString
            f.push(Value(str(f.pop())));
            break;
        case 0x4C: // PushDuplicate
            f.push(Value(f.top()));
            break;
        case 0x4D: { // StackSwap
            Value a = f.pop();
            Value b = f.pop();
            f.push(std::move(a));
            f.push(std::move(b));
            break;
        }
        case 0x4E: { // GetMember
            Value key = f.pop();
            Value obj = f.pop();
            f.push(getMember(obj, key));
            break;
        }
        case 0x4F: { // SetMember
            Value v = f.pop();
            Value key = f.pop();
            Value obj = f.pop();
            setMember(obj, key, v);
            break;
        }
        case 0x50: { // Increment
            Value& t = f.top();
            t = Value(num(t) + 1);
            break;
        }
        case 0x51: { // Decrement
            Value& t = f.top();
            t = Value(num(t) - 1);
            break;
        }
        case 0x60:   // BitAnd
        case 0x61:   // BitOr
        case 0x62:   // BitXor
        case 0x63:   // BitLShift
        case 0x64:   // BitRShift
        case 0x65: { // BitURShift
            Value bv = f.pop();
            Value av = f.pop();
            int32_t b = m.toInt32(bv);
            int32_t a = m.toInt32(av);
            double r = 0;
            switch (op) {
            case 0x60:
                r = a & b;
                break;
            case 0x61:
                r = a | b;
                break;
            case 0x62:
                r = a ^ b;
                break;
            case 0x63:
                r = static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
                break;
            case 0x64:
                r = a >> (b & 31);
                break;
            default:
                r = static_cast<double>(static_cast<uint32_t>(a) >> (b & 31));
                break;
            }
            f.push(Value(r));
            break;
        }
        case 0x87: { // StoreRegister
            int r = pl.u8();
            if (P.ins[static_cast<size_t>(idx)].fuse == Ins::StorePop &&
                P.ins[static_cast<size_t>(idx)].fuseEnd <= hi) {
                // and the Pop after it: the value moves into the register.
                Value v = f.pop();
                if (r < f.nregs)
                    f.regs[r] = std::move(v);
                next = P.ins[static_cast<size_t>(idx)].fuseEnd;
                break;
            }
            if (r < f.nregs)
                f.regs[r] = f.top();
            break;
        }
        case 0x94: { // With
            int size = pl.u16();
            Value v = f.pop();
            int bodyStart = next;
            int bodyEnd = std::min(hi, bodyStart + size);
            Object* o = v.asObject();
            if (!o && !v.isNullish())
                o = m.toObject(v);
            if (!o) {
                next = bodyEnd; // with(undefined) skips its block
                break;
            }
            Scope* saved = f.scope;
            f.scope = m.make<Scope>(o, f.scope);
            int out;
            try {
                out = runRange(bodyStart, bodyStart, bodyEnd);
            } catch (...) {
                f.scope = saved;
                throw;
            }
            f.scope = saved;
            next = out;
            break;
        }
        case 0x3E: // Return
            f.result = f.pop();
            f.returned = true;
            break;

        // ---- SWF 6 and 7
        case 0x54: { // InstanceOf
            Value ctor = f.pop();
            Value obj = f.pop();
            f.push(Value(instanceOf(obj, ctor)));
            break;
        }
        case 0x2B: { // CastOp
            Value obj = f.pop();
            Value ctor = f.pop();
            f.push(instanceOf(obj, ctor) ? obj : Value::null());
            break;
        }
        case 0x2C: { // ImplementsOp
            Value ctor = f.pop();
            double n = num(f.pop());
            std::vector<Value> ifaces;
            if (n > 0) {
                size_t count = static_cast<size_t>(std::min<double>(n, 65535));
                for (size_t i = 0; i < count && I.stack.size() > f.stackBase; ++i)
                    ifaces.push_back(f.pop());
            }
            Object* c = ctor.asObject();
            Object* proto = c ? m.get(c, I.n.prototype).asObject() : nullptr;
            if (proto)
                proto->put(I.interfaces, Value(m.newArray(std::move(ifaces))), attr::Hidden);
            break;
        }
        case 0x69: { // Extends
            Value sup = f.pop();
            Value sub = f.pop();
            Object* s = sup.asObject();
            Object* c = sub.asObject();
            if (!s || !c)
                break;
            Object* proto = m.make<Object>(m.get(s, I.n.prototype).asObject());
            proto->put(I.n.ctor2, sup, attr::DontEnum | attr::Version6Up);
            m.set(c, I.n.prototype, Value(proto));
            break;
        }
        case 0x8F: // Try
            next = doTry(pl, next, hi);
            break;
        case 0x2A: // Throw
            throw ScriptThrow{f.pop()};

        default:
            // Unknown actions are stepped over by their length.
            break;
        }
        if (!pl.ok && op >= 0x80 && op != 0x96 && op != 0x8E && op != 0x9B && op != 0x8F) {
            // A record too short for its fields: skip it as if it were empty.
        }
        if (next == recNext && next < hi && next >= lo) {
            // Falling through (or a jump to the next record): follow the known link.
            int32_t known = P.ins[static_cast<size_t>(idx)].nextIns;
            if (known < 0) {
                known = P.at(m, next);
                P.ins[static_cast<size_t>(idx)].nextIns = known;
            }
            idx = known;
        } else if (next >= lo && next < hi) {
            idx = P.at(m, next);
        }
        pc = next;
    }
    return pc;
}

} // namespace

Value interpret(Machine& m, const QByteArray& code, int start, int size, int version, Scope* scope,
                Object* target, const Value& thisValue, std::shared_ptr<const ConstantPool> pool,
                Value* registers, int registerCount, ScriptFunction* function, bool sharedStack) {
    Machine::Impl& I = m.impl();
    Value frameRegs[4];
    if (!registers) {
        registers = frameRegs;
        registerCount = 4;
    }
    Frame f{m,
            I,
            code,
            reinterpret_cast<const uint8_t*>(code.constData()),
            start,
            start + size,
            version,
            scope,
            target,
            target,
            thisValue,
            true,
            std::move(pool),
            registers,
            registerCount,
            sharedStack ? 0 : I.stack.size(),
            function,
            nullptr,
            false,
            Value(),
            false,
            true};
    if (function && scope)
        f.activation = scope->object;
    std::shared_ptr<Program> prog;
    if (function) {
        if (!function->code->program)
            function->code->program = makeProgram(m, code, start, size, version);
        prog = function->code->program;
    } else {
        prog = makeProgram(m, code, start, size, version);
    }
    f.prog = prog.get();
    int saved = m.version();
    m.setVersion(version);
    // Frame lists of the outermost entry share one stack: what a list leaves, the next one
    // can pop (as the reference player does), up to a bound.
    struct Restore {
        Machine& m;
        int v;
        size_t base;
        bool shared;
        ~Restore() {
            m.setVersion(v);
            auto& st = m.impl().stack;
            if (!shared && st.size() > base)
                st.resize(base);
            if (shared && st.size() > 1000)
                st.keepTop(1000);
        }
    } restore{m, saved, f.stackBase, sharedStack};
    Interpreter in(f);
    in.runRange(start, start, start + size);
    return f.returned ? f.result : Value();
}

std::shared_ptr<Program> makeProgram(Machine& m, const QByteArray& code, int start, int size,
                                     int version) {
    Machine::Impl& I = m.impl();
    uint64_t key = reinterpret_cast<uintptr_t>(code.constData());
    key = key * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(start);
    key = key * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(size);
    key = key * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(version);
    auto it = I.programs.find(key);
    if (it != I.programs.end()) {
        Program& p = *it->second;
        if (p.bytes.constData() == code.constData() && p.start == start && p.end == start + size &&
            p.version == version)
            return it->second;
    }
    if (I.programs.size() > 4096)
        I.programs.clear(); // lists made afresh every time must not pile up
    auto p = std::make_shared<Program>();
    p->bytes = code;
    p->start = start;
    p->end = start + size;
    p->version = version;
    p->index.assign(static_cast<size_t>(size) + 1, -1);
    I.programs[key] = p;
    return p;
}

Value ScriptFunction::invoke(Machine& m, const Value& thisValue, std::span<const Value> args,
                             bool constructing) {
    Machine::Impl& I = m.impl();
    const FunctionCode& c = *code;
    Object* home = I.nextHome;
    I.nextHome = nullptr;
    bool plain = I.nextPlain;
    I.nextPlain = false;
    Object* self = thisValue.asObject();
    // A method of the object's own belongs to the object's class: its super starts above it.
    if ((!home || home == self) && self)
        home = self->proto();

    auto* act = m.make<Activation>();
    Scope* sc = m.make<Scope>(act, scope);
    Object* caller = I.callees.empty() ? nullptr : I.callees.back();

    // A function has the registers it asks for; asking for none (or an older function) it
    // has the four frame code has.
    int nregs = c.v2 && c.registerCount > 0 ? c.registerCount : 4;
    Value small[8];
    std::unique_ptr<Value[]> big;
    Value* regs = small;
    if (nregs > 8) {
        big = std::make_unique<Value[]>(static_cast<size_t>(nregs));
        regs = big.get();
    }

    auto makeSuper = [&]() -> Value {
        if (plain)
            return Value();
        return Value(
            static_cast<Object*>(m.make<SuperObject>(m.builtins().functionProto, self, home)));
    };
    auto clipName = [&](Name n) -> Value {
        Object* t = target;
        if (!t)
            return Value();
        Value v;
        m.lookup(t, n, v);
        if (v.isUndefined()) {
            Object* o = m.host().resolveTarget(m, t, n.text());
            return o ? Value(o) : Value();
        }
        return v;
    };

    Value thisForFrame = thisValue;
    bool thisVisible = true;
    if (c.v2) {
        int r = 1;
        // Suppressing wins over preloading: the register is not taken.
        if ((c.flags & PreloadThis) && !(c.flags & SuppressThis)) {
            if (r < nregs)
                regs[r] = thisValue;
            ++r;
        }
        if (c.flags & PreloadArguments) {
            if (r < nregs)
                regs[r] = Value(static_cast<Object*>(makeArguments(m, args, this, caller)));
            ++r;
        } else if (!(c.flags & SuppressArguments) && c.usesArguments) {
            act->put(I.n.arguments,
                     Value(static_cast<Object*>(makeArguments(m, args, this, caller))));
        }
        if (c.flags & PreloadSuper) {
            if (r < nregs && c.version >= 6)
                regs[r] = makeSuper();
            ++r;
        } else if (!(c.flags & SuppressSuper) && c.usesSuper) {
            act->put(I.n.super, makeSuper());
        }
        if (c.flags & PreloadRoot) {
            if (r < nregs)
                regs[r] = clipName(I.n.root);
            ++r;
        }
        // A timeline with no parent (the root) takes no register for it: the next preloaded
        // value moves up.
        if (c.flags & PreloadParent) {
            Value parent = clipName(I.n.parent);
            if (!parent.isUndefined()) {
                if (r < nregs)
                    regs[r] = parent;
                ++r;
            }
        }
        if (c.flags & PreloadGlobal) {
            if (r < nregs)
                regs[r] = Value(m.global());
            ++r;
        }
        if (c.flags & SuppressThis)
            thisVisible = false;
    } else {
        if (c.usesArguments)
            act->put(I.n.arguments,
                     Value(static_cast<Object*>(makeArguments(m, args, this, caller))));
        if (c.usesSuper)
            act->put(I.n.super, makeSuper());
    }
    for (size_t i = 0; i < c.params.size(); ++i) {
        Value a = i < args.size() ? args[i] : Value();
        int reg = i < c.paramRegisters.size() ? c.paramRegisters[i] : 0;
        if (c.v2 && reg > 0) {
            if (reg < nregs)
                regs[reg] = a;
        } else {
            act->put(c.params[i], a);
        }
    }

    I.callees.push_back(this);
    I.constructing.push_back(constructing ? 1 : 0);
    struct Pop {
        std::vector<Object*>& v;
        std::vector<uint8_t>& c;
        ~Pop() {
            v.pop_back();
            c.pop_back();
        }
    } pop{I.callees, I.constructing};
    (void)thisForFrame;
    Value r = interpret(m, c.bytes, c.start, c.size, c.version, sc, target, thisValue, c.pool, regs,
                        nregs, this);
    (void)thisVisible;
    return r;
}

} // namespace engine::script
