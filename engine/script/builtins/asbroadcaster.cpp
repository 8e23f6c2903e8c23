// AsBroadcaster: gives an object a listener list (`_listeners`) and the methods addListener,
// removeListener and broadcastMessage, the same function objects for every broadcaster.
#include "engine/script/builtins/builtins.h"
#include "engine/script/machine.h"

namespace engine::script {

namespace {

Name listenersName(Machine& m) {
    return m.name(u"_listeners");
}

ArrayObject* listenersOf(Machine& m, Object* o) {
    return o ? dynamic_cast<ArrayObject*>(m.get(o, listenersName(m)).asObject()) : nullptr;
}

Value addListener(Call& c) {
    ArrayObject* list = listenersOf(c.machine, c.thisObject());
    if (!list)
        return Value(true);
    // Adding a listener twice keeps one entry, moved to the end.
    auto& items = list->items;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (Machine::strictEquals(*it, c.arg(0))) {
            items.erase(it);
            break;
        }
    }
    if (items.size() < c.machine.limits().arrayLength)
        items.push_back(c.arg(0));
    return Value(true);
}

Value removeListener(Call& c) {
    ArrayObject* list = listenersOf(c.machine, c.thisObject());
    if (!list)
        return Value(false);
    auto& items = list->items;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (Machine::strictEquals(*it, c.arg(0))) {
            items.erase(it);
            return Value(true);
        }
    }
    return Value(false);
}

bool broadcast(Machine& m, Object* source, Name method, std::span<const Value> args) {
    ArrayObject* list = listenersOf(m, source);
    if (!list)
        return false;
    // Listeners added or removed by a handler take effect from the next broadcast.
    std::vector<Value> listeners = list->items;
    for (const Value& l : listeners) {
        if (!l.isNullish())
            m.callMethod(l, method, args);
    }
    return !listeners.empty();
}

Value broadcastMessageMethod(Call& c) {
    if (c.count() == 0)
        return Value();
    Machine& m = c.machine;
    bool any = broadcast(m, c.thisObject(), m.name(c.string(0)), c.args.subspan(1));
    return any ? Value(true) : Value();
}

Value initialize(Call& c) {
    initializeBroadcaster(c.machine, c.arg(0).asObject());
    return Value();
}

Value broadcasterCtor(Call&) {
    return Value();
}

} // namespace

void initializeBroadcaster(Machine& m, Object* target) {
    if (!target)
        return;
    Value ctor = m.get(m.global(), m.name(u"AsBroadcaster"));
    Object* b = ctor.asObject();
    if (!b)
        return;
    for (const char16_t* method : {u"broadcastMessage", u"addListener", u"removeListener"}) {
        Name n = m.name(QStringView(method));
        m.set(target, n, m.get(b, n));
        if (Property* p = target->findOwn(n, m.version()))
            p->attrs |= attr::DontEnum;
    }
    Name list = listenersName(m);
    m.set(target, list, Value(static_cast<Object*>(m.newArray())));
    if (Property* p = target->findOwn(list, m.version()))
        p->attrs |= attr::DontEnum;
}

void broadcastMessage(Machine& m, Object* source, Name method, std::span<const Value> args) {
    broadcast(m, source, method, args);
}

void installAsBroadcaster(Machine& m, Object& global) {
    NativeFunction* ctor = m.newClass(broadcasterCtor, nullptr);
    m.defineMethod(ctor, u"broadcastMessage", broadcastMessageMethod);
    m.defineMethod(ctor, u"addListener", addListener);
    m.defineMethod(ctor, u"removeListener", removeListener);
    m.defineMethod(ctor, u"initialize", initialize);
    m.defineValue(&global, u"AsBroadcaster", Value(static_cast<Object*>(ctor)));
}

} // namespace engine::script
