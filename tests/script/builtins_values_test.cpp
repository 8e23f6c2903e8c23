// Number, Boolean, Math, the global functions, Date and AsBroadcaster on a bare machine.
#include "builtins_fixture.h"

#include "engine/script/builtins/builtins.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>

using namespace builtins_test;

// Each check runs a builtin through the fixture's Script and compares either the number it returns
// or the text the machine's own conversion makes of it, so the expected strings show the player's
// formatting, for example 15 significant digits.
TEST(BuiltinsNumber, ConversionsBoxesAndRadix) {
    Script t;
    // Number() with no argument gives 0, not NaN, and the string "0x10" is read as hexadecimal: 1
    // * 16 = 16.
    EXPECT_EQ(0, t.callGlobal("Number").number());
    EXPECT_EQ(16, t.callGlobal("Number", {s("0x10")}).number());
    // construct goes through new, so the result is a box object and not a primitive; valueOf
    // unwraps the 42 that the string converted to.
    Value box = t.construct("Number", {s("42")});
    ASSERT_TRUE(box.isObject());
    EXPECT_EQ(42, t.call(box, "valueOf").number());
    // 42 in radix 2 is 32 + 8 + 2, written 101010.
    EXPECT_EQ("101010", t.str(t.call(box, "toString", {Value(2)})));
    // With a radix the fraction is dropped and the sign kept: -255.5 becomes -255, which is -ff in
    // base 16.
    EXPECT_EQ("-ff", t.str(t.call(Value(-255.5), "toString", {Value(16)})));
    EXPECT_EQ("0.5", t.str(t.call(Value(0.5), "toString")));
    // A radix of 1 gives the same text as calling toString with no radix at all.
    EXPECT_EQ("0.5", t.str(t.call(Value(0.5), "toString", {Value(1)})));
    // MAX_VALUE is compared exactly with the C++ double maximum, so no rounding happens on the way
    // into the script.
    EXPECT_EQ(std::numeric_limits<double>::max(), t.global("Number.MAX_VALUE").number());
    // Read as text, the smallest denormal shows the same 15-digit formatting the machine uses for
    // every number.
    EXPECT_EQ("4.94065645841247e-324", t.str(t.global("Number.MIN_VALUE")));
    EXPECT_EQ("-Infinity", t.str(t.global("Number.NEGATIVE_INFINITY")));
    // The constants cannot be changed.
    t.set(t.global("Number"), "MAX_VALUE", Value(1));
    // The write neither throws nor takes effect: the constant still reads as the double maximum.
    EXPECT_EQ(std::numeric_limits<double>::max(), t.global("Number.MAX_VALUE").number());
    // On something that is no number they hand `this` back (a dump then shows [type Object]).
    EXPECT_EQ(t.global("Number.prototype").object(),
              t.call(t.global("Number.prototype"), "valueOf").object());
    EXPECT_EQ("[type Object]", t.str(t.global("Number.prototype")));
}

// Boolean() with no argument gives undefined, unlike Number(), which gives 0.
TEST(BuiltinsBoolean, ConversionsAndBoxes) {
    Script t;
    EXPECT_TRUE(t.callGlobal("Boolean").isUndefined());
    // 0 converts to false and any non-empty string to true.
    EXPECT_EQ(false, t.callGlobal("Boolean", {Value(0)}).boolean());
    EXPECT_EQ(true, t.callGlobal("Boolean", {s("x")}).boolean());
    // new Boolean(0) is an object; only its toString and valueOf show the false it holds.
    Value box = t.construct("Boolean", {Value(0)});
    ASSERT_TRUE(box.isObject());
    EXPECT_EQ("false", t.str(t.call(box, "toString")));
    EXPECT_EQ(false, t.call(box, "valueOf").boolean());
    // A primitive boolean reaches Boolean.prototype.toString as well.
    EXPECT_EQ("true", t.str(t.call(Value(true), "toString")));
}

