// Each action's effect on the stack, variables and the host.
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scripttest;

namespace {

// Pushes the operands, runs one action and traces what it left on top.
struct StackCase {
    std::vector<PushValue> operands;
    int opcode;
    const char* top;
    int version = 8;
};

} // namespace

TEST(ScriptActions, StackEffects) {
    const StackCase cases[] = {
        {{7, 2}, op::Subtract, "5"},
        {{7, 2}, op::Divide, "3.5"},
        {{7, 2}, op::Modulo, "1"},
        {{-7, 2}, op::Modulo, "-1"},
        {{"3", 4}, op::Add, "7"},
        {{"3", 4}, op::Add2, "34"},
        {{3, 4}, op::Multiply, "12"},
        {{5, 3}, op::BitAnd, "1"},
        {{5, 3}, op::BitOr, "7"},
        {{5, 3}, op::BitXor, "6"},
        {{1, 33}, op::BitLShift, "2"},
        {{-8, 1}, op::BitRShift, "-4"},
        {{-8, 28}, op::BitURShift, "15"},
        {{4.7}, op::ToInteger, "4"},
        {{-4.7}, op::ToInteger, "-4"},
        {{4294967295.0}, op::ToInteger, "-1"},
        {{"abc", 1}, op::Add, "1", 4},         // SWF 4 reads a non-number as 0
        {{"100", "101ABC"}, op::Less, "1", 4}, // and the number a string starts with
        {{"5"}, op::Increment, "6"},
        {{"5"}, op::Decrement, "4"},
        {{"hello"}, op::StringLength, "5"},
        {{"hello", 2, 3}, op::StringExtract, "ell"},
        {{"hello", 2, -1}, op::StringExtract, "ello"}, // a negative count: the rest
        {{"hello", -3, 2}, op::StringExtract, "he"},
        {{"hello", 1, INFINITY}, op::StringExtract, ""}, // through a 32-bit integer
        {{"hello", 2, 4294967298.0}, op::StringExtract, "el"},
        {{"ab", "cd"}, op::StringAdd, "abcd"},
        {{"A"}, op::CharToAscii, "65"},
        {{97}, op::AsciiToChar, "a"},
        {{1, 0}, op::And, "false"},
        {{1, 0}, op::Or, "true"},
        {{1, 0}, op::Or, "1", 4}, // SWF 4 pushes numbers for booleans
        {{2, 2}, op::Equals, "true"},
        {{"x"}, op::TypeOf, "string"},
        {{1}, op::TypeOf, "number"},
        {{PushValue::undefined()}, op::TypeOf, "undefined"},
        {{PushValue::null()}, op::TypeOf, "null"},
        {{true}, op::TypeOf, "boolean"},
        {{"12"}, op::ToNumber, "12"},
        {{12}, op::ToString, "12"},
        {{1, 2}, op::StackSwap, "1"},
        {{1, 2}, op::PushDuplicate, "2"},
        {{1, 2}, op::Pop, "1"},
        {{PushValue::float32(0.5f)}, op::PushDuplicate, "0.5"},
    };
    for (const StackCase& c : cases) {
        Runner r;
        Asm a(c.version);
        for (const PushValue& v : c.operands)
            a.push({v});
        a.op(c.opcode).op(op::Trace);
        EXPECT_EQ(r.run(a, c.version), c.top) << "opcode 0x" << std::hex << c.opcode;
    }
}

// A SWF 4 movie's comparisons give booleans, which it writes as 1 and 0; NaN and Infinity are
// no names to it.
TEST(ScriptActions, Swf4BooleansAndNames) {
    struct Case {
        std::vector<PushValue> operands;
        std::vector<int> ops;
        const char* v4;
        const char* v5;
    } cases[] = {
        {{2, 1}, {op::Less}, "0", "false"},
        {{2, 1}, {op::Less, op::TypeOf}, "boolean", "boolean"},
        {{1, 1}, {op::Equals, op::TypeOf}, "boolean", "boolean"},
        {{1, 0}, {op::And}, "0", "false"},
        {{true}, {}, "1", "true"},
        {{true, "1"}, {op::StringEquals}, "1", "false"},
        {{"NaN"}, {op::GetVariable}, "undefined", "NaN"},
        {{"Infinity"}, {op::GetVariable}, "undefined", "Infinity"},
    };
    for (const Case& c : cases) {
        for (int version : {4, 5}) {
            Runner r;
            Asm a(version);
            for (const PushValue& v : c.operands)
                a.push({v});
            for (int o : c.ops)
                a.op(o);
            a.op(op::Trace);
            EXPECT_EQ(r.run(a, version), version == 4 ? c.v4 : c.v5)
                << "case " << (version == 4 ? c.v4 : c.v5) << " in " << version;
        }
    }
}

