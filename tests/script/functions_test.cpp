// Functions, scopes, closures, exceptions and prototype chains.
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

using namespace scripttest;

TEST(ScriptFunctions, ClosuresKeepTheirScope) {
    Runner r;
    // function make(n) { return function () { n = n + 1; return n; }; }
    // c = make(10); c(); trace(c()); d = make(0); trace(d()); trace(c());
    Asm inner;
    inner.push({"n", "n"}).op(op::GetVariable).push({1}).op(op::Add2).op(op::SetVariable);
    inner.push({"n"}).op(op::GetVariable).op(op::Return);
    Asm make;
    make.defineFunction("", {}, inner).op(op::Return);
    Asm a;
    a.defineFunction("make", {"n"}, make);
    a.push({"c"}).call("make", {10}).op(op::SetVariable);
    a.call("c", {}).op(op::Pop);
    a.call("c", {}).op(op::Trace);
    a.push({"d"}).call("make", {0}).op(op::SetVariable);
    a.call("d", {}).op(op::Trace);
    a.call("c", {}).op(op::Trace);
    a.traceVar("n"); // no leak into the timeline
    EXPECT_EQ(r.run(a), "12|1|13|undefined");
}

TEST(ScriptFunctions, ArgumentsThisAndLocals) {
    Runner r;
    // function f(a) { var loc = 1; trace(arguments.length); trace(arguments[1]);
    //                 trace(arguments.callee == f); trace(this.tag); }
    Asm f;
    f.push({"loc", 1}).op(op::DefineLocal);
    f.push({"arguments"}).op(op::GetVariable).push({"length"}).op(op::GetMember).op(op::Trace);
    f.push({"arguments"}).op(op::GetVariable).push({1}).op(op::GetMember).op(op::Trace);
    f.push({"arguments"}).op(op::GetVariable).push({"callee"}).op(op::GetMember);
    f.push({"f"}).op(op::GetVariable).op(op::Equals2).op(op::Trace);
    f.push({"this"}).op(op::GetVariable).push({"tag"}).op(op::GetMember).op(op::Trace);
    Asm a;
    a.defineFunction("f", {"a"}, f);
    a.push({"o", "tag", "T", 1}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"m", "f"}).op(op::GetVariable).op(op::SetMember);
    // o.m("x", "y")
    a.push({"y", "x", 2, "o"}).op(op::GetVariable).push({"m"}).op(op::CallMethod).op(op::Pop);
    a.traceVar("loc");
    EXPECT_EQ(r.run(a), "2|y|true|T|undefined");
}

TEST(ScriptFunctions, DefineFunction2RegistersAndPreloads) {
    Runner r;
    // function g(p1 in r4, p2 as variable) with this in r1, arguments in r2, _global in r3
    // (preloaded registers are numbered in order, skipping what is not preloaded).
    Asm g;
    g.push({PushValue::reg(1)}).push({"tag"}).op(op::GetMember).op(op::Trace);
    g.push({PushValue::reg(2)}).push({"length"}).op(op::GetMember).op(op::Trace);
    g.push({PushValue::reg(4)}).op(op::Trace);
    g.push({"p2"}).op(op::GetVariable).op(op::Trace);
    g.push({PushValue::reg(3)}).push({"Object"}).op(op::GetMember).op(op::TypeOf).op(op::Trace);
    // A register past the function's count reads undefined.
    g.push({PushValue::reg(9)}).op(op::Trace);
    Asm a;
    a.defineFunction2("g", 5,
                      swfw::fn2::PreloadThis | swfw::fn2::PreloadArguments |
                          swfw::fn2::PreloadGlobal | swfw::fn2::SuppressSuper,
                      {{4, "p1"}, {0, "p2"}}, g);
    a.push({"o", "tag", "T", 1}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"g", "g"}).op(op::GetVariable).op(op::SetMember);
    a.push({"b", "a", 2, "o"}).op(op::GetVariable).push({"g"}).op(op::CallMethod).op(op::Pop);
    EXPECT_EQ(r.run(a, 7), "T|2|a|b|function|undefined");
}

TEST(ScriptFunctions, ExceptionsCrossNestedFunctions) {
    Runner r;
    // function inner() { throw "boom"; }   function mid() { inner(); trace("not here"); }
    // try { mid(); } catch (e) { trace("caught " + e); } finally { trace("finally"); }
    Asm inner;
    inner.push({"boom"}).op(op::Throw);
    Asm mid;
    mid.call("inner", {}).op(op::Pop).trace("not here");
    Asm body;
    body.call("mid", {}).op(op::Pop);
    Asm handler;
    handler.push({"caught "}).push({"e"}).op(op::GetVariable).op(op::Add2).op(op::Trace);
    Asm fin;
    fin.trace("finally");
    Asm a;
    a.defineFunction("inner", {}, inner).defineFunction("mid", {}, mid);
    a.tryCatch(body, &handler, "e", -1, &fin);
    a.trace("after");
    EXPECT_EQ(r.run(a), "caught boom|finally|after");
}

TEST(ScriptFunctions, FinallyRunsWhenNothingCatches) {
    Runner r;
    Asm body;
    body.push({"x"}).op(op::Throw);
    Asm fin;
    fin.trace("finally");
    Asm inner; // try { throw "x" } finally { trace("finally") }
    inner.tryCatch(body, nullptr, "", -1, &fin).trace("not reached");
    Asm handler;
    handler.push({PushValue::reg(1)}).op(op::Trace);
    Asm a;
    a.tryCatch(inner, &handler, "", 1, nullptr).trace("done");
    EXPECT_EQ(r.run(a), "finally|x|done");
}

TEST(ScriptFunctions, ReturnInsideTryRunsFinally) {
    Runner r;
    Asm body;
    body.push({"r"}).op(op::Return);
    Asm fin;
    fin.trace("finally");
    Asm f;
    f.tryCatch(body, nullptr, "", -1, &fin).push({"late"}).op(op::Return);
    Asm a;
    a.defineFunction("f", {}, f).call("f", {}).op(op::Trace);
    EXPECT_EQ(r.run(a), "finally|r");
}

TEST(ScriptFunctions, UncaughtExceptionIsReportedAndStopsTheList) {
    Runner r;
    Asm a;
    a.trace("before").push({"Oh no!"}).op(op::Throw).trace("after");
    EXPECT_EQ(r.run(a), "before");
    EXPECT_EQ(r.host.warnings.join('|'), "Warning: Uncaught exception, Oh no!");
    // The next list runs normally.
    Asm b;
    b.trace("next");
    EXPECT_EQ(r.run(b), "next");
}

