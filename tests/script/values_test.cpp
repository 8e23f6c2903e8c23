// Conversions, equality and comparison by SWF version.
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace scripttest;

TEST(ScriptValues, NumbersPrintAsThePlayerPrintsThem) {
    struct Case {
        double n;
        const char* text;
    } cases[] = {
        {0.1 + 0.2, "0.3"},
        {1e21, "1e+21"},
        {-0.0, "0"},
        {std::nan(""), "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
        {1e15, "1e+15"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346e+15"},
        {0.0001, "0.0001"},
        {0.000054, "0.000054"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {4096.000244140625, "4096.00024414063"},
        {-9.999998930816665e-10, "-9.99999893081666e-10"},
        {9.999998874708165e-10, "9.99999887470817e-10"},
        {-2.384185791015625e-7, "-2.38418579101563e-7"},
        {0.1 * 3, "0.3"},
        {123.456, "123.456"},
        {100.5, "100.5"},
        {1e-9, "1e-9"},
        {1.0 / 3, "0.333333333333333"},
        {2147483648.0, "2147483648"},
        {-1.5, "-1.5"},
        {4294967296.0 * 4, "17179869184"},
        {1.7976931348623157e308, "1.79769313486231e+308"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberToString(c.n), QString::fromLatin1(c.text)) << c.text;
}

TEST(ScriptValues, NumbersInOtherRadixes) {
    EXPECT_EQ(numberToString(255, 16), "ff");
    EXPECT_EQ(numberToString(-255, 2), "-11111111");
    EXPECT_EQ(numberToString(35, 36), "z");
}

TEST(ScriptValues, StringsReadAsNumbers) {
    struct Case {
        const char* s;
        int version;
        double n; // NaN for NaN
    } cases[] = {
        {"12", 7, 12},        {"\t\n -2", 8, -2},    {"1e3", 7, 1000},     {".2", 8, 0.2},
        {"1.", 8, 1},         {"-7.25", 7, -7.25},   {"030", 8, 24},       {" 030", 8, 30},
        {"030.12", 8, 30.12}, {"0x1F", 7, 31},       {"0x-2", 8, -2},      {"-0x2", 8, NAN},
        {" 0x2", 8, NAN},     {"0xFFFFFFFF", 7, -1}, {"Infinity", 8, NAN}, {"abc", 7, NAN},
        {"1x2", 8, NAN},      {"1e", 7, NAN},        {"", 8, NAN},         {"", 5, NAN},
        {"0x", 7, NAN},       {"0x10", 5, NAN}, // hexadecimal and octal from SWF 6 on
        {"010", 5, 10},       {"+0123", 6, 83},      {"-0123", 7, -83},    {"-0123", 5, -123},
        {" -0123", 8, -123},  {"-019", 8, -19},
    };
    for (const Case& c : cases) {
        double got = stringToNumber(QString::fromLatin1(c.s), c.version);
        if (std::isnan(c.n))
            EXPECT_TRUE(std::isnan(got)) << c.s;
        else
            EXPECT_EQ(got, c.n) << c.s << " v" << c.version;
    }
}

TEST(ScriptValues, Int32Wraps) {
    EXPECT_EQ(toInt32(4294967296.0 + 5), 5);
    EXPECT_EQ(toInt32(2147483648.0), -2147483647 - 1);
    EXPECT_EQ(toInt32(-1.9), -1);
    EXPECT_EQ(toInt32(NAN), 0);
    EXPECT_EQ(toUint32(-1), 4294967295u);
}

// "" + v and v converted to a number, traced, in each version.
TEST(ScriptValues, ConversionsByVersion) {
    struct Case {
        int version;
        PushValue v;
        const char* asString;
        const char* asNumber;
        const char* asBoolean;
    } cases[] = {
        {6, PushValue::undefined(), "", "0", "false"},
        {7, PushValue::undefined(), "undefined", "NaN", "false"},
        {6, PushValue::null(), "null", "0", "false"},
        {7, PushValue::null(), "null", "NaN", "false"},
        {6, "abc", "abc", "NaN", "false"},
        {7, "abc", "abc", "NaN", "true"},
        {6, "2", "2", "2", "true"},
        {6, "0", "0", "0", "false"},
        {7, "0", "0", "0", "true"},
        {7, true, "true", "1", "true"},
        {7, 0.5, "0.5", "0.5", "true"},
    };
    for (const Case& c : cases) {
        Runner r;
        Asm a(c.version);
        a.push({"", c.v}).op(op::Add2).op(op::Trace);
        a.push({c.v}).op(op::ToNumber).op(op::Trace);
        // Not twice gives the boolean.
        a.push({c.v}).op(op::Not).op(op::Not).op(op::Trace);
        QString expected = QString("%1|%2|%3").arg(c.asString, c.asNumber, c.asBoolean);
        EXPECT_EQ(r.run(a, c.version), expected) << "v" << c.version << " " << c.asString;
    }
}

TEST(ScriptValues, ObjectsConvertThroughValueOfAndToString) {
    Runner r;
    Asm f; // function () { return 42; }
    f.push({42}).op(op::Return);
    Asm g;
    g.push({"str"}).op(op::Return);
    Asm a;
    a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"valueOf"});
    a.defineFunction("", {}, f).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"toString"});
    a.defineFunction("", {}, g).op(op::SetMember);
    // o + 1 uses valueOf; String concatenation with "" too (no hint); ToString uses toString.
    a.push({"o"}).op(op::GetVariable).push({1}).op(op::Add2).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).op(op::ToString).op(op::Trace);
    a.push({"x", 0}).op(op::InitObject).op(op::ToString).op(op::Trace);
    EXPECT_EQ(r.run(a), "43|str|[object Object]");
}