TEST(ScriptActions, DivideByZeroInSwf4GivesError) {
    Runner r;
    Asm a(4);
    a.push({1, 0}).op(op::Divide).op(op::Trace);
    EXPECT_EQ(r.run(a, 4), "#ERROR#");
    Asm b(5);
    b.push({1, 0}).op(op::Divide).op(op::Trace);
    EXPECT_EQ(r.run(b, 5), "Infinity");
}

TEST(ScriptActions, JumpsAndConditions) {
    Runner r;
    Asm a;
    // for (i = 0; i < 3; i++) trace(i);
    a.set("i", 0).label("top");
    a.push({"i"}).op(op::GetVariable).push({3}).op(op::Less2).op(op::Not).ifTrue("done");
    a.traceVar("i");
    a.push({"i", "i"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
    a.jump("top").label("done").trace("end");
    EXPECT_EQ(r.run(a), "0|1|2|end");
}

TEST(ScriptActions, ConstantPoolAndRegisters) {
    Runner r;
    Asm a;
    a.constants({"first", "second"});
    a.push({PushValue::constant(1)}).storeRegister(2).op(op::Pop);
    a.push({PushValue::reg(2)}).op(op::Trace);
    a.push({PushValue::constant(0)}).op(op::Trace);
    // Past the pool and past the registers: undefined, never a crash.
    a.push({PushValue::constant(9)}).op(op::Trace);
    a.push({PushValue::reg(200)}).op(op::Trace);
    EXPECT_EQ(r.run(a), "second|first|undefined|undefined");
}

TEST(ScriptActions, ObjectsArraysAndMembers) {
    Runner r;
    Asm a;
    // o = {a: 1, b: "x"}; o.c = o.a + 1; arr = [1, 2, 3]; arr[5] = 6;
    a.push({"o", "a", 1, "b", "x", 2}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"c"});
    a.push({"o"}).op(op::GetVariable).push({"a"}).op(op::GetMember).push({1}).op(op::Add2);
    a.op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"c"}).op(op::GetMember).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"b"}).op(op::GetMember).op(op::Trace);
    a.push({"arr", 3, 2, 1, 3}).op(op::InitArray).op(op::SetVariable);
    a.push({"arr"}).op(op::GetVariable).push({5, 6}).op(op::SetMember);
    a.push({"arr"}).op(op::GetVariable).push({"length"}).op(op::GetMember).op(op::Trace);
    a.push({"arr"}).op(op::GetVariable).push({0}).op(op::GetMember).op(op::Trace);
    a.push({"arr"}).op(op::GetVariable).push({"2"}).op(op::GetMember).op(op::Trace);
    // Members of primitives and of nothing.
    a.push({"abc", "length"}).op(op::GetMember).op(op::Trace);
    a.push({PushValue::undefined(), "x"}).op(op::GetMember).op(op::Trace);
    EXPECT_EQ(r.run(a), "2|x|6|1|3|3|undefined");
}