TEST(ScriptFunctions, ErrorObjects) {
    Runner r;
    Asm body;
    body.push({"bad", 1, "Error"}).op(op::NewObject).op(op::Throw);
    Asm handler;
    handler.push({PushValue::reg(1)}).op(op::ToString).op(op::Trace);
    handler.push({PushValue::reg(1)}).push({"name"}).op(op::GetMember).op(op::Trace);
    handler.push({PushValue::reg(1), "Error"}).op(op::GetVariable).op(op::InstanceOf);
    handler.op(op::Trace);
    Asm a;
    a.tryCatch(body, &handler, "", 1, nullptr);
    EXPECT_EQ(r.run(a), "bad|Error|true");
}

TEST(ScriptFunctions, ConstructorsAndPrototypeChains) {
    Runner r;
    // function A(v) { this.v = v; }  A.prototype.get = function () { return this.v; };
    Asm ctorA;
    ctorA.push({"this"}).op(op::GetVariable).push({"v", "v"}).op(op::GetVariable);
    ctorA.op(op::SetMember);
    Asm getter;
    getter.push({"this"}).op(op::GetVariable).push({"v"}).op(op::GetMember).op(op::Return);
    Asm a;
    a.defineFunction("A", {"v"}, ctorA);
    a.push({"A"}).op(op::GetVariable).push({"prototype"}).op(op::GetMember).push({"get"});
    a.defineFunction("", {}, getter).op(op::SetMember);
    a.push({"x", 5, 1, "A"}).op(op::NewObject).op(op::SetVariable);
    a.push({0, "x"}).op(op::GetVariable).push({"get"}).op(op::CallMethod).op(op::Trace);
    a.push({"x"}).op(op::GetVariable).push({"A"}).op(op::GetVariable).op(op::InstanceOf);
    a.op(op::Trace);
    a.push({"x"}).op(op::GetVariable).push({"__proto__"}).op(op::GetMember);
    a.push({"A"}).op(op::GetVariable).push({"prototype"}).op(op::GetMember).op(op::StrictEquals);
    a.op(op::Trace);
    a.push({"x"}).op(op::GetVariable).push({"__constructor__"}).op(op::GetMember);
    a.push({"A"}).op(op::GetVariable).op(op::StrictEquals).op(op::Trace);
    // A prototype change is seen by existing instances.
    a.push({"A"}).op(op::GetVariable).push({"prototype"}).op(op::GetMember);
    a.push({"w", "W"}).op(op::SetMember);
    a.push({"x"}).op(op::GetVariable).push({"w"}).op(op::GetMember).op(op::Trace);
    // hasOwnProperty tells own from inherited.
    a.push({"w", 1, "x"}).op(op::GetVariable).push({"hasOwnProperty"}).op(op::CallMethod);
    a.op(op::Trace);
    a.push({"v", 1, "x"}).op(op::GetVariable).push({"hasOwnProperty"}).op(op::CallMethod);
    a.op(op::Trace);
    EXPECT_EQ(r.run(a), "5|true|true|true|W|false|true");
}

TEST(ScriptFunctions, ClassesAsCompiledWithExtendsAndSuper) {
    Runner r;
    // class Base { function Base(n) { this.n = n; } function hello() { return "base " + n; } }
    // class Sub extends Base { function Sub() { super(7); }
    //                          function hello() { return "sub " + super.hello(); } }
    Asm baseCtor;
    baseCtor.push({"this"}).op(op::GetVariable).push({"n", "n"}).op(op::GetVariable);
    baseCtor.op(op::SetMember);
    Asm baseHello;
    baseHello.push({"base "}).push({"this"}).op(op::GetVariable).push({"n"}).op(op::GetMember);
    baseHello.op(op::Add2).op(op::Return);
    Asm subCtor;
    subCtor.push({7, 1, "super"}).op(op::CallFunction).op(op::Pop);
    Asm subHello;
    subHello.push({"sub "}).push({0, "super"}).op(op::GetVariable).push({"hello"});
    subHello.op(op::CallMethod).op(op::Add2).op(op::Return);
    Asm a;
    a.push({"_global"}).op(op::GetVariable).push({"Base"});
    a.defineFunction("", {"n"}, baseCtor).op(op::SetMember);
    a.push({"Base"}).op(op::GetVariable).push({"prototype"}).op(op::GetMember).push({"hello"});
    a.defineFunction("", {}, baseHello).op(op::SetMember);
    a.push({"_global"}).op(op::GetVariable).push({"Sub"});
    a.defineFunction("", {}, subCtor).op(op::SetMember);
    a.push({"Sub"}).op(op::GetVariable).push({"Base"}).op(op::GetVariable).op(op::Extends);
    a.push({"Sub"}).op(op::GetVariable).push({"prototype"}).op(op::GetMember).push({"hello"});
    a.defineFunction("", {}, subHello).op(op::SetMember);
    a.push({"s", 0, "Sub"}).op(op::NewObject).op(op::SetVariable);
    a.push({0, "s"}).op(op::GetVariable).push({"hello"}).op(op::CallMethod).op(op::Trace);
    a.push({"s"}).op(op::GetVariable).push({"Base"}).op(op::GetVariable).op(op::InstanceOf);
    a.op(op::Trace);
    // A third level: the middle class's super still reaches Base, not itself.
    a.push({"_global"}).op(op::GetVariable).push({"Leaf"});
    a.defineFunction("", {}, subCtor).op(op::SetMember);
    a.push({"Leaf"}).op(op::GetVariable).push({"Sub"}).op(op::GetVariable).op(op::Extends);
    a.push({"l", 0, "Leaf"}).op(op::NewObject).op(op::SetVariable);
    a.push({0, "l"}).op(op::GetVariable).push({"hello"}).op(op::CallMethod).op(op::Trace);
    EXPECT_EQ(r.run(a, 7), "sub base 7|true|sub base 7");
}

TEST(ScriptFunctions, ImplementsAndCast) {
    Runner r;
    Asm empty;
    Asm a;
    a.defineFunction("I", {}, empty).defineFunction("C", {}, empty);
    a.push({"I"}).op(op::GetVariable).push({1, "C"}).op(op::GetVariable).op(op::ImplementsOp);
    a.push({"c", 0, "C"}).op(op::NewObject).op(op::SetVariable);
    a.push({"c"}).op(op::GetVariable).push({"I"}).op(op::GetVariable).op(op::InstanceOf);
    a.op(op::Trace);
    a.push({"I"}).op(op::GetVariable).push({"c"}).op(op::GetVariable).op(op::CastOp);
    a.op(op::TypeOf).op(op::Trace);
    a.push({"C"}).op(op::GetVariable).push({"o", 0}).op(op::InitObject).op(op::StackSwap);
    a.op(op::Pop).op(op::CastOp).op(op::Trace);
    EXPECT_EQ(r.run(a, 7), "true|object|null");
}

