// flash.external.ExternalInterface: the page this player would talk to is never there, so
// only the class's XML helpers, which write values in the form the page would read, do work.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"
#include "engine/script/builtins/flash_package.h"
#include "engine/script/xml_parse.h"

#include <cmath>

namespace engine::script {

namespace {

// Values nested deeper than this are written as undefined: a structure holding itself ends.
constexpr int kMaxNesting = 64;

// escapeXml works on byte strings, so the text makes a round trip through UTF-8 and is turned back
// into a QString afterwards.
QString escapedText(const QString& s) {
    QByteArray utf8 = s.toUtf8();
    std::string out = escapeXml(std::string_view(utf8.constData(), utf8.size()));
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

// _escapeXML: the text with & < > " ' as entities; null for no text at all.
Value escapeArg(Machine& m, std::span<const Value> args) {
    // A missing argument and text that converts to "" both give null, not an empty string.
    if (args.empty())
        return Value::null();
    QString text = m.toString(args[0]).text();
    if (text.isEmpty())
        return Value::null();
    return Value(escapedText(text));
}

void writeValue(Machine& m, const Value& v, QString& out, int depth);

bool tooLong(Machine& m, const QString& out) {
    // This is checked before each member is written, so output stops growing once it passes half
    // the machine's string-length limit. The last member written may still carry it past that
    // mark.
    return out.size() > m.limits().stringLength / 2;
}

// A value's first `length` members (a string's are all undefined).
double lengthOf(Machine& m, const Value& v) {
    // The length is read through the ordinary get, so arrays, strings and objects with a numeric
    // length all answer. NaN, infinite and non-positive values give 0, and fractions round down: a
    // length of 3.7 writes members 0, 1 and 2.
    double n = m.toNumber(m.get(v, m.name(u"length")));
    return std::isfinite(n) && n > 0 ? std::floor(n) : 0;
}

void writeArray(Machine& m, const Value& v, QString& out, int depth) {
    out += QStringLiteral("<array>");
    double n = lengthOf(m, v);
    // The counter is a double so it can be compared with the floored length. Each id is the index
    // as the language writes it, so 0 becomes "0".
    for (double i = 0; i < n && !tooLong(m, out); ++i) {
        QString id = m.toString(Value(i)).text();
        out += QStringLiteral("<property id=\"") + id + QStringLiteral("\">");
        writeValue(m, m.get(v, m.name(id)), out, depth + 1);
        out += QStringLiteral("</property>");
    }
    out += QStringLiteral("</array>");
}

// The arguments of a call from the page: the members after the first (the function's name).
void writeArguments(Machine& m, const Value& v, QString& out, int depth) {
    out += QStringLiteral("<arguments>");
    double n = lengthOf(m, v);
    // Starting at 1 skips the function name at index 0. Each argument is written bare, with no
    // property wrapper or id.
    for (double i = 1; i < n && !tooLong(m, out); ++i)
        writeValue(m, m.get(v, m.name(m.toString(Value(i)).text())), out, depth + 1);
    out += QStringLiteral("</arguments>");
}

void writeObject(Machine& m, const Value& v, QString& out, int depth) {
    out += QStringLiteral("<object>");
    if (Object* o = v.asObject()) {
        // Members are written in the order the machine enumerates them.
        for (const Name& n : m.enumerate(o)) {
            if (tooLong(m, out))
                break;
            // The name is written as it is, unescaped.
            out += QStringLiteral("<property id=\"") + n.text() + QStringLiteral("\">");
            writeValue(m, m.get(o, n), out, depth + 1);
            out += QStringLiteral("</property>");
        }
    }
    out += QStringLiteral("</object>");
}

void writeValue(Machine& m, const Value& v, QString& out, int depth) {
    // The depth test comes first, so anything past the nesting limit is written as undefined
    // whatever its type.
    if (depth > kMaxNesting || v.isUndefined()) {
        out += QStringLiteral("<undefined/>");
    } else if (v.isNull()) {
        out += QStringLiteral("<null/>");
    } else if (v.isBoolean()) {
        out += v.boolean() ? QStringLiteral("<true/>") : QStringLiteral("<false/>");
    } else if (v.isNumber()) {
        out += QStringLiteral("<number>") + m.toString(v).text() + QStringLiteral("</number>");
    } else if (v.isString()) {
        // Strings get the same escaping as _escapeXML.
        Value text = escapeArg(m, std::span<const Value>(&v, 1));
        out += QStringLiteral("<string>") + m.toString(text).text() + QStringLiteral("</string>");
    } else if (v.asObject() && v.asObject()->isFunction()) {
        out += QStringLiteral("<null/>");
    } else if (!m.get(v, m.name(u"length")).isUndefined()) {
        writeArray(m, v, out, depth);
    } else {
        writeObject(m, v, out, depth);
    }
}

Value escapeXmlMethod(Call& c) {
    return escapeArg(c.machine, c.args);
}

enum Writer { ToXml, ArrayToXml, ArgumentsToXml, ObjectToXml };

Value writeMethod(Call& c) {
    Machine& m = c.machine;
    const Value& v = c.arg(0);
    QString out;
    // The magic number stored on each registered function picks the walk. A call with no callee
    // uses the general ToXml path.
    switch (c.callee ? static_cast<NativeFunction*>(c.callee)->magic : ToXml) {
    case ArrayToXml:
        writeArray(m, v, out, 0);
        break;
    case ArgumentsToXml:
        writeArguments(m, v, out, 0);
        break;
    case ObjectToXml:
        writeObject(m, v, out, 0);
        break;
    default:
        writeValue(m, v, out, 0);
    }
    return Value(out);
}

// The constructor does nothing and gives undefined. All the behaviour is in the static methods.
Value externalCtor(Call&) {
    return Value();
}

} // namespace

void installExternalInterface(Machine& m, Object& global) {
    (void)global;
    Object* external = flashPackage(m, u"external");
    Object* proto = m.newObject();
    NativeFunction* cls = m.newClass(externalCtor, proto);
    m.defineMethod(cls, u"_escapeXML", escapeXmlMethod);
    const struct {
        const char16_t* name;
        Writer which;
    } writers[] = {{u"_toXML", ToXml},
                   {u"_arrayToXML", ArrayToXml},
                   {u"_argumentsToXML", ArgumentsToXml},
                   {u"_objectToXML", ObjectToXml}};
    for (const auto& w : writers)
        m.defineMethod(cls, w.name, writeMethod, attr::Hidden, w.which);
    m.defineValue(external, u"ExternalInterface", Value(static_cast<Object*>(cls)), 0);
}

} // namespace engine::script