TEST(ScriptValues, EqualityAndComparison) {
    struct Case {
        PushValue a, b;
        int opcode;
        const char* result;
    } cases[] = {
        {1, "1", op::Equals2, "true"},
        {PushValue::null(), PushValue::undefined(), op::Equals2, "true"},
        {PushValue::null(), 0, op::Equals2, "false"},
        {PushValue::undefined(), "", op::Equals2, "false"},
        {std::nan(""), std::nan(""), op::Equals2, "false"},
        {true, 1, op::Equals2, "true"},
        {"abc", "abc", op::Equals2, "true"},
        {"0x10", 16, op::Equals2, "true"},
        {1, "1", op::StrictEquals, "false"},
        {1.0, 1, op::StrictEquals, "true"},
        {PushValue::null(), PushValue::undefined(), op::StrictEquals, "false"},
        {1, 2, op::Less2, "true"},
        {"10", "9", op::Less2, "true"}, // both strings: compared as strings
        {"10", 9, op::Less2, "false"},  // a number on one side: numbers
        {"b", "a", op::Greater, "true"},
        {"x", 1, op::Less2, "undefined"}, // NaN compares undefined
        {1, "x", op::Greater, "undefined"},
        {"b", "a", op::StringGreater, "true"},
        {"a", "b", op::StringLess, "true"},
        {"abc", "abc", op::StringEquals, "true"},
    };
    for (const Case& c : cases) {
        Runner r;
        Asm a;
        a.push({c.a, c.b}).op(c.opcode).op(op::Trace);
        EXPECT_EQ(r.run(a), c.result) << "opcode " << c.opcode << " " << c.result;
    }
}

// The right operand's valueOf runs before the left one's, in every arithmetic action but the
// SWF 4 Add.
TEST(ScriptValues, OperandsConvertRightFirstButInAdd) {
    Runner r;
    Asm v1;
    v1.trace("left").push({1}).op(op::Return);
    Asm v2;
    v2.trace("right").push({2}).op(op::Return);
    Asm a;
    for (const char* n : {"p", "q"})
        a.push({n, 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"p"}).op(op::GetVariable).push({"valueOf"}).defineFunction("", {}, v1);
    a.op(op::SetMember);
    a.push({"q"}).op(op::GetVariable).push({"valueOf"}).defineFunction("", {}, v2);
    a.op(op::SetMember);
    for (int opcode : {op::Add2, op::Subtract, op::Add, op::Multiply, op::Divide, op::Modulo}) {
        a.push({"p"}).op(op::GetVariable).push({"q"}).op(op::GetVariable).op(opcode);
        a.op(op::Trace);
    }
    EXPECT_EQ(r.run(a), "right|left|3|right|left|-1|left|right|3|right|left|2|right|left|0.5|"
                        "right|left|1");
}

TEST(ScriptValues, NamesFoldCaseBeforeSeven) {
    for (int version : {6, 7}) {
        Runner r;
        Asm a(version);
        a.set("Foo", 1).traceVar("foo");
        EXPECT_EQ(r.run(a, version), version < 7 ? "1" : "undefined") << version;
    }
}