TEST(ScriptActions, ScriptArraysTakeTheCurrentGlobalArrayPrototypeFromSwf6) {
    // MyArray = Array; _global.Array = function () {};
    // trace(["a", "b"]); trace(MyArray(1, 2)); trace(MyArray(1, 2).length); trace(new MyArray(1,
    // 2));
    Asm a;
    a.push({"MyArray", "Array"}).op(op::GetVariable).op(op::SetVariable);
    a.push({"_global"}).op(op::GetVariable).push({"Array"});
    a.defineFunction("", {}, Asm()).op(op::SetMember);
    a.push({"b", "a", 2}).op(op::InitArray).op(op::Trace);
    a.push({2, 1, 2, "MyArray"}).op(op::CallFunction).op(op::Trace);
    a.push({2, 1, 2, "MyArray"}).op(op::CallFunction).push({"length"}).op(op::GetMember);
    a.op(op::Trace);
    a.push({2, 1, 2, "MyArray"}).op(op::NewObject).op(op::Trace);
    const struct {
        int version;
        QString lines;
    } cases[] = {
        {5, "a,b|1,2|2|1,2"},
        {6, "[object Object]|[object Object]|2|1,2"},
    };
    for (const auto& k : cases) {
        Runner r;
        EXPECT_EQ(r.run(a, k.version), k.lines) << k.version;
    }
}

TEST(ScriptActions, PrimitivesAreBoxedByTheCurrentGlobalClassFromSwf6) {
    // trace("hello".length); _global.String = function (s) { trace(s); this.length = -1; };
    // trace("hello".length); _global.String = 13; trace("hello".length);
    // _global.Number = function () { this.x = 2; }; trace((5).x);
    Asm body;
    body.push({"s"}).op(op::GetVariable).op(op::Trace);
    body.push({"this"}).op(op::GetVariable).push({"length", -1}).op(op::SetMember);
    Asm numberBody;
    numberBody.push({"this"}).op(op::GetVariable).push({"x", 2}).op(op::SetMember);
    Asm a;
    a.push({"hello", "length"}).op(op::GetMember).op(op::Trace);
    a.push({"_global"}).op(op::GetVariable).push({"String"});
    a.defineFunction("", {"s"}, body).op(op::SetMember);
    a.push({"hello", "length"}).op(op::GetMember).op(op::Trace);
    a.push({"_global"}).op(op::GetVariable).push({"String", 13}).op(op::SetMember);
    a.push({"hello", "length"}).op(op::GetMember).op(op::Trace);
    a.push({"_global"}).op(op::GetVariable).push({"Number"});
    a.defineFunction("", {}, numberBody).op(op::SetMember);
    a.push({5, "x"}).op(op::GetMember).op(op::Trace);
    const struct {
        int version;
        QString lines;
    } cases[] = {
        {5, "5|5|5|undefined"},
        {7, "5|hello|-1|undefined|2"},
    };
    for (const auto& k : cases) {
        Runner r;
        EXPECT_EQ(r.run(a, k.version), k.lines) << k.version;
    }
}

TEST(ScriptActions, InitWithACountPast31BitsTakesNothing) {
    for (int code : {op::InitArray, op::InitObject}) {
        Asm a;
        a.push({"a", "b", "c", 4294967297.0}).op(code);
        a.op(op::Trace).op(op::Trace).op(op::Trace).op(op::Trace);
        Runner r;
        EXPECT_EQ(r.run(a), "undefined|c|b|a") << code;
    }
}

TEST(ScriptActions, DeleteRespectsDontDelete) {
    Runner r;
    Asm a;
    a.push({"o", "a", 1, "b", 2, 2}).op(op::InitObject).op(op::SetVariable);
    // ASSetPropFlags(o, "b", 2)
    a.push({2, "b", "o"}).op(op::GetVariable).push({3, "ASSetPropFlags"}).op(op::CallFunction);
    a.op(op::Pop);
    a.push({"o"}).op(op::GetVariable).push({"a"}).op(op::Delete).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"b"}).op(op::Delete).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"a"}).op(op::GetMember).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"b"}).op(op::GetMember).op(op::Trace);
    // Delete2 removes a variable of the scope chain.
    a.set("v", 1).push({"v"}).op(op::Delete2).op(op::Trace).traceVar("v");
    EXPECT_EQ(r.run(a), "true|false|undefined|2|true|undefined");
}

