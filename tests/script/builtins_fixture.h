// A machine with no movie, and short ways to reach globals and call methods on values.
#pragma once

#include "engine/script/machine.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace builtins_test {

using namespace engine::script;

class Script {
  public:
    explicit Script(int version = 8) { m.setVersion(version); }

    // A dotted path from the global object: "Array.prototype.push".
    Value global(const QString& path) {
        Value v(static_cast<Object*>(m.global()));
        for (const QString& part : path.split(u'.'))
            v = m.get(v, m.name(part));
        return v;
    }
    Value call(const Value& self, const char* method, std::initializer_list<Value> args = {}) {
        std::vector<Value> list(args);
        return m.callMethod(self, m.name(QString::fromLatin1(method)), list);
    }
    Value construct(const char* path, std::initializer_list<Value> args = {}) {
        std::vector<Value> list(args);
        return m.construct(global(QString::fromLatin1(path)), list);
    }
    Value callGlobal(const char* path, std::initializer_list<Value> args = {}) {
        std::vector<Value> list(args);
        return m.call(global(QString::fromLatin1(path)), Value(), list);
    }
    Value get(const Value& obj, const char* name) {
        return m.get(obj, m.name(QString::fromLatin1(name)));
    }
    void set(const Value& obj, const char* name, const Value& v) {
        m.set(obj.asObject(), m.name(QString::fromLatin1(name)), v);
    }
    std::string str(const Value& v) { return m.toString(v).text().toStdString(); }
    Value array(std::initializer_list<Value> items) {
        return Value(static_cast<Object*>(m.newArray(std::vector<Value>(items))));
    }

    Machine m;
};

inline Value s(const char* text) {
    return Value(QString::fromUtf8(text));
}

} // namespace builtins_test
