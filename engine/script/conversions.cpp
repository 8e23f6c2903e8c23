// Conversions, equality and comparison by the running SWF version.
#include "engine/script/machine.h"
#include "engine/script/machine_impl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine::script {

double Machine::toNumber(const Value& v) {
    switch (v.type()) {
    case Type::Undefined:
    case Type::Null:
        return version_ >= 7 ? std::nan("") : 0.0;
    case Type::Boolean:
        return v.boolean() ? 1 : 0;
    case Type::Number:
        return v.number();
    case Type::String: {
        if (version_ < 5) {
            // SWF 4 reads the number a string starts with ("101ABC" is 101), else 0.
            const QString& t = v.text();
            qsizetype i = 0, n = t.size();
            while (i < n && t[i].isSpace())
                ++i;
            QByteArray num;
            if (i < n && (t[i] == '-' || t[i] == '+'))
                num.append(static_cast<char>(t[i++].unicode()));
            bool digits = false;
            while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
                num.append(static_cast<char>(t[i++].unicode()));
                digits = true;
            }
            if (i < n && t[i] == '.') {
                num.append('.');
                ++i;
                while (i < n && t[i].unicode() >= '0' && t[i].unicode() <= '9') {
                    num.append(static_cast<char>(t[i++].unicode()));
                    digits = true;
                }
            }
            if (!digits)
                return 0.0;
            if (i + 1 < n && (t[i] == 'e' || t[i] == 'E')) {
                QByteArray ex("e");
                qsizetype k = i + 1;
                if (k < n && (t[k] == '-' || t[k] == '+'))
                    ex.append(static_cast<char>(t[k++].unicode()));
                if (k < n && t[k].unicode() >= '0' && t[k].unicode() <= '9') {
                    while (k < n && t[k].unicode() >= '0' && t[k].unicode() <= '9')
                        ex.append(static_cast<char>(t[k++].unicode()));
                    num.append(ex);
                }
            }
            return std::strtod(num.constData(), nullptr);
        }
        return stringToNumber(v.text(), version_);
    }
    case Type::Object: {
        Value p = toPrimitive(v, 1);
        if (version_ < 5 && p.isObject()) // SWF 4 then reads the object's text
            return toNumber(Value(toString(v)));
        if (p.isObject())
            return std::nan(""); // no primitive, or a clip
        return toNumber(p);
    }
    }
    return std::nan("");
}

String Machine::toString(const Value& v) {
    switch (v.type()) {
    case Type::Undefined:
        return version_ >= 7 ? String("undefined") : String();
    case Type::Null:
        return String("null");
    case Type::Boolean:
        // A SWF 4 movie writes its booleans as numbers.
        if (version_ < 5)
            return String(v.boolean() ? "1" : "0");
        return String(v.boolean() ? "true" : "false");
    case Type::Number:
        return String(numberToString(v.number()));
    case Type::String:
        return v.string();
    case Type::Object: {
        Value p = toPrimitive(v, 2);
        if (p.isObject())
            return String(v.object()->isFunction() ? "[type Function]" : "[type Object]");
        return toString(p);
    }
    }
    return String();
}

bool Machine::toBoolean(const Value& v) const {
    switch (v.type()) {
    case Type::Undefined:
    case Type::Null:
        return false;
    case Type::Boolean:
        return v.boolean();
    case Type::Number:
        return v.number() != 0 && !std::isnan(v.number());
    case Type::String: {
        if (version_ >= 7)
            return !v.text().isEmpty();
        // Before SWF 7 a string is true when it reads as a non-zero number.
        double n = stringToNumber(v.text(), version_);
        return n != 0 && !std::isnan(n);
    }
    case Type::Object:
        return true;
    }
    return false;
}

Value Machine::toPrimitive(const Value& v, int hint) {
    // The player asks one method only: valueOf for numbers and for addition (toString for a
    // Date), toString for strings. What valueOf gives back is taken when it is a primitive or
    // a clip (clips convert by their own rules), what toString gives only when it is a string;
    // anything else leaves the object itself, which then prints as "[type Object]" and counts
    // as NaN. A clip with no hint stays a clip.
    Object* o = v.asObject();
    if (!o)
        return v;
    if (o->isClip() && hint != 2)
        return v;
    Value hooked;
    if (o->hookPrimitive(*this, hint, hooked))
        return hooked;
    if (hint == 0 && version_ >= 6 && o->className() == QLatin1String("Date"))
        hint = 2;
    Value fn = get(o, hint == 2 ? impl_->n.toString : impl_->n.valueOf);
    // An object with no valueOf at all (its __proto__ taken away) reads as undefined; with
    // no toString it stays an object ("[type Object]").
    if (!fn.isObject() || !fn.object()->isFunction())
        return hint == 2 ? v : Value();
    {
        bool stopped = false;
        Value r = callConversion(fn, v, {}, &stopped);
        if (stopped)
            return v; // no primitive came out: "[type Object]"
        // toString counts only when it gives a string.
        if (hint == 2)
            return r.isString() ? r : v;
        if (r.isPrimitive())
            return r;
        if (Object* ro = r.asObject(); ro && ro->isClip())
            return r;
    }
    return v;
}