TEST(ScriptFunctions, CallAndApply) {
    Runner r;
    Asm f; // function f(a, b) { return this.k + a + b; }
    f.push({"this"}).op(op::GetVariable).push({"k"}).op(op::GetMember);
    f.push({"a"}).op(op::GetVariable).op(op::Add2).push({"b"}).op(op::GetVariable).op(op::Add2);
    f.op(op::Return);
    Asm a;
    a.defineFunction("f", {"a", "b"}, f);
    a.push({"o", "k", "K", 1}).op(op::InitObject).op(op::SetVariable);
    a.push({2, 1, "o"}).op(op::GetVariable).push({3, "f"}).op(op::GetVariable);
    a.push({"call"}).op(op::CallMethod).op(op::Trace);
    a.push({4, 3, 2}).op(op::InitArray).push({"o"}).op(op::GetVariable).push({2, "f"});
    a.op(op::GetVariable).push({"apply"}).op(op::CallMethod).op(op::Trace);
    EXPECT_EQ(r.run(a, 7), "K12|K34");
}

TEST(ScriptFunctions, AddPropertyAndWatch) {
    Runner r;
    Asm get;
    get.push({"got"}).op(op::Return);
    Asm set; // setter stores twice the value in _v
    set.push({"this"}).op(op::GetVariable).push({"_v", "v"}).op(op::GetVariable).push({2});
    set.op(op::Multiply).op(op::SetMember);
    Asm watcher; // function (prop, old, nv, data) { trace(prop + old + nv + data); return nv+1; }
    watcher.push({"prop"}).op(op::GetVariable).push({"old"}).op(op::GetVariable).op(op::Add2);
    watcher.push({"nv"}).op(op::GetVariable).op(op::Add2).push({"data"}).op(op::GetVariable);
    watcher.op(op::Add2).op(op::Trace);
    watcher.push({"nv"}).op(op::GetVariable).op(op::Increment).op(op::Return);
    Asm a;
    a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
    a.defineFunction("", {"v"}, set).defineFunction("", {}, get).push({"p", 3, "o"});
    a.op(op::GetVariable).push({"addProperty"}).op(op::CallMethod).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"p", 21}).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"p"}).op(op::GetMember).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"_v"}).op(op::GetMember).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"w", 1}).op(op::SetMember);
    a.push({"D"}).defineFunction("", {"prop", "old", "nv", "data"}, watcher);
    a.push({"w", 3, "o"}).op(op::GetVariable).push({"watch"}).op(op::CallMethod).op(op::Pop);
    a.push({"o"}).op(op::GetVariable).push({"w", 5}).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"w"}).op(op::GetMember).op(op::Trace);
    a.push({"w", 1, "o"}).op(op::GetVariable).push({"unwatch"}).op(op::CallMethod).op(op::Pop);
    a.push({"o"}).op(op::GetVariable).push({"w", 9}).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"w"}).op(op::GetMember).op(op::Trace);
    EXPECT_EQ(r.run(a, 7), "true|got|42|w15D|6|9");
}

// A read-only property keeps its flag when addProperty turns it into an accessor, and a
// read-only accessor never calls its setter.
TEST(ScriptFunctions, ReadOnlyAccessorIgnoresAssignments) {
    Runner r;
    Asm get;
    get.push({42}).op(op::Return);
    Asm set;
    set.push({"set"}).op(op::Trace);
    Asm a;
    a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
    // o.p is an accessor, then made read-only; o.q a read-only value, then an accessor.
    a.defineFunction("", {"v"}, set).defineFunction("", {}, get).push({"p", 3, "o"});
    a.op(op::GetVariable).push({"addProperty"}).op(op::CallMethod).op(op::Pop);
    a.push({"o"}).op(op::GetVariable).push({"p", 1}).op(op::SetMember);
    a.push({4, "p", "o"}).op(op::GetVariable).push({3, "ASSetPropFlags"});
    a.op(op::CallFunction).op(op::Pop);
    a.push({"o"}).op(op::GetVariable).push({"p", 2}).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"q", 10}).op(op::SetMember);
    a.push({4, "q", "o"}).op(op::GetVariable).push({3, "ASSetPropFlags"});
    a.op(op::CallFunction).op(op::Pop);
    a.defineFunction("", {"v"}, set).defineFunction("", {}, get).push({"q", 3, "o"});
    a.op(op::GetVariable).push({"addProperty"}).op(op::CallMethod).op(op::Pop);
    a.push({"o"}).op(op::GetVariable).push({"q", 3}).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"q"}).op(op::GetMember).op(op::Trace);
    EXPECT_EQ(r.run(a, 7), "set|42");
}

TEST(ScriptFunctions, PropFlagsHideByVersionAndMakeReadOnly) {
    for (int version : {5, 6, 7}) {
        Runner r;
        Object* o = r.m->newObject();
        r.m->set(r.m->global(), r.m->name(u"o"), Value(o));
        Asm a(version);
        a.push({"o"}).op(op::GetVariable).push({"a", 1}).op(op::SetMember);
        a.push({"o"}).op(op::GetVariable).push({"b", 2}).op(op::SetMember);
        // a: visible from 6 on (128); b: read-only (4).
        a.push({128, "a", "o"}).op(op::GetVariable).push({3, "ASSetPropFlags"});
        a.op(op::CallFunction).op(op::Pop);
        a.push({4, "b", "o"}).op(op::GetVariable).push({3, "ASSetPropFlags"});
        a.op(op::CallFunction).op(op::Pop);
        a.push({"o"}).op(op::GetVariable).push({"b", 20}).op(op::SetMember);
        a.push({"o"}).op(op::GetVariable).push({"a"}).op(op::GetMember).op(op::Trace);
        a.push({"o"}).op(op::GetVariable).push({"b"}).op(op::GetMember).op(op::Trace);
        // Built-ins hidden below 6: hasOwnProperty is not there in SWF 5.
        a.push({"o"}).op(op::GetVariable).push({"hasOwnProperty"}).op(op::GetMember);
        a.op(op::TypeOf).op(op::Trace);
        QString want = version < 6 ? "undefined|2|undefined" : "1|2|function";
        EXPECT_EQ(r.run(a, version), want) << version;
    }
}

