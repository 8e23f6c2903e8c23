// Small pieces the built-in classes share: boxed primitives and the object a constructor
// hands back under `new`.
#pragma once

#include "engine/script/function.h"
#include "engine/script/machine.h"

#include <QString>

namespace engine::script {

// Gives a built-in function a prototype object of its own (prototype and its constructor
// hidden), as the player's functions written in its own script have: Camera.get,
// Object.prototype.toLocaleString and a few more.
inline void giveOwnPrototype(Machine& m, Object* fn) {
    Object* p = m.newObject();
    p->put(m.name(u"constructor"), Value(fn), attr::Hidden);
    fn->put(m.name(u"prototype"), Value(p), attr::Hidden);
}

// The object `new String("x")`, `new Number(5)` and `new Boolean(true)` make.
class BoxedPrimitive : public Object {
  public:
    BoxedPrimitive(Object* proto, Value primitive)
        : Object(proto), primitive(std::move(primitive)) {}
    QString className() const override {
        return primitive.isString()   ? QStringLiteral("String")
               : primitive.isNumber() ? QStringLiteral("Number")
                                      : QStringLiteral("Boolean");
    }
    // A String object converts to a string by its text directly: the player asks no toString
    // a script put on it (valueOf, for numbers and addition, is asked).
    bool hookPrimitive(Machine&, int hint, Value& out) override {
        if (!primitive.isString() || hint != 2)
            return false;
        out = primitive;
        return true;
    }
    Value primitive;
};

// Under `new`, the machine made a plain object (with __constructor__ and, before SWF 6,
// constructor on it) and passes it as `this`; a class with its own representation makes its
// object with the same prototype and takes those properties over.
template <class T, class... A> T* constructedAs(Call& c, Object* fallbackProto, A&&... args) {
    // Called as a plain function, `this` is whatever object the call came from: not ours.
    Object* fresh = c.constructing ? c.thisObject() : nullptr;
    Object* proto = fresh ? fresh->proto() : fallbackProto;
    T* made = c.machine.make<T>(proto, std::forward<A>(args)...);
    if (fresh) {
        for (const Property& p : fresh->properties()) {
            Property& copy = made->put(p.name, p.value, p.attrs);
            copy.getter = p.getter;
            copy.setter = p.setter;
        }
    }
    return made;
}

// `this` as a T, or null.
template <class T> T* thisAs(Call& c) {
    return dynamic_cast<T*>(c.thisObject());
}

} // namespace engine::script
