// Script values: undefined, null, boolean, number, string and object references in 16 bytes.
// Strings are immutable, reference counted and cheap to copy; objects belong to the machine's
// collector and are referenced by plain pointers (the collector runs only between action lists,
// when no C++ frame holds an unrooted object).
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <type_traits>
#include <utility>

namespace engine::script {

class Object;
struct NameRep;

// The shared body of a string value. `name` caches the interned property name of the text in
// the name table numbered `table`. A body made by concatenating long strings keeps its two
// halves (`left`, `right`) until its text is first read, so building a string piece by piece
// copies it once, not once a piece.
struct StrRep {
    int refs = 1;
    mutable const NameRep* name = nullptr;
    mutable uint64_t table = 0;
    mutable QString text;
    mutable StrRep* left = nullptr; // both set: a concatenation not yet flattened
    mutable StrRep* right = nullptr;
    qsizetype length = 0; // of a concatenation

    qsizetype size() const { return left ? length : text.size(); }
    const QString& flat() const {
        if (left)
            flatten();
        return text;
    }
    void flatten() const;
};

// An immutable, implicitly shared string.
class String {
  public:
    String();
    String(const QString& text);
    String(QString&& text);
    String(const char* latin1) : String(QString::fromLatin1(latin1)) {}
    explicit String(StrRep* adopt) : r_(adopt) {}
    String(const String& o) : r_(o.r_) { ++r_->refs; }
    String(String&& o) noexcept : r_(std::exchange(o.r_, emptyRep())) { ++o.r_->refs; }
    String& operator=(String o) noexcept {
        std::swap(r_, o.r_);
        return *this;
    }
    ~String() { release(r_); }

    const QString& text() const { return r_->flat(); }
    qsizetype size() const { return r_->size(); }
    bool isEmpty() const { return r_->size() == 0; }
    StrRep* rep() const { return r_; }
    bool operator==(const String& o) const { return r_ == o.r_ || text() == o.text(); }

    // a + b; long results share their halves until read.
    static String concat(const String& a, const String& b);

    static StrRep* emptyRep();
    static void release(StrRep* r) {
        if (--r->refs == 0)
            destroy(r);
    }

  private:
    static void destroy(StrRep* r);
    StrRep* r_;
};

enum class Type : uint8_t { Undefined, Null, Boolean, Number, String, Object };

class Value {
  public:
    Value() : t_(Type::Undefined), n_(0) {}
    // Every constructor writes the whole 8-byte payload: a copy then reads what was stored
    // in one piece (a partial write followed by a full read stalls the processor).
    Value(bool b) : t_(Type::Boolean), bits_(b ? 1 : 0) {}
    Value(double n) : t_(Type::Number), n_(n) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) Value(I n)
        : t_(Type::Number), n_(static_cast<double>(n)) {}
    Value(const String& s) : t_(Type::String), s_(s.rep()) { ++s_->refs; }
    Value(const QString& s) : Value(String(s)) {}
    Value(Object* o) : t_(o ? Type::Object : Type::Null), o_(o) {} // null pointer -> null
    Value(const char*) = delete;

    static Value null() {
        Value v;
        v.t_ = Type::Null;
        return v;
    }

    Value(const Value& o) : t_(o.t_), bits_(o.bits_) {
        if (t_ == Type::String)
            ++s_->refs;
    }
    Value(Value&& o) noexcept : t_(o.t_), bits_(o.bits_) { o.t_ = Type::Undefined; }
    Value& operator=(const Value& o) {
        if (o.t_ == Type::String)
            ++o.s_->refs;
        drop();
        t_ = o.t_;
        bits_ = o.bits_;
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            drop();
            t_ = o.t_;
            bits_ = o.bits_;
            o.t_ = Type::Undefined;
        }
        return *this;
    }
    ~Value() { drop(); }

    Type type() const { return t_; }
    bool isUndefined() const { return t_ == Type::Undefined; }
    bool isNull() const { return t_ == Type::Null; }
    bool isNullish() const { return t_ <= Type::Null; }
    bool isBoolean() const { return t_ == Type::Boolean; }
    bool isNumber() const { return t_ == Type::Number; }
    bool isString() const { return t_ == Type::String; }
    bool isObject() const { return t_ == Type::Object; }
    bool isPrimitive() const { return t_ != Type::Object; }

    // Unchecked accessors: call only for the matching type.
    bool boolean() const { return bits_ != 0; }
    double number() const { return n_; }
    String string() const {
        ++s_->refs;
        return String(s_);
    }
    const QString& text() const { return s_->flat(); }
    StrRep* stringRep() const { return s_; }
    Object* object() const { return o_; }
    // The object, or nullptr for every other type.
    Object* asObject() const { return t_ == Type::Object ? o_ : nullptr; }

  private:
    void drop() {
        if (t_ == Type::String)
            String::release(s_);
    }
    Type t_;
    union {
        uint64_t bits_;
        bool b_;
        double n_;
        StrRep* s_;
        Object* o_;
    };
};

static_assert(sizeof(Value) == 16);

// NaN has an identity in the player: a NaN read twice from the same variable, property or
// element equals itself, while two NaNs computed apart do not. A NaN gets its identity (a
// payload of its own) when it is stored; a freshly computed one has none and equals nothing.
uint64_t nextNanIdentity();
inline bool nanHasIdentity(double n) {
    uint64_t b;
    static_assert(sizeof b == sizeof n);
    __builtin_memcpy(&b, &n, sizeof b);
    return (b & 0x0007ffffffffffffull) != 0;
}
inline void stampNan(Value& v) {
    if (v.isNumber() && v.number() != v.number() && !nanHasIdentity(v.number())) {
        uint64_t b = 0x7ff8000000000000ull | nextNanIdentity();
        double d;
        __builtin_memcpy(&d, &b, sizeof d);
        v = Value(d);
    }
}
inline Value stampedNan(const Value& v) {
    Value r(v);
    stampNan(r);
    return r;
}

// Numbers as the player prints them: up to 15 significant digits, exponent form from 1e15 on
// for integers beyond 15 digits and below 1e-5, "NaN", "Infinity", "-Infinity", -0 as "0".
QString numberToString(double n);
// Numbers in another radix (2..36) as Number.prototype.toString(radix) writes them.
QString numberToString(double n, int radix);
// A string read as a number the way ToNumber reads it in the given SWF version: surrounding
// white space, decimal with exponent, "0x" hex (signed), Infinity; anything else is NaN;
// the empty string is NaN.
double stringToNumber(QStringView s, int version);
// ECMA ToInt32 / ToUint32 on a number.
int32_t toInt32(double n);
uint32_t toUint32(double n);

} // namespace engine::script