// ASSetPropFlags on __proto__: a link its version flags hide leads nowhere until cleared.
// Lookups and for-in/isPrototypeOf follow different rules from SWF 7 on.
TEST(ScriptFunctions, PropFlagsOnTheProtoLinkCutTheChain) {
    struct Case {
        int version;
        int flag;
        bool cutsLookup;
        bool cutsListing;
    } cases[] = {
        {5, 128, true, true},    {5, 1024, true, true},   {5, 8192, true, true},
        {5, 256, false, false},  {6, 1024, true, true},   {6, 256, false, false},
        {6, 4096, false, false}, {6, 1, false, false},    {7, 4096, false, true},
        {7, 1024, false, false}, {7, 8192, false, false}, {8, 8192, false, true},
        {8, 4096, false, false},
    };
    for (const Case& c : cases) {
        Runner r;
        Asm a(c.version);
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        a.push({"p", "t", 1, 1}).op(op::InitObject).op(op::SetVariable);
        a.push({"o"}).op(op::GetVariable).push({"__proto__", "p"}).op(op::GetVariable);
        a.op(op::SetMember);
        a.push({c.flag, "__proto__", "o"}).op(op::GetVariable).push({3, "ASSetPropFlags"});
        a.op(op::CallFunction).op(op::Pop);
        a.push({"o"}).op(op::GetVariable).push({"t"}).op(op::GetMember).op(op::Trace);
        // for-in lists the inherited t only while the link holds.
        a.push({"o"}).op(op::GetVariable).op(op::Enumerate2);
        a.label("loop").storeRegister(0).push({PushValue::null()}).op(op::Equals2).ifTrue("done");
        a.push({PushValue::reg(0)}).op(op::Trace).jump("loop").label("done");
        if (c.version >= 6) {
            a.push({"o"}).op(op::GetVariable).push({1, "p"}).op(op::GetVariable);
            a.push({"isPrototypeOf"}).op(op::CallMethod).op(op::Trace);
        }
        a.push({c.flag, 0, "__proto__", "o"}).op(op::GetVariable).push({4, "ASSetPropFlags"});
        a.op(op::CallFunction).op(op::Pop);
        a.push({"o"}).op(op::GetVariable).push({"t"}).op(op::GetMember).op(op::Trace);
        QString want = c.cutsLookup ? "undefined" : "1";
        if (!c.cutsListing)
            want += "|t";
        if (c.version >= 6)
            want += c.cutsListing ? "|false" : "|true";
        want += "|1";
        EXPECT_EQ(r.run(a, c.version), want) << c.version << " " << c.flag;
    }
}

// hasOwnProperty reads its argument as text by the movie's version; the empty name is never
// an own property.
TEST(ScriptFunctions, HasOwnPropertyReadsItsArgumentAsText) {
    struct Case {
        int version;
        std::vector<PushValue> args;
        const char* trace;
    } cases[] = {
        {7, {PushValue::undefined()}, "true"},  // "undefined"
        {6, {PushValue::undefined()}, "false"}, // ""
        {7, {}, "false"},
        {7, {""}, "false"},
        {7, {"k"}, "true"},
        {7, {"K"}, "false"},
        {6, {"K"}, "true"},
    };
    for (const Case& c : cases) {
        Asm a(c.version);
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        for (const char* n : {"undefined", "", "k"})
            a.push({"o"}).op(op::GetVariable).push({n, 1}).op(op::SetMember);
        for (auto it = c.args.rbegin(); it != c.args.rend(); ++it)
            a.push({*it});
        a.push({static_cast<int>(c.args.size()), "o"}).op(op::GetVariable);
        a.push({"hasOwnProperty"}).op(op::CallMethod).op(op::Trace);
        Runner r;
        EXPECT_EQ(r.run(a, c.version), c.trace) << "v" << c.version << " " << c.args.size();
    }
}

// ASnative(table, index) hands out the numbered built-in itself, in every version; the wrong
// number of arguments or no such table gives undefined.
TEST(ScriptFunctions, AsNativeHandsOutNumberedBuiltins) {
    struct Case {
        int version;
        std::vector<PushValue> args; // ASnative's, then the call's single argument
        PushValue argument;
        const char* trace;
    } cases[] = {
        {6, {100, 0}, "&", "%26"},              // escape
        {6, {"100", "1"}, "%26", "&"},          // unescape, numbers as text
        {6, {100, 4294967298.0}, "12px", "12"}, // parseInt: the index wraps through 32 bits
        {7, {200, 9}, 16, "4"},                 // Math.sqrt
        {5, {101, 5}, "k", "true"},             // hasOwnProperty, hidden below 6 by name
        {7, {102, 0}, 0, "[object object]"},    // the first players' conversions: A-Z made
        {5, {102, 1}, 0, "[object object]"},    // small in the string form of `this`
    };
    for (const Case& c : cases) {
        Asm a(c.version);
        a.push({"o", "k", 1, 1}).op(op::InitObject).op(op::SetVariable);
        a.push({"f"});
        for (auto it = c.args.rbegin(); it != c.args.rend(); ++it)
            a.push({*it});
        a.push({2, "ASnative"}).op(op::CallFunction).op(op::SetVariable);
        // o.f = f; o.f(argument): `this` is o for the methods of Object.prototype.
        a.push({"o"}).op(op::GetVariable).push({"f", "f"}).op(op::GetVariable).op(op::SetMember);
        a.push({c.argument, 1, "o"}).op(op::GetVariable).push({"f"}).op(op::CallMethod);
        a.op(op::Trace);
        Runner r;
        EXPECT_EQ(r.run(a, c.version), c.trace) << c.trace;
    }
    for (int count : {1, 3}) {
        Asm a;
        for (int i = 0; i < count; ++i)
            a.push({100});
        a.push({count, "ASnative"}).op(op::CallFunction).op(op::TypeOf).op(op::Trace);
        Runner r;
        EXPECT_EQ(r.run(a), "undefined") << count;
    }
    // The original, after the script has put its own in the global's place (a replacement
    // that calls through ASnative must not reach itself), and Array's push.
    Asm body;
    body.push({"e", 0, 100, 2, "ASnative"}).op(op::CallFunction).op(op::DefineLocal);
    body.push({"s"}).op(op::GetVariable).push({1, "e"}).op(op::CallFunction).op(op::Return);
    Asm a;
    a.push({"_global"}).op(op::GetVariable).push({"escape"});
    a.defineFunction("", {"s"}, body).op(op::SetMember);
    a.push({"&", 1, "escape"}).op(op::CallFunction).op(op::Trace);
    a.push({1, 252, 2, "ASnative"}).op(op::CallFunction);
    a.push({"Array"}).op(op::GetVariable).push({"prototype"}).op(op::GetMember);
    a.push({"push"}).op(op::GetMember).op(op::StrictEquals).op(op::Trace);
    Runner r;
    EXPECT_EQ(r.run(a), "%26|true");
}

