// Script objects: an ordered table of own properties, a prototype link and virtual hooks through
// which host classes (movie clips, text fields) answer and take properties themselves.
#pragma once

#include "engine/script/names.h"
#include "engine/script/value.h"

#include <cstdint>
#include <vector>

namespace engine::script {

class Machine;
class Function;
class Object;

// Property attributes. The values are ASSetPropFlags' own bits so the flags pass through as given.
namespace attr {
enum : uint16_t {
    DontEnum = 1,
    DontDelete = 2,
    ReadOnly = 4,
    // Version hiding: the property exists only for movies of these versions.
    Version5Up = 1 << 5, // the player's own (NaN and Infinity are no names to a SWF 4 movie)
    Version6Up = 1 << 7,
    NotVersion6 = 1 << 8,
    Version7Up = 1 << 10,
    Version8Up = 1 << 12,
    Version9Up = 1 << 13,
    Version10Up = 1 << 14,
    // Not ASSetPropFlags' own: the prototype chain's built-in defaults use this mask.
    Hidden = DontEnum | DontDelete,
    Versions =
        Version5Up | Version6Up | NotVersion6 | Version7Up | Version8Up | Version9Up | Version10Up,
};
// Whether a property with these attributes exists for a movie of this SWF version.
inline bool visibleIn(uint16_t a, int version) {
    if (!(a & Versions))
        return true;
    if ((a & Version5Up) && version < 5)
        return false;
    if ((a & Version6Up) && version < 6)
        return false;
    if ((a & NotVersion6) && version == 6)
        return false;
    if ((a & Version7Up) && version < 7)
        return false;
    if ((a & Version8Up) && version < 8)
        return false;
    if ((a & Version9Up) && version < 9)
        return false;
    if ((a & Version10Up) && version < 10)
        return false;
    return true;
}
} // namespace attr

// What the collector calls to keep objects alive.
class Cell;
class Tracer {
  public:
    virtual ~Tracer() = default;
    virtual void mark(Cell* c) = 0; // null is ignored
    void mark(const Value& v);
};

// Every collected thing. The machine owns all cells; `trace` marks what a cell references.
class Cell {
  public:
    virtual ~Cell() = default;
    virtual void trace(Tracer&) {}

  private:
    friend class Heap;
    friend class HeapAccess;
    Cell* next_ = nullptr;
    bool marked_ = false;
};

struct Property {
    Name name;
    Value value;
    Function* getter = nullptr; // addProperty: both set (setter may be null for read-only)
    Function* setter = nullptr;
    uint16_t attrs = 0;
    // How many of its getter, setter and watcher calls are running. Past the player's limit
    // (one for SWF 6 and older, so none re-enters) the property reads and takes its stored
    // value directly.
    uint8_t active = 0;
    bool accessor() const { return getter != nullptr; }
};

// A watch() callback on one property.
struct Watch {
    Name name;
    Function* callback = nullptr;
    Value userData;
    uint8_t running = 0; // calls of it running (on a property the object does not hold)
};

class Object : public Cell {
  public:
    explicit Object(Object* proto = nullptr) : hasProtoLink_(proto != nullptr), proto_(proto) {}

    // The __proto__ link is an own property kept beside the table (every lookup walks it):
    // present on every object made with a prototype, the oldest of its own properties (for-in
    // lists it last), hidden and permanent unless ASSetPropFlags says otherwise. Its value may
    // be anything a script stores; only an object continues the chain.
    Object* proto() const { return proto_.asObject(); }
    const Value& protoValue() const { return proto_; }
    bool hasProtoLink() const { return hasProtoLink_; }
    // Sets the link (null: the object has none).
    void setProto(Object* p) {
        proto_ = Value(p);
        if (!p)
            proto_ = Value();
        hasProtoLink_ = p != nullptr;
    }
    // A script's assignment: the link exists from now on, with the value as given; one made
    // afresh has no attributes.
    void setProtoValue(const Value& v) {
        if (!hasProtoLink_)
            protoAttrs_ = 0;
        proto_ = v;
        hasProtoLink_ = true;
    }
    // delete: the object inherits nothing; a later assignment makes a fresh link.
    void removeProtoLink() {
        proto_ = Value();
        hasProtoLink_ = false;
    }
    // The attributes of the __proto__ link itself, as ASSetPropFlags leaves them. A link its
    // version flags hide leads nowhere: lookups, for-in and isPrototypeOf stop at this object.
    uint16_t protoAttrs() const { return protoAttrs_; }
    void setProtoAttrs(uint16_t a) { protoAttrs_ = a; }
    // The prototype as lookups walk the chain for a movie of this version.
    Object* chainProto(int version) const {
        if (!(protoAttrs_ & attr::Versions)) [[likely]]
            return proto();
        return protoLinkVisible(version, false) ? proto() : nullptr;
    }
    // The prototype as for-in and isPrototypeOf walk the chain.
    Object* listingProto(int version) const {
        if (!(protoAttrs_ & attr::Versions)) [[likely]]
            return proto();
        return protoLinkVisible(version, true) ? proto() : nullptr;
    }

