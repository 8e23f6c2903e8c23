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
    if (names.isNull()) {
        for (Property& p : o->properties())
            apply(p);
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
    for (const Name& n : list) {
        // Hidden properties are still found: the flags can make them visible again.
        if (Property* p = o->findOwn(n, m.version()))
            apply(*p);
    }
    return Value();
}

Value asNativeStub(Call&) {
    return Value();
}

// ASnative(table, index): a few movies reach built-ins by number; unknown entries do nothing.
Value asNative(Call& c) {
    Machine& m = c.machine;
    int table = c.int32(0);
    int index = c.int32(1);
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

void installGlobal(Machine& m, Object& global) {
    m.defineMethod(&global, u"trace", globalTrace, attr::DontEnum);
    m.defineValue(&global, u"NaN", Value(std::nan("")), attr::Hidden);
    m.defineValue(&global, u"Infinity", Value(INFINITY), attr::Hidden);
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