// ASnative(2, 0) tells whether the running script function was called by `new`; a function it
// calls plainly answers for itself.
TEST(ScriptFunctions, AsNativeTwoZeroTellsAConstructorCall) {
    Asm inner(7);
    inner.push({0, "ASnew"}).op(op::CallFunction).op(op::Trace);
    Asm body(7);
    body.push({0, "ASnew"}).op(op::CallFunction).op(op::Trace);
    body.push({0, "inner"}).op(op::CallFunction).op(op::Pop);
    Asm a(7);
    a.push({"ASnew", 0, 2, 2, "ASnative"}).op(op::CallFunction).op(op::SetVariable);
    a.defineFunction("inner", {}, inner).defineFunction("T", {}, body);
    a.push({0, "ASnew"}).op(op::CallFunction).op(op::Trace);
    a.push({0, "T"}).op(op::CallFunction).op(op::Pop);
    a.push({0, "T"}).op(op::NewObject).op(op::Pop);
    Runner r;
    EXPECT_EQ(r.run(a, 7), "false|false|false|true|false");
}

// A name missing from the whole chain goes to the first function-valued __resolve the chain
// has, called on the object with the name; a plain object there ends the search, a primitive
// is passed over, and names found normally never reach it.
TEST(ScriptFunctions, MissingNamesGoToResolve) {
    Asm resolver(8);
    resolver.push({"n"}).op(op::GetVariable).push({"!"}).op(op::Add2).op(op::Return);
    Asm a(8);
    a.push({"p", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"o", "here", 1, 1}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"__proto__", "p"}).op(op::GetVariable);
    a.op(op::SetMember);
    a.push({"p"}).op(op::GetVariable).push({"__resolve"});
    a.defineFunction("", {"n"}, resolver).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"here"}).op(op::GetMember).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"gone"}).op(op::GetMember).op(op::Trace);
    // A primitive of its own is passed over; a plain object stops the search.
    a.push({"o"}).op(op::GetVariable).push({"__resolve", 42}).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"again"}).op(op::GetMember).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"__resolve", 0}).op(op::InitObject).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"last"}).op(op::GetMember).op(op::Trace);
    Runner r;
    EXPECT_EQ(r.run(a, 8), "1|gone!|again!|undefined");
}

// A clip is no prototype: lookups and inherited setters stop where the chain reaches one.
TEST(ScriptFunctions, ClipsAreNoPrototypes) {
    struct FakeClip : Object {
        using Object::Object;
        bool isClip() const override { return true; }
    };
    Runner r;
    Object* clip = r.m->make<FakeClip>(r.m->builtins().objectProto);
    r.m->set(r.root, r.m->name(u"mc"), Value(clip));
    Asm a;
    a.push({"mc"}).op(op::GetVariable).push({"foo", 42}).op(op::SetMember);
    a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"__proto__", "mc"}).op(op::GetVariable);
    a.op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"foo"}).op(op::GetMember).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"toString"}).op(op::GetMember).op(op::TypeOf);
    a.op(op::Trace);
    a.push({"mc"}).op(op::GetVariable).push({"foo"}).op(op::GetMember).op(op::Trace);
    EXPECT_EQ(r.run(a), "undefined|undefined|42");
}

// A function called by name gets as `this` the object the name was found on: a local
// function gets its caller's locals, a timeline function the timeline.
TEST(ScriptFunctions, CalledByNameThisIsWhereTheNameWasFound) {
    Asm inner;
    inner.push({"this"}).op(op::GetVariable).push({"x"}).op(op::GetMember).op(op::Trace);
    Asm outer;
    outer.push({"x", 3}).op(op::DefineLocal);
    outer.push({"bla"}).defineFunction("", {}, inner).op(op::DefineLocal);
    outer.push({0, "bla"}).op(op::CallFunction).op(op::Pop);
    Asm a(6);
    a.push({"x", 1}).op(op::SetVariable);
    a.push({"outer"}).defineFunction("", {}, outer).op(op::SetVariable);
    a.push({"bla"}).defineFunction("", {}, inner).op(op::SetVariable);
    a.push({0, "outer"}).op(op::CallFunction).op(op::Pop);
    a.push({0, "bla"}).op(op::CallFunction).op(op::Pop);
    Runner r;
    EXPECT_EQ(r.run(a, 6), "3|1");
}

// DefineFunction2 gets the registers it asks for (none asked: four); suppressing `this` wins
// over preloading it.
TEST(ScriptFunctions, Function2RegisterCountAndSuppressedPreload) {
    struct Case {
        int registers;
        uint16_t flags;
        const char* trace; // r0..r4 after storing "hi" in each, then r1 as preloaded
    } cases[] = {
        {0, 0, "hi|hi|hi|hi|undefined"},
        {1, 0, "hi|undefined|undefined|undefined|undefined"},
        {3, 0, "hi|hi|hi|undefined|undefined"},
        {6, 0, "hi|hi|hi|hi|hi"},
    };
    for (const Case& c : cases) {
        Asm body;
        body.push({"hi"});
        for (int r = 0; r < 5; ++r)
            body.storeRegister(r);
        body.op(op::Pop);
        for (int r = 0; r < 5; ++r)
            body.push({PushValue::reg(r)}).op(op::Trace);
        Asm a;
        a.push({"f"}).defineFunction2("", c.registers, c.flags, {}, body).op(op::SetVariable);
        a.call("f", {}).op(op::Pop);
        Runner r;
        EXPECT_EQ(r.run(a), c.trace) << c.registers;
    }
    for (uint16_t flags : {uint16_t(swfw::fn2::PreloadThis),
                           uint16_t(swfw::fn2::PreloadThis | swfw::fn2::SuppressThis)}) {
        Asm body;
        body.push({PushValue::reg(1)}).op(op::TypeOf).op(op::Trace);
        body.push({"this"}).op(op::GetVariable).op(op::TypeOf).op(op::Trace);
        Asm a;
        a.push({"f"}).defineFunction2("", 2, flags, {}, body).op(op::SetVariable);
        a.call("f", {}).op(op::Pop);
        Runner r;
        EXPECT_EQ(r.run(a), flags & swfw::fn2::SuppressThis ? "undefined|object" : "object|object")
            << flags;
    }
}

namespace {
// o.method(args...) as CallMethod does it, the arguments already pushed last first.
void callOn(Asm& a, const char* obj, const char* method, int argc) {
    a.push({argc, obj}).op(op::GetVariable).push({method}).op(op::CallMethod);
}
} // namespace