// An object converts by asking one method: valueOf for numbers, comparisons and addition,
// toString for strings. A method giving back an object leaves "[type Object]" (strings) or NaN
// (numbers), and addition then converts the object again from the start.
TEST(ScriptValues, ObjectsAskOneConversionMethod) {
    enum Expr { Concat, PlusUndefined, Number, Text, LessThanOne, EqualsOne };
    struct Case {
        int version;
        PushValue valueOfGives, toStringGives; // "this": the object itself
        Expr expr;
        const char* trace;
    } cases[] = {
        {6, "this", "this", Concat, "v|s|[type Object]"},
        {6, "this", "this", PlusUndefined, "v|v|NaN"},
        {6, "this", "this", Number, "v|NaN"},
        {6, "this", "this", Text, "s|[type Object]"},
        {6, "this", "this", LessThanOne, "v|false"}, // neither less nor greater, not undefined
        {6, "this", "this", EqualsOne, "v|false"},
        {5, "this", "this", EqualsOne, "v|v|false"}, // SWF 5 asks valueOf once more
        {6, 5, "x", Concat, "v|5"},
        {6, 5, "x", Text, "s|x"},
        {6, 5, 7, Text, "s|[type Object]"}, // toString counts only with a string
        {6, 0, "x", LessThanOne, "v|true"},
        {7, 1, "x", EqualsOne, "v|true"},
    };
    for (const Case& c : cases) {
        auto method = [](const char* name, const PushValue& gives) {
            Asm body;
            body.trace(name);
            if (gives.kind == PushValue::Str && gives.s == QLatin1String("this"))
                body.push({"this"}).op(op::GetVariable);
            else
                body.push({gives});
            body.op(op::Return);
            return body;
        };
        Asm a(c.version);
        a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        a.push({"o"}).op(op::GetVariable).push({"valueOf"});
        a.defineFunction("", {}, method("v", c.valueOfGives)).op(op::SetMember);
        a.push({"o"}).op(op::GetVariable).push({"toString"});
        a.defineFunction("", {}, method("s", c.toStringGives)).op(op::SetMember);
        switch (c.expr) {
        case Concat:
            a.push({""}).push({"o"}).op(op::GetVariable).op(op::Add2);
            break;
        case PlusUndefined:
            a.push({PushValue::undefined(), "o"}).op(op::GetVariable).op(op::Add2);
            break;
        case Number:
            a.push({"o"}).op(op::GetVariable).op(op::ToNumber);
            break;
        case Text:
            a.push({"o"}).op(op::GetVariable).op(op::ToString);
            break;
        case LessThanOne:
            a.push({"o"}).op(op::GetVariable).push({1}).op(op::Less2);
            break;
        case EqualsOne:
            a.push({"o"}).op(op::GetVariable).push({1}).op(op::Equals2);
            break;
        }
        a.op(op::Trace);
        Runner r;
        EXPECT_EQ(r.run(a, c.version), c.trace) << "v" << c.version << " expr " << c.expr;
    }
}

// Values with no conversion method, what SWF 5 movies see, and NaN's identity.
TEST(ScriptValues, ConversionEdges) {
    struct Case {
        int version;
        std::function<void(Asm&)> code;
        const char* trace;
    } cases[] = {
        // An object without a prototype converts as undefined in addition.
        {6,
         [](Asm& a) {
             a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
             a.push({"o"}).op(op::GetVariable).push({"__proto__", PushValue::undefined()});
             a.op(op::SetMember);
             a.push({"["}).push({"o"}).op(op::GetVariable).op(op::Add2).op(op::Trace);
             a.push({"o"}).op(op::GetVariable).push({1}).op(op::Add2).op(op::Trace);
         },
         "[|1"},
        {7,
         [](Asm& a) {
             a.push({PushValue::undefined(), 1, "Object"}).op(op::CallFunction);
             a.push({""}).op(op::Add2).op(op::Trace);
         },
         "undefined"},
        {5, [](Asm& a) { a.push({"Function"}).op(op::GetVariable).op(op::TypeOf).op(op::Trace); },
         "undefined"},
        {6, [](Asm& a) { a.push({"Function"}).op(op::GetVariable).op(op::TypeOf).op(op::Trace); },
         "function"},
        // The empty string reads as NaN, so it compares undefined.
        {5, [](Asm& a) { a.push({""}).op(op::ToNumber).op(op::Trace); }, "NaN"},
        {6,
         [](Asm& a) {
             a.push({0, ""}).op(op::Less2).op(op::Trace);
         },
         "undefined"},
        // A stored NaN equals itself; two computed apart do not.
        {8,
         [](Asm& a) {
             a.push({"x", 0, 0}).op(op::Divide).op(op::SetVariable);
             a.push({"x"}).op(op::GetVariable).push({"x"}).op(op::GetVariable);
             a.op(op::Equals2).op(op::Trace);
             a.push({"x"}).op(op::GetVariable).push({"x"}).op(op::GetVariable);
             a.op(op::StrictEquals).op(op::Trace);
             a.push({0, 0}).op(op::Divide).push({0, 0}).op(op::Divide);
             a.op(op::Equals2).op(op::Trace);
             a.push({"y", "x"}).op(op::GetVariable).op(op::SetVariable);
             a.push({"x"}).op(op::GetVariable).push({"y"}).op(op::GetVariable);
             a.op(op::Equals2).op(op::Trace);
             a.push({"NaN"}).op(op::GetVariable).push({"x"}).op(op::GetVariable);
             a.op(op::Equals2).op(op::Trace);
         },
         "true|true|false|true|false"},
    };
    for (const Case& c : cases) {
        Asm a(c.version);
        c.code(a);
        Runner r;
        EXPECT_EQ(r.run(a, c.version), c.trace) << "v" << c.version << " " << c.trace;
    }
}

