// Array: the constructor and Array.prototype's methods. The methods work on ArrayObject's
// elements directly and on any other object through its `length` and index properties.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"
#include "engine/script/machine_impl.h"
#include "engine/script/ordered_sort.h"

#include <cmath>
#include <optional>

namespace engine::script {

namespace {

enum SortFlag : int {
    CaseInsensitive = 1,
    Descending = 2,
    UniqueSort = 4,
    ReturnIndexedArray = 8,
    Numeric = 16,
};

// Reads and writes the elements of `this`, whatever kind of object it is.
class Elements {
  public:
    Elements(Machine& m, Object* o) : m_(m), o_(o), a_(dynamic_cast<ArrayObject*>(o)) {}

    bool valid() const { return o_ != nullptr; }
    ArrayObject* array() const { return a_; }

    uint32_t length() {
        if (a_)
            return a_->length();
        if (!o_)
            return 0;
        double n = m_.toNumber(m_.get(o_, m_.name(u"length")));
        if (!(n > 0))
            return 0;
        return static_cast<uint32_t>(std::min(n, static_cast<double>(m_.limits().arrayLength)));
    }
    Value at(uint32_t i) {
        if (a_ && i < a_->items.size())
            return a_->items[i];
        return o_ ? m_.get(o_, m_.name(QString::number(i))) : Value();
    }
    void set(uint32_t i, const Value& v) {
        if (a_ && i < m_.limits().arrayLength) {
            if (i >= a_->items.size())
                a_->items.resize(i + 1);
            a_->items[i] = v;
        } else if (o_) {
            m_.set(o_, m_.name(QString::number(i)), v);
        }
    }
    void remove(uint32_t i) {
        if (o_ && !a_)
            m_.remove(o_, m_.name(QString::number(i)));
    }
    void setLength(uint32_t n) {
        if (a_)
            a_->setLength(m_, n);
        else if (o_)
            m_.set(o_, m_.name(u"length"), Value(static_cast<double>(n)));
    }
    std::vector<Value> all() {
        if (a_)
            return a_->items;
        std::vector<Value> out;
        uint32_t n = length();
        out.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            out.push_back(at(i));
        return out;
    }
    void replaceAll(std::vector<Value> items) {
        if (a_) {
            a_->items = std::move(items);
            return;
        }
        uint32_t old = length();
        for (uint32_t i = 0; i < items.size(); ++i)
            set(i, items[i]);
        for (auto i = static_cast<uint32_t>(items.size()); i < old; ++i)
            remove(i);
        setLength(static_cast<uint32_t>(items.size()));
    }

  private:
    Machine& m_;
    Object* o_;
    ArrayObject* a_;
};

Value arrayValue(ArrayObject* a) {
    return Value(static_cast<Object*>(a));
}

// A relative position as slice and splice read it: negative counts from the end.
uint32_t relativeIndex(double n, uint32_t length) {
    if (std::isnan(n))
        return 0;
    n = std::trunc(n);
    if (n < 0)
        return static_cast<uint32_t>(std::max(0.0, length + n));
    return static_cast<uint32_t>(std::min(n, static_cast<double>(length)));
}

Value arrayCtor(Call& c) {
    Machine& m = c.machine;
    ArrayObject* a = c.constructing ? constructedAs<ArrayObject>(c, m.builtins().arrayProto)
                                    : m.newScriptArray();
    if (c.constructing)
        a->put(m.name(u"length"), Value(), attr::Hidden);
    if (c.count() == 1 && c.arg(0).isNumber()) {
        double n = c.arg(0).number();
        a->setLength(m, n);
    } else {
        a->items.assign(c.args.begin(), c.args.end());
    }
    return arrayValue(a);
}

QString joinElements(Machine& m, Elements& e, const QString& separator) {
    QString out;
    uint32_t n = e.length();
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0)
            out += separator;
        out += m.toString(e.at(i)).text();
        if (out.size() > m.limits().stringLength)
            throw ScriptAbort{QStringLiteral("A script in this movie built a string too long")};
    }
    return out;
}

Value arrayJoin(Call& c) {
    Elements e(c.machine, c.thisObject());
    if (!e.valid())
        return Value();
    // Only a missing separator means ","; an undefined one is written as undefined converts.
    QString separator = c.count() > 0 ? c.string(0).text() : QStringLiteral(",");
    return Value(joinElements(c.machine, e, separator));
}

