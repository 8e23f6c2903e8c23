// Interned property names. Every name a script uses is interned once per machine, so property
// lookup compares pointers. Names are case-insensitive before SWF 7: each name knows its folded
// (lower-case) twin, and lookups compare folded names there and exact names from SWF 7 on.
#pragma once

#include "engine/script/value.h"

#include <QHash>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine::script {

struct NameRep {
    String str;                   // the exact text as a string value
    const NameRep* folded = this; // lower-case twin (itself when already lower case)
    int32_t index = -1;           // the array index the text spells ("0", "17"), or -1
};

class Name {
  public:
    Name() = default;
    explicit Name(const NameRep* r) : r_(r) {}
    const NameRep* rep() const { return r_; }
    const NameRep* folded() const { return r_->folded; }
    const QString& text() const { return r_->str.text(); }
    const String& string() const { return r_->str; }
    int32_t index() const { return r_->index; }
    bool isNull() const { return r_ == nullptr; }
    explicit operator bool() const { return r_ != nullptr; }
    bool operator==(const Name& o) const { return r_ == o.r_; }
    // Equality by the rules of the given SWF version.
    bool same(const Name& o, int version) const {
        return version >= 7 ? r_ == o.r_ : r_->folded == o.r_->folded;
    }

  private:
    const NameRep* r_ = nullptr;
};

// The machine's name table.
class NameTable {
  public:
    NameTable();
    ~NameTable();
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    Name intern(QStringView text);
    Name intern(const String& s); // remembers the name in the string's body
    Name intern(const QString& text) { return intern(QStringView(text)); }
    qsizetype size() const { return table_.size(); }

  private:
    QHash<QString, NameRep*> table_;
    uint64_t id_;
};

} // namespace engine::script