TEST(BuiltinsMath, FunctionsTakeThePlayersArguments) {
    Script t;
    Value math = t.global("Math");
    // Each row names a Math method, its arguments and the text expected for the result; an
    // initializer_list lets a row hold any number of arguments, including none.
    struct {
        const char* method;
        std::initializer_list<Value> args;
        const char* result;
    } cases[] = {
        {"max", {}, "-Infinity"},
        {"min", {}, "Infinity"},
        {"max", {Value(1.2)}, "NaN"}, // two arguments: the missing one is undefined
        {"max", {Value(1.2), Value(0.4), Value(9)}, "1.2"},
        {"min", {Value(true), Value(0.4)}, "0.4"},
        {"max", {Value(), Value(1)}, "NaN"},
        {"round", {Value(-2.5)}, "-2"},
        {"round", {Value(2.5)}, "3"},
        {"abs", {Value(-3)}, "3"},
        {"abs", {}, "NaN"},
        {"pow", {Value(2), Value(10)}, "1024"},
        {"pow", {Value(1), Value(INFINITY)}, "NaN"},
        {"sqrt", {Value(-1)}, "NaN"},
        {"atan2", {Value(1), Value(1)}, "0.785398163397448"},
        {"floor", {Value(-0.5)}, "-1"},
        {"ceil", {Value(-0.5)}, "0"},
    };
    // Rows worth noting: max and min with no arguments give -Infinity and Infinity; round(-2.5) is
    // -2 and round(2.5) is 3, so halves go up; pow(1, Infinity) is NaN; atan2(1, 1) prints pi / 4
    // to 15 digits.
    for (const auto& c : cases) {
        // callMethod takes a vector, so the row's initializer_list is copied into one before the
        // call.
        std::vector<Value> args(c.args);
        // The method name is interned through name() before the lookup, and a failing row is
        // labelled with it.
        EXPECT_EQ(c.result,
                  t.str(t.m.callMethod(math, t.m.name(QString::fromLatin1(c.method)), args)))
            << c.method;
    }
    // PI prints with 15 significant digits, the same formatting as the atan2 result above.
    EXPECT_EQ("3.14159265358979", t.str(t.get(math, "PI")));
    Script six(6); // "" is 0 to SWF 6 arithmetic, but NaN to Math
    EXPECT_TRUE(std::isnan(six.call(six.global("Math"), "round", {s("")}).number()));
    // Leading white space is skipped, so " 2.5" reads as 2.5 and rounds up to 3.
    EXPECT_EQ(3, six.call(six.global("Math"), "round", {s(" 2.5")}).number());
    // Missing arguments are NaN; an undefined one given is 0 in SWF 6.
    EXPECT_TRUE(std::isnan(six.call(six.global("Math"), "atan2", {Value(1)}).number()));
    // With the undefined turned into 0, this is atan2(0, 1), which is 0.
    EXPECT_EQ(0, six.call(six.global("Math"), "atan2", {Value(), Value(1)}).number());
    // max counts as a two-argument function in SWF 6 as well, so a single argument leaves the
    // second one missing and the result NaN.
    EXPECT_TRUE(std::isnan(six.call(six.global("Math"), "max", {Value(1)}).number()));
    // A one-argument function still converts a second argument (its valueOf runs).
    static int converted;
    // The native lambdas here capture nothing, so the counter lives in a static and is reset at
    // the start of the check.
    converted = 0;
    // The object's only conversion hook is a native valueOf that counts its calls and returns 1.
    Object* counted = t.m.newObject();
    t.set(Value(counted), "valueOf", Value(static_cast<Object*>(t.m.newNative([](Call&) {
              ++converted;
              return Value(1);
          }))));
    // abs uses only its first argument, giving 2. The second argument is still converted, which is
    // one valueOf call. The third is not, so the count ends at 1.
    EXPECT_EQ(2, t.call(math, "abs", {Value(-2), Value(counted), Value(counted)}).number());
    EXPECT_EQ(1, converted);
    // Two arguments convert first to last.
    static std::string order;
    // order collects the tags in the order valueOf runs; each native reads "tag" through
    // thisValue.
    order.clear();
    // tagged builds an object whose valueOf appends its own tag to order and returns 1.
    auto tagged = [&](const char* tag) {
        Object* o = t.m.newObject();
        t.set(Value(o), "tag", s(tag));
        t.set(Value(o), "valueOf", Value(static_cast<Object*>(t.m.newNative([](Call& c) {
                  order += c.machine.toString(c.machine.get(c.thisValue, c.machine.name(u"tag")))
                               .text()
                               .toStdString();
                  return Value(1);
              }))));
        return Value(o);
    };
    // For each two-argument function, "ab" means the first argument was converted before the
    // second.
    for (const char* f : {"atan2", "pow", "max", "min"}) {
        order.clear();
        t.call(math, f, {tagged("a"), tagged("b")});
        EXPECT_EQ("ab", order) << f;
    }
    // All 100 draws must fall in [0, 1); ASSERT stops the test at the first one that does not.
    for (int i = 0; i < 100; ++i) {
        double r = t.call(math, "random").number();
        ASSERT_TRUE(r >= 0 && r < 1);
    }
}