TEST(ScriptActions, ForInEnumeratesNewestFirstAndSkipsHidden) {
    Runner r;
    Asm a;
    // o = {}; o.a = 1; o.b = 2; o.c = 3; hide b; p = new-ish child with own d.
    a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
    for (const char* n : {"a", "b", "c"})
        a.push({"o"}).op(op::GetVariable).push({n, 1}).op(op::SetMember);
    a.push({1, "b", "o"}).op(op::GetVariable).push({3, "ASSetPropFlags"}).op(op::CallFunction);
    a.op(op::Pop);
    a.push({"o"}).op(op::GetVariable).op(op::Enumerate2);
    a.label("loop").storeRegister(0).push({PushValue::null()}).op(op::Equals2).ifTrue("done");
    a.push({PushValue::reg(0)}).op(op::Trace).jump("loop").label("done");
    EXPECT_EQ(r.run(a), "c|a");
}

// Version flags hide a property from lookups in older movies, not from for-in.
TEST(ScriptActions, ForInListsVersionHiddenProperties) {
    for (int flags : {128, 1024, 4096}) {
        Runner r;
        Asm a(5);
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        for (const char* n : {"a", "b"})
            a.push({"o"}).op(op::GetVariable).push({n, 1}).op(op::SetMember);
        a.push({flags, "b", "o"}).op(op::GetVariable);
        a.push({3, "ASSetPropFlags"}).op(op::CallFunction).op(op::Pop);
        a.push({"o"}).op(op::GetVariable).push({"b"}).op(op::GetMember).op(op::Trace);
        a.push({"o"}).op(op::GetVariable).op(op::Enumerate2);
        a.label("loop").storeRegister(0).push({PushValue::null()}).op(op::Equals2).ifTrue("done");
        a.push({PushValue::reg(0)}).op(op::Trace).jump("loop").label("done");
        EXPECT_EQ(r.run(a, 5), "undefined|b|a") << flags;
    }
}

// hasOwnProperty sees through version flags but the one hiding a property from SWF 6,
// which hides it in every version; reading the property is another matter.
TEST(ScriptActions, HasOwnPropertyAndVersionFlags) {
    struct Case {
        int version, flags;
        const char* expected;
    } cases[] = {{7, 128, "true|1"},  {7, 256, "false|1"}, {9, 256, "false|1"},
                 {8, 1024, "true|1"}, {7, 0, "true|1"},    {8, 4096, "true|1"}};
    for (const Case& c : cases) {
        Runner r;
        Asm a(c.version);
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        a.push({"o"}).op(op::GetVariable).push({"b", 1}).op(op::SetMember);
        a.push({c.flags, "b", "o"}).op(op::GetVariable);
        a.push({3, "ASSetPropFlags"}).op(op::CallFunction).op(op::Pop);
        a.push({"b", 1, "o"}).op(op::GetVariable).push({"hasOwnProperty"}).op(op::CallMethod);
        a.op(op::Trace);
        a.push({"o"}).op(op::GetVariable).push({"b"}).op(op::GetMember).op(op::Trace);
        EXPECT_EQ(r.run(a, c.version), c.expected) << c.version << " " << c.flags;
    }
}

TEST(ScriptActions, ForInIncludesInheritedAfterOwn) {
    Runner r;
    Asm a;
    a.push({"p", "x", 1, 1}).op(op::InitObject).op(op::SetVariable);
    a.push({"o", "y", 2, 1}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"__proto__", "p"}).op(op::GetVariable);
    a.op(op::SetMember);
    a.push({"o"}).op(op::Enumerate);
    a.label("loop").storeRegister(0).push({PushValue::null()}).op(op::Equals2).ifTrue("done");
    a.push({PushValue::reg(0)}).op(op::Trace).jump("loop").label("done");
    a.push({PushValue::reg(0)}).op(op::TypeOf).op(op::Trace); // the end marker
    EXPECT_EQ(r.run(a), "y|x|undefined");
}

TEST(ScriptActions, WithPutsAnObjectOnTheScopeChain) {
    Runner r;
    Asm body;
    body.traceVar("a");
    body.set("a", 5); // the with object has a: it takes the assignment
    body.set("z", 9); // it has no z: the timeline gets it
    Asm a;
    a.push({"o", "a", 1, 1}).op(op::InitObject).op(op::SetVariable);
    a.set("a", "outer");
    a.push({"o"}).op(op::GetVariable).with(body);
    a.traceVar("a");
    a.push({"o"}).op(op::GetVariable).push({"a"}).op(op::GetMember).op(op::Trace);
    a.traceVar("z");
    EXPECT_EQ(r.run(a), "1|outer|5|9");
}

