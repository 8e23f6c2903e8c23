// The name table.
#include "engine/script/names.h"

#include <atomic>

namespace engine::script {

static std::atomic<uint64_t> nextTableId{1};

NameTable::NameTable() : id_(nextTableId++) {}

NameTable::~NameTable() {
    for (NameRep* r : std::as_const(table_)) {
        delete r;
    }
}

static int32_t arrayIndexOf(QStringView s) {
    if (s.isEmpty() || s.size() > 9)
        return -1;
    if (s.size() > 1 && s[0] == '0')
        return -1;
    int32_t v = 0;
    for (QChar c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

Name NameTable::intern(QStringView text) {
    auto it = table_.constFind(text.toString());
    if (it != table_.constEnd())
        return Name(*it);
    QString key = text.toString();
    auto* r = new NameRep{};
    r->str = String(key);
    r->index = arrayIndexOf(text);
    table_.insert(key, r);
    QString lower = key.toLower();
    if (lower != key)
        r->folded = intern(lower).rep();
    // The string value carries its name so using it as a key again costs nothing.
    if (r->str.rep() != String::emptyRep()) {
        r->str.rep()->name = r;
        r->str.rep()->table = id_;
    }
    return Name(r);
}

Name NameTable::intern(const String& s) {
    StrRep* rep = s.rep();
    if (rep->name && rep->table == id_)
        return Name(rep->name);
    Name n = intern(QStringView(rep->flat()));
    if (rep != String::emptyRep()) {
        rep->name = n.rep();
        rep->table = id_;
    }
    return n;
}

} // namespace engine::script