TEST(BuiltinsGlobalFunctions, ReadNumbersAndEscapes) {
    Script t;
    // A leading 0 selects octal: 030 is 3 * 8 = 24.
    EXPECT_EQ(24, t.callGlobal("parseInt", {s("030")}).number());
    // With radix 16, ff is 15 * 16 + 15 = 255.
    EXPECT_EQ(255, t.callGlobal("parseInt", {s("ff"), Value(16)}).number());
    // parseInt() with nothing gives NaN, while parseFloat() on the next line gives undefined.
    EXPECT_TRUE(std::isnan(t.callGlobal("parseInt").number()));
    EXPECT_TRUE(t.callGlobal("parseFloat").isUndefined());
    // Leading space is skipped and reading stops at the first character that cannot continue the
    // number: " -.2e0x" reads as -.2e0, which is -0.2.
    EXPECT_EQ(-0.2, t.callGlobal("parseFloat", {s(" -.2e0x")}).number());
    // isNaN converts its argument first: "x" becomes NaN and "12" becomes 12.
    EXPECT_EQ(true, t.callGlobal("isNaN", {s("x")}).boolean());
    EXPECT_EQ(false, t.callGlobal("isNaN", {s("12")}).boolean());
    EXPECT_EQ(false, t.callGlobal("isFinite", {Value(INFINITY)}).boolean());
    // "1e3" converts to 1000, which is finite.
    EXPECT_EQ(true, t.callGlobal("isFinite", {s("1e3")}).boolean());
    Script six(6); // undefined is 0 there, yet isFinite() is false
    // An undefined that is passed converts to 0, which is finite, while on the next line the
    // missing argument gives false.
    EXPECT_EQ(true, six.callGlobal("isFinite", {Value()}).boolean());
    EXPECT_EQ(false, six.callGlobal("isFinite").boolean());
    // In the default version the space becomes %20, and each of the two UTF-8 bytes of the last
    // character becomes its own %XX.
    EXPECT_EQ("a%20b%C3%A4", t.str(t.callGlobal("escape", {s("a b\xC3\xA4")})));
    // unescape turns + into a space and the %XX bytes back into the same UTF-8 text.
    EXPECT_EQ("a b\xC3\xA4", t.str(t.callGlobal("unescape", {s("a+b%C3%A4")})));
    Script old(5);
    // SWF 5 writes the same character as the single code %E4, one byte in place of the two UTF-8
    // bytes above.
    EXPECT_EQ("%E4", old.str(old.callGlobal("escape", {s("\xC3\xA4")})));
    // An empty unescaped text is undefined to SWF 5 and empty later.
    for (const char* text : {"", "%00"}) {
        // "%00" decodes to text that ends at once, so SWF 5 treats it the same as "".
        EXPECT_TRUE(old.callGlobal("unescape", {s(text)}).isUndefined()) << text;
        EXPECT_TRUE(six.callGlobal("unescape", {s(text)}).isString()) << text;
    }
    // Decoding stops at %00, keeping only "start".
    EXPECT_EQ("start", old.str(old.callGlobal("unescape", {s("start%00end")})));
}