TEST(ScriptActions, DefineLocalAtTopLevelSetsTheTimeline) {
    Runner r;
    Asm a;
    a.push({"v", 3}).op(op::DefineLocal).traceVar("v");
    a.push({"w"}).op(op::DefineLocal2).push({"w"}).op(op::GetVariable).op(op::TypeOf);
    a.op(op::Trace);
    EXPECT_EQ(r.run(a), "3|undefined");
    Value v = r.m->get(r.root, r.m->name(u"v"));
    EXPECT_EQ(v.number(), 3);
}

namespace {
class TimelineHost : public RecordingHost {
  public:
    void play(Object*) override { calls << "play"; }
    void stop(Object*) override { calls << "stop"; }
    void nextFrame(Object*) override { calls << "next"; }
    void prevFrame(Object*) override { calls << "prev"; }
    void gotoFrame(Object* clip, int frame, bool andPlay) override {
        calls << QString("goto %1 %2%3")
                     .arg(frame)
                     .arg(andPlay ? "play" : "stop", clip == child ? " child" : "");
    }
    void gotoLabel(Object*, const QString& label, bool andPlay) override {
        calls << QString("label %1 %2").arg(label, andPlay ? "play" : "stop");
    }
    void getUrl(Object*, const QString& url, const QString& window, int method,
                int flags) override {
        calls << QString("url %1 %2 %3 %4").arg(url, window).arg(method).arg(flags);
    }
    Object* resolveTarget(Machine&, Object* base, QStringView path) override {
        if (path == u"/child" || path == u"child" || path == u"_root.child")
            return child;
        if (path == u"/" || path == u"_root")
            return root;
        (void)base;
        return nullptr;
    }
    Value getProperty(Object* clip, int index) override {
        return Value(QString("%1:%2").arg(clip == child ? "child" : "root").arg(index));
    }
    void setProperty(Object* clip, int index, const Value& v) override {
        calls << QString("set %1 %2 %3")
                     .arg(clip == child ? "child" : "root")
                     .arg(index)
                     .arg(v.isNumber() ? v.number() : -1);
    }
    bool frameLoaded(Object*, int frame) override { return frame < 5; }
    void markRoots(Tracer& t) override {
        RecordingHost::markRoots(t);
        t.mark(child);
    }
    QStringList calls;
    Object* child = nullptr;
    Object* root = nullptr;
};
} // namespace

TEST(ScriptActions, TimelineActionsReachTheHost) {
    TimelineHost host;
    Machine m(&host);
    host.root = m.newObject();
    host.child = m.newObject();
    host.held = {host.root, host.child};
    m.set(host.child, m.name(u"v"), Value(7));
    m.set(host.root, m.name(u"child"), Value(host.child)); // a clip's child as its member
    Asm a;
    a.op(op::Play).op(op::Stop).op(op::NextFrame).op(op::PrevFrame).gotoFrame(3);
    a.push({"lbl"}).gotoFrame2(true);
    a.push({4}).gotoFrame2(false, 10);
    a.getUrl("http://x/", "_blank");
    a.push({"u", "w"}).record(op::GetURL2, QByteArray(1, char(0x81)));
    // Target actions: tellTarget("/child") { gotoAndStop(2) } and GetProperty/SetProperty.
    a.setTarget("/child").gotoFrame(1).setTarget("");
    a.push({"/child"}).op(op::SetTarget2).gotoFrame(0).push({""}).op(op::SetTarget2);
    a.push({"/child", 13}).op(op::GetProperty).op(op::Trace);
    a.push({"", 0, 5}).op(op::SetProperty);
    // Slash and dot paths for variables.
    a.push({"/child:v"}).op(op::GetVariable).op(op::Trace);
    a.push({"_root.child.v"}).op(op::GetVariable).op(op::Trace);
    a.push({"/child:w", 8}).op(op::SetVariable);
    // WaitForFrame skips the next action when the frame is not loaded.
    a.waitForFrame(9, 2).trace("skipped").trace("after"); // push and trace: two actions
    a.waitForFrame(2, 2).trace("loaded");
    m.run(a.bytes(), host.root, 8);
    EXPECT_EQ(host.calls.join('|'), "play|stop|next|prev|goto 3 stop|label lbl play|goto 13 stop|"
                                    "url http://x/ _blank 0 0|url u w 2 1|goto 1 stop child|"
                                    "goto 0 stop child|set root 0 5");
    EXPECT_EQ(host.lines.join('|'), "child:13|7|7|after|loaded");
    EXPECT_EQ(m.get(host.child, m.name(u"w")).number(), 8);
}

