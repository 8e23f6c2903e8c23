// The same three programs as action byte code on our machine and as JavaScript on QJSEngine
// with its JIT switched off: a numeric loop, string building, and property access on objects
// and arrays. Each runs as a function called once an iteration, as a movie's code would.
//
// Compare the pairs: BM_Script_<Program> against BM_JavaScript_<Program>.
#include "engine/script/machine.h"
#include "tests/support/script_asm.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJSEngine>

#include <cstdlib>

namespace {

using namespace engine::script;
using swfw::Asm;
using swfw::PushValue;
namespace op = swfw::op;
namespace fn2 = swfw::fn2;

constexpr int kLoop = 100000;
constexpr int kPieces = 20000;
constexpr int kAccess = 50000;

// function f() { var s = 0; for (var i = 0; i < N; i++) s = s + i * 2 % 7; return s; }
// s in register 1, i in register 2, as compilers put a function's locals.
Asm numericLoop() {
    Asm body;
    body.push({0}).storeRegister(1).op(op::Pop);
    body.push({0}).storeRegister(2).op(op::Pop);
    body.label("top");
    body.push({PushValue::reg(2), kLoop}).op(op::Less2).op(op::Not).ifTrue("done");
    body.push({PushValue::reg(1), PushValue::reg(2), 2}).op(op::Multiply).push({7});
    body.op(op::Modulo).op(op::Add2).storeRegister(1).op(op::Pop);
    body.push({PushValue::reg(2)}).op(op::Increment).storeRegister(2).op(op::Pop);
    body.jump("top").label("done");
    body.push({PushValue::reg(1)}).op(op::Return);
    return body;
}

// function f() { var s = ""; for (var i = 0; i < N; i++) s += "ab" + i; return s.length; }
Asm stringBuilding() {
    Asm body;
    body.push({""}).storeRegister(1).op(op::Pop);
    body.push({0}).storeRegister(2).op(op::Pop);
    body.label("top");
    body.push({PushValue::reg(2), kPieces}).op(op::Less2).op(op::Not).ifTrue("done");
    body.push({PushValue::reg(1), "ab", PushValue::reg(2)}).op(op::Add2).op(op::Add2);
    body.storeRegister(1).op(op::Pop);
    body.push({PushValue::reg(2)}).op(op::Increment).storeRegister(2).op(op::Pop);
    body.jump("top").label("done");
    body.push({PushValue::reg(1), "length"}).op(op::GetMember).op(op::Return);
    return body;
}

// function f() { var o = {x: 1, y: 2}; var a = [0, 1, ..., 9];
//   for (var i = 0; i < N; i++) { o.x = o.y + a[i % 10]; o.y = o.x % 1000; a[i % 10] = o.x; }
//   return o.x; }
Asm propertyAccess() {
    Asm body;
    body.constants({"x", "y"});
    body.push({PushValue::constant(0), 1, PushValue::constant(1), 2, 2}).op(op::InitObject);
    body.storeRegister(1).op(op::Pop);
    body.push({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10}).op(op::InitArray).storeRegister(2).op(op::Pop);
    body.push({0}).storeRegister(3).op(op::Pop);
    body.label("top");
    body.push({PushValue::reg(3), kAccess}).op(op::Less2).op(op::Not).ifTrue("done");
    // o.x = o.y + a[i % 10]
    body.push(
        {PushValue::reg(1), PushValue::constant(0), PushValue::reg(1), PushValue::constant(1)});
    body.op(op::GetMember).push({PushValue::reg(2), PushValue::reg(3), 10}).op(op::Modulo);
    body.op(op::GetMember).op(op::Add2).op(op::SetMember);
    // o.y = o.x % 1000
    body.push(
        {PushValue::reg(1), PushValue::constant(1), PushValue::reg(1), PushValue::constant(0)});
    body.op(op::GetMember).push({1000}).op(op::Modulo).op(op::SetMember);
    // a[i % 10] = o.x
    body.push({PushValue::reg(2), PushValue::reg(3), 10}).op(op::Modulo);
    body.push({PushValue::reg(1), PushValue::constant(0)}).op(op::GetMember).op(op::SetMember);
    body.push({PushValue::reg(3)}).op(op::Increment).storeRegister(3).op(op::Pop);
    body.jump("top").label("done");
    body.push({PushValue::reg(1), PushValue::constant(0)}).op(op::GetMember).op(op::Return);
    return body;
}

const char* kJsNumeric = "(function () { var s = 0; for (var i = 0; i < 100000; i++) "
                         "s = s + i * 2 % 7; return s; })";
const char* kJsStrings = "(function () { var s = \"\"; for (var i = 0; i < 20000; i++) "
                         "s += \"ab\" + i; return s.length; })";
const char* kJsAccess =
    "(function () { var o = {x: 1, y: 2}; var a = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]; "
    "for (var i = 0; i < 50000; i++) { o.x = o.y + a[i % 10]; o.y = o.x % 1000; "
    "a[i % 10] = o.x; } return o.x; })";

void runScript(benchmark::State& state, const Asm& body) {
    Machine m;
    Object* root = m.newObject();
    m.addRoot(root);
    // f = function () {...} (registers 1-3 hold the locals); then each iteration calls f().
    Asm define(8);
    define.push({"f"});
    define.defineFunction2("", 4, fn2::SuppressThis | fn2::SuppressArguments | fn2::SuppressSuper,
                           {}, body);
    define.op(op::SetVariable);
    m.run(define.bytes(), root, 8);
    Asm callIt(8);
    callIt.push({"result"}).call("f", {}).op(op::SetVariable);
    QByteArray code = callIt.bytes();
    for (auto _ : state) {
        m.run(code, root, 8);
        m.collect();
    }
    Value r = m.get(root, m.name(u"result"));
    state.SetLabel(m.toString(r).text().toStdString());
}

void runJs(benchmark::State& state, const char* source) {
    QJSEngine engine;
    QJSValue f = engine.evaluate(QString::fromLatin1(source));
    QJSValue r;
    for (auto _ : state)
        r = f.call();
    state.SetLabel(r.toString().toStdString());
}

// The bare loop (a counter, a compare, a branch): what dispatch alone costs.
Asm emptyLoop() {
    Asm body;
    body.push({0}).storeRegister(2).op(op::Pop);
    body.label("top");
    body.push({PushValue::reg(2)}).op(op::Increment).storeRegister(2).op(op::Pop);
    body.push({PushValue::reg(2), kLoop}).op(op::Less2).ifTrue("top");
    body.push({PushValue::reg(2)}).op(op::Return);
    return body;
}

void BM_Script_EmptyLoop(benchmark::State& s) {
    runScript(s, emptyLoop());
}
BENCHMARK(BM_Script_EmptyLoop)->Unit(benchmark::kMillisecond);

void BM_Script_NumericLoop(benchmark::State& s) {
    runScript(s, numericLoop());
}
void BM_JavaScript_NumericLoop(benchmark::State& s) {
    runJs(s, kJsNumeric);
}
void BM_Script_StringBuilding(benchmark::State& s) {
    runScript(s, stringBuilding());
}
void BM_JavaScript_StringBuilding(benchmark::State& s) {
    runJs(s, kJsStrings);
}
void BM_Script_PropertyAccess(benchmark::State& s) {
    runScript(s, propertyAccess());
}
void BM_JavaScript_PropertyAccess(benchmark::State& s) {
    runJs(s, kJsAccess);
}

BENCHMARK(BM_Script_NumericLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JavaScript_NumericLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_StringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JavaScript_StringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_PropertyAccess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JavaScript_PropertyAccess)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The interpreter only: set before any engine exists.
    qputenv("QV4_FORCE_INTERPRETER", "1");
    qputenv("QV4_JIT_CALL_THRESHOLD", "1000000000");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
