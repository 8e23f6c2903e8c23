// The own-property table and the array representation.
#include "engine/script/object.h"

#include "engine/script/function.h"
#include "engine/script/machine.h"

#include <cmath>

namespace engine::script {

namespace {
constexpr size_t kIndexFrom = 8; // tables this small are searched linearly

size_t slotOf(const NameRep* folded, size_t mask) {
    auto h = reinterpret_cast<uintptr_t>(folded);
    h ^= h >> 17;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & mask;
}
} // namespace

void Object::trace(Tracer& t) {
    t.mark(proto_);
    for (const Property& p : props_) {
        t.mark(p.value);
        if (p.getter)
            t.mark(p.getter);
        if (p.setter)
            t.mark(p.setter);
    }
    for (const Watch& w : watches_) {
        if (w.callback)
            t.mark(w.callback);
        t.mark(w.userData);
    }
}

// The link follows its own rules. SWF 5 loses it to any "from version N on" flag; SWF 6 to
// the 7-and-up flag. Lookups in SWF 7 and later keep it whatever the flags; for-in and
// isPrototypeOf there lose it to the flag of the next version (7 to 8-and-up, 8 to 9-and-up).
// The SWF 6 exclusion never cuts it.
bool Object::protoLinkVisible(int version, bool listing) const {
    uint16_t cuts = 0;
    if (version <= 5)
        cuts = attr::Version6Up | attr::Version7Up | attr::Version8Up | attr::Version9Up;
    else if (version == 6)
        cuts = attr::Version7Up;
    else if (listing && version == 7)
        cuts = attr::Version8Up;
    else if (listing && version == 8)
        cuts = attr::Version9Up;
    return !(protoAttrs_ & cuts);
}

Property* Object::findOwn(Name name, int version) {
    const NameRep* f = name.folded();
    if (index_.empty()) {
        for (Property& p : props_) {
            if (p.name.folded() == f && (version < 7 || p.name == name))
                return &p;
        }
        return nullptr;
    }
    size_t mask = index_.size() - 1;
    for (size_t s = slotOf(f, mask);; s = (s + 1) & mask) {
        int32_t i = index_[s];
        if (i < 0)
            return nullptr;
        Property& p = props_[static_cast<size_t>(i)];
        if (p.name.folded() == f && (version < 7 || p.name == name))
            return &p;
    }
}

Property& Object::put(Name name, const Value& v, uint16_t attrs) {
    // An exact match is replaced in place; names differing only in case stay apart so that
    // SWF 7 movies see both.
    if (Property* p = findOwn(name, 7)) {
        p->value = v;
        stampNan(p->value);
        p->getter = p->setter = nullptr;
        p->attrs = attrs;
        return *p;
    }
    props_.push_back(Property{name, stampedNan(v), nullptr, nullptr, attrs});
    if (props_.size() > kIndexFrom) {
        if (props_.size() * 2 > index_.size()) {
            reindex();
        } else {
            size_t mask = index_.size() - 1;
            size_t s = slotOf(name.folded(), mask);
            while (index_[s] >= 0)
                s = (s + 1) & mask;
            index_[s] = static_cast<int32_t>(props_.size() - 1);
        }
    }
    return props_.back();
}

bool Object::removeOwn(Name name, int version) {
    for (size_t i = 0; i < props_.size(); ++i) {
        const Property& p = props_[i];
        if (p.name.folded() == name.folded() && (version < 7 || p.name == name)) {
            props_.erase(props_.begin() + static_cast<std::ptrdiff_t>(i));
            reindex();
            return true;
        }
    }
    return false;
}

void Object::reindex() {
    if (props_.size() <= kIndexFrom) {
        index_.clear();
        return;
    }
    size_t cap = 16;
    while (cap < props_.size() * 4)
        cap *= 2;
    index_.assign(cap, -1);
    size_t mask = cap - 1;
    for (size_t i = 0; i < props_.size(); ++i) {
        size_t s = slotOf(props_[i].name.folded(), mask);
        while (index_[s] >= 0)
            s = (s + 1) & mask;
        index_[s] = static_cast<int32_t>(i);
    }
}

// ---- ArrayObject

static bool isLengthName(Name n) {
    return n.folded()->str.text() == QLatin1String("length");
}

bool ArrayObject::hookGet(Machine& m, Name n, Value& out) {
    if (n.index() >= 0)
        return hookGetIndex(m, static_cast<uint32_t>(n.index()), out);
    if (isLengthName(n) && (m.version() < 7 || n.text() == QLatin1String("length"))) {
        out = Value(static_cast<double>(items.size()));
        // The own property keeps what a script last wrote to it; that reads back as written
        // while the elements still number what it says.
        if (const Property* p = findOwn(n, 7);
            p && !p->value.isUndefined() && !p->value.isObject()) {
            const double wrote = m.toNumber(p->value);
            if (static_cast<double>(toInt32(wrote)) == static_cast<double>(items.size()))
                out = p->value;
        }
        return true;
    }
    return false;
}

bool ArrayObject::hookSet(Machine& m, Name n, const Value& v) {
    if (n.index() >= 0)
        return hookSetIndex(m, static_cast<uint32_t>(n.index()), v);
    if (isLengthName(n) && (m.version() < 7 || n.text() == QLatin1String("length"))) {
        setLength(m, m.toNumber(v));
        if (Property* p = findOwn(n, 7)) {
            p->value = v;
            stampNan(p->value);
        }
        return true;
    }
    return false;
}

bool ArrayObject::hookGetIndex(Machine&, uint32_t i, Value& out) {
    if (i >= items.size())
        return false; // holes fall through to the table and the prototype
    out = items[i];
    return true;
}

bool ArrayObject::hookSetIndex(Machine& m, uint32_t i, const Value& v) {
    if (i >= m.limits().arrayLength) {
        return false; // far indexes become ordinary properties
    }
    if (i >= items.size())
        items.resize(i + 1);
    items[i] = v;
    stampNan(items[i]);
    return true;
}

void ArrayObject::hookKeys(Machine& m, std::vector<Name>& out) {
    for (uint32_t i = 0; i < items.size(); ++i)
        out.push_back(m.name(QString::number(i)));
}

bool ArrayObject::hookDelete(Machine&, Name n, bool& deleted) {
    // `length` itself is the table's (hidden and permanent unless ASSetPropFlags says
    // otherwise).
    if (n.index() >= 0 && static_cast<uint32_t>(n.index()) < items.size()) {
        items[static_cast<size_t>(n.index())] = Value();
        deleted = true;
        return true;
    }
    return false;
}

void ArrayObject::trace(Tracer& t) {
    Object::trace(t);
    for (const Value& v : items)
        t.mark(v);
}

void ArrayObject::setLength(Machine& m, double length) {
    // The player takes the length as a 32-bit integer (Infinity and NaN are 0, 2^32 + 1 is 1);
    // a negative one leaves no elements.
    length = toInt32(length);
    if (length < 0)
        length = 0;
    if (length > m.limits().arrayLength)
        length = m.limits().arrayLength;
    items.resize(static_cast<size_t>(length));
}

} // namespace engine::script