    // What `typeof` says and what the default toString writes ("[object Object]").
    virtual QString typeOf() const { return QStringLiteral("object"); }
    virtual QString className() const { return QStringLiteral("Object"); }
    virtual bool isFunction() const { return false; }
    // Movie clips answer true; the machine then uses the host for target-style access.
    virtual bool isClip() const { return false; }

    // Host hooks, consulted before the property table. Return true when handled.
    // `get`: the object supplies the value of `name` itself (e.g. _x, a child clip by name).
    virtual bool hookGet(Machine&, Name, Value&) { return false; }
    // `set`: the object takes the value itself (e.g. _x = 5); otherwise the table takes it.
    virtual bool hookSet(Machine&, Name, const Value&) { return false; }
    // Indexed fast paths (arrays); the default goes through names.
    virtual bool hookGetIndex(Machine&, uint32_t, Value&) { return false; }
    virtual bool hookSetIndex(Machine&, uint32_t, const Value&) { return false; }
    // Names the object supplies beyond its table, for for-in (appended after the table's).
    virtual void hookKeys(Machine&, std::vector<Name>&) {}
    // Deleting a hooked name: true when the hook handled it (result in `deleted`).
    virtual bool hookDelete(Machine&, Name, bool& deleted) {
        (void)deleted;
        return false;
    }
    // Conversion to a primitive before valueOf/toString are asked (clips give their path).
    // hint: 0 none, 1 number, 2 string.
    virtual bool hookPrimitive(Machine&, int hint, Value& out) {
        (void)hint;
        (void)out;
        return false;
    }
    // Host objects mark what they hold; call Object::trace from overrides.
    void trace(Tracer& t) override;

    // The own-property table. Lookups compare names by the version's case rule.
    Property* findOwn(Name name, int version);
    const Property* findOwn(Name name, int version) const {
        return const_cast<Object*>(this)->findOwn(name, version);
    }
    // Adds or replaces a plain value property (no setter, no watch, no read-only check).
    Property& put(Name name, const Value& v, uint16_t attrs = 0);
    // Removes an own property regardless of attributes.
    bool removeOwn(Name name, int version);
    // In insertion order (for-in walks them newest first).
    const std::vector<Property>& properties() const { return props_; }
    std::vector<Property>& properties() { return props_; }

    std::vector<Watch>& watches() { return watches_; }

  private:
    void reindex();
    bool protoLinkVisible(int version, bool listing) const;

    uint16_t protoAttrs_ = attr::Hidden; // first: these fit in the cell's tail
    bool hasProtoLink_;
    Value proto_;
    std::vector<Property> props_;
    std::vector<int32_t> index_; // open-addressed slots by folded name, only for larger tables
    std::vector<Watch> watches_;
};

// The array representation InitArray and `arguments` need; Array.prototype's methods live in
// builtins. Elements are stored densely; `length` and index names are hooked.
class ArrayObject : public Object {
  public:
    explicit ArrayObject(Object* proto) : Object(proto) {}

    QString className() const override { return QStringLiteral("Array"); }
    bool hookGet(Machine&, Name, Value&) override;
    bool hookSet(Machine&, Name, const Value&) override;
    bool hookGetIndex(Machine&, uint32_t, Value&) override;
    bool hookSetIndex(Machine&, uint32_t, const Value&) override;
    void hookKeys(Machine&, std::vector<Name>&) override;
    bool hookDelete(Machine&, Name, bool& deleted) override;
    void trace(Tracer& t) override;

    uint32_t length() const { return static_cast<uint32_t>(items.size()); }
    // Grows with undefined or truncates; bounded by the machine's allocation limit.
    void setLength(Machine& m, double length);
    void push(const Value& v) { items.push_back(v); }
    Value at(uint32_t i) const { return i < items.size() ? items[i] : Value(); }

    std::vector<Value> items;
};

inline void Tracer::mark(const Value& v) {
    if (v.isObject())
        mark(static_cast<Cell*>(v.object()));
}

} // namespace engine::script