// Equality and order as the player has them: undefined equals an object whose valueOf gives
// undefined; SWF 5 compares two objects by their valueOf; the empty string sorts last; NaN
// compares undefined also between plain numbers; a failed left side leaves the right alone.
TEST(ScriptValues, EqualityAndOrderRules) {
    struct Case {
        int version;
        std::function<void(Asm&)> code;
        const char* trace;
    } cases[] = {
        {6,
         [](Asm& a) {
             a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
             a.push({"o"}).op(op::GetVariable).push({"__proto__", PushValue::undefined()});
             a.op(op::SetMember);
             a.push({PushValue::undefined(), "o"}).op(op::GetVariable).op(op::Equals2);
             a.op(op::Trace);
             a.push({PushValue::null(), "o"}).op(op::GetVariable).op(op::Equals2).op(op::Trace);
             a.push({0, "o"}).op(op::GetVariable).op(op::Equals2).op(op::Trace);
         },
         "true|true|false"},
        {5,
         [](Asm& a) {
             a.push({1, 1, "Number"}).op(op::NewObject).push({1, 1, "Number"}).op(op::NewObject);
             a.op(op::Equals2).op(op::Trace);
         },
         "true"},
        {6,
         [](Asm& a) {
             a.push({1, 1, "Number"}).op(op::NewObject).push({1, 1, "Number"}).op(op::NewObject);
             a.op(op::Equals2).op(op::Trace);
         },
         "false"},
        {6,
         [](Asm& a) {
             a.push({"", "0"}).op(op::Less2).op(op::Trace);
             a.push({"0", ""}).op(op::Less2).op(op::Trace);
             a.push({"a", "b"}).op(op::Less2).op(op::Trace);
         },
         "false|true|true"},
        {6,
         [](Asm& a) {
             a.push({0, std::nan("")}).op(op::Less2).op(op::Trace);
             a.push({std::nan(""), 0}).op(op::Greater).op(op::Trace);
         },
         "undefined|undefined"},
        {6,
         [](Asm& a) {
             Asm v;
             v.trace("v").push({1}).op(op::Return);
             a.push({"p", 0}).op(op::InitObject).op(op::SetVariable);
             a.push({"p"}).op(op::GetVariable).push({"valueOf"}).defineFunction("", {}, v);
             a.op(op::SetMember);
             // {} < p: {} gives no primitive, p is never asked; p < {} asks p only.
             a.push({0}).op(op::InitObject).push({"p"}).op(op::GetVariable).op(op::Less2);
             a.op(op::Trace);
             a.push({"p"}).op(op::GetVariable).push({0}).op(op::InitObject).op(op::Less2);
             a.op(op::Trace);
         },
         "false|v|false"},
        {4,
         [](Asm& a) { // Equals converts its right operand first
             Asm l, r;
             l.trace("left").push({1}).op(op::Return);
             r.trace("right").push({1}).op(op::Return);
             for (const char* n : {"p", "q"})
                 a.push({n, 0}).op(op::InitObject).op(op::SetVariable);
             a.push({"p"}).op(op::GetVariable).push({"valueOf"}).defineFunction("", {}, l);
             a.op(op::SetMember);
             a.push({"q"}).op(op::GetVariable).push({"valueOf"}).defineFunction("", {}, r);
             a.op(op::SetMember);
             a.push({"p"}).op(op::GetVariable).push({"q"}).op(op::GetVariable);
             a.op(op::Equals).op(op::Trace);
         },
         "right|left|1"},
    };
    for (const Case& c : cases) {
        Asm a(c.version);
        c.code(a);
        Runner r;
        EXPECT_EQ(r.run(a, c.version), c.trace) << "v" << c.version << " " << c.trace;
    }
}
