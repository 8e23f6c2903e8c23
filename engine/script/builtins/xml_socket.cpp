// XMLSocket: a connection to a server that trades XML documents. This player opens no sockets,
// so a connection never starts; the class is there for the scripts that build and inspect it.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"

namespace engine::script {

namespace {

Value socketCtor(Call&) {
    return Value();
}

// connect(host, port): false, as the player answers when it cannot start the connection.
Value socketConnect(Call&) {
    return Value(false);
}

Value socketNothing(Call&) {
    return Value();
}

// onData(text): the text as a new XML document, handed to onXML.
Value socketOnData(Call& c) {
    Machine& m = c.machine;
    Object* self = c.thisObject();
    if (!self)
        return Value();
    Value src = c.arg(0);
    Value doc = m.construct(m.get(m.global(), m.name(u"XML")), std::span<const Value>(&src, 1));
    return m.callMethod(Value(self), m.name(u"onXML"), std::span<const Value>(&doc, 1));
}

} // namespace

void installXmlSocket(Machine& m, Object& global) {
    Object* proto = m.newObject();
    NativeFunction* ctor = m.newClass(socketCtor, proto);
    m.defineMethod(proto, u"connect", socketConnect);
    m.defineMethod(proto, u"send", socketNothing);
    m.defineMethod(proto, u"close", socketNothing);
    // onData is written in script in the player, so it carries a prototype of its own.
    NativeFunction* onData = m.defineMethod(proto, u"onData", socketOnData);
    Object* dataProto = m.newObject();
    dataProto->put(m.name(u"constructor"), Value(static_cast<Object*>(onData)), attr::Hidden);
    onData->put(m.name(u"prototype"), Value(dataProto), attr::Hidden);
    m.defineValue(&global, u"XMLSocket", Value(static_cast<Object*>(ctor)));
}

} // namespace engine::script
