// Array and String methods called on a bare machine.
#include "builtins_fixture.h"

#include <cmath>

using namespace builtins_test;

// push, pop, shift and unshift all work on the one array, so each expected value depends on the
// calls before it.
TEST(BuiltinsArray, MutatorsAndTheirResults) {
    Script t;
    Value a = t.array({s("a"), s("b"), s("c"), s("d"), s("e")});
    // Pushing one value onto five elements returns the new length, 6.
    EXPECT_EQ(6, t.call(a, "push", {s("f")}).number());
    EXPECT_EQ("f", t.str(t.call(a, "pop")));
    EXPECT_EQ("a", t.str(t.call(a, "shift")));
    // After the pop and the shift the array holds b,c,d,e. Unshifting two values returns 6 and
    // puts them at the front in the order given.
    EXPECT_EQ(6, t.call(a, "unshift", {s("x"), s("y")}).number());
    EXPECT_EQ("x,y,b,c,d,e", t.str(a));
    // reverse returns the array, so join can be called straight on its result.
    EXPECT_EQ("e-d-c-b-y-x", t.str(t.call(t.call(a, "reverse"), "join", {s("-")})));
    // On an empty array, pop and shift both give undefined.
    EXPECT_TRUE(t.call(t.array({}), "pop").isUndefined());
    EXPECT_TRUE(t.call(t.array({}), "shift").isUndefined());
}

TEST(BuiltinsArray, SpliceAndSlice) {
    // Each row gives splice's arguments, the string of what splice returns, and the array's
    // contents afterwards.
    struct {
        std::initializer_list<Value> args;
        const char* removed; // "undefined" when splice returns nothing
        const char* left;
    } splices[] = {
        {{}, "undefined", "a,b,c,d,e"},
        {{Value()}, "undefined", "a,b,c,d,e"},
        {{Value(0)}, "a,b,c,d,e", ""},
        {{Value::null()}, "a,b,c,d,e", ""},
        {{Value(2)}, "c,d,e", "a,b"},
        {{Value(-2)}, "d,e", "a,b,c"},
        {{Value(1), Value(2)}, "b,c", "a,d,e"},
        {{Value(1), Value(-1)}, "undefined", "a,b,c,d,e"},
        {{Value(1), Value(0), s("x"), s("y")}, "", "a,x,y,b,c,d,e"},
        {{Value(4), Value(9), s("z")}, "e", "a,b,c,d,z"},
        {{Value(99), Value(1), s("z")}, "", "a,b,c,d,e,z"},
        {{Value(2), Value()}, "undefined", "a,b,c,d,e"},
    };
    // Every row gets its own version-7 machine and a fresh a..e array, because splice changes the
    // array it is called on.
    for (const auto& c : splices) {
        Script t(7);
        Value a = t.array({s("a"), s("b"), s("c"), s("d"), s("e")});
        std::vector<Value> args(c.args);
        Value r = t.m.callMethod(a, t.m.name(u"splice"), args);
        // The expected remainder is streamed as a label, so a failing row can be identified.
        EXPECT_EQ(c.removed, t.str(r)) << c.left;
        EXPECT_EQ(c.left, t.str(a));
    }
    Script t;
    Value a = t.array({Value(1), Value(2), Value(3), Value(4), Value(5)});
    // With only a start, slice runs to the end. A string end such as "3" is read as a number, and
    // an undefined end also means the end.
    EXPECT_EQ("2,3,4,5", t.str(t.call(a, "slice", {Value(1)})));
    EXPECT_EQ("2,3", t.str(t.call(a, "slice", {Value(1), s("3")})));
    EXPECT_EQ("2,3,4,5", t.str(t.call(a, "slice", {Value(1), Value()})));
    // A null end counts as 0, so slice(1, null) is empty.
    EXPECT_EQ("", t.str(t.call(a, "slice", {Value(1), Value::null()})));
    // A negative start counts from the length: 5-2 = 3. With end 4 only index 3 is taken, which is
    // "4".
    EXPECT_EQ("4", t.str(t.call(a, "slice", {Value(-2), Value(4)})));
    EXPECT_EQ("", t.str(t.call(a, "slice", {Value(3), Value(2)})));
    // concat appends a plain value as one element and an array argument as its elements: 1..5,
    // then 6, then 7 and 8.
    EXPECT_EQ("1,2,3,4,5,6,7,8",
              t.str(t.call(a, "concat", {Value(6), t.array({Value(7), Value(8)})})));
    // concat builds a new list and leaves a with its five elements.
    EXPECT_EQ(5, t.get(a, "length").number());
    // join(undefined) writes undefined as the version converts it; join() uses a comma.
    EXPECT_EQ("1undefined2undefined3undefined4undefined5", t.str(t.call(a, "join", {Value()})));
    EXPECT_EQ("1,2,3,4,5", t.str(t.call(a, "join")));
    // Sort options are read from numbers and strings; objects there are ignored.
    Value letters = t.array({s("b"), s("a")});
    // The string "8" is taken as flag 8, so sort returns indexes. b sits at 0 and a at 1, so
    // sorted order gives "1,0".
    EXPECT_EQ("1,0", t.str(t.call(letters, "sort", {s("8")})));
    // A Number object holding 8 is ignored, so the array is sorted in place and returned.
    EXPECT_EQ("a,b", t.str(t.call(letters, "sort", {t.construct("Number", {Value(8)})})));
    // Array.prototype itself has no length.
    EXPECT_TRUE(t.get(t.global("Array.prototype"), "length").isUndefined());
}