Value arrayToString(Call& c) {
    Elements e(c.machine, c.thisObject());
    if (!e.valid())
        return Value();
    return Value(joinElements(c.machine, e, QStringLiteral(",")));
}

Value arrayPush(Call& c) {
    Elements e(c.machine, c.thisObject());
    if (!e.valid())
        return Value();
    uint32_t n = e.length();
    for (const Value& v : c.args)
        e.set(n++, v);
    if (!e.array())
        e.setLength(n);
    return Value(static_cast<double>(e.length()));
}

// On an object that is no array, pop, shift and unshift move the elements but leave its
// `length` as it was, as the player's do.
Value arrayPop(Call& c) {
    Elements e(c.machine, c.thisObject());
    uint32_t n = e.length();
    if (n == 0)
        return Value();
    Value last = e.at(n - 1);
    if (e.array())
        e.setLength(n - 1);
    else
        e.remove(n - 1);
    return last;
}

Value arrayShift(Call& c) {
    Elements e(c.machine, c.thisObject());
    if (!e.valid() || e.length() == 0)
        return Value();
    if (!e.array()) {
        uint32_t n = e.length();
        Value first = e.at(0);
        for (uint32_t i = 1; i < n; ++i)
            e.set(i - 1, e.at(i));
        return first;
    }
    std::vector<Value> items = e.all();
    Value first = items.front();
    items.erase(items.begin());
    e.replaceAll(std::move(items));
    return first;
}

Value arrayUnshift(Call& c) {
    Elements e(c.machine, c.thisObject());
    if (!e.valid())
        return Value();
    uint32_t n = e.length();
    if (n + c.count() > c.machine.limits().arrayLength)
        return Value(static_cast<double>(n));
    if (!e.array()) {
        const auto k = static_cast<uint32_t>(c.count());
        for (uint32_t i = n; i > 0; --i)
            e.set(i - 1 + k, e.at(i - 1));
        for (uint32_t i = 0; i < k; ++i)
            e.set(i, c.args[i]);
        return Value(static_cast<double>(e.length()));
    }
    std::vector<Value> items = e.all();
    items.insert(items.begin(), c.args.begin(), c.args.end());
    e.replaceAll(std::move(items));
    return Value(static_cast<double>(e.length()));
}

Value arrayReverse(Call& c) {
    Elements e(c.machine, c.thisObject());
    if (!e.valid())
        return Value();
    std::vector<Value> items = e.all();
    std::reverse(items.begin(), items.end());
    e.replaceAll(std::move(items));
    return c.thisValue;
}

Value arrayConcat(Call& c) {
    Machine& m = c.machine;
    Elements e(m, c.thisObject());
    std::vector<Value> items = e.all();
    for (const Value& v : c.args) {
        // Arrays given are spread one level; anything else is one element.
        if (auto* other = dynamic_cast<ArrayObject*>(v.asObject()))
            items.insert(items.end(), other->items.begin(), other->items.end());
        else
            items.push_back(v);
        if (items.size() > m.limits().arrayLength) {
            items.resize(m.limits().arrayLength);
            break;
        }
    }
    return arrayValue(m.newArray(std::move(items)));
}

Value arraySlice(Call& c) {
    Machine& m = c.machine;
    Elements e(m, c.thisObject());
    uint32_t n = e.length();
    uint32_t start = relativeIndex(c.number(0), n);
    uint32_t end = n;
    if (c.count() > 1 && !c.arg(1).isUndefined())
        end = relativeIndex(c.number(1), n);
    std::vector<Value> items;
    for (uint32_t i = start; i < end; ++i)
        items.push_back(e.at(i));
    return arrayValue(m.newArray(std::move(items)));
}

