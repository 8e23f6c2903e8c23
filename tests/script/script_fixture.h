// A bare host that records trace lines and warnings, and runs assembled code on a machine.
#pragma once

#include "engine/script/machine.h"
#include "tests/support/script_asm.h"

#include <QStringList>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace scripttest {

using namespace engine::script;
using swfw::Asm;
using swfw::PushValue;
namespace op = swfw::op;

class RecordingHost : public Host {
  public:
    void trace(const QString& line) override { lines.append(line); }
    void warning(const QString& line) override { warnings.append(line); }
    double clockMs() override { return now; }
    void markRoots(Tracer& t) override {
        for (Object* o : held)
            t.mark(o);
    }
    QStringList lines, warnings;
    double now = 0;
    std::vector<Object*> held;
};

struct Runner {
    RecordingHost host;
    std::unique_ptr<Machine> m = std::make_unique<Machine>(&host);
    Object* root = nullptr; // a plain object standing in for the root clip

    Runner() {
        root = m->newObject();
        host.held.push_back(root);
    }
    // Runs the code (End added) with `root` as target; returns the trace lines joined by '|'.
    QString run(const Asm& a, int version = 8) {
        host.lines.clear();
        m->run(a.bytes(), root, version);
        return host.lines.join(QLatin1Char('|'));
    }
    QString runRaw(const QByteArray& code, int version = 8) {
        host.lines.clear();
        m->run(code, root, version);
        return host.lines.join(QLatin1Char('|'));
    }
};

} // namespace scripttest
