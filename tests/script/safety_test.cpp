// Hostile and malformed scripts: none may hang, crash or read outside the code; the collector
// frees what nothing reaches.
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

using namespace scripttest;

// Plain calls past the limit stop the whole list (the list itself is the first of the 256
// levels); a getter recursing into itself stops only up to the outermost getter, which gives
// undefined, and the list goes on, as the reference player's recordings show.
TEST(ScriptSafety, EndlessRecursionStopsAtTheLimit) {
    Runner r;
    // function f(n) { depth = n; f(n + 1); }
    Asm f;
    f.push({"depth", "n"}).op(op::GetVariable).op(op::SetVariable);
    f.push({"n"}).op(op::GetVariable).push({1}).op(op::Add2).push({1, "f"});
    f.op(op::CallFunction).op(op::Pop);
    Asm a;
    a.defineFunction("f", {"n"}, f).call("f", {1}).op(op::Pop).trace("not reached");
    EXPECT_EQ(r.run(a), "");
    EXPECT_EQ(r.m->get(r.root, r.m->name(u"depth")).number(), 255);
    // The machine is usable afterwards.
    Asm b;
    b.trace("alive");
    EXPECT_EQ(r.run(b), "alive");
}

TEST(ScriptSafety, RecursiveGetterGivesUndefinedAndTheListGoesOn) {
    Runner r;
    Asm getter; // function () { count++; return v; }  (v is the property itself)
    getter.push({"count", "count"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
    getter.push({"v"}).op(op::GetVariable).op(op::Return);
    Asm a(7);
    a.set("count", 0);
    a.push({PushValue::null()}).defineFunction("", {}, getter).push({"v", 3, "this"});
    a.op(op::GetVariable).push({"addProperty"}).op(op::CallMethod).op(op::Pop);
    a.traceVar("v").trace("end");
    EXPECT_EQ(r.run(a, 7), "undefined|end");
    EXPECT_GT(r.m->get(r.root, r.m->name(u"count")).number(), 50);
}

TEST(ScriptSafety, EndlessLoopIsStoppedByTheBudget) {
    Runner r;
    r.m->limits().instructions = 200000;
    Asm a;
    a.label("top").set("x", 1).jump("top");
    EXPECT_EQ(r.run(a), "");
    Asm b;
    b.trace("next frame");
    EXPECT_EQ(r.run(b), "next frame");
}

TEST(ScriptSafety, EndlessLoopInsideFunctionsAndTryIsStopped) {
    Runner r;
    r.m->limits().instructions = 100000;
    Asm loop;
    loop.label("top").jump("top");
    Asm handler;
    handler.trace("caught");
    Asm body;
    body.call("f", {}).op(op::Pop);
    Asm a;
    a.defineFunction("f", {}, loop).tryCatch(body, &handler, "e", -1, nullptr);
    EXPECT_EQ(r.run(a), ""); // the stop is no exception a script can catch
}

TEST(ScriptSafety, HugeStringsAndArraysAreBounded) {
    Runner r;
    r.m->limits().stringLength = 1 << 20;
    Asm a; // s = "x"; loop: s = s + s;
    a.set("s", "x").label("top");
    a.push({"s", "s"}).op(op::GetVariable).push({"s"}).op(op::GetVariable).op(op::Add2);
    a.op(op::SetVariable).jump("top");
    EXPECT_EQ(r.run(a), "");
    Asm b; // arr = []; arr.length = 1e12; trace(arr.length <= limit)
    b.push({"arr", 0}).op(op::InitArray).op(op::SetVariable);
    b.push({"arr"}).op(op::GetVariable).push({"length", 1e12}).op(op::SetMember);
    b.push({"arr"}).op(op::GetVariable).push({"length"}).op(op::GetMember);
    b.push({static_cast<double>(r.m->limits().arrayLength) + 1}).op(op::Less2).op(op::Trace);
    EXPECT_EQ(r.run(b), "true");
}

TEST(ScriptSafety, AllocationIsBounded) {
    Runner r;
    r.m->limits().cells = 50000;
    Asm a; // keep: list = {next: list}
    a.push({"list", PushValue::null()}).op(op::SetVariable).label("top");
    a.push({"list", "next", "list"}).op(op::GetVariable).push({1}).op(op::InitObject);
    a.op(op::SetVariable).jump("top");
    EXPECT_EQ(r.run(a), "");
    EXPECT_LE(r.m->liveCells(), 50100u);
}

TEST(ScriptSafety, MalformedCodeIsSkipped) {
    const QByteArray cases[] = {
        // A jump far past the end, and far before the start.
        QByteArray::fromHex("99020000709600060068690026"),
        QByteArray::fromHex("990200ff7f"),
        QByteArray::fromHex("99020000809600020000"),
        // A record whose length runs past the end.
        QByteArray::fromHex("9610000068"),
        // A header cut short.
        QByteArray::fromHex("9605"),
        // Push with a string missing its NUL, a double cut short.
        QByteArray::fromHex("960300006162"),
        QByteArray::fromHex("96040006000000"),
        // Constant pool claiming more entries than it has; index past the pool.
        QByteArray::fromHex("88030005000061620096020008092600"),
        // Registers past any frame's count.
        QByteArray::fromHex("8701000ff96020004ff26"),
        // DefineFunction whose body runs past the list, then calls it.
        QByteArray::fromHex("9b0700660000000000ff00"),
        QByteArray::fromHex("8e0a006600000000000000ff00"),
        // Try with blocks past the end; With past the end.
        QByteArray::fromHex("8f0800010100010001006500"),
        QByteArray::fromHex("94020010279602000300"),
        // Stack underflow of every kind.
        QByteArray::fromHex("0a0b0c0d0e0f101112131415171c1d2122232425262728292a"),
        QByteArray::fromHex("3a3b3c3d3e3f404142434445464748494a4b4c4d4e4f5051525354555c"),
        QByteArray::fromHex("60616263646566676869"),
        // WaitForFrame skipping past the end.
        QByteArray::fromHex("8a0300ffffff"),
    };
    for (const QByteArray& code : cases) {
        Runner r;
        r.runRaw(code, 8);
        r.runRaw(code, 5);
        Asm ok;
        ok.trace("ok");
        EXPECT_EQ(r.run(ok), "ok") << code.toHex().constData();
    }
}

TEST(ScriptSafety, CollectorFreesCyclesAndKeepsWhatIsReached) {
    Runner r;
    size_t before = r.m->liveCells();
    Asm a; // a = {}; b = {}; a.b = b; b.a = a; kept = {v: 1}; then drop a and b.
    a.push({"a", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"b", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"a"}).op(op::GetVariable).push({"b", "b"}).op(op::GetVariable).op(op::SetMember);
    a.push({"b"}).op(op::GetVariable).push({"a", "a"}).op(op::GetVariable).op(op::SetMember);
    a.push({"kept", "v", 1, 1}).op(op::InitObject).op(op::SetVariable);
    r.run(a);
    r.m->collect();
    size_t withCycle = r.m->liveCells();
    EXPECT_GE(withCycle, before + 3);
    Asm drop;
    drop.push({"a"}).op(op::Delete2).op(op::Pop).push({"b"}).op(op::Delete2).op(op::Pop);
    r.run(drop);
    r.m->collect();
    EXPECT_EQ(r.m->liveCells(), withCycle - 2);
    Asm check;
    check.push({"kept"}).op(op::GetVariable).push({"v"}).op(op::GetMember).op(op::Trace);
    EXPECT_EQ(r.run(check), "1");
}

TEST(ScriptSafety, ClosuresAndTimersAreRoots) {
    Runner r;
    Asm cb; // function () { trace("tick " + count); count++ }
    cb.push({"tick "}).push({"count"}).op(op::GetVariable).op(op::Add2).op(op::Trace);
    cb.push({"count", "count"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
    Asm a;
    a.set("count", 0);
    a.push({100}).defineFunction("", {}, cb).push({2, "setInterval"}).op(op::CallFunction);
    a.push({"id"}).op(op::StackSwap).op(op::SetVariable);
    r.run(a);
    r.m->collect();
    r.host.lines.clear();
    for (int t = 50; t <= 300; t += 50) {
        r.host.now = t;
        r.m->advanceTimers();
        r.m->collect();
    }
    EXPECT_EQ(r.host.lines.join('|'), "tick 0|tick 1|tick 2");
    Asm stop;
    stop.push({"id"}).op(op::GetVariable).push({1, "clearInterval"}).op(op::CallFunction);
    r.run(stop);
    r.host.lines.clear();
    r.host.now = 1000;
    r.m->advanceTimers();
    EXPECT_TRUE(r.host.lines.isEmpty());
}

TEST(ScriptSafety, ManyBusyTimersShareOneBudget) {
    Runner r;
    r.m->limits().instructions = 100000;
    Asm loop; // fired++, then forever
    loop.push({"fired", "fired"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
    loop.label("top").jump("top");
    Asm a; // 50 intervals, each an endless loop
    a.set("fired", 0).set("i", 0).label("top");
    a.push({10}).defineFunction("", {}, loop).push({2, "setInterval"}).op(op::CallFunction);
    a.op(op::Pop);
    a.push({"i", "i"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
    a.push({"i"}).op(op::GetVariable).push({50}).op(op::Less2).ifTrue("top");
    r.run(a);
    r.host.now = 100;
    r.m->advanceTimers(); // stops after one budget, not fifty
    Asm b;
    b.traceVar("fired");
    EXPECT_EQ(r.run(b), "1");
}

// A name sought along 256 prototype links without finding it stops the list (a loop of __proto__
// links the same way); a chain within the limit answers as usual.
TEST(ScriptSafety, OverlongPrototypeChainStopsTheList) {
    struct Case {
        int links;
        bool loop;
        const char* expected;
    };
    for (Case c : {Case{200, false, "a|undefined|b"}, Case{255, false, "a|undefined|b"},
                   Case{256, false, "a"}, Case{0, true, "a"}}) {
        SCOPED_TRACE(c.links);
        Runner r;
        Object* o = r.m->newObject();
        Object* end = o;
        for (int i = 0; i < c.links - 1; ++i) {
            Object* next = r.m->newObject();
            end->setProto(next);
            end = next;
        }
        if (c.loop)
            o->setProto(o);
        r.m->set(r.root, r.m->name(u"o"), Value(o));
        Asm a(7);
        a.trace("a").push({"o"}).op(op::GetVariable).push({"missing"}).op(op::GetMember);
        a.op(op::Trace).trace("b");
        EXPECT_EQ(r.run(a, 7), c.expected);
        Asm b;
        b.trace("alive");
        EXPECT_EQ(r.run(b), "alive");
    }
}