TEST(BuiltinsArray, ConstructorReadsOneNumberAsALength) {
    Script t(7);
    // One numeric argument is a length, so three undefined slots are made.
    EXPECT_EQ("undefined,undefined,undefined", t.str(t.construct("Array", {Value(3)})));
    // A single string is an element, not a length.
    EXPECT_EQ("3", t.str(t.construct("Array", {s("3")})));
    EXPECT_EQ("1,2,true", t.str(t.construct("Array", {Value(1), Value(2), Value(true)})));
    // Calling Array as a function still builds an array, here holding null.
    EXPECT_EQ("null", t.str(t.callGlobal("Array", {Value::null()})));
}

TEST(BuiltinsArray, LengthIsTakenAsA32BitInteger) {
    Script t(7);
    // A length written by a script cuts the elements to its 32-bit integer and reads back as
    // written while the elements still number that.
    const struct {
        // The length handed to the Array constructor.
        double length;
        // What length reads back on the constructed array.
        double read;
        // The string form of length after it is written on a three-element array.
        const char* readAfterSet;
        // How many elements survive that write.
        double elements;
    } cases[] = {{INFINITY, 0, "Infinity", 0},
                 {-INFINITY, 0, "-Infinity", 0},
                 {NAN, 0, "NaN", 0},
                 {2.9, 2, "2.9", 2},
                 {-1, 0, "0", 0},
                 {4294967298.0, 2, "4294967298", 2}};
    // Trace for 4294967298: as a 32-bit integer it is 4294967298 - 2^32 = 2. Two elements stay,
    // yet length reads back "4294967298". A value of -1 gives 0 both ways.
    for (const auto& k : cases) {
        Value a = t.construct("Array", {Value(k.length)});
        EXPECT_EQ(k.read, t.get(a, "length").number()) << k.length;
        Value b = t.array({Value(1), Value(2), Value(3)});
        t.set(b, "length", Value(k.length));
        EXPECT_EQ(k.readAfterSet, t.str(t.get(b, "length"))) << k.length;
        // Each element is one digit, so the size of the join with an empty separator equals the
        // number of elements left.
        EXPECT_EQ(k.elements, t.str(t.call(b, "join", {s("")})).size()) << k.length;
    }
}