namespace {

// TimeZone sets TZ for its own lifetime and puts the earlier setting back when destroyed. It calls
// tzset each time, so the C library's local-time conversions follow the change.
class TimeZone {
  public:
    // The previous value is copied into a std::string before setenv, because the pointer getenv
    // returned may not stay valid once the environment changes.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // With no earlier TZ the variable is removed rather than set to empty, so the zone goes back
    // to the system default.
    ~TimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // old_ stays empty when TZ was unset at construction.
    std::optional<std::string> old_;
};

} // namespace

// Each case builds a Date at 5000 ms and calls setTime with no argument or with the given value.
// It checks both what setTime returns and what getTime reads afterwards.
TEST(BuiltinsDate, SetTimeWithNothingOrUndefinedIsInvalid) {
    const struct {
        int version;
        bool withUndefined; // else no argument at all
        Value given;
        const char* time;
    } cases[] = {
        {6, false, Value(), "NaN"},      {6, true, Value(), "NaN"},
        {8, true, Value(), "NaN"},       {6, true, Value::null(), "0"},
        {8, true, Value::null(), "NaN"}, {6, true, Value(123.9), "123"},
    };
    for (const auto& k : cases) {
        // A new Script per case, since the version changes between rows.
        Script t(k.version);
        Value d = t.construct("Date", {Value(5000)});
        // withUndefined chooses between passing k.given, even an undefined Value, and passing no
        // argument at all.
        Value r = k.withUndefined ? t.call(d, "setTime", {k.given}) : t.call(d, "setTime");
        // The rows show null as 0 in SWF 6 but NaN in SWF 8, and 123.9 cut to 123, so setTime
        // drops the fraction here.
        EXPECT_EQ(k.time, t.str(r)) << k.version;
        EXPECT_EQ(k.time, t.str(t.call(d, "getTime"))) << k.version;
    }
}

