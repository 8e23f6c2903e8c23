// String: the constructor (a conversion when called, a box with its length under `new`),
// fromCharCode and the methods, which work on the string form of any `this`.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"
#include "engine/script/machine_impl.h"

#include <algorithm>
#include <cmath>

namespace engine::script {

namespace {

// ECMAScript ToInteger, kept as a double so huge values clamp instead of wrapping.
double toInteger(double n) {
    if (std::isnan(n))
        return 0;
    return std::trunc(n);
}

qsizetype clampIndex(double n, qsizetype length) {
    if (n <= 0)
        return 0;
    if (n >= static_cast<double>(length))
        return length;
    return static_cast<qsizetype>(n);
}

QString thisText(Call& c) {
    if (c.thisValue.isString())
        return c.thisValue.text();
    if (auto* box = thisAs<BoxedPrimitive>(c); box && box->primitive.isString())
        return box->primitive.text();
    return c.machine.toString(c.thisValue).text();
}

Value makeArray(Machine& m, std::vector<Value> items) {
    return Value(static_cast<Object*>(m.newArray(std::move(items))));
}

Value stringCtor(Call& c) {
    String s = c.count() > 0 ? c.machine.toString(c.arg(0)) : String();
    if (!c.constructing)
        return Value(s);
    auto* box = constructedAs<BoxedPrimitive>(c, c.machine.builtins().stringProto, Value(s));
    box->put(c.machine.name(u"length"), Value(static_cast<double>(s.size())), attr::Hidden);
    return Value(static_cast<Object*>(box));
}

Value stringFromCharCode(Call& c) {
    QString out;
    out.reserve(static_cast<qsizetype>(c.count()));
    // Before SWF 6 strings are bytes: a code above 255 gives its two bytes, high first.
    const bool bytes = c.version() < 6;
    for (size_t i = 0; i < c.count(); ++i) {
        // Code units are 16 bits; 0 ends the string as the player's C strings do.
        auto unit = static_cast<char16_t>(toUint32(c.number(i)) & 0xFFFF);
        if (bytes && unit > 0xFF) {
            out += QChar(static_cast<char16_t>(unit >> 8));
            unit &= 0xFF;
        }
        if (unit == 0)
            break;
        out += QChar(unit);
    }
    return Value(out);
}

Value stringToString(Call& c) {
    if (c.thisValue.isString())
        return c.thisValue;
    if (auto* box = thisAs<BoxedPrimitive>(c); box && box->primitive.isString())
        return box->primitive;
    // Any other object (a clip too) gives its string form; a primitive gives nothing.
    if (c.thisValue.isObject())
        return Value(c.machine.toString(c.thisValue));
    return Value();
}

Value stringCharAt(Call& c) {
    QString s = thisText(c);
    double i = toInteger(c.number(0));
    if (i < 0 || i >= static_cast<double>(s.size()))
        return Value(String());
    return Value(QString(s[static_cast<qsizetype>(i)]));
}

Value stringCharCodeAt(Call& c) {
    QString s = thisText(c);
    double i = toInteger(c.number(0));
    if (i < 0 || i >= static_cast<double>(s.size()))
        return Value(std::nan(""));
    return Value(static_cast<double>(s[static_cast<qsizetype>(i)].unicode()));
}

Value stringConcat(Call& c) {
    QString s = thisText(c);
    for (size_t i = 0; i < c.count(); ++i) {
        s += c.machine.toString(c.arg(i)).text();
        if (s.size() > c.machine.limits().stringLength)
            throw ScriptAbort{QStringLiteral("A script in this movie built a string too long")};
    }
    return Value(s);
}

Value stringIndexOf(Call& c) {
    QString s = thisText(c);
    QString search = c.string(0).text();
    qsizetype start = c.count() > 1 ? clampIndex(toInteger(c.number(1)), s.size()) : 0;
    return Value(static_cast<double>(s.indexOf(search, start)));
}

Value stringLastIndexOf(Call& c) {
    QString s = thisText(c);
    QString search = c.string(0).text();
    qsizetype start = s.size();
    if (c.count() > 1) {
        // NaN counts as 0 here, not as the end.
        double n = toInteger(c.number(1));
        if (n < 0)
            return Value(-1);
        start = clampIndex(n, s.size());
    }
    return Value(static_cast<double>(s.lastIndexOf(search, start)));
}

// substr and substring read their arguments as 32-bit integers (Infinity and NaN are 0).
Value stringSubstr(Call& c) {
    QString s = thisText(c);
    const qsizetype length = s.size();
    qsizetype start = c.int32(0);
    if (start < 0)
        start = std::max<qsizetype>(0, length + start);
    start = std::min(start, length);
    qsizetype count = length - start;
    if (c.count() > 1 && !c.arg(1).isUndefined()) {
        qsizetype n = c.int32(1);
        // A negative length counts back from the string's length, and gives nothing when
        // that would reach the end.
        if (n < 0) {
            n += length;
            if (start + n >= length)
                n = 0;
        }
        count = std::clamp<qsizetype>(n, 0, length - start);
    }
    return Value(s.mid(start, count));
}

Value stringSubstring(Call& c) {
    QString s = thisText(c);
    qsizetype a = clampIndex(c.int32(0), s.size());
    // A start at or past the end gives nothing, whatever the end.
    if (a >= s.size())
        return Value(String());
    qsizetype b = s.size();
    if (c.count() > 1 && !c.arg(1).isUndefined())
        b = clampIndex(c.int32(1), s.size());
    if (a > b)
        std::swap(a, b);
    return Value(s.mid(a, b - a));
}

Value stringSlice(Call& c) {
    // With nothing to say where to start, slice gives nothing.
    if (c.count() == 0)
        return Value();
    QString s = thisText(c);
    const auto length = static_cast<double>(s.size());
    auto relative = [&](double n) {
        n = toInteger(n);
        return n < 0 ? std::max(length + n, 0.0) : std::min(n, length);
    };
    double a = relative(c.number(0));
    double b = c.count() > 1 && !c.arg(1).isUndefined() ? relative(c.number(1)) : length;
    if (b <= a)
        return Value(String());
    return Value(s.mid(static_cast<qsizetype>(a), static_cast<qsizetype>(b - a)));
}

Value stringSplit(Call& c) {
    Machine& m = c.machine;
    QString s = thisText(c);
    const bool old = c.version() < 6;
    std::vector<Value> parts;
    if (c.count() == 0 || c.arg(0).isUndefined()) {
        parts.emplace_back(s);
        return makeArray(m, std::move(parts));
    }
    QString separator = c.string(0).text();
    double limit = INFINITY;
    if (c.count() > 1 && !c.arg(1).isUndefined())
        limit = toInt32(c.number(1)); // through a 32-bit integer: Infinity and NaN give 0
    auto full = [&] { return static_cast<double>(parts.size()) >= limit; };
    if (s.isEmpty()) {
        // The empty string splits into one empty string (from SWF 6 whatever the limit),
        // except by "" from SWF 6.
        if ((old && !full()) || (!old && !separator.isEmpty()))
            parts.emplace_back(s);
        return makeArray(m, std::move(parts));
    }
    if (separator.isEmpty()) {
        // SWF 5 keeps the string whole; later versions split it into its characters.
        if (old) {
            if (!full())
                parts.emplace_back(s);
        } else {
            for (qsizetype i = 0; i < s.size() && !full(); ++i)
                parts.emplace_back(QString(s[i]));
        }
        return makeArray(m, std::move(parts));
    }
    qsizetype from = 0;
    while (!full()) {
        qsizetype at = s.indexOf(separator, from);
        if (at < 0) {
            parts.emplace_back(s.mid(from));
            break;
        }
        parts.emplace_back(s.mid(from, at - from));
        from = at + separator.size();
    }
    return makeArray(m, std::move(parts));
}

Value stringToUpperCase(Call& c) {
    return Value(thisText(c).toUpper());
}
Value stringToLowerCase(Call& c) {
    return Value(thisText(c).toLower());
}

} // namespace

void installString(Machine& m, Object& global) {
    Object* proto = m.newObject();
    NativeFunction* ctor = m.newClass(stringCtor, proto);
    m.builtins().stringProto = proto;
    m.builtins().stringCtor = ctor;
    m.defineMethod(ctor, u"fromCharCode", stringFromCharCode);
    m.defineMethod(proto, u"valueOf", stringToString);
    m.defineMethod(proto, u"toString", stringToString);
    m.defineMethod(proto, u"toUpperCase", stringToUpperCase);
    m.defineMethod(proto, u"toLowerCase", stringToLowerCase);
    m.defineMethod(proto, u"charAt", stringCharAt);
    m.defineMethod(proto, u"charCodeAt", stringCharCodeAt);
    m.defineMethod(proto, u"concat", stringConcat);
    m.defineMethod(proto, u"indexOf", stringIndexOf);
    m.defineMethod(proto, u"lastIndexOf", stringLastIndexOf);
    m.defineMethod(proto, u"slice", stringSlice);
    m.defineMethod(proto, u"substring", stringSubstring);
    m.defineMethod(proto, u"split", stringSplit);
    m.defineMethod(proto, u"substr", stringSubstr);
    m.defineValue(&global, u"String", Value(static_cast<Object*>(ctor)));
}

} // namespace engine::script
