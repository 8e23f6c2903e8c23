// flash.geom's Point, Rectangle and Matrix: each call's result as its toString writes it.
#include "tests/script/builtins_fixture.h"

#include <cmath>
#include <limits>

using namespace builtins_test;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Geom : Script {
    Value point(std::initializer_list<Value> a) { return construct("flash.geom.Point", a); }
    Value rect(std::initializer_list<Value> a) { return construct("flash.geom.Rectangle", a); }
    Value matrix(std::initializer_list<Value> a) { return construct("flash.geom.Matrix", a); }
    std::string text(const Value& v) { return str(call(v, "toString")); }
};

} // namespace

TEST(BuiltinsGeom, OnlyVersionEightMoviesSeeThePackage) {
    Script v7(7);
    EXPECT_TRUE(v7.global("flash").isUndefined());
    Script v8(8);
    EXPECT_TRUE(v8.global("flash.geom.Point").isObject());
    EXPECT_TRUE(v8.global("flash.geom.Rectangle").isObject());
    EXPECT_TRUE(v8.global("flash.geom.Matrix").isObject());
}

TEST(BuiltinsGeom, PointMethods) {
    Geom g;
    const Value p = g.point({Value(3), Value(4)});
    const Value q = g.point({Value(1), Value(2)});
    const struct {
        Value result;
        const char* expected;
    } cases[] = {
        {g.point({}), "(x=0, y=0)"},
        {g.point({Value(1)}), "(x=1, y=undefined)"},
        {g.call(p, "clone"), "(x=3, y=4)"},
        {g.call(p, "add", {q}), "(x=4, y=6)"},
        {g.call(p, "subtract", {q}), "(x=2, y=2)"},
        {g.callGlobal("flash.geom.Point.interpolate", {p, q, Value(0.5)}), "(x=2, y=3)"},
        {g.callGlobal("flash.geom.Point.polar", {Value(2), Value(0)}), "(x=2, y=0)"},
        // Text joins rather than adds, as the language's + does.
        {g.call(g.point({s("x"), s("y")}), "add", {q}), "(x=x1, y=y2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.text(c.result), c.expected);
    EXPECT_EQ(g.get(p, "length").number(), 5);
    EXPECT_EQ(g.callGlobal("flash.geom.Point.distance", {p, q}).number(), std::sqrt(8.0));
    EXPECT_TRUE(g.callGlobal("flash.geom.Point.distance", {p, Value(3)}).isUndefined());
    // The first one must be a Point; the second may be any object with x and y.
    Object* plain = g.m.newObject();
    g.m.set(plain, g.m.name(u"x"), Value(3));
    g.m.set(plain, g.m.name(u"y"), Value(8));
    EXPECT_EQ(g.callGlobal("flash.geom.Point.distance", {p, Value(plain)}).number(), 4);
    EXPECT_TRUE(g.callGlobal("flash.geom.Point.distance", {Value(plain), p}).isUndefined());

    g.call(p, "normalize", {Value(10)});
    EXPECT_EQ(g.text(p), "(x=6, y=8)");
    g.call(p, "offset", {Value(1), Value(-1)});
    EXPECT_EQ(g.text(p), "(x=7, y=7)");

    // A stored NaN equals only itself: a clone holds the same one, another point its own.
    const Value n = g.point({Value(kNaN), Value(1)});
    EXPECT_TRUE(g.call(n, "equals", {n}).boolean());
    EXPECT_TRUE(g.call(n, "equals", {g.call(n, "clone")}).boolean());
    EXPECT_FALSE(g.call(n, "equals", {g.point({Value(kNaN), Value(1)})}).boolean());
    EXPECT_FALSE(g.call(q, "equals", {g.m.newObject()}).boolean());
}

TEST(BuiltinsGeom, RectangleEdgesAndTests) {
    Geom g;
    const Value r = g.rect({Value(1), Value(3), Value(5), Value(7)});
    const struct {
        const char* field;
        const char* expected;
    } fields[] = {{"left", "1"},
                  {"right", "6"},
                  {"top", "3"},
                  {"bottom", "10"},
                  {"topLeft", "(x=1, y=3)"},
                  {"bottomRight", "(x=6, y=10)"},
                  {"size", "(x=5, y=7)"}};
    for (const auto& f : fields)
        EXPECT_EQ(g.str(g.get(r, f.field)), f.expected) << f.field;

    // contains: true, false, or undefined when a coordinate is not a number.
    const struct {
        Value x, y;
        const char* expected;
    } points[] = {{Value(1), Value(3), "true"},         {Value(6), Value(10), "false"},
                  {Value(5.9), Value(9.9), "true"},     {Value(1), Value(2), "false"},
                  {Value(4), Value(kNaN), "undefined"}, {Value(), Value(5), "undefined"}};
    for (const auto& p : points)
        EXPECT_EQ(g.str(g.call(r, "contains", {p.x, p.y})), p.expected);

    const struct {
        Value other;
        const char* intersection;
        const char* unionOf;
    } pairs[] = {
        {g.rect({Value(4), Value(5), Value(10), Value(10)}), "(x=4, y=5, w=2, h=5)",
         "(x=1, y=3, w=13, h=12)"},
        {g.rect({Value(20), Value(20), Value(1), Value(1)}), "(x=0, y=0, w=0, h=0)",
         "(x=1, y=3, w=20, h=18)"},
        {g.rect({}), "(x=0, y=0, w=0, h=0)", "(x=1, y=3, w=5, h=7)"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(g.text(g.call(r, "intersection", {p.other})), p.intersection);
        EXPECT_EQ(g.text(g.call(r, "union", {p.other})), p.unionOf);
    }
    EXPECT_TRUE(g.call(g.rect({}), "isEmpty").boolean());
    EXPECT_TRUE(g.call(g.rect({Value(0), Value(0), Value(kNaN), Value(1)}), "isEmpty").boolean());
    EXPECT_FALSE(g.call(r, "isEmpty").boolean());

    // Moving the left edge keeps the right one; the position keeps the value as given.
    const Value moved = g.call(r, "clone");
    g.set(moved, "left", Value(0));
    EXPECT_EQ(g.text(moved), "(x=0, y=3, w=6, h=7)");
    g.set(moved, "bottomRight", g.point({Value(2), Value(2)}));
    EXPECT_EQ(g.text(moved), "(x=0, y=3, w=2, h=-1)");
    g.call(moved, "inflate", {Value(1), Value(2)});
    EXPECT_EQ(g.text(moved), "(x=-1, y=1, w=4, h=3)");
}

TEST(BuiltinsGeom, MatrixOperations) {
    Geom g;
    auto fresh = [&] {
        return g.matrix({Value(1), Value(2), Value(3), Value(4), Value(5), Value(6)});
    };
    const struct {
        const char* method;
        std::vector<Value> args;
        const char* expected;
    } cases[] = {
        {"identity", {}, "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"translate", {Value(10), Value(20)}, "(a=1, b=2, c=3, d=4, tx=15, ty=26)"},
        {"scale", {Value(2), Value(3)}, "(a=2, b=6, c=6, d=12, tx=10, ty=18)"},
        {"invert", {}, "(a=-2, b=1, c=1.5, d=-0.5, tx=1, ty=-2)"},
        {"createBox",
         {Value(2), Value(3), Value(0), Value(4), Value(5)},
         "(a=2, b=0, c=0, d=3, tx=4, ty=5)"},
        // A missing rotation is NaN, missing offsets are 0.
        {"createBox", {Value(2), Value(3)}, "(a=NaN, b=NaN, c=NaN, d=NaN, tx=0, ty=0)"},
        {"createGradientBox",
         {Value(1638.4), Value(3276.8), Value(0), Value(10), Value(20)},
         "(a=1, b=0, c=0, d=2, tx=829.2, ty=1658.4)"},
    };
    for (const auto& c : cases) {
        const Value m = fresh();
        std::vector<Value> args = c.args;
        g.m.callMethod(m, g.m.name(QString::fromLatin1(c.method)), args);
        EXPECT_EQ(g.text(m), c.expected) << c.method;
    }
    const Value m = fresh();
    g.call(m, "concat", {g.matrix({Value(2), Value(0), Value(0), Value(2), Value(1), Value(1)})});
    EXPECT_EQ(g.text(m), "(a=2, b=4, c=6, d=8, tx=11, ty=13)");
    const Value p = g.point({Value(1), Value(1)});
    EXPECT_EQ(g.text(g.call(fresh(), "transformPoint", {p})), "(x=9, y=12)");
    EXPECT_EQ(g.text(g.call(fresh(), "deltaTransformPoint", {p})), "(x=4, y=6)");
    // Without arguments the fields are the identity's; with any, each is its argument.
    EXPECT_EQ(g.text(g.matrix({Value(1)})),
              "(a=1, b=undefined, c=undefined, d=undefined, tx=undefined, ty=undefined)");
}

// Built without arguments, a Rectangle empties itself and a Matrix resets itself through the
// object's own setEmpty and identity, so a replaced method decides the fields.
TEST(BuiltinsGeom, ConstructorsWithoutArgumentsCallTheObjectsReset) {
    Geom g;
    EXPECT_EQ(g.text(g.rect({})), "(x=0, y=0, w=0, h=0)");
    EXPECT_EQ(g.text(g.matrix({})), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
    const NativeFn marks = [](Call& c) {
        c.machine.set(c.thisValue.asObject(), c.machine.name(u"y"), Value(123));
        c.machine.set(c.thisValue.asObject(), c.machine.name(u"b"), Value(123));
        return Value();
    };
    for (const char* cls : {"Rectangle", "Matrix"}) {
        const Value proto = g.global(QString("flash.geom.%1.prototype").arg(cls));
        g.set(proto, std::string(cls) == "Rectangle" ? "setEmpty" : "identity",
              Value(static_cast<Object*>(g.m.newNative(marks))));
    }
    EXPECT_EQ(g.text(g.rect({})), "(x=undefined, y=123, w=undefined, h=undefined)");
    EXPECT_EQ(g.text(g.matrix({})),
              "(a=undefined, b=123, c=undefined, d=undefined, tx=undefined, ty=undefined)");
    // With arguments the fields are taken as given.
    EXPECT_EQ(g.text(g.rect({Value(1), Value(2), Value(3), Value(4)})), "(x=1, y=2, w=3, h=4)");
}