TEST(BuiltinsDate, ConstructorGettersAndSetters) {
    // A fixed zone 5:45 east of UTC (a POSIX rule: no database, no history).
    TimeZone zone("<+0545>-5:45");
    Script t;
    // 981152406000 ms is 22:20:06 UTC on 2 Feb 2001; adding 5:45 gives 04:05:06 local on Sat 3
    // Feb, as printed.
    Value d = t.construct("Date", {Value(981152406000.0)});
    EXPECT_EQ("Sat Feb 3 04:05:06 GMT+0545 2001", t.str(d));
    // Local fields come from 04:05:06 on 3 Feb and UTC fields from 22:20:06 on Fri 2 Feb;
    // getTimezoneOffset is -(5 * 60 + 45) = -345 minutes, negative for a zone east of UTC.
    struct {
        const char* getter;
        double value;
    } fields[] = {
        {"getFullYear", 2001},
        {"getYear", 101},
        {"getMonth", 1},
        {"getDate", 3},
        {"getDay", 6},
        {"getHours", 4},
        {"getMinutes", 5},
        {"getSeconds", 6},
        {"getMilliseconds", 0},
        {"getTime", 981152406000.0},
        {"getTimezoneOffset", -345},
        {"getUTCFullYear", 2001},
        {"getUTCYear", 101},
        {"getUTCDate", 2},
        {"getUTCDay", 5},
        {"getUTCHours", 22},
        {"getUTCMinutes", 20},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.value, t.call(d, f.getter).number()) << f.getter;

    // Two arguments are year and month: year 1 maps to 1901 and month 2 is March, with day 1 at
    // local midnight.
    EXPECT_EQ("Fri Mar 1 00:00:00 GMT+0545 1901", t.str(t.construct("Date", {Value(1), Value(2)})));
    // Year 0 is 1900 and month 0 is January; day 0 rolls back to the last day of the month before,
    // 31 Dec 1899.
    EXPECT_EQ("Sun Dec 31 00:00:00 GMT+0545 1899",
              t.str(t.construct(
                  "Date", {Value(0), Value(0), Value(0), Value(0), Value(0), Value(0), Value(0)})));
    // Fractions are dropped and overflow carries. Month 13 of 7002 is Feb 7003, and day 32 of that
    // non-leap February is 4 Mar. Hour 24 moves to 5 Mar. The 60 minutes, 60 seconds and 1000 ms
    // each carry one unit, giving 01:01:01.
    EXPECT_EQ("Sat Mar 5 01:01:01 GMT+0545 7003",
              t.str(t.construct("Date", {Value(7002.5), Value(13.5), Value(32.5), Value(24.5),
                                         Value(60.5), Value(60.5), Value(1000.5)})));
    // A NaN time prints as "Invalid Date".
    EXPECT_EQ("Invalid Date", t.str(t.construct("Date", {Value(NAN)})));
    // The constructor keeps a fractional time as given, so getTime reads 5.5 back.
    EXPECT_EQ(5.5, t.call(t.construct("Date", {Value(5.5)}), "getTime").number());

    // 1594844387653 ms is 20:19:47 UTC on 15 Jul 2020, which is 02:04:47 on 16 Jul in this zone;
    // setFullYear(2000) keeps that local month, day and time.
    Value later = t.construct("Date", {Value(1594844387653.0)});
    t.call(later, "setFullYear", {Value(2000)});
    EXPECT_EQ("Sun Jul 16 02:04:47 GMT+0545 2000", t.str(later));
    // A year this large puts the time out of range and the date becomes invalid.
    t.call(later, "setFullYear", {Value(123456789)});
    EXPECT_EQ("Invalid Date", t.str(later));
    // Once the date is invalid, setMonth leaves it invalid.
    t.call(later, "setMonth", {Value(1)});
    EXPECT_EQ("Invalid Date", t.str(later));
    // setFullYear with month and day builds a valid date again, at local midnight.
    t.call(later, "setFullYear", {Value(2001), Value(1), Value(3)});
    EXPECT_EQ("Sat Feb 3 00:00:00 GMT+0545 2001", t.str(later));
    t.call(later, "setHours", {Value(4), Value(5), Value(6), Value(7)});
    // 04:05:06.007 local on 3 Feb 2001 is the 981152406000 from above plus 7 ms.
    EXPECT_EQ(981152406007.0, t.call(later, "valueOf").number());
    // The UTC time was 22:20:06 on 2 Feb; setting the UTC hour to 0 on that same UTC day gives
    // 00:20:06 UTC, which is 06:05:06 local on 2 Feb.
    t.call(later, "setUTCHours", {Value(0)});
    EXPECT_EQ("Fri Feb 2 06:05:06 GMT+0545 2001", t.str(later));
    // The two-digit year 99 maps to 1999.
    t.call(later, "setYear", {Value(99)});
    EXPECT_EQ(1999, t.call(later, "getFullYear").number());
    t.call(later, "setTime", {Value(0)});
    EXPECT_EQ(0, t.call(later, "getTime").number());
    // Date called without new returns a string, not an object.
    EXPECT_EQ("string", t.m.typeOf(t.callGlobal("Date")).toStdString());
}

// Date.UTC is called with an undefined this, and fewer than two arguments give undefined.
TEST(BuiltinsDate, Utc) {
    Script t;
    struct {
        std::initializer_list<Value> args;
        const char* result;
    } cases[] = {
        {{}, "undefined"},
        {{Value(1)}, "undefined"},
        {{Value(1), Value(2)}, "-2172355200000"},
        {{Value(1), Value(2), Value(3), Value(4), Value(5), Value(6)}, "-2172167694000"},
        {{Value(0), Value(0), Value(0), Value(0), Value(0), Value(0), Value(0)}, "-2209075200000"},
        {{Value(2000), Value(11), Value(31), Value(23), Value(59), Value(59), Value(999)},
         "978307199999"},
        {{Value(7002.5), Value(13.5), Value(32.5), Value(24.5), Value(60.5), Value(60.5),
          Value(1000.5)},
         "158831542861000"},
        {{Value(-1), Value(-2), Value(-3), Value(-4), Value(-5), Value(-6), Value(-7)},
         "-2246155506007"},
        {{Value(0), Value(NAN)}, "NaN"},
    };
    // Worked rows: (1, 2) is 1 Mar 1901, 424 days after 1 Jan 1900 (-2208988800000 ms), so
    // -2172355200000. The all-zero row is day 0 of January 1900, one day earlier. (2000, 11, 31,
    // 23, 59, 59, 999) is one millisecond before 2001. A NaN argument gives NaN.
    for (const auto& c : cases) {
        std::vector<Value> args(c.args);
        // A fresh SWF 7 machine per row, so no row depends on another.
        Script u(7);
        EXPECT_EQ(c.result, u.str(u.m.call(u.global("Date.UTC"), Value(), args)));
    }
}