TEST(ScriptActions, FrameListsShareTheStack) {
    Runner r;
    Asm a;
    a.push({"left over"});
    r.run(a);
    Asm b;
    b.op(op::Trace).op(op::Trace); // the second pop finds nothing
    EXPECT_EQ(r.run(b), "left over|undefined");
}

// A dotted name resolves in the first scope where the whole path leads to an object.
TEST(ScriptActions, DottedNamesTryEachScope) {
    Runner r;
    Asm a(7);
    a.push({"_global"}).op(op::GetVariable).push({"a", "b", "c", "from global", 1});
    a.op(op::InitObject).push({1}).op(op::InitObject).op(op::SetMember);
    // Assigning a name only _global has makes a timeline variable.
    a.push({"a", "b", "from this", 1}).op(op::InitObject).op(op::SetVariable);
    a.push({"a.b.c"}).op(op::GetVariable).op(op::Trace);
    a.push({"a.b"}).op(op::GetVariable).op(op::Trace);
    a.push({"a.b", "changed"}).op(op::SetVariable).traceVar("a.b");
    EXPECT_EQ(r.run(a, 7), "from global|from this|changed");
}

// NewMethod reads its name as text: a name that converts to "" (or undefined) constructs the
// object itself; null names the member "null".
TEST(ScriptActions, NewMethodNameConvertsToText) {
    struct Case {
        std::function<void(Asm&)> pushName;
        const char* trace;
    } cases[] = {
        {[](Asm& a) { a.push({PushValue::undefined()}); }, "made"},
        {[](Asm& a) { a.push({""}); }, "made"},
        {[](Asm& a) { a.push({PushValue::null()}); }, ""},
        {[](Asm& a) {
             Asm empty;
             empty.trace("toString").push({""}).op(op::Return);
             a.push({"toString"}).defineFunction("", {}, empty).push({1}).op(op::InitObject);
         },
         "toString|made"},
    };
    for (const Case& c : cases) {
        Asm made;
        made.trace("made");
        Asm a;
        a.push({"f"}).defineFunction("", {}, made).op(op::SetVariable);
        a.push({0, "f"}).op(op::GetVariable);
        c.pushName(a);
        a.op(op::NewMethod).op(op::Pop);
        Runner r;
        EXPECT_EQ(r.run(a), c.trace) << c.trace;
    }
}

// Records run together (a comparison and its branch, a register step, a store and its pop)
// behave exactly as one by one, also when a jump lands between them or the values are no
// numbers.
TEST(ScriptActions, FusedRecordsKeepTheirMeaning) {
    struct Case {
        std::function<void(Asm&)> code;
        const char* trace;
    } cases[] = {
        {[](Asm& a) {
             a.push({0}).storeRegister(1).op(op::Pop).label("top");
             a.push({PushValue::reg(1)}).op(op::Increment).storeRegister(1).op(op::Pop);
             a.push({PushValue::reg(1), 3}).op(op::Less2).ifTrue("top");
             a.push({PushValue::reg(1)}).op(op::Trace);
         },
         "3"},
        {[](Asm& a) { // a string counter steps to a number
             a.push({"5"}).storeRegister(1).op(op::Pop);
             a.push({PushValue::reg(1)}).op(op::Decrement).storeRegister(1).op(op::Pop);
             a.push({PushValue::reg(1)}).op(op::TypeOf).op(op::Trace);
             a.push({PushValue::reg(1)}).op(op::Trace);
         },
         "number|4"},
        {[](Asm& a) { // 2 < 1 is false: Not makes the branch go
             a.push({2, 1}).op(op::Less2).label("mid").op(op::Not).ifTrue("taken");
             a.trace("fell through").jump("end").label("taken").trace("taken").label("end");
         },
         "taken"},
        {[](Asm& a) { // jumping onto the Not runs it alone
             a.push({true}).jump("mid").push({2, 1}).op(op::Less2).label("mid").op(op::Not);
             a.ifTrue("taken").trace("fell through").jump("end").label("taken").trace("taken");
             a.label("end");
         },
         "fell through"},
        {[](Asm& a) { // strings compare as strings; NaN compares undefined (no branch)
             a.push({"10", "9"}).op(op::Less2).ifTrue("s").trace("no").label("s").trace("s");
             a.push({"x", 1}).op(op::Greater).ifTrue("n").trace("nan").label("n");
         },
         "s|nan"},
        {[](Asm& a) { // a store whose value is used again keeps it on the stack
             a.push({7}).storeRegister(2).op(op::Trace).push({PushValue::reg(2)}).op(op::Trace);
         },
         "7|7"},
    };
    for (const Case& c : cases) {
        Asm body;
        c.code(body);
        // Inside a function with registers, as compilers emit it.
        Asm a;
        a.push({"f"}).defineFunction2("", 4, 0, {}, body).op(op::SetVariable);
        a.call("f", {}).op(op::Pop);
        Runner r;
        EXPECT_EQ(r.run(a), c.trace) << c.trace;
    }
}