// One property's watcher, setter and getter nest as far as the version lets them: SWF 6 runs
// none from within another of the same property, later versions 65 deep. Past that the
// property's stored value is read and written directly. Each property counts on its own.
TEST(ScriptFunctions, AccessorsAndWatchersNestPerProperty) {
    struct Case {
        int version;
        int nested; // calls of one property's functions inside one another
    };
    for (Case c : {Case{6, 1}, Case{7, 65}, Case{8, 65}}) {
        SCOPED_TRACE(c.version);
        Runner r;
        Asm again; // function (prop, old, nv) { n++; o.w = nv + 1; return nv; }
        again.push({"n", "n"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
        again.push({"o"}).op(op::GetVariable).push({"w", "nv"}).op(op::GetVariable);
        again.op(op::Increment).op(op::SetMember).push({"nv"}).op(op::GetVariable).op(op::Return);
        Asm self; // function (v) { k++; this.s = v + 1; }
        self.push({"k", "k"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
        self.push({"this"}).op(op::GetVariable).push({"s", "v"}).op(op::GetVariable);
        self.op(op::Increment).op(op::SetMember);
        Asm toQ; // function (v) { m++; this.q = v; }   and toP the same for p
        Asm toP;
        for (auto [fn, target] : {std::pair{&toQ, "q"}, std::pair{&toP, "p"}}) {
            fn->push({"m", "m"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
            fn->push({"this"}).op(op::GetVariable).push({target, "v"}).op(op::GetVariable);
            fn->op(op::SetMember);
        }
        Asm get; // function () { return "g"; }
        get.push({"g"}).op(op::Return);
        Asm wrap; // function () { return "[" + this.t + "]"; }
        wrap.push({"["}).push({"this"}).op(op::GetVariable).push({"t"}).op(op::GetMember);
        wrap.op(op::Add2).push({"]"}).op(op::Add2).op(op::Return);

        Asm a(c.version);
        a.set("n", 0).set("k", 0).set("m", 0);
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        a.defineFunction("", {"prop", "old", "nv"}, again).push({"w"});
        callOn(a, "o", "watch", 2);
        a.op(op::Pop).push({"o"}).op(op::GetVariable).push({"w", 1}).op(op::SetMember);
        a.defineFunction("", {"v"}, self).defineFunction("", {}, get).push({"s"});
        callOn(a, "o", "addProperty", 3);
        a.op(op::Pop).push({"o"}).op(op::GetVariable).push({"s", 1}).op(op::SetMember);
        a.defineFunction("", {"v"}, toQ).defineFunction("", {}, get).push({"p"});
        callOn(a, "o", "addProperty", 3);
        a.op(op::Pop);
        a.defineFunction("", {"v"}, toP).defineFunction("", {}, get).push({"q"});
        callOn(a, "o", "addProperty", 3);
        a.op(op::Pop).push({"o"}).op(op::GetVariable).push({"p", 1}).op(op::SetMember);
        // o.t = 5, then a getter that reads the property itself: the value stays under it.
        a.push({"o"}).op(op::GetVariable).push({"t", 5}).op(op::SetMember);
        a.push({PushValue::null()}).defineFunction("", {}, wrap).push({"t"});
        callOn(a, "o", "addProperty", 3);
        a.op(op::Pop);
        a.traceVar("n").push({"o"}).op(op::GetVariable).push({"w"}).op(op::GetMember);
        a.op(op::Trace).traceVar("k").traceVar("m");
        a.push({"o"}).op(op::GetVariable).push({"t"}).op(op::GetMember).op(op::Trace);
        QString wrapped = QStringLiteral("[").repeated(c.nested) + QStringLiteral("5") +
                          QStringLiteral("]").repeated(c.nested);
        EXPECT_EQ(r.run(a, c.version),
                  QStringLiteral("%1|1|%1|%2|%3").arg(c.nested).arg(2 * c.nested).arg(wrapped));
    }
}

// What a watcher is given and what it can do to the assignment.
TEST(ScriptFunctions, WatcherOldValueDeletionThrowsAndAccessors) {
    Runner r;
    Asm log; // function (prop, old, nv) { trace(old + ">" + nv); return nv; }
    log.push({"old"}).op(op::GetVariable).push({">"}).op(op::Add2).push({"nv"});
    log.op(op::GetVariable).op(op::Add2).op(op::Trace).push({"nv"}).op(op::GetVariable);
    log.op(op::Return);
    Asm drop; // function (prop, old, nv) { delete this[prop]; return nv; }
    drop.push({"this"}).op(op::GetVariable).push({"prop"}).op(op::GetVariable);
    drop.op(op::Delete).op(op::Pop).push({"nv"}).op(op::GetVariable).op(op::Return);
    Asm raise; // function () { throw "E"; }
    raise.push({"E"}).op(op::Throw);
    Asm get;
    get.push({"g"}).op(op::Return);
    Asm set;
    set.push({"set"}).op(op::Trace);
    Asm a(7);
    for (const char* o : {"proto", "a", "b", "c", "d"})
        a.push({o, 0}).op(op::InitObject).op(op::SetVariable);
    // The old value of a property the object only inherits is the prototype's.
    a.push({"proto"}).op(op::GetVariable).push({"v", "P"}).op(op::SetMember);
    a.push({"a"}).op(op::GetVariable).push({"__proto__", "proto"}).op(op::GetVariable);
    a.op(op::SetMember).defineFunction("", {"prop", "old", "nv"}, log).push({"v"});
    callOn(a, "a", "watch", 2);
    a.op(op::Pop).push({"a"}).op(op::GetVariable).push({"v", "N"}).op(op::SetMember);
    a.push({"a"}).op(op::GetVariable).push({"v"}).op(op::GetMember).op(op::Trace);
    // A watcher that deletes its property drops the assignment, also of one not there yet.
    a.push({"b"}).op(op::GetVariable).push({"x", 1}).op(op::SetMember);
    a.defineFunction("", {"prop", "old", "nv"}, drop).push({"x"});
    callOn(a, "b", "watch", 2);
    a.op(op::Pop);
    for (int v : {2, 3}) {
        a.push({"b"}).op(op::GetVariable).push({"x", v}).op(op::SetMember).push({"x"});
        callOn(a, "b", "hasOwnProperty", 1);
        a.op(op::Trace);
    }
    // A watcher that throws leaves the property undefined.
    a.push({"c"}).op(op::GetVariable).push({"y", 1}).op(op::SetMember);
    a.defineFunction("", {}, raise).push({"y"});
    callOn(a, "c", "watch", 2);
    a.op(op::Pop);
    Asm body;
    body.push({"c"}).op(op::GetVariable).push({"y", 2}).op(op::SetMember);
    Asm handler;
    handler.traceVar("e");
    a.tryCatch(body, &handler, "e", -1, nullptr);
    a.push({"c"}).op(op::GetVariable).push({"y"}).op(op::GetMember).op(op::Trace);
    // addProperty keeps the watch and the value; unwatch then fails.
    a.push({"d"}).op(op::GetVariable).push({"z", 0}).op(op::SetMember);
    a.defineFunction("", {"prop", "old", "nv"}, log).push({"z"});
    callOn(a, "d", "watch", 2);
    a.op(op::Pop).defineFunction("", {"v"}, set).defineFunction("", {}, get).push({"z"});
    callOn(a, "d", "addProperty", 3);
    a.op(op::Pop).push({"z"});
    callOn(a, "d", "unwatch", 1);
    a.op(op::Trace).push({"d"}).op(op::GetVariable).push({"z", 7}).op(op::SetMember);
    EXPECT_EQ(r.run(a, 7), "P>N|N|false|false|E|undefined|false|0>7|set");
}

// CallMethod reads an object given as the method name as text: an empty name calls the
// object itself.
TEST(ScriptFunctions, CallMethodNamedByAnObject) {
    Runner r;
    Asm hello;
    hello.push({"called"}).op(op::Trace);
    Asm empty;
    empty.push({""}).op(op::Return);
    Asm a(7);
    a.push({"f"}).defineFunction("", {}, hello).op(op::SetVariable);
    a.push({"n", "toString"}).defineFunction("", {}, empty).push({1}).op(op::InitObject);
    a.op(op::SetVariable);
    a.push({0, "f"}).op(op::GetVariable).push({"n"}).op(op::GetVariable).op(op::CallMethod);
    a.op(op::Pop).trace("end");
    EXPECT_EQ(r.run(a, 7), "called|end");
}

// The Try record's flags say which blocks there are: without the catch flag the finally block
// starts right after the try block, whatever catch size the record gives.
TEST(ScriptFunctions, TryFlagsPlaceTheBlocks) {
    struct Case {
        int flags;
        const char* caught; // what reaches the outer catch
    };
    for (Case c : {Case{3, "F"}, Case{1, "C"}, Case{2, "C"}, Case{0, "T"}}) {
        SCOPED_TRACE(c.flags);
        Runner r;
        Asm blocks; // three blocks of the same size: each throws its letter
        for (const char* letter : {"T", "C", "F"})
            blocks.push({letter}).op(op::Throw);
        QByteArray code = blocks.bytes(false);
        int size = static_cast<int>(code.size()) / 3;
        QByteArray p;
        p.append(static_cast<char>(c.flags));
        for (int i = 0; i < 3; ++i) {
            p.append(static_cast<char>(size & 0xff));
            p.append(static_cast<char>(size >> 8));
        }
        p.append("e", 2);
        Asm inner;
        inner.record(0x8F, p).bytesRaw(code);
        Asm handler;
        handler.traceVar("e");
        Asm a(6);
        a.tryCatch(inner, &handler, "e", -1, nullptr);
        EXPECT_EQ(r.run(a, 6), c.caught);
    }
}

// Object() called as a function with nothing to box gives an object with no prototype.
TEST(ScriptFunctions, ObjectCalledWithNothingHasNoPrototype) {
    Runner r;
    Asm a(7);
    a.push({0, "Object"}).op(op::CallFunction).op(op::Trace);
    a.push({PushValue::undefined(), 1, "Object"}).op(op::CallFunction).op(op::Trace);
    a.push({0, "Object"}).op(op::NewObject).op(op::Trace);
    a.push({"x", 1, "Object"}).op(op::CallFunction).op(op::Trace);
    EXPECT_EQ(r.run(a, 7), "[type Object]|[type Object]|[object Object]|x");
}

// A preloaded _parent takes a register only where there is a parent: on the root _global
// moves up into it.
TEST(ScriptFunctions, PreloadedParentOnlyWhereThereIsOne) {
    for (bool parent : {false, true}) {
        SCOPED_TRACE(parent);
        Runner r;
        if (parent)
            r.m->set(r.root, r.m->name(u"_parent"), Value(QStringLiteral("P")));
        Asm g;
        for (int reg : {1, 2})
            g.push({PushValue::reg(reg)}).op(op::TypeOf).op(op::Trace);
        Asm a(7);
        a.defineFunction2("g", 3,
                          swfw::fn2::PreloadParent | swfw::fn2::PreloadGlobal |
                              swfw::fn2::SuppressThis | swfw::fn2::SuppressArguments |
                              swfw::fn2::SuppressSuper,
                          {}, g);
        a.call("g", {}).op(op::Pop);
        EXPECT_EQ(r.run(a, 7), parent ? "string|object" : "object|undefined");
    }
}

// SWF 5 has no super: inside a method the name is as unknown as any other.
TEST(ScriptFunctions, NoSuperBeforeSwf6) {
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        Runner r;
        Asm m;
        m.push({"super"}).op(op::GetVariable).op(op::TypeOf).op(op::Trace);
        Asm a(version);
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        a.push({"o"}).op(op::GetVariable).push({"m"}).defineFunction("", {}, m);
        a.op(op::SetMember).push({0, "o"}).op(op::GetVariable).push({"m"}).op(op::CallMethod);
        a.op(op::Pop);
        EXPECT_EQ(r.run(a, version), version < 6 ? "undefined" : "object");
    }
}

// instanceof walks the chain as isPrototypeOf does: a __proto__ link hidden from the next
// version on ends it for SWF 7.
TEST(ScriptFunctions, InstanceOfStopsAtALinkHiddenFromTheNextVersion) {
    for (int version : {7, 8}) {
        SCOPED_TRACE(version);
        Runner r;
        Asm a(version);
        a.push({"f", "prototype", 0}).op(op::InitObject).push({1}).op(op::InitObject);
        a.op(op::SetVariable);
        a.push({"o", "__proto__", "f"}).op(op::GetVariable).push({"prototype"});
        a.op(op::GetMember).push({1}).op(op::InitObject).op(op::SetVariable);
        // ASSetPropFlags(o, "__proto__", 4096): visible from SWF 8 on.
        a.push({4096, "__proto__", "o"}).op(op::GetVariable).push({3, "ASSetPropFlags"});
        a.op(op::CallFunction).op(op::Pop);
        a.push({"o"}).op(op::GetVariable).push({"f"}).op(op::GetVariable).op(op::InstanceOf);
        a.op(op::Trace);
        EXPECT_EQ(r.run(a, version), version == 7 ? "false" : "true");
    }
}

// SWF 6 assigns a value that only the 7-and-up flag hides from it in place, where it stays
// hidden until the flag is cleared; a value hidden by another flag is replaced by a visible one.
TEST(ScriptFunctions, Swf6WritesThroughTheSevenAndUpFlag) {
    struct Case {
        int flag;
        const char* expected; // o.p after the assignment, then after clearing the flag
    };
    for (Case c : {Case{1024, "undefined|2"}, Case{4096, "2|2"}}) {
        SCOPED_TRACE(c.flag);
        Runner r;
        Asm a(6);
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        a.push({"o"}).op(op::GetVariable).push({"p", 1}).op(op::SetMember);
        a.push({0, c.flag, "p", "o"}).op(op::GetVariable).push({4, "ASSetPropFlags"});
        a.op(op::CallFunction).op(op::Pop);
        a.push({"o"}).op(op::GetVariable).push({"p", 2}).op(op::SetMember);
        a.push({"o"}).op(op::GetVariable).push({"p"}).op(op::GetMember).op(op::Trace);
        a.push({c.flag, 0, "p", "o"}).op(op::GetVariable).push({4, "ASSetPropFlags"});
        a.op(op::CallFunction).op(op::Pop);
        a.push({"o"}).op(op::GetVariable).push({"p"}).op(op::GetMember).op(op::Trace);
        EXPECT_EQ(r.run(a, 6), c.expected);
    }
}

// A method reached through super that its class only inherits: SWF 6 moves the next super one
// level up from where the last one started, so the inherited method runs once per level
// above it; SWF 7 starts the next super just below where the method was found.
TEST(ScriptFunctions, SuperReachingAnInheritedMethod) {
    // function One() {} ... Four extends Three extends Two extends One;
    // One.prototype.foo = function () { super.foo(); trace(1); };
    // Four.prototype.foo = function () { super.foo(); trace(4); }; new Four().foo();
    struct Case {
        int version;
        const char* expected;
    } cases[] = {{6, "1|1|1|4"}, {7, "1|1|4"}, {8, "1|1|4"}};
    for (const Case& c : cases) {
        Runner r;
        Asm empty;
        auto method = [](int n) {
            Asm b;
            b.push({0, "super"}).op(op::GetVariable).push({"foo"}).op(op::CallMethod);
            b.op(op::Pop).push({n}).op(op::Trace);
            return b;
        };
        Asm a;
        a.defineFunction("One", {}, empty).defineFunction("Two", {}, empty);
        a.defineFunction("Three", {}, empty).defineFunction("Four", {}, empty);
        const char* chain[][2] = {{"Two", "One"}, {"Three", "Two"}, {"Four", "Three"}};
        for (auto& link : chain) {
            a.push({link[0]}).op(op::GetVariable).push({link[1]}).op(op::GetVariable);
            a.op(op::Extends);
        }
        for (const char* cls : {"One", "Four"}) {
            a.push({cls}).op(op::GetVariable).push({"prototype"}).op(op::GetMember);
            a.push({"foo"}).defineFunction("", {}, method(cls[0] == 'O' ? 1 : 4));
            a.op(op::SetMember);
        }
        a.push({0, "Four"}).op(op::NewObject).push({"foo"}).op(op::CallMethod).op(op::Pop);
        EXPECT_EQ(r.run(a, c.version), c.expected) << "SWF " << c.version;
    }
}

// super as text: a function called by its name alone has none; one called with no object
// reads as a function; one called on an object reads as what the method above gives on
// that object.
TEST(ScriptFunctions, SuperAsText) {
    Runner r;
    Asm foo; // function foo() { trace(super); }
    foo.push({"super"}).op(op::GetVariable).op(op::Trace);
    Asm a;
    a.defineFunction("foo", {}, foo);
    a.push({0, "foo"}).op(op::CallFunction).op(op::Pop);
    // foo[undefined]() runs foo on no object
    a.push({0, "foo"}).op(op::GetVariable).push({PushValue::undefined()}).op(op::CallMethod);
    a.op(op::Pop);
    // XML.foo = foo; XML.foo(): Object.prototype.toString runs on the function
    a.push({"XML"}).op(op::GetVariable).push({"foo", "foo"}).op(op::GetVariable).op(op::SetMember);
    a.push({0, "XML"}).op(op::GetVariable).push({"foo"}).op(op::CallMethod).op(op::Pop);
    a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"foo", "foo"}).op(op::GetVariable).op(op::SetMember);
    a.push({0, "o"}).op(op::GetVariable).push({"foo"}).op(op::CallMethod).op(op::Pop);
    EXPECT_EQ(r.run(a, 6), "undefined|[type Function]|[type Function]|[type Object]");
}

// A getter-setter pair added under "__proto__" takes assignments to that name: the setter
// runs and the object's prototype link stays as it was.
TEST(ScriptFunctions, AddPropertyUnderTheProtoName) {
    for (int version : {6, 7, 8}) {
        Runner r;
        Asm set;
        set.push({"set"}).op(op::Trace);
        Asm get;
        get.push({"get"}).op(op::Trace);
        Asm a(version);
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        a.defineFunction("", {}, set).defineFunction("", {}, get);
        a.push({"__proto__", 3, "o"}).op(op::GetVariable).push({"addProperty"});
        a.op(op::CallMethod).op(op::Pop);
        // o.__proto__ = {k: 1}; trace(o.k)
        a.push({"o"}).op(op::GetVariable).push({"__proto__", "k", 1, 1}).op(op::InitObject);
        a.op(op::SetMember);
        a.push({"o"}).op(op::GetVariable).push({"k"}).op(op::GetMember).op(op::Trace);
        EXPECT_EQ(r.run(a, version), "set|undefined") << version;
    }
}

// super in arithmetic takes valueOf from above the method's class, run on the object.
TEST(ScriptFunctions, SuperValueOfRunsOnTheObject) {
    Runner r;
    Asm value; // function () { return this.n; }
    value.push({"this"}).op(op::GetVariable).push({"n"}).op(op::GetMember).op(op::Return);
    Asm foo; // function () { trace(super + 1); }
    foo.push({"super"}).op(op::GetVariable).push({1}).op(op::Add2).op(op::Trace);
    Asm a;
    a.push({"top", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"top"}).op(op::GetVariable).push({"valueOf"}).defineFunction("", {}, value);
    a.op(op::SetMember);
    a.push({"mid", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"mid"}).op(op::GetVariable).push({"__proto__", "top"}).op(op::GetVariable);
    a.op(op::SetMember);
    a.push({"o", "n", 41, 1}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"__proto__", "mid"}).op(op::GetVariable);
    a.op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"foo"}).defineFunction("", {}, foo).op(op::SetMember);
    a.push({0, "o"}).op(op::GetVariable).push({"foo"}).op(op::CallMethod).op(op::Pop);
    EXPECT_EQ(r.run(a, 7), "42");
}