// initializeBroadcaster turns a plain object into a broadcaster; listeners are then added, removed
// and messaged through both the script methods and the host function.
TEST(BuiltinsAsBroadcaster, ListenersGetMessagesInOrder) {
    Script t;
    Object* source = t.m.newObject();
    initializeBroadcaster(t.m, source);
    // enumerate returns nothing, so the installed methods and the listener list are not
    // enumerable.
    EXPECT_TRUE(t.m.enumerate(source).empty()); // the methods and the list are hidden
    // The native callback captures nothing, so what it hears goes into a static vector that is
    // cleared first.
    static std::vector<std::string> heard;
    heard.clear();
    // One native serves every listener: it records the listener's id and the message's first
    // argument as "id:arg".
    NativeFunction* onPing = t.m.newNative([](Call& c) {
        heard.push_back(c.machine.toString(c.machine.get(c.thisValue, c.machine.name(u"id")))
                            .text()
                            .toStdString() +
                        ":" + c.machine.toString(c.arg(0)).text().toStdString());
        return Value();
    });
    // Each listener carries an id and an onPing property pointing to the shared native.
    auto listener = [&](const char* id) {
        Object* l = t.m.newObject();
        t.set(Value(l), "id", s(id));
        t.set(Value(l), "onPing", Value(static_cast<Object*>(onPing)));
        return Value(l);
    };
    Value one = listener("1"), two = listener("2");
    EXPECT_EQ(true, t.call(Value(source), "addListener", {one}).boolean());
    t.call(Value(source), "addListener", {two});
    // Adding one again moves it to the end instead of adding a second entry, so the broadcast
    // order becomes two, then one.
    t.call(Value(source), "addListener", {one}); // once only, now last
    // broadcastMessage calls onPing on each listener with the arguments after the name, and
    // answers true because listeners were there.
    EXPECT_EQ(true, t.call(Value(source), "broadcastMessage", {s("onPing"), s("x")}).boolean());
    EXPECT_EQ((std::vector<std::string>{"2:x", "1:x"}), heard);
    EXPECT_EQ(true, t.call(Value(source), "removeListener", {two}).boolean());
    // A second removal finds nothing and answers false.
    EXPECT_EQ(false, t.call(Value(source), "removeListener", {two}).boolean());
    // The host function takes an interned name and an argument vector; only listener one is left
    // to hear it.
    broadcastMessage(t.m, source, t.m.name(u"onPing"), std::vector<Value>{s("y")});
    EXPECT_EQ("1:y", heard.back());
    // The object's addListener is the very function object AsBroadcaster holds.
    EXPECT_TRUE(t.get(Value(source), "addListener").object() ==
                t.global("AsBroadcaster.addListener").object());
    // System.IME is a broadcaster of its own.
    Object* imeAdd = t.global("System.IME.addListener").asObject();
    EXPECT_TRUE(imeAdd && imeAdd == t.global("AsBroadcaster.addListener").asObject());
    // addListener goes through the object's own removeListener and the list's push.
    static int removals;
    // removals is static for the same reason as heard, and is reset before use.
    removals = 0;
    t.set(Value(source), "removeListener", Value(static_cast<Object*>(t.m.newNative([](Call&) {
              ++removals;
              return Value(false);
          }))));
    // The replaced removeListener removes nothing, so addListener pushes one beside the copy
    // already listed.
    t.call(Value(source), "addListener", {one});
    EXPECT_EQ(1, removals);
    // The list held one entry; with nothing removed, the push makes it two.
    EXPECT_EQ(2, t.get(t.get(Value(source), "_listeners"), "length").number());
    // SWF 5 sees the function but not its prototype or initialize; the host's broadcasters
    // work there all the same.
    Script old(5);
    EXPECT_TRUE(old.global("AsBroadcaster").isObject());
    EXPECT_TRUE(old.global("AsBroadcaster.initialize").isUndefined());
    EXPECT_TRUE(old.global("AsBroadcaster.prototype").isUndefined());
    // quiet belongs to the default-version machine t; with no listeners, broadcastMessage answers
    // undefined rather than false.
    Object* quiet = t.m.newObject();
    initializeBroadcaster(t.m, quiet);
    EXPECT_TRUE(
        t.call(Value(quiet), "broadcastMessage", {s("onPing")}).isUndefined()); // no one heard
    Object* key = old.m.newObject();
    // The host call still installs addListener in SWF 5, where AsBroadcaster.initialize reads as
    // undefined.
    initializeBroadcaster(old.m, key);
    EXPECT_TRUE(old.get(Value(key), "addListener").isObject());
}

