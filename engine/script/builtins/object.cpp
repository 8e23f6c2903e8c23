// Object and Object.prototype.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/core_install.h"

#include "engine/script/machine.h"
#include "engine/script/machine_impl.h"

namespace engine::script {

namespace {

Value objectCtor(Call& c) {
    Machine& m = c.machine;
    if (c.count() > 0 && !c.arg(0).isNullish()) {
        if (Object* o = m.toObject(c.arg(0)))
            return Value(o);
    }
    if (c.constructing)
        return c.thisValue;
    // Called as a function with nothing to convert (nothing, undefined or null), Object gives
    // an object with no prototype at all: it converts as undefined does.
    return Value(m.make<Object>(nullptr));
}

Value addProperty(Call& c) {
    Machine& m = c.machine;
    Object* self = c.thisObject();
    String name = c.string(0);
    Object* getter = c.arg(1).asObject();
    Object* setterObj = c.arg(2).asObject();
    if (!self || name.isEmpty() || !getter || !getter->isFunction())
        return Value(false);
    Function* setter =
        setterObj && setterObj->isFunction() ? static_cast<Function*>(setterObj) : nullptr;
    Name n = m.name(name);
    if (n.same(m.name(u"__resolve"), m.version()))
        m.impl().resolveSeen = true;
    Property* p = m.findVisible(self, n);
    if (p) {
        // The value the property had stays stored under the accessor (a watcher sees it as
        // the old value; the accessor gives it while it cannot run).
        p->getter = static_cast<Function*>(getter);
        p->setter = setter;
    } else {
        Property& np = self->put(n, Value());
        np.getter = static_cast<Function*>(getter);
        np.setter = setter;
    }
    return Value(true);
}

Value hasOwnProperty(Call& c) {
    Machine& m = c.machine;
    Object* self = c.thisObject();
    if (!self || c.count() == 0)
        return Value(false);
    // The name is read as text (undefined names "undefined" from SWF 7); no property has
    // the empty name.
    String text = c.string(0);
    if (text.isEmpty())
        return Value(false);
    Name n = m.name(text);
    // Version flags hide nothing from it but the one that hides a property from SWF 6: it
    // judges that one as a SWF 6 movie would, whatever the movie's version.
    if (const Property* p = self->findOwn(n, m.version()))
        return Value(!(p->attrs & attr::NotVersion6));
    // Every object's prototype link is an own property.
    if (self->hasProtoLink() && n.same(m.impl().n.proto, m.version()))
        return Value(true);
    Value out;
    return Value(self->hookGet(m, n, out));
}

Value isPropertyEnumerable(Call& c) {
    Machine& m = c.machine;
    Object* self = c.thisObject();
    if (!self)
        return Value(false);
    Name n = m.name(c.string(0));
    if (Property* p = m.findVisible(self, n))
        return Value(!(p->attrs & attr::DontEnum));
    if (self->hasProtoLink() && n.same(m.impl().n.proto, m.version()))
        return Value(!(self->protoAttrs() & attr::DontEnum));
    return Value(false);
}

Value isPrototypeOf(Call& c) {
    Object* self = c.thisObject();
    Object* o = c.arg(0).asObject();
    if (!self || !o)
        return Value(false);
    int guard = 0;
    for (Object* p = o->listingProto(c.machine.version()); p && guard < 256;
         p = p->listingProto(c.machine.version()), ++guard)
        if (p == self)
            return Value(true);
    return Value(false);
}

Value objectToString(Call& c) {
    Object* self = c.thisObject();
    if (self && self->isFunction())
        return Value(QStringLiteral("[type Function]"));
    return Value(QStringLiteral("[object Object]"));
}

Value objectValueOf(Call& c) {
    return c.thisValue;
}

Value watch(Call& c) {
    Machine& m = c.machine;
    Object* self = c.thisObject();
    Object* cb = c.arg(1).asObject();
    if (!self || c.count() < 2 || !cb || !cb->isFunction())
        return Value(false);
    Name n = m.name(c.string(0));
    for (Watch& w : self->watches()) {
        if (w.name.same(n, m.version())) {
            w.callback = static_cast<Function*>(cb);
            w.userData = c.arg(2);
            return Value(true);
        }
    }
    self->watches().push_back(Watch{n, static_cast<Function*>(cb), c.arg(2), 0});
    return Value(true);
}

Value unwatch(Call& c) {
    Machine& m = c.machine;
    Object* self = c.thisObject();
    if (!self)
        return Value(false);
    Name n = m.name(c.string(0));
    // A watch on a property that addProperty made stays.
    if (Property* p = m.findVisible(self, n); p && p->accessor())
        return Value(false);
    auto& ws = self->watches();
    for (auto it = ws.begin(); it != ws.end(); ++it) {
        if (it->name.same(n, m.version())) {
            ws.erase(it);
            return Value(true);
        }
    }
    return Value(false);
}

} // namespace

void installObject(Machine& m, Object& global) {
    Builtins& b = m.builtins();
    Object* proto = b.objectProto;
    NativeFunction* ctor = m.newClass(objectCtor, proto);
    b.objectCtor = ctor;
    m.defineMethod(proto, u"addProperty", addProperty, attr::Hidden | attr::Version6Up);
    m.defineMethod(proto, u"hasOwnProperty", hasOwnProperty, attr::Hidden | attr::Version6Up);
    m.defineMethod(proto, u"isPropertyEnumerable", isPropertyEnumerable,
                   attr::Hidden | attr::Version6Up);
    m.defineMethod(proto, u"isPrototypeOf", isPrototypeOf, attr::Hidden | attr::Version6Up);
    m.defineMethod(proto, u"toString", objectToString);
    giveOwnPrototype(m, m.defineMethod(proto, u"toLocaleString", objectToString));
    m.defineMethod(proto, u"valueOf", objectValueOf);
    m.defineMethod(proto, u"watch", watch, attr::Hidden | attr::Version6Up);
    m.defineMethod(proto, u"unwatch", unwatch, attr::Hidden | attr::Version6Up);
    // Object's own properties are constant (Object.prototype's are not).
    m.addAttrsToAll(ctor, attr::ReadOnly);
    m.defineValue(&global, u"Object", Value(static_cast<Object*>(ctor)), attr::DontEnum);
}

} // namespace engine::script