TEST(BuiltinsArray, SortFlags) {
    Script t;
    // Returns sort's result and the array afterwards, separated by "|", so a row checks both what
    // sort returned and what it did in place.
    auto sorted = [&](std::initializer_list<Value> items, std::initializer_list<Value> args) {
        Value a = t.array(items);
        std::vector<Value> list(args);
        Value r = t.m.callMethod(a, t.m.name(u"sort"), list);
        return t.str(r) + "|" + t.str(a);
    };
    const Value b = s("b"), B = s("B"), a = s("a"), c = s("c");
    // With no flags, strings compare by character code, so uppercase B comes before every
    // lowercase letter.
    EXPECT_EQ("B,a,b,c|B,a,b,c", sorted({b, c, a, B}, {}));
    EXPECT_EQ("a,b,B,c|a,b,B,c", sorted({b, c, a, B}, {Value(1)}));     // case-insensitive, stable
    EXPECT_EQ("c,b,a,B|c,b,a,B", sorted({b, c, a, B}, {Value(2)}));     // descending
    // Flags 1|8 give the case-insensitive order as original indexes: a(2), b(0), B(3), c(1). b
    // stays ahead of B because it came first.
    EXPECT_EQ("2,0,3,1|b,c,a,B", sorted({b, c, a, B}, {Value(1 | 8)})); // indexes, array untouched
    // Flag 4 finds the two b's side by side, so sort returns 0 and leaves the array as it was.
    EXPECT_EQ("0|b,a,b", sorted({b, a, b}, {Value(4)}));                // unique sort refuses
    EXPECT_EQ("a,b|a,b", sorted({b, a}, {Value(4)}));
    // Without flag 16 numbers compare as strings, so "10" sorts before "2".
    EXPECT_EQ("1,10,2|1,10,2", sorted({Value(10), Value(2), Value(1)}, {}));
    EXPECT_EQ("1,2,10|1,2,10", sorted({Value(10), Value(2), Value(1)}, {Value(16)}));
    // Flags 16|2 sort numerically and descending.
    EXPECT_EQ("10,2,1|10,2,1", sorted({Value(1), Value(10), Value(2)}, {Value(16 | 2)}));
}

// A comparison by string that first changes the global array `target`.
Value compareAfterChanging(Call& c, bool truncate) {
    Machine& m = c.machine;
    // The array is found through the global property target, which the test sets before sorting.
    Value target = m.get(Value(static_cast<Object*>(m.global())), m.name(u"target"));
    // Either empty the array through its length, or write indexes 7 and 8 past the end of its
    // seven elements.
    if (truncate) {
        m.set(target.asObject(), m.name(u"length"), Value(0));
    } else {
        m.set(target.asObject(), m.name(u"7"), s("h"));
        m.set(target.asObject(), m.name(u"8"), s("i"));
    }
    // Compares the two arguments' string forms and returns -1, 1 or 0.
    QString a = m.toString(c.arg(0)).text(), b = m.toString(c.arg(1)).text();
    return Value(a < b ? -1 : a > b ? 1 : 0);
}

TEST(BuiltinsArray, SortWritesBackOnlyMovedElementsWhenTheComparisonChangesTheArray) {
    Script t(7);
    struct Case {
        NativeFn compare;
        const char* sorted;
    };
    // a and e sit where they belong from the start, so the emptied array never gets them back;
    // what is added past the end stays.
    const Case cases[] = {
        {[](Call& c) { return compareAfterChanging(c, true); }, "undefined,b,c,d,undefined,f,g"},
        {[](Call& c) { return compareAfterChanging(c, false); }, "a,b,c,d,e,f,g,h,i"},
    };
    for (const Case& k : cases) {
        // a at index 0 and e at index 4 already sit where the sorted order puts them. Every other
        // letter has to move.
        Value target = t.array({s("a"), s("d"), s("b"), s("c"), s("e"), s("g"), s("f")});
        // Storing the array as global target is what lets compareAfterChanging reach it during the
        // sort.
        t.set(Value(static_cast<Object*>(t.m.global())), "target", target);
        // The native comparison is passed as sort's only argument, so no flags apply.
        t.call(target, "sort", {Value(static_cast<Object*>(t.m.newNative(k.compare)))});
        EXPECT_EQ(k.sorted, t.str(target));
    }
}