TEST(BuiltinsSystem, CapabilitiesDescribeThisPlayer) {
    Script t;
    // version must equal playerVersionString exactly, os is Linux, and serverString carries
    // OS=Linux among its fields.
    EXPECT_EQ(playerVersionString().toStdString(), t.str(t.global("System.capabilities.version")));
    EXPECT_EQ("Linux", t.str(t.global("System.capabilities.os")));
    EXPECT_TRUE(t.str(t.global("System.capabilities.serverString")).find("OS=Linux") !=
                std::string::npos);
    // setCapabilitiesScreen writes the values the script reads back; 1920 comes back as
    // screenResolutionX.
    setCapabilitiesScreen(t.m, 1920, 1080, 120);
    EXPECT_EQ(1920, t.global("System.capabilities.screenResolutionX").number());
    EXPECT_EQ("localWithFile", t.str(t.global("System.security.sandboxType")));
    // allowDomain accepts "*" and returns undefined.
    EXPECT_TRUE(t.callGlobal("System.security.allowDomain", {s("*")}).isUndefined());
    // System.Product keeps its argument as name, and launch answers true.
    Value product = t.construct("System.Product", {s("x")});
    EXPECT_EQ("x", t.str(t.get(product, "name")));
    EXPECT_EQ(true, t.call(product, "launch").boolean());
}

// Accessibility and PrintJob have the player's shape; neither a screen reader nor a printer
// is there, so isActive is false and a job does not start.
TEST(BuiltinsSystem, AccessibilityAndPrintJobShapes) {
    Script t;
    EXPECT_EQ(false, t.callGlobal("Accessibility.isActive").boolean());
    EXPECT_TRUE(t.callGlobal("Accessibility.updateProperties").isUndefined());
    EXPECT_TRUE(t.callGlobal("Accessibility.sendEvent").isUndefined());
    Value job = t.construct("PrintJob");
    // With no printer, start and addPage both answer false.
    EXPECT_EQ(false, t.call(job, "start").boolean());
    EXPECT_EQ(false, t.call(job, "addPage").boolean());
    // Each size reads 0 on a job but undefined on the prototype, even though the prototype lists
    // them, so the value depends on the object the size is read through.
    for (const char* size :
         {"paperWidth", "paperHeight", "pageWidth", "pageHeight", "orientation"}) {
        EXPECT_EQ(0, t.get(job, size).number()) << size;
        EXPECT_TRUE(t.get(t.global("PrintJob.prototype"), size).isUndefined()) << size;
    }
    // Only the five sizes enumerate on the prototype, in this order, and the join checks that
    // order.
    std::vector<Name> keys = t.m.enumerate(t.global("PrintJob.prototype").asObject());
    QStringList names;
    for (const Name& n : keys)
        names << n.text();
    EXPECT_EQ("orientation,pageWidth,pageHeight,paperWidth,paperHeight",
              names.join(',').toStdString());
}