// Variable and member names the player reads in its own way: an empty name (or one that
// starts with NUL) takes no assignment, a dot at either end is an empty path step, and a
// slash name that leads to no clip is still a variable's name.
TEST(ScriptActions, OddVariableNames) {
    struct Case {
        QString name;
        const char* trace; // this[name] = 42, then this[name] and GetVariable(name)
    } cases[] = {
        {QString(), "undefined|undefined"},     {QString(QChar(0)), "undefined|undefined"},
        {QStringLiteral("."), "42|undefined"},  {QStringLiteral("a."), "42|undefined"},
        {QStringLiteral(".a"), "42|undefined"}, {QStringLiteral("a/"), "42|42"},
        {QStringLiteral("a/b"), "42|42"},       {QStringLiteral("x"), "42|42"},
    };
    for (const Case& c : cases) {
        Asm a(7);
        a.push({"this"}).op(op::GetVariable).push({c.name, 42}).op(op::SetMember);
        a.push({"this"}).op(op::GetVariable).push({c.name}).op(op::GetMember).op(op::Trace);
        a.push({c.name}).op(op::GetVariable).op(op::Trace);
        Runner r;
        EXPECT_EQ(r.run(a, 7), c.trace) << c.name.toStdString();
    }
}

// Delete2 with paths: dots and colons between object names; a path that ends at a primitive
// is refused with the player's warning (once), one that ends at undefined quietly.
TEST(ScriptActions, Delete2PathsAndPrimitives) {
    struct Case {
        const char* path;
        PushValue t; // o.t
        const char* trace;
        int warnings;
    } cases[] = {
        {"o.c.f", 0, "true|undefined", 0}, {"o:c.f", 0, "true|undefined", 0},
        {"o:c:f", 0, "true|undefined", 0}, {"o.t.y", "text", "false", 1},
        {"o.t.y", 2, "false", 1},          {"o.t.y", PushValue::undefined(), "false", 0},
    };
    for (const Case& c : cases) {
        Asm a;
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        a.push({"o"}).op(op::GetVariable).push({"c", "f", 1, 1}).op(op::InitObject);
        a.op(op::SetMember);
        a.push({"o"}).op(op::GetVariable).push({"t", c.t}).op(op::SetMember);
        a.push({c.path}).op(op::Delete2).op(op::Trace);
        if (QByteArray(c.path).endsWith(".f") || QByteArray(c.path).endsWith(":f"))
            a.push({"o"}).op(op::GetVariable).push({"c"}).op(op::GetMember).push({"f"});
        if (QByteArray(c.path).endsWith(".f") || QByteArray(c.path).endsWith(":f"))
            a.op(op::GetMember).op(op::Trace);
        Runner r;
        EXPECT_EQ(r.run(a), c.trace) << c.path;
        EXPECT_EQ(r.host.warnings.size(), c.warnings) << c.path;
    }
}
