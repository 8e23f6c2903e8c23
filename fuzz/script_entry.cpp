#include "fuzz/fuzz_entries.h"

#include "engine/script/machine.h"

#include <QByteArray>

namespace fuzzing {

namespace {
// A host with a clock, whose targets all resolve to nothing.
class ScriptHost : public engine::script::Host {
  public:
    double clockMs() override { return now; }
    double now = 0;
};
} // namespace

// The input: one byte choosing the SWF version (4 to 10), then an action list. It runs as two
// frames' actions with timers between them, then the collector runs.
void RunScript(const uint8_t* data, size_t size) {
    using namespace engine::script;
    if (size < 1)
        return;
    int version = 4 + data[0] % 7;
    QByteArray code(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    ScriptHost host;
    Machine m(&host);
    // Small bounds keep each input fast; the stops themselves are under test too.
    m.limits().instructions = 200'000;
    m.limits().cells = 200'000;
    m.limits().stringLength = 1 << 20;
    m.limits().arrayLength = 1 << 16;
    m.limits().timeMs = 500;
    Object* root = m.newObject();
    m.addRoot(root);
    m.run(code, root, version);
    host.now = 100;
    m.advanceTimers();
    m.collect();
    m.run(code, root, version);
    host.now = 1000;
    m.advanceTimers();
    m.collect();
}

} // namespace fuzzing