Value arraySplice(Call& c) {
    Machine& m = c.machine;
    Elements e(m, c.thisObject());
    if (!e.valid() || c.count() == 0 || c.arg(0).isUndefined())
        return Value();
    std::vector<Value> items = e.all();
    const auto n = static_cast<uint32_t>(items.size());
    uint32_t start = relativeIndex(c.number(0), n);
    uint32_t count = n - start;
    // An undefined count, like a missing or undefined start, changes nothing.
    if (c.count() > 1 && c.arg(1).isUndefined())
        return Value();
    if (c.count() > 1) {
        double d = c.number(1);
        // A negative count is refused like an undefined one.
        if (d < 0)
            return Value();
        if (std::isnan(d))
            d = 0;
        count = static_cast<uint32_t>(std::min(std::trunc(d), static_cast<double>(n - start)));
    }
    std::vector<Value> removed(items.begin() + start, items.begin() + start + count);
    items.erase(items.begin() + start, items.begin() + start + count);
    if (c.count() > 2 && items.size() + c.count() - 2 <= m.limits().arrayLength)
        items.insert(items.begin() + start, c.args.begin() + 2, c.args.end());
    e.replaceAll(std::move(items));
    return arrayValue(m.newArray(std::move(removed)));
}

// ---- sorting

// How two values compare under the flags: negative, zero or positive.
class Comparison {
  public:
    Comparison(Machine& m, Value function, int flags)
        : m_(m), fn_(std::move(function)), flags_(flags) {}

    int compare(const Value& a, const Value& b) {
        return fn_.isUndefined() ? builtin(a, b) : custom(a, b);
    }

  private:
    int custom(const Value& a, const Value& b) {
        Value args[2] = {a, b};
        double r = m_.toNumber(m_.call(fn_, Value(), std::span<const Value>(args, 2)));
        if (r < 0)
            return -1;
        if (r > 0)
            return 1;
        return 0;
    }