// AsBroadcaster.initialize copies addListener and removeListener as AsBroadcaster has them now,
// but takes broadcastMessage by number through the movie's ASnative. broadcastMessage answers
// true only when the list held a listener (empty slots are none).
TEST(BuiltinsAsBroadcaster, InitializeTakesBroadcastMessageByNumber) {
    Script t(7);
    // The original broadcastMessage is kept before AsBroadcaster's own properties are overwritten.
    Value original = t.global("AsBroadcaster.broadcastMessage");
    Value ab = t.global("AsBroadcaster");
    Value replacement(static_cast<Object*>(t.m.newNative([](Call&) { return Value(); })));
    // Both methods are replaced with a native that does nothing.
    for (const char* method : {"broadcastMessage", "addListener"})
        t.set(ab, method, replacement);
    Value a(t.m.newObject());
    t.call(ab, "initialize", {a});
    EXPECT_TRUE(t.get(a, "broadcastMessage").asObject() == original.asObject());
    EXPECT_TRUE(t.get(a, "addListener").asObject() == replacement.asObject());
    // Slots holding undefined and null call nobody.
    Value list = t.get(a, "_listeners");
    // Setting length to 1 leaves slot 0 undefined, so the broadcast finds no listener and answers
    // undefined.
    t.set(list, "length", Value(1));
    EXPECT_TRUE(t.call(a, "broadcastMessage", {s("m")}).isUndefined());
    t.set(list, "1", Value::null());
    EXPECT_TRUE(t.call(a, "broadcastMessage", {s("m")}).isUndefined());
    // A string in slot 2 counts as a listener, so the answer is true even though the string has no
    // method m.
    t.set(list, "2", s("listener"));
    EXPECT_EQ(true, t.call(a, "broadcastMessage", {s("m")}).boolean());
    // A movie that replaced ASnative gets what its replacement gives.
    t.set(Value(t.m.global()), "ASnative", Value(22));
    Value b(t.m.newObject());
    t.call(ab, "initialize", {b});
    EXPECT_TRUE(t.get(b, "broadcastMessage").isUndefined());
}

// The sizes come onto PrintJob's prototype with the first job made from it; a prototype put in
// its place gets them again. Before version 7 the methods are not there and the prototype has
// no link to Object's, so a job has no toString either.
TEST(BuiltinsSystem, PrintJobSizesComeWithTheFirstJob) {
    // The same checks run for versions 6, 7 and 8, and SCOPED_TRACE labels each failure with its
    // version.
    for (int version : {6, 7, 8}) {
        SCOPED_TRACE(version);
        Script t(version);
        Value proto = t.global("PrintJob.prototype");
        auto hasSize = [&](const Value& o) {
            return t.call(o, "hasOwnProperty", {s("orientation")}).boolean();
        };
        // hasOwnProperty is put on each prototype directly, so the check works even where the
        // prototype has no link to Object's.
        Value hasOwn = t.get(t.global("Object.prototype"), "hasOwnProperty");
        t.set(proto, "hasOwnProperty", hasOwn);
        // Before any job exists, the prototype does not own orientation.
        EXPECT_FALSE(hasSize(proto));
        Value job = t.construct("PrintJob");
        EXPECT_TRUE(hasSize(proto));
        // start and toString are reachable only from version 7.
        EXPECT_EQ(version >= 7, t.get(job, "start").isObject());
        EXPECT_EQ(version >= 7, t.get(job, "toString").isObject());
        // A fresh prototype: bare until a job is made.
        Value fresh = t.construct("Object");
        t.set(fresh, "hasOwnProperty", hasOwn);
        // PrintJob.prototype is replaced by a plain object; the next construct gives the sizes to
        // that object.
        t.set(t.global("PrintJob"), "prototype", fresh);
        EXPECT_FALSE(hasSize(fresh));
        t.construct("PrintJob");
        EXPECT_TRUE(hasSize(fresh));
    }
}
