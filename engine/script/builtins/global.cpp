// The core's global functions: trace, ASSetPropFlags, ASnative, the timers and getTimer.
#include "engine/script/builtins/core_install.h"

#include "engine/script/machine.h"
#include "engine/script/machine_impl.h"

#include <cmath>

namespace engine::script {

namespace {

Value globalTrace(Call& c) {
    const Value& v = c.arg(0);
    c.machine.trace(v.isUndefined() ? QStringLiteral("undefined") : c.string(0).text());
    return Value();
}

// ASSetPropFlags(object, names, set, clear): names null for every own property, a
// comma-separated string or an array of names.
Value asSetPropFlags(Call& c) {
    Machine& m = c.machine;
    Object* o = c.arg(0).asObject();
    if (!o)
        return Value();
    uint16_t set = static_cast<uint16_t>(c.int32(2));
    uint16_t clear = c.count() > 3 ? static_cast<uint16_t>(c.int32(3)) : 0;
    auto apply = [&](Property& p) { p.attrs = static_cast<uint16_t>((p.attrs & ~clear) | set); };
    const Value& names = c.arg(1);
    // __proto__ is no table entry; its flags live beside the link.
    auto applyProto = [&] {
        o->setProtoAttrs(static_cast<uint16_t>((o->protoAttrs() & ~clear) | set));
    };
    if (names.isNull()) {
        for (Property& p : o->properties())
            apply(p);
        applyProto();
        return Value();
    }
    std::vector<Name> list;
    if (auto* arr = dynamic_cast<ArrayObject*>(names.asObject())) {
        for (const Value& v : arr->items)
            list.push_back(m.name(m.toString(v)));
    } else {
        const QString text = m.toString(names).text();
        for (QStringView part : QStringView(text).split(QLatin1Char(',')))
            list.push_back(m.name(part));
    }
    const Name protoName = m.name(u"__proto__");
    for (const Name& n : list) {
        // Hidden properties are still found: the flags can make them visible again.
        if (Property* p = o->findOwn(n, m.version()))
            apply(*p);
        else if (n.same(protoName, m.version()))
            applyProto();
    }
    return Value();
}

Value asNativeStub(Call&) {
    return Value();
}

// ASnative(102, 0) and (102, 1), the string conversions of the first players: both give the
// string form of `this` with the letters A to Z made small and every other character kept.
Value asNativeOldLowerCase(Call& c) {
    QString s = c.machine.toString(c.thisValue).text();
    for (QChar& ch : s)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(static_cast<char16_t>(ch.unicode() + (u'a' - u'A')));
    return Value(s);
}

// The numbered built-ins movies reach through ASnative: table, index, where the function
// lives (the global object, Object.prototype, Math or MovieClip.prototype) and its name there.
struct NativeEntry {
    int table, index;
    enum Home : uint8_t { Global, ObjectProto, ArrayProto, MathObject } home;
    const char16_t* name;
};
constexpr NativeEntry kNatives[] = {
    {100, 0, NativeEntry::Global, u"escape"},
    {100, 1, NativeEntry::Global, u"unescape"},
    {100, 2, NativeEntry::Global, u"parseInt"},
    {100, 3, NativeEntry::Global, u"parseFloat"},
    {100, 4, NativeEntry::Global, u"trace"},
    {101, 0, NativeEntry::ObjectProto, u"watch"},
    {101, 1, NativeEntry::ObjectProto, u"unwatch"},
    {101, 2, NativeEntry::ObjectProto, u"addProperty"},
    {101, 3, NativeEntry::ObjectProto, u"valueOf"},
    {101, 4, NativeEntry::ObjectProto, u"toString"},
    {101, 5, NativeEntry::ObjectProto, u"hasOwnProperty"},
    {101, 6, NativeEntry::ObjectProto, u"isPrototypeOf"},
    {101, 7, NativeEntry::ObjectProto, u"isPropertyEnumerable"},
    {252, 1, NativeEntry::ArrayProto, u"push"},
    {200, 0, NativeEntry::MathObject, u"abs"},
    {200, 1, NativeEntry::MathObject, u"min"},
    {200, 2, NativeEntry::MathObject, u"max"},
    {200, 3, NativeEntry::MathObject, u"sin"},
    {200, 4, NativeEntry::MathObject, u"cos"},
    {200, 5, NativeEntry::MathObject, u"atan2"},
    {200, 6, NativeEntry::MathObject, u"tan"},
    {200, 7, NativeEntry::MathObject, u"exp"},
    {200, 8, NativeEntry::MathObject, u"log"},
    {200, 9, NativeEntry::MathObject, u"sqrt"},
    {200, 10, NativeEntry::MathObject, u"round"},
    {200, 11, NativeEntry::MathObject, u"random"},
    {200, 12, NativeEntry::MathObject, u"floor"},
    {200, 13, NativeEntry::MathObject, u"ceil"},
    {200, 14, NativeEntry::MathObject, u"atan"},
    {200, 15, NativeEntry::MathObject, u"asin"},
    {200, 16, NativeEntry::MathObject, u"acos"},
    {200, 17, NativeEntry::MathObject, u"pow"},
};

// ASnative(2, 0): whether the script function running now was called by `new`.
Value asNew(Call& c) {
    const auto& frames = c.machine.impl().constructing;
    return Value(!frames.empty() && frames.back() != 0);
}

// ASnative(table, index): the numbered built-in (the original function, whatever the movie's
// version or the script has put in its place since); entries not known here do nothing.
Value asNative(Call& c) {
    Machine& m = c.machine;
    if (c.count() != 2)
        return Value();
    const double tableN = c.number(0);
    int table = c.int32(0);
    int index = c.int32(1);
    if (!std::isfinite(tableN) || table <= 0 || index < 0 || index > 0xffff)
        return Value();
    if (Object* f = m.registeredNative(table, index))
        return Value(f);
    NativeFunction* f = m.newNative(asNativeStub, table * 1000 + index);
    return Value(static_cast<Object*>(f));
}

Value getTimer(Call& c) {
    return Value(std::floor(c.machine.host().clockMs()));
}

// setInterval(function, ms, args...) or setInterval(object, "method", ms, args...).
Value addTimer(Call& c, bool repeat) {
    Machine& m = c.machine;
    const Value& first = c.arg(0);
    Object* o = first.asObject();
    if (!o)
        return Value();
    size_t msAt = 1;
    Name method;
    Value fn = first;
    if (!o->isFunction() || (c.count() > 1 && c.arg(1).isString())) {
        if (c.count() < 3)
            return Value();
        method = m.name(c.string(1));
        msAt = 2;
    }
    double ms = c.number(msAt);
    std::vector<Value> args;
    for (size_t i = msAt + 1; i < c.count(); ++i)
        args.push_back(c.arg(i));
    int id = m.addTimer(fn, Value(), method, std::move(args), ms, repeat);
    return id ? Value(id) : Value();
}

Value setInterval(Call& c) {
    return addTimer(c, true);
}

Value setTimeout(Call& c) {
    return addTimer(c, false);
}

Value clearTimer(Call& c) {
    double id = c.number(0);
    if (std::isfinite(id))
        c.machine.removeTimer(static_cast<int>(id));
    return Value();
}

} // namespace

void registerCoreNatives(Machine& m) {
    for (const NativeEntry& e : kNatives) {
        Object* home = m.global();
        if (e.home == NativeEntry::ObjectProto) {
            home = m.builtins().objectProto;
        } else if (e.home == NativeEntry::ArrayProto) {
            home = m.builtins().arrayProto;
        } else if (e.home == NativeEntry::MathObject) {
            const Property* p = home ? home->findOwn(m.name(QStringView(u"Math")), 7) : nullptr;
            home = p ? p->value.asObject() : nullptr;
        }
        const Property* p = home ? home->findOwn(m.name(QStringView(e.name)), 100) : nullptr;
        if (p && p->value.isObject() && p->value.object()->isFunction())
            m.registerNative(e.table, e.index, p->value.object());
    }
    // Numbered built-ins no class or object names.
    m.registerNative(2, 0, m.newNative(asNew));
    for (int index : {0, 1})
        m.registerNative(102, index, m.newNative(asNativeOldLowerCase, 102 * 1000 + index));
}

void installGlobal(Machine& m, Object& global) {
    m.defineMethod(&global, u"trace", globalTrace, attr::DontEnum);
    m.defineValue(&global, u"NaN", Value(std::nan("")), attr::Hidden | attr::Version5Up);
    m.defineValue(&global, u"Infinity", Value(INFINITY), attr::Hidden | attr::Version5Up);
    m.defineMethod(&global, u"ASSetPropFlags", asSetPropFlags, attr::DontEnum);
    m.defineMethod(&global, u"ASnative", asNative, attr::DontEnum);
    m.defineMethod(&global, u"getTimer", getTimer, attr::DontEnum);
    m.defineMethod(&global, u"setInterval", setInterval, attr::DontEnum);
    m.defineMethod(&global, u"clearInterval", clearTimer, attr::DontEnum);
    // Undocumented before Flash 8, but there for SWF 6 and 7 movies too.
    m.defineMethod(&global, u"setTimeout", setTimeout, attr::DontEnum);
    m.defineMethod(&global, u"clearTimeout", clearTimer, attr::DontEnum);
}

} // namespace engine::script