Object* Machine::toObject(const Value& v) {
    switch (v.type()) {
    case Type::Object:
        return v.object();
    case Type::Undefined:
    case Type::Null:
        return nullptr;
    default: {
        // A script's own class under the global name boxes the value from SWF 6; a name that
        // holds no function boxes it into nothing.
        Object* ctor = currentPrimitiveClass(v);
        if (!ctor && version_ >= 6)
            return nullptr;
        if (ctor) {
            Value r = construct(Value(static_cast<Object*>(ctor)), std::span<const Value>(&v, 1));
            if (Object* o = r.asObject())
                return o;
        }
        Object* proto = v.isString()   ? builtins_.stringProto
                        : v.isNumber() ? builtins_.numberProto
                                       : builtins_.booleanProto;
        return make<Object>(proto ? proto : builtins_.objectProto);
    }
    }
    return nullptr;
}

QString Machine::typeOf(const Value& v) {
    switch (v.type()) {
    case Type::Undefined:
        return QStringLiteral("undefined");
    case Type::Null:
        return QStringLiteral("null");
    case Type::Boolean:
        return QStringLiteral("boolean");
    case Type::Number:
        return QStringLiteral("number");
    case Type::String:
        return QStringLiteral("string");
    case Type::Object:
        return v.object()->typeOf();
    }
    return {};
}

bool Machine::strictEquals(const Value& a, const Value& b) {
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Type::Undefined:
    case Type::Null:
        return true;
    case Type::Boolean:
        return a.boolean() == b.boolean();
    case Type::Number:
        if (a.number() != a.number()) {
            // Only the same stored NaN equals itself.
            if (b.number() == b.number() || !nanHasIdentity(a.number()))
                return false;
            uint64_t x, y;
            double da = a.number(), db = b.number();
            std::memcpy(&x, &da, sizeof x);
            std::memcpy(&y, &db, sizeof y);
            return x == y;
        }
        return a.number() == b.number();
    case Type::String:
        return a.stringRep() == b.stringRep() || a.text() == b.text();
    case Type::Object:
        return a.object() == b.object();
    }
    return false;
}

bool Machine::looseEquals(const Value& a, const Value& b) {
    if (a.type() == b.type()) {
        // A clip and another object: the other one's valueOf may give the clip.
        Object* ca = a.asObject();
        Object* cb = b.asObject();
        if (ca && cb && ca != cb && ca->isClip() != cb->isClip()) {
            const Value& other = ca->isClip() ? b : a;
            Value p = toPrimitive(other, 1);
            return p.isObject() && p.object() == (ca->isClip() ? ca : cb);
        }
        // SWF 5 compares two objects (even one with itself) by what valueOf gives: two boxed
        // 1s are equal.
        if (ca && cb && version_ < 6) {
            Value pa = toPrimitive(a, 1);
            Value pb = toPrimitive(b, 1);
            if (pa.isObject() || pb.isObject())
                return strictEquals(pa, pb);
            return looseEquals(pa, pb);
        }
        return strictEquals(a, b);
    }
    if (a.isNullish() && b.isNullish())
        return true;
    if ((a.isNullish() && !b.isObject()) || (b.isNullish() && !a.isObject()))
        return false; // undefined and null equal no other primitive
    if (a.isNumber() && b.isString())
        return a.number() == toNumber(b);
    if (a.isString() && b.isNumber())
        return toNumber(a) == b.number();
    if (a.isBoolean())
        return looseEquals(Value(a.boolean() ? 1.0 : 0.0), b);
    if (b.isBoolean())
        return looseEquals(a, Value(b.boolean() ? 1.0 : 0.0));
    if (a.isObject() != b.isObject()) {
        const Value& o = a.isObject() ? a : b;
        const Value& other = a.isObject() ? b : a;
        // A clip equals no primitive, not even its path; another object compares by what
        // valueOf gives (so an object whose valueOf gives undefined, or that has none, equals
        // undefined and null). With no primitive, SWF 5 asks valueOf once more (reading it as
        // a number) before it fails.
        if (o.object()->isClip())
            return false;
        Value p = toPrimitive(o, 1);
        if (p.isObject()) {
            if (version_ < 6)
                (void)toNumber(o);
            return false;
        }
        return looseEquals(p, other);
    }
    return false;
}

int Machine::lessThan(const Value& a, const Value& b) {
    // An object whose valueOf gives no primitive is less and greater than nothing; the
    // right side is not converted once the left one failed.
    Value pa = toPrimitive(a, 1);
    if (pa.isObject() && !pa.object()->isClip())
        return 0;
    Value pb = toPrimitive(b, 1);
    if (pb.isObject() && !pb.object()->isClip())
        return 0;
    if (pa.isString() && pb.isString()) {
        // The empty string sorts after every other one.
        if (pa.text().isEmpty())
            return 0;
        if (pb.text().isEmpty())
            return 1;
        return pa.text() < pb.text() ? 1 : 0;
    }
    double x = toNumber(pa), y = toNumber(pb);
    if (std::isnan(x) || std::isnan(y))
        return -1;
    return x < y ? 1 : 0;
}

} // namespace engine::script