    int builtin(const Value& a, const Value& b) {
        if ((flags_ & Numeric) && a.isNumber() && b.isNumber()) {
            double x = a.number(), y = b.number();
            if (x < y)
                return -1;
            if (x > y)
                return 1;
            // NaN sorts after every number.
            if (std::isnan(x) != std::isnan(y))
                return std::isnan(x) ? 1 : -1;
            return 0;
        }
        QString x = m_.toString(a).text();
        QString y = m_.toString(b).text();
        int r = QString::compare(
            x, y, (flags_ & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }

    Machine& m_;
    Value fn_;
    int flags_;
};

// Sorts the elements as sort/sortOn do and applies the result. The player sorts every time and
// only then looks at the options: descending reverses the ascending order; a unique sort
// that ends with two equal neighbours leaves the array alone and answers 0.
template <class Compare, class KeyOf>
Value finishSort(Machine& m, Elements& e, const Value& self, std::vector<Value> items, int flags,
                 Compare compare, KeyOf keyOf) {
    std::vector<uint32_t> order(items.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto compareAt = [&](uint32_t x, uint32_t y) { return compare(items[x], items[y]); };
    // Small arrays in the player's own order of comparisons (scripts can see it); large ones
    // by a merge sort, which cannot take quadratic time.
    constexpr size_t kPlayerOrderLimit = 2048;
    if (order.size() <= kPlayerOrderLimit) {
        pivotSort(order, compareAt, order.size() * order.size() + 64);
    } else {
        mergeSort(order, [&](uint32_t x, uint32_t y) { return compareAt(x, y) < 0; });
    }
    if (flags & Descending)
        std::reverse(order.begin(), order.end());
    // Uniqueness is the player's own test on neighbours in the sorted order, by their string
    // forms, whatever a custom comparison said.
    if (flags & UniqueSort) {
        for (size_t k = 1; k < order.size(); ++k) {
            QString a = m.toString(keyOf(items[order[k - 1]])).text();
            QString b = m.toString(keyOf(items[order[k]])).text();
            auto sensitivity = (flags & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (QString::compare(a, b, sensitivity) == 0)
                return Value(0);
        }
    }
    if (flags & ReturnIndexedArray) {
        std::vector<Value> indexes;
        indexes.reserve(order.size());
        for (uint32_t i : order)
            indexes.emplace_back(static_cast<double>(i));
        return arrayValue(m.newArray(std::move(indexes)));
    }
    // Only the places whose element moved are written back: what the comparison added past
    // the end stays, and a place left as it was keeps whatever the comparison made of it.
    for (uint32_t i = 0; i < order.size(); ++i)
        if (order[i] != i)
            e.set(i, items[order[i]]);
    return self;
}

Value arraySort(Call& c) {
    Machine& m = c.machine;
    Elements e(m, c.thisObject());
    if (!e.valid())
        return Value();
    Value fn;
    int flags = 0;
    size_t next = 0;
    if (Object* f = c.arg(0).asObject(); f && f->isFunction()) {
        fn = c.arg(0);
        next = 1;
    }
    // Options are read from a number or a string; an object there is ignored.
    if (c.arg(next).isNumber() || c.arg(next).isString())
        flags = c.int32(next);
    Comparison comparison(m, fn, flags);
    return finishSort(
        m, e, c.thisValue, e.all(), flags,
        [&](const Value& a, const Value& b) { return comparison.compare(a, b); },
        [](const Value& v) { return v; });
}

Value arraySortOn(Call& c) {
    Machine& m = c.machine;
    Elements e(m, c.thisObject());
    if (!e.valid())
        return Value();
    // One field or an array of them, with one option word or an array of them.
    std::vector<Name> fields;
    std::vector<int> fieldFlags;
    if (auto* list = dynamic_cast<ArrayObject*>(c.arg(0).asObject())) {
        for (const Value& v : list->items)
            fields.push_back(m.name(m.toString(v)));
    } else if (c.count() > 0 && !c.arg(0).isUndefined()) {
        fields.push_back(m.name(c.string(0)));
    }
    if (fields.empty())
        return Value();
    int flags = 0;
    if (auto* list = dynamic_cast<ArrayObject*>(c.arg(1).asObject())) {
        for (const Value& v : list->items)
            fieldFlags.push_back(m.toInt32(v));
        if (fieldFlags.size() != fields.size())
            fieldFlags.clear();
    } else if (c.arg(1).isNumber() || c.arg(1).isString()) {
        flags = c.int32(1);
    }
    // With one word per field, each field's order is its own and the whole-sort options
    // (unique, indexed) come from the first field's word.
    int sortFlags = fieldFlags.empty() ? flags : (fieldFlags[0] & ~Descending);
    std::vector<Comparison> comparisons;
    for (size_t i = 0; i < fields.size(); ++i)
        comparisons.emplace_back(m, Value(), fieldFlags.empty() ? flags : fieldFlags[i]);
    auto field = [&](const Value& v, size_t i) {
        return v.isObject() ? m.get(v.object(), fields[i]) : Value();
    };
    return finishSort(
        m, e, c.thisValue, e.all(), sortFlags,
        [&](const Value& a, const Value& b) {
            for (size_t i = 0; i < fields.size(); ++i) {
                Value x = field(a, i);
                Value y = field(b, i);
                int r = comparisons[i].compare(x, y);
                if (!fieldFlags.empty() && (fieldFlags[i] & Descending))
                    r = -r;
                if (r != 0)
                    return r;
            }
            return 0;
        },
        [&](const Value& v) { return field(v, 0); });
}

} // namespace

void installArray(Machine& m, Object& global) {
    // Array.prototype is a plain object (it has no length of its own).
    Object* proto = m.builtins().arrayProto;
    if (!proto)
        proto = m.newObject();
    NativeFunction* ctor = m.newClass(arrayCtor, proto);
    m.builtins().arrayProto = proto;
    m.builtins().arrayCtor = ctor;
    m.defineMethod(proto, u"push", arrayPush);
    m.defineMethod(proto, u"pop", arrayPop);
    m.defineMethod(proto, u"concat", arrayConcat);
    m.defineMethod(proto, u"shift", arrayShift);
    m.defineMethod(proto, u"unshift", arrayUnshift);
    m.defineMethod(proto, u"slice", arraySlice);
    m.defineMethod(proto, u"join", arrayJoin);
    m.defineMethod(proto, u"splice", arraySplice);
    m.defineMethod(proto, u"toString", arrayToString);
    m.defineMethod(proto, u"sort", arraySort);
    m.defineMethod(proto, u"reverse", arrayReverse);
    m.defineMethod(proto, u"sortOn", arraySortOn);
    const struct {
        const char16_t* name;
        int value;
    } flags[] = {{u"CASEINSENSITIVE", CaseInsensitive},
                 {u"DESCENDING", Descending},
                 {u"UNIQUESORT", UniqueSort},
                 {u"RETURNINDEXEDARRAY", ReturnIndexedArray},
                 {u"NUMERIC", Numeric}};
    for (const auto& f : flags)
        m.defineValue(ctor, f.name, Value(f.value), 0);
    m.defineValue(&global, u"Array", Value(static_cast<Object*>(ctor)));
}

} // namespace engine::script
