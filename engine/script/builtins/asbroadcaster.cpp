// AsBroadcaster: gives an object a listener list (`_listeners`) and the methods addListener,
// removeListener (AsBroadcaster's own function objects) and broadcastMessage (a new one each).
#include "engine/script/builtins/builtins.h"
#include "engine/script/machine.h"

#include <string_view>

namespace engine::script {

namespace {

Name listenersName(Machine& m) {
    return m.name(u"_listeners");
}

Value listenersOf(Machine& m, const Value& self) {
    return self.isObject() ? m.get(self.object(), listenersName(m)) : Value();
}

// The methods work through the script-visible list and its methods (removeListener, push,
// splice, length), as the player's do: a script overriding any of them is heard.
Value addListener(Call& c) {
    Machine& m = c.machine;
    Value self = c.thisValue;
    Value listener = c.arg(0);
    m.callMethod(self, m.name(u"removeListener"), std::span<const Value>(&listener, 1));
    Value list = listenersOf(m, self);
    if (list.isObject())
        m.callMethod(list, m.name(u"push"), std::span<const Value>(&listener, 1));
    return Value(true);
}

Value removeListener(Call& c) {
    Machine& m = c.machine;
    Value list = listenersOf(m, c.thisValue);
    Object* o = list.asObject();
    if (!o)
        return Value(false);
    double n = m.toNumber(m.get(o, m.name(u"length")));
    for (double i = 0; i < n && i < m.limits().arrayLength; ++i) {
        Value item = m.get(o, m.name(QString::number(i)));
        if (m.looseEquals(item, c.arg(0))) {
            Value args[2] = {Value(i), Value(1)};
            m.callMethod(list, m.name(u"splice"), args);
            return Value(true);
        }
    }
    return Value(false);
}

// Calls listener[method](args) on a copy of the list; false when there was no listener.
bool broadcast(Machine& m, const Value& self, Name method, std::span<const Value> args) {
    Object* o = listenersOf(m, self).asObject();
    if (!o)
        return false;
    // Listeners added or removed by a handler take effect from the next broadcast.
    std::vector<Value> listeners;
    if (auto* a = dynamic_cast<ArrayObject*>(o)) {
        listeners = a->items;
    } else {
        double n = m.toNumber(m.get(o, m.name(u"length")));
        for (double i = 0; i < n && i < m.limits().arrayLength; ++i)
            listeners.push_back(m.get(o, m.name(QString::number(i))));
    }
    // Empty slots (undefined or null) are no listeners.
    bool any = false;
    for (const Value& l : listeners) {
        if (l.isNullish())
            continue;
        any = true;
        m.callMethod(l, method, args);
    }
    return any;
}

Value broadcastMessageMethod(Call& c) {
    if (c.count() == 0)
        return Value();
    Machine& m = c.machine;
    bool any = broadcast(m, c.thisValue, m.name(c.string(0)), c.args.subspan(1));
    return any ? Value(true) : Value();
}

// The numbered built-in that broadcastMessage is.
constexpr int kNativeTable = 101;
constexpr int kBroadcastIndex = 12;

// The script's initialize takes addListener and removeListener from AsBroadcaster as they are
// now, and broadcastMessage by number through the movie's own ASnative (a movie that replaced
// ASnative gets what its replacement gives).
Value initialize(Call& c) {
    Machine& m = c.machine;
    Object* target = c.arg(0).asObject();
    initializeBroadcaster(m, target);
    if (!target)
        return Value();
    Value asNative = m.get(m.global(), m.name(u"ASnative"));
    Value args[2] = {Value(kNativeTable), Value(kBroadcastIndex)};
    Value fn = m.call(asNative, Value(), args);
    Name n = m.name(u"broadcastMessage");
    m.set(target, n, fn);
    if (Property* p = target->findOwn(n, m.version()))
        p->attrs |= attr::DontEnum;
    return Value();
}

Value broadcasterCtor(Call&) {
    return Value();
}

} // namespace

void initializeBroadcaster(Machine& m, Object* target) {
    if (!target)
        return;
    Object* b = m.get(m.global(), m.name(u"AsBroadcaster")).asObject();
    if (!b)
        return;
    // addListener and removeListener are AsBroadcaster's own; broadcastMessage is a new
    // function for every broadcaster.
    for (const char16_t* method : {u"broadcastMessage", u"addListener", u"removeListener"}) {
        Name n = m.name(QStringView(method));
        m.set(target, n,
              method[0] == u'b' ? Value(static_cast<Object*>(m.newNative(broadcastMessageMethod)))
                                : m.get(b, n));
        if (Property* p = target->findOwn(n, m.version()))
            p->attrs |= attr::DontEnum;
    }
    Name list = listenersName(m);
    m.set(target, list, Value(static_cast<Object*>(m.newArray())));
    if (Property* p = target->findOwn(list, m.version()))
        p->attrs |= attr::DontEnum;
}

void broadcastMessage(Machine& m, Object* source, Name method, std::span<const Value> args) {
    broadcast(m, Value(source), method, args);
}

void installAsBroadcaster(Machine& m, Object& global) {
    NativeFunction* ctor = m.newClass(broadcasterCtor, nullptr);
    m.registerNative(kNativeTable, kBroadcastIndex,
                     m.defineMethod(ctor, u"broadcastMessage", broadcastMessageMethod));
    m.defineMethod(ctor, u"addListener", addListener);
    m.defineMethod(ctor, u"removeListener", removeListener);
    // SWF 5 movies see the function but neither its prototype nor initialize.
    m.defineMethod(ctor, u"initialize", initialize, attr::Hidden | attr::Version6Up);
    if (Property* p = ctor->findOwn(m.name(u"prototype"), 7))
        p->attrs |= attr::Version6Up;
    m.defineValue(&global, u"AsBroadcaster", Value(static_cast<Object*>(ctor)));
}

} // namespace engine::script