TEST(BuiltinsArray, SortWithAScriptComparisonAndSortOn) {
    Script t;
    // A native comparison standing in for a script one: by numeric difference, reversed.
    NativeFunction* reverse =
        t.m.newNative([](Call& c) { return Value(c.number(1) - c.number(0)); });
    Value a = t.array({Value(3), Value(1), Value(2)});
    t.call(a, "sort", {Value(static_cast<Object*>(reverse))});
    EXPECT_EQ("3,2,1", t.str(a));
    // Flag 2 reverses the reversed comparison, so the order comes out ascending.
    t.call(a, "sort", {Value(static_cast<Object*>(reverse)), Value(2)});
    EXPECT_EQ("1,2,3", t.str(a));
    // Uniqueness is judged on the sorted neighbours' strings, not by what the comparison said.
    NativeFunction* neverEqual = t.m.newNative([](Call& c) {
        return Value(c.machine.toString(c.arg(0)).text() < c.machine.toString(c.arg(1)).text() ? -1
                                                                                               : 1);
    });
    // neverEqual never returns 0. Flag 4 still refuses with 0, because two sorted neighbours share
    // the string b.
    Value twice = t.array({s("b"), s("a"), s("b")});
    EXPECT_EQ("0",
              t.str(t.call(twice, "sort", {Value(static_cast<Object*>(neverEqual)), Value(4)})));
    EXPECT_EQ("b,a,b", t.str(twice));
    // This comparison returns undefined. Nothing moves, no two neighbours share a string, and the
    // unique sort gives back the array unchanged.
    NativeFunction* saysNothing = t.m.newNative([](Call&) { return Value(); });
    Value kept = t.array({s("a"), s("b"), s("a")});
    EXPECT_EQ("a,b,a",
              t.str(t.call(kept, "sort", {Value(static_cast<Object*>(saysNothing)), Value(4)})));

    // Builds a plain object with name and age properties for sortOn to read.
    auto record = [&](const char* name, double age) {
        Object* o = t.m.newObject();
        t.set(Value(o), "name", s(name));
        t.set(Value(o), "age", Value(age));
        return Value(o);
    };
    Value people =
        t.array({record("bob", 30), record("Al", 4), record("cy", 30), record("al", 12)});
    // Reads the names straight from the ArrayObject's items and joins them with commas.
    auto names = [&](const Value& list) {
        QStringList out;
        auto* arr = dynamic_cast<ArrayObject*>(list.asObject());
        for (const Value& v : arr->items)
            out << QString::fromStdString(t.str(t.get(v, "name")));
        return out.join(',').toStdString();
    };
    // The default string order puts uppercase Al before al.
    t.call(people, "sortOn", {s("name")});
    EXPECT_EQ("Al,al,bob,cy", names(people));
    // Numeric age order is Al 4, al 12, bob 30, cy 30. bob and cy tie and keep their order.
    t.call(people, "sortOn", {s("age"), Value(16)});
    EXPECT_EQ("Al,al,bob,cy", names(people));
    // Each field takes the flag at the same position. Age is numeric and descending, so bob and cy
    // (30) come first, ordered by case-insensitive name, then al (12), then Al (4).
    t.call(people, "sortOn", {t.array({s("age"), s("name")}), t.array({Value(16 | 2), Value(1)})});
    EXPECT_EQ("bob,cy,al,Al", names(people));
    // sortOn with no field name returns undefined.
    EXPECT_TRUE(t.call(people, "sortOn").isUndefined());
    // The array now holds bob, cy, al, Al. Case-insensitive by name gives al(2), Al(3), bob(0),
    // cy(1).
    Value indexes = t.call(people, "sortOn", {s("name"), Value(1 | 8)});
    EXPECT_EQ("2,3,0,1", t.str(indexes)); // al and Al tie: they keep their order
}

TEST(BuiltinsArray, GenericMethodsOnPlainObjects) {
    Script t;
    // A plain object with a length and index keys stands in for an array, so the Array.prototype
    // functions are called on it as this.
    Value o(t.m.newObject());
    t.set(o, "length", Value(2));
    t.set(o, "0", s("p"));
    t.set(o, "1", s("q"));
    Value push = t.global("Array.prototype.push");
    Value arg = s("r");
    // push writes at index length, 2, and returns the new length, 3.
    EXPECT_EQ(3, t.m.call(push, o, std::span<const Value>(&arg, 1)).number());
    EXPECT_EQ("r", t.str(t.get(o, "2")));
    auto joined = [&] {
        return t.str(t.m.call(t.global("Array.prototype.join"), o, std::vector<Value>{s("+")}));
    };
    EXPECT_EQ("p+q+r", joined());
    // pop, shift and unshift move a plain object's elements but leave its length alone.
    EXPECT_EQ("r", t.str(t.m.call(t.global("Array.prototype.pop"), o, {})));
    EXPECT_EQ(3, t.get(o, "length").number());
    EXPECT_TRUE(t.get(o, "2").isUndefined());
    Value front = s("n");
    // unshift moves p and q up by one and writes n at 0. Since length stays 3, join reads only
    // indexes 0 to 2.
    EXPECT_EQ(3, t.m.call(t.global("Array.prototype.unshift"), o, std::span<const Value>(&front, 1))
                     .number());
    EXPECT_EQ("n+p+q", joined());
    // shift moves elements down, but index 2 keeps its q because the length is never reduced.
    EXPECT_EQ("n", t.str(t.m.call(t.global("Array.prototype.shift"), o, {})));
    EXPECT_EQ("p+q+q", joined());
}

