// Error: a message and a name, toString giving the message.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/core_install.h"

#include "engine/script/machine.h"
#include "engine/script/machine_impl.h"

namespace engine::script {

namespace {

Value errorCtor(Call& c) {
    Machine& m = c.machine;
    // When Error is called without new, there is no object under construction, so a fresh object
    // is made on Error.prototype; Error("x") and new Error("x") therefore both give an error
    // object.
    Object* self = c.constructing ? c.thisObject() : nullptr;
    if (!self) {
        self = m.make<Object>(m.builtins().errorProto);
    }
    // A missing or undefined message leaves no own property, so reads fall through to
    // Error.prototype.message, which is "Error".
    if (c.count() > 0 && !c.arg(0).isUndefined())
        m.set(self, m.name(u"message"), c.arg(0));
    return Value(self);
}

Value errorToString(Call& c) {
    Machine& m = c.machine;
    Object* self = c.thisObject();
    // With no object as this, the fixed text "Error" is returned rather than a looked-up message.
    if (!self)
        return Value(QStringLiteral("Error"));
    return Value(m.toString(m.get(self, m.name(u"message"))));
}

} // namespace

void installError(Machine& m, Object& global) {
    Builtins& b = m.builtins();
    Object* proto = m.newObject();
    NativeFunction* ctor = m.newClass(errorCtor, proto);
    b.errorProto = proto;
    b.errorCtor = ctor;
    // Error.prototype's own properties are plain ones: enumerable and deletable.
    m.defineValue(proto, u"message", Value(QStringLiteral("Error")), 0);
    m.defineValue(proto, u"name", Value(QStringLiteral("Error")), 0);
    giveOwnPrototype(m, m.defineMethod(proto, u"toString", errorToString, 0));
    // DontEnum keeps the global Error out of enumeration of the global object.
    m.defineValue(&global, u"Error", Value(static_cast<Object*>(ctor)), attr::DontEnum);
}

} // namespace engine::script