TEST(BuiltinsString, ExtractingAndSearching) {
    Script t;
    const Value hello = s("Hello World");
    // Each row gives a String method, its arguments and the expected result on "Hello World",
    // which has 11 characters.
    struct {
        const char* method;
        std::initializer_list<Value> args;
        const char* result;
    } cases[] = {
        {"charAt", {Value(4)}, "o"},
        {"charAt", {Value(-1)}, ""},
        {"charAt", {Value(99)}, ""},
        {"charAt", {}, "H"},
        {"charCodeAt", {Value(1)}, "101"},
        {"charCodeAt", {Value(11)}, "NaN"},
        {"indexOf", {s("o")}, "4"},
        {"indexOf", {s("o"), Value(5)}, "7"},
        {"indexOf", {s("o"), Value(-5)}, "4"},
        {"indexOf", {s("")}, "0"},
        {"indexOf", {s("x")}, "-1"},
        {"lastIndexOf", {s("o")}, "7"},
        {"lastIndexOf", {s("o"), Value(6)}, "4"},
        {"lastIndexOf", {s("o"), Value(-1)}, "-1"},
        {"lastIndexOf", {s("o"), s("rt")}, "-1"},
        {"lastIndexOf", {s("H"), s("rt")}, "0"},
        {"substr", {Value(6)}, "World"},
        {"substr", {Value(-5), Value(3)}, "Wor"},
        // A negative length counts back from the string's length, and gives nothing when
        // that would run to the end.
        {"substr", {Value(2), Value(-8)}, "llo"},
        {"substr", {Value(-5), Value(-8)}, "Wor"},
        {"substr", {Value(2), Value(-2)}, ""},
        {"substr", {Value(2), Value(-1)}, ""},
        {"substr", {Value(8), Value(-5)}, ""},
        {"substr", {Value(0), Value(INFINITY)}, ""}, // arguments go through 32-bit integers
        {"substr", {Value(1), Value(4294967298.0)}, "el"},
        {"substr", {Value(0), Value(2)}, "He"},
        {"substring", {Value(6)}, "World"},
        {"substring", {Value(5), Value(0)}, "Hello"},
        {"substring", {Value(-3), Value(2)}, "He"},
        {"substring", {Value(2), Value()}, "llo World"},
        {"substring", {Value(11), Value(2)}, ""}, // a start at the end gives nothing
        {"substring", {Value(99), Value(-5)}, ""},
        {"substring", {Value(10), Value(7)}, "orl"},
        {"substring", {Value(0), Value(INFINITY)}, ""},
        {"slice", {Value(-5)}, "World"},
        {"slice", {Value(0), Value(-6)}, "Hello"},
        {"slice", {Value(3), Value(1)}, ""},
        {"slice", {}, "undefined"},
        {"toUpperCase", {}, "HELLO WORLD"},
        {"toLowerCase", {}, "hello world"},
        {"concat", {Value(1), Value(true)}, "Hello World1true"},
        {"split", {s("o")}, "Hell, W,rld"},
        {"split", {s("o"), Value(2)}, "Hell, W"},
        {"split", {s("o"), Value(INFINITY)}, ""}, // the limit goes through a 32-bit integer
        {"split", {s("o"), Value(4294967297.0)}, "Hell"},
        {"split", {s("")}, "H,e,l,l,o, ,W,o,r,l,d"},
        {"split", {}, "Hello World"},
    };
    // Each row calls its method by name on the same string primitive, with the row's arguments as
    // a vector.
    for (const auto& c : cases) {
        std::vector<Value> args(c.args);
        EXPECT_EQ(c.result,
                  t.str(t.m.callMethod(hello, t.m.name(QString::fromLatin1(c.method)), args)))
            << c.method;
    }
    // Character codes are cut to 16 bits, so 66 + 65536 comes out as 66, which is "B".
    EXPECT_EQ("AB", t.str(t.callGlobal("String.fromCharCode", {Value(65), Value(66 + 65536)})));
}

TEST(BuiltinsString, SplitBeforeAndAfterSwf6) {
    struct {
        const char* text;
        std::initializer_list<Value> args;
        // The expected length of split's result under SWF 5 and under SWF 6.
        int length5, length6;
    } cases[] = {
        {"", {}, 1, 1},
        {"", {s("x")}, 1, 1},
        {"", {s("")}, 1, 0},
        {"", {s("x"), Value(0)}, 0, 1}, // from SWF 6 the empty string gives "" whatever the limit
        {"hello", {s("")}, 1, 5},
        {"hello", {Value()}, 1, 1},
        {"a,b", {s(",")}, 2, 2},
        {"a,b,c", {s(","), Value(2)}, 2, 2},
        {"a,b,c", {s(","), Value(0)}, 0, 0},
    };
    for (const auto& c : cases) {
        // Every row runs on a version-5 machine and then on a version-6 machine, and each compares
        // its own expected length.
        for (int version : {5, 6}) {
            Script t(version);
            std::vector<Value> args(c.args);
            Value r = t.m.callMethod(s(c.text), t.m.name(u"split"), args);
            EXPECT_EQ(version == 5 ? c.length5 : c.length6, t.get(r, "length").number())
                << "'" << c.text << "' in " << version;
        }
    }
}

TEST(BuiltinsString, BoxesAndConversions) {
    Script t;
    // new String makes an object rather than a primitive, and its length is the text's five
    // characters.
    Value box = t.construct("String", {s("hello")});
    ASSERT_TRUE(box.isObject());
    EXPECT_EQ(5, t.get(box, "length").number());
    EXPECT_EQ("hello", t.str(t.call(box, "valueOf")));
    // String methods work on the box's text.
    EXPECT_EQ("ell", t.str(t.call(box, "substr", {Value(1), Value(3)})));
    EXPECT_EQ("12", t.str(t.callGlobal("String", {Value(12)})));
    // A String object converts to its text whatever toString a script gives it.
    t.set(box, "toString",
          Value(static_cast<Object*>(t.m.newNative([](Call&) { return Value(7); }))));
    EXPECT_EQ("hello", t.str(box));
    // concat takes the box's text both as this and as its argument.
    EXPECT_EQ("hellohello", t.str(t.call(box, "concat", {box})));
    // fromCharCode: UTF-16 units from SWF 6, bytes before.
    EXPECT_EQ("\xC4\x84", t.str(t.callGlobal("String.fromCharCode", {Value(0x104)})));
    Script old(5);
    // Under version 5 the code 0x104 comes out as two bytes, high byte first.
    EXPECT_EQ("\x01\x04", old.str(old.callGlobal("String.fromCharCode", {Value(0x104)})));
    EXPECT_EQ("\x01", old.str(old.callGlobal("String.fromCharCode", {Value(0x100), Value(65)})));
    // Calling String with no argument gives the empty string.
    EXPECT_EQ("", t.str(t.callGlobal("String")));
}

// String's valueOf and toString on another object give that object's string form (its own
// toString runs); on a primitive that is not a string they give undefined.
TEST(BuiltinsString, ValueOfOnOtherObjects) {
    Script t;
    for (const char* method : {"valueOf", "toString"}) {
        // The prototype function is fetched on its own so it can be called with other values as
        // this.
        Value fn = t.global(QString::fromLatin1("String.prototype.") + QString::fromLatin1(method));
        Value plain = t.construct("Object");
        std::vector<Value> none;
        // A plain object with no toString of its own gives the default object text.
        EXPECT_EQ("[object Object]", t.str(t.m.call(fn, plain, none))) << method;
        t.set(plain, "toString",
              Value(static_cast<Object*>(t.m.newNative([](Call&) { return s("mine"); }))));
        // The object's own toString now runs, and its result comes back as a string.
        Value r = t.m.call(fn, plain, none);
        EXPECT_TRUE(r.isString()) << method;
        EXPECT_EQ("mine", t.str(r)) << method;
        // Called on the number 5, both methods give undefined.
        EXPECT_TRUE(t.m.call(fn, Value(5), none).isUndefined()) << method;
        // Called on a string primitive, both methods give that string back.
        EXPECT_EQ("x", t.str(t.m.call(fn, s("x"), none))) << method;
    }
}
