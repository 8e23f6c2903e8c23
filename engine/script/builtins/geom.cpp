// flash.geom's Point, Rectangle and Matrix: plain objects with script-visible fields. Their
// methods read and write those fields through the ordinary property rules, so a movie that
// stores strings or objects in them sees the conversions the player makes.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"
#include "engine/script/builtins/flash_package.h"

#include <cmath>

namespace engine::script {

namespace {

// Every method keeps the class it makes results of in its `data`.
Object* classOf(Call& c) {
    // The callee is the method being run; its data holds the class that makeClass, or the later
    // overrides in installGeom, stored there. Without a callee there is no class, and makeNew then
    // gives undefined.
    auto* self = static_cast<NativeFunction*>(c.callee);
    return self ? self->data.asObject() : nullptr;
}

// Primitives answer through their prototypes ("abc".x reads String.prototype.x).
Value field(Call& c, const Value& o, const char16_t* n) {
    // null and undefined answer undefined instead of being looked up.
    if (o.isNullish())
        return Value();
    return c.machine.get(o, c.machine.name(QStringView(n)));
}

// Conversion follows the language's number rules: "3" gives 3, and a missing field (undefined)
// gives NaN.
double num(Call& c, const Value& o, const char16_t* n) {
    return c.machine.toNumber(field(c, o, n));
}

void setField(Call& c, const Value& o, const char16_t* n, const Value& v) {
    // Writes land only on objects; a primitive target is left as it is.
    if (Object* obj = o.asObject())
        c.machine.set(obj, c.machine.name(QStringView(n)), v);
}

// The sums of these classes: text joins when either side is a string; anything else, objects
// included, adds as numbers.
Value plus(Call& c, const Value& a, const Value& b) {
    Machine& m = c.machine;
    // For example, x "1" plus 2 gives "12", while 1 plus true gives 2.
    if (a.isString() || b.isString())
        return Value(String::concat(m.toString(a), m.toString(b)));
    return Value(m.toNumber(a) + m.toNumber(b));
}

Value makeNew(Call& c, std::initializer_list<Value> args) {
    Object* cls = classOf(c);
    if (!cls)
        return Value();
    std::vector<Value> list(args);
    // The result is built by running the stored class's constructor with these arguments. Its type
    // is therefore the class in data, not the class of this.
    return c.machine.construct(Value(cls), list);
}

bool instanceOf(Call& c, const Value& v) {
    Object* o = v.asObject();
    Object* cls = classOf(c);
    if (!o || !cls)
        return false;
    // The walk starts at o's prototype, not at o itself, and compares against the class's current
    // prototype property. Replacing that property changes which objects count as instances.
    Value proto = c.machine.get(cls, c.machine.name(u"prototype"));
    for (Object* p = o->proto(); p; p = p->proto())
        if (p == proto.asObject())
            return true;
    return false;
}

// "(x=1, y=2)": each field as the language converts it to text.
Value describe(Call& c, std::initializer_list<std::pair<const char16_t*, const char16_t*>> parts) {
    QString out = QStringLiteral("(");
    bool first = true;
    for (auto [label, name] : parts) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QStringView(label);
        out += u'=';
        // As "x=" + x joins them: the value's valueOf is asked first.
        out += c.machine.toString(c.machine.toPrimitive(field(c, c.thisValue, name))).text();
    }
    out += u')';
    return Value(out);
}

void setFields(Call& c, std::initializer_list<const char16_t*> names, double fallback[]) {
    // Without arguments the fields take their defaults; with any, each takes its argument as
    // given (missing ones undefined).
    size_t i = 0;
    for (const char16_t* n : names) {
        // new Point() sets x and y to 0, while new Point(5) sets x to 5 and y to undefined.
        Value v = c.count() == 0 ? Value(fallback[i]) : c.arg(i);
        setField(c, c.thisValue, n, v);
        ++i;
    }
}

// ---- Point

Value pointCtor(Call& c) {
    double d[] = {0, 0};
    setFields(c, {u"x", u"y"}, d);
    return Value();
}

Value pointLength(Call& c) {
    double x = num(c, c.thisValue, u"x"), y = num(c, c.thisValue, u"y");
    return Value(std::sqrt(x * x + y * y));
}

Value pointAdd(Call& c) {
    const Value& p = c.arg(0);
    // Sums go through plus, so string fields join: x "1" added to x 2 gives x "12".
    return makeNew(c, {plus(c, field(c, c.thisValue, u"x"), field(c, p, u"x")),
                       plus(c, field(c, c.thisValue, u"y"), field(c, p, u"y"))});
}

Value pointSubtract(Call& c) {
    const Value& p = c.arg(0);
    // Unlike add, subtract always converts to numbers, so "5" minus 2 gives 3.
    return makeNew(c, {Value(num(c, c.thisValue, u"x") - num(c, p, u"x")),
                       Value(num(c, c.thisValue, u"y") - num(c, p, u"y"))});
}

Value pointClone(Call& c) {
    // The fields are copied as they are, without conversion.
    return makeNew(c, {field(c, c.thisValue, u"x"), field(c, c.thisValue, u"y")});
}

Value pointEquals(Call& c) {
    const Value& p = c.arg(0);
    // The same object is equal to itself before the class test runs, so this case never depends on
    // the prototype chain.
    if (p.isObject() && p.object() == c.thisObject())
        return Value(true);
    if (!instanceOf(c, p))
        return Value(false);
    Machine& m = c.machine;
    // looseEquals lets x "1" equal x 1.
    return Value(m.looseEquals(field(c, p, u"x"), field(c, c.thisValue, u"x")) &&
                 m.looseEquals(field(c, p, u"y"), field(c, c.thisValue, u"y")));
}

Value pointNormalize(Call& c) {
    double x = num(c, c.thisValue, u"x"), y = num(c, c.thisValue, u"y");
    double len = std::sqrt(x * x + y * y);
    // A zero or NaN length fails this test and leaves the point unchanged. Otherwise k rescales to
    // the requested length: (3,4) with normalize(10) gives k=2 and then (6,8).
    if (len > 0) {
        double k = c.number(0) / len;
        setField(c, c.thisValue, u"x", Value(x * k));
        setField(c, c.thisValue, u"y", Value(y * k));
    }
    return Value();
}

Value pointOffset(Call& c) {
    setField(c, c.thisValue, u"x", plus(c, field(c, c.thisValue, u"x"), c.arg(0)));
    setField(c, c.thisValue, u"y", plus(c, field(c, c.thisValue, u"y"), c.arg(1)));
    return Value();
}

Value pointToString(Call& c) {
    return describe(c, {{u"x", u"x"}, {u"y", u"y"}});
}

Value pointDistance(Call& c) {
    // The first must be a Point (by its prototype chain) and the second an object; the
    // distance of anything else is undefined.
    if (!instanceOf(c, c.arg(0)) || !c.arg(1).isObject())
        return Value();
    double dx = num(c, c.arg(0), u"x") - num(c, c.arg(1), u"x");
    double dy = num(c, c.arg(0), u"y") - num(c, c.arg(1), u"y");
    return Value(std::sqrt(dx * dx + dy * dy));
}

Value pointInterpolate(Call& c) {
    const Value &a = c.arg(0), &b = c.arg(1);
    // The result is b + f*(a-b), so f=1 gives a and f=0 gives b. For example, a=(10,0), b=(0,0)
    // and f=0.25 give (2.5,0).
    double f = c.number(2);
    double bx = num(c, b, u"x"), by = num(c, b, u"y");
    return makeNew(c, {plus(c, field(c, b, u"x"), Value(f * (num(c, a, u"x") - bx))),
                       plus(c, field(c, b, u"y"), Value(f * (num(c, a, u"y") - by)))});
}

Value pointPolar(Call& c) {
    double len = c.number(0), angle = c.number(1);
    // The angle is in radians, as std::cos and std::sin take it.
    return makeNew(c, {Value(len * std::cos(angle)), Value(len * std::sin(angle))});
}

// ---- Rectangle

// Without arguments the constructor asks the object to empty itself, through whatever
// setEmpty the object has by then; so does Matrix with identity.
Value rectCtor(Call& c) {
    if (c.count() == 0) {
        // The call goes through this, so a setEmpty replaced on the prototype or on the object is
        // the one that runs.
        c.machine.callMethod(c.thisValue, c.machine.name(u"setEmpty"), {});
        return Value();
    }
    double d[] = {0, 0, 0, 0};
    setFields(c, {u"x", u"y", u"width", u"height"}, d);
    return Value();
}

Value rectToString(Call& c) {
    return describe(c, {{u"x", u"x"}, {u"y", u"y"}, {u"w", u"width"}, {u"h", u"height"}});
}

// The Point-valued accessors keep flash.geom.Point as their class.
Value makePoint(Call& c, const Value& x, const Value& y) {
    // makeNew uses the class in the callee's data. installGeom sets that to Point for the side
    // accessors.
    return makeNew(c, {x, y});
}

Value rectClone(Call& c) {
    const Value& t = c.thisValue;
    return makeNew(
        c, {field(c, t, u"x"), field(c, t, u"y"), field(c, t, u"width"), field(c, t, u"height")});
}

Value rectIsEmpty(Call& c) {
    // width <= 0 || height <= 0, compared as the language compares.
    Machine& m = c.machine;
    const Value zero(0);
    // lessThan gives 1 for true. Anything else, including NaN, makes the rectangle count as empty:
    // a width of "abc" converts to NaN and reads as empty.
    return Value(m.lessThan(zero, field(c, c.thisValue, u"width")) != 1 ||
                 m.lessThan(zero, field(c, c.thisValue, u"height")) != 1);
}

Value rectSetEmpty(Call& c) {
    // The fields are reset to the number 0 in a fixed order.
    for (const char16_t* n : {u"x", u"y", u"width", u"height"})
        setField(c, c.thisValue, n, Value(0));
    return Value();
}

// The comparisons of these classes: undefined when either side is NaN, and `&&` gives the
// first operand that is false.
Value less(Call& c, const Value& a, const Value& b) {
    const int r = c.machine.lessThan(a, b);
    // As used here, lessThan gives a negative number when either side is NaN, 1 when a<b, and
    // otherwise 0.
    return r < 0 ? Value() : Value(r == 1);
}

Value atLeast(Call& c, const Value& a, const Value& b) {
    const int r = c.machine.lessThan(a, b);
    return r < 0 ? Value() : Value(r != 1);
}

Value allOf(Call& c, std::initializer_list<Value> terms) {
    // This returns the first falsy term, or the last term if all are truthy; an empty list gives
    // undefined. The terms are already evaluated by the time this runs.
    Value last;
    for (const Value& t : terms) {
        last = t;
        if (!c.machine.toBoolean(t))
            return t;
    }
    return last;
}

// Each test converts its operands as it runs; one that fails ends the rest.
Value containsXY(Call& c, const Value& x, const Value& y) {
    const Value& t = c.thisValue;
    Machine& m = c.machine;
    // The left edge is inclusive: x >= left.
    Value r = atLeast(c, x, field(c, t, u"x"));
    if (!m.toBoolean(r))
        return r;
    r = atLeast(c, y, field(c, t, u"y"));
    if (!m.toBoolean(r))
        return r;
    // The right edge is exclusive: x < x+width. A string x or width joins as text here through
    // plus.
    r = less(c, x, plus(c, field(c, t, u"x"), field(c, t, u"width")));
    if (!m.toBoolean(r))
        return r;
    return less(c, y, plus(c, field(c, t, u"y"), field(c, t, u"height")));
}

Value rectContains(Call& c) {
    return containsXY(c, c.arg(0), c.arg(1));
}

Value rectContainsPoint(Call& c) {
    // The point's x and y are read as fields, so any object, or a primitive through its prototype,
    // works as the point.
    return containsXY(c, field(c, c.arg(0), u"x"), field(c, c.arg(0), u"y"));
}

struct Box {
    double x, y, w, h;
    double r() const { return x + w; }
    double b() const { return y + h; }
    // Written as a negation so that a NaN width or height also counts as empty.
    bool empty() const { return !(w > 0 && h > 0); }
};

Box boxOf(Call& c, const Value& v) {
    return {num(c, v, u"x"), num(c, v, u"y"), num(c, v, u"width"), num(c, v, u"height")};
}

Value rectContainsRectangle(Call& c) {
    const Value &t = c.thisValue, &r = c.arg(0);
    Value x = field(c, t, u"x"), y = field(c, t, u"y"), rx = field(c, r, u"x"),
          ry = field(c, r, u"y");
    // Every operand of the braced list is evaluated left to right before allOf runs, so all
    // conversions happen even when an early test fails. The first false or undefined term is the
    // result.
    return allOf(
        c, {atLeast(c, rx, x), atLeast(c, ry, y),
            atLeast(c, plus(c, x, field(c, t, u"width")), plus(c, rx, field(c, r, u"width"))),
            atLeast(c, plus(c, y, field(c, t, u"height")), plus(c, ry, field(c, r, u"height")))});
}

Value rectEquals(Call& c) {
    const Value& r = c.arg(0);
    if (!instanceOf(c, r))
        return Value(false);
    Machine& m = c.machine;
    for (const char16_t* n : {u"x", u"y", u"width", u"height"})
        if (!m.looseEquals(field(c, r, n), field(c, c.thisValue, n)))
            return Value(false);
    return Value(true);
}

void inflateBy(Call& c, double dx, double dy) {
    const Value& t = c.thisValue;
    setField(c, t, u"x", Value(num(c, t, u"x") - dx));
    // dx is taken from x and added twice to width, so the centre stays put: x 0 and width 10
    // inflated by 1 give x -1 and width 12.
    setField(c, t, u"width", plus(c, field(c, t, u"width"), Value(2 * dx)));
    setField(c, t, u"y", Value(num(c, t, u"y") - dy));
    setField(c, t, u"height", plus(c, field(c, t, u"height"), Value(2 * dy)));
}

Value rectInflate(Call& c) {
    inflateBy(c, c.number(0), c.number(1));
    return Value();
}

Value rectInflatePoint(Call& c) {
    inflateBy(c, num(c, c.arg(0), u"x"), num(c, c.arg(0), u"y"));
    return Value();
}

void offsetBy(Call& c, const Value& dx, const Value& dy) {
    const Value& t = c.thisValue;
    setField(c, t, u"x", plus(c, field(c, t, u"x"), dx));
    setField(c, t, u"y", plus(c, field(c, t, u"y"), dy));
}

Value rectOffset(Call& c) {
    offsetBy(c, c.arg(0), c.arg(1));
    return Value();
}

Value rectOffsetPoint(Call& c) {
    offsetBy(c, field(c, c.arg(0), u"x"), field(c, c.arg(0), u"y"));
    return Value();
}

Value rectIntersection(Call& c) {
    Box a = boxOf(c, c.thisValue), b = boxOf(c, c.arg(0));
    // If either rectangle is empty, the result is the zero rectangle (0,0,0,0).
    if (a.empty() || b.empty())
        return makeNew(c, {Value(0), Value(0), Value(0), Value(0)});
    double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    double r = std::min(a.r(), b.r()), bt = std::min(a.b(), b.b());
    // Edges that only touch (r equal to x) count as no overlap.
    if (!(r > x && bt > y))
        return makeNew(c, {Value(0), Value(0), Value(0), Value(0)});
    // For example, (0,0,10,10) and (5,5,10,10) give x 5, y 5, right 10 and bottom 10, which is the
    // rectangle (5,5,5,5).
    return makeNew(c, {Value(x), Value(y), Value(r - x), Value(bt - y)});
}

Value rectIntersects(Call& c) {
    Box a = boxOf(c, c.thisValue), b = boxOf(c, c.arg(0));
    if (a.empty() || b.empty())
        return Value(false);
    double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    double r = std::min(a.r(), b.r()), bt = std::min(a.b(), b.b());
    // This uses the same overlap test as intersection, but answers a boolean instead of building a
    // rectangle.
    return Value(r > x && bt > y);
}

// Math.min and Math.max: NaN if either is.
double nanMin(double a, double b) {
    return std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b);
}
double nanMax(double a, double b) {
    return std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b);
}

Value rectUnion(Call& c) {
    Box a = boxOf(c, c.thisValue), b = boxOf(c, c.arg(0));
    // Here a size that is not a number does not make a rectangle empty.
    auto empty = [](const Box& r) { return r.w <= 0 || r.h <= 0; };
    if (empty(a))
        return makeNew(c, {Value(b.x), Value(b.y), Value(b.w), Value(b.h)});
    if (empty(b))
        return makeNew(c, {Value(a.x), Value(a.y), Value(a.w), Value(a.h)});
    double x = nanMin(a.x, b.x), y = nanMin(a.y, b.y);
    double r = nanMax(a.r(), b.r()), bt = nanMax(a.b(), b.b());
    // For example, (0,0,2,2) and (5,5,1,1) give x 0, y 0, right 6 and bottom 6, which is the
    // rectangle (0,0,6,6).
    return makeNew(c, {Value(x), Value(y), Value(r - x), Value(bt - y)});
}

// The derived accessors, told apart by the getter's magic number.
enum RectSide { Left, Right, Top, Bottom, TopLeft, BottomRight, Size };

Value rectSideGet(Call& c) {
    const Value& t = c.thisValue;
    // The magic number is the RectSide value given to defineAccessor in installGeom.
    switch (static_cast<NativeFunction*>(c.callee)->magic) {
    case Left:
        return field(c, t, u"x");
    case Top:
        return field(c, t, u"y");
    case Right:
        return plus(c, field(c, t, u"x"), field(c, t, u"width"));
    case Bottom:
        return plus(c, field(c, t, u"y"), field(c, t, u"height"));
    case TopLeft:
        return makePoint(c, field(c, t, u"x"), field(c, t, u"y"));
    case BottomRight:
        return makePoint(c, plus(c, field(c, t, u"x"), field(c, t, u"width")),
                         plus(c, field(c, t, u"y"), field(c, t, u"height")));
    case Size:
        return makePoint(c, field(c, t, u"width"), field(c, t, u"height"));
    }
    return Value();
}

Value rectSideSet(Call& c) {
    const Value& t = c.thisValue;
    const Value& v = c.arg(0);
    // Moving the left or top edge keeps the other edge: the size takes the difference, the
    // position the value as given.
    auto moveEdge = [&](const char16_t* pos, const char16_t* size, const Value& to) {
        double p = num(c, t, pos);
        // The width gains the old x minus the new x. With x 10 and width 20, setting left to 4
        // gives width 26, and the right edge stays at 30.
        setField(c, t, size, plus(c, field(c, t, size), Value(p - c.machine.toNumber(to))));
        // The position is written after the size, so the size still sees the old position.
        setField(c, t, pos, to);
    };
    switch (static_cast<NativeFunction*>(c.callee)->magic) {
    case Left:
        moveEdge(u"x", u"width", v);
        break;
    case Top:
        moveEdge(u"y", u"height", v);
        break;
    case Right:
        // Only the width changes; x stays. With x 10, setting right to 30 gives width 20.
        setField(c, t, u"width", Value(c.machine.toNumber(v) - num(c, t, u"x")));
        break;
    case Bottom:
        setField(c, t, u"height", Value(c.machine.toNumber(v) - num(c, t, u"y")));
        break;
    case TopLeft:
        // The point's x and y are read as raw fields and then converted inside moveEdge.
        moveEdge(u"x", u"width", field(c, v, u"x"));
        moveEdge(u"y", u"height", field(c, v, u"y"));
        break;
    case BottomRight:
        setField(c, t, u"width", Value(num(c, v, u"x") - num(c, t, u"x")));
        setField(c, t, u"height", Value(num(c, v, u"y") - num(c, t, u"y")));
        break;
    case Size:
        // The size copies the point's fields without conversion.
        setField(c, t, u"width", field(c, v, u"x"));
        setField(c, t, u"height", field(c, v, u"y"));
        break;
    }
    return Value();
}

// ---- Matrix

struct Mat {
    double a, b, c, d, tx, ty;
};

Mat matOf(Call& c, const Value& v) {
    return {num(c, v, u"a"), num(c, v, u"b"),  num(c, v, u"c"),
            num(c, v, u"d"), num(c, v, u"tx"), num(c, v, u"ty")};
}

// Every field is stored as a number, so string-valued fields become numeric after any method that
// stores.
void storeMat(Call& c, const Mat& m) {
    const Value& t = c.thisValue;
    setField(c, t, u"a", Value(m.a));
    setField(c, t, u"b", Value(m.b));
    setField(c, t, u"c", Value(m.c));
    setField(c, t, u"d", Value(m.d));
    setField(c, t, u"tx", Value(m.tx));
    setField(c, t, u"ty", Value(m.ty));
}

Value matrixCtor(Call& c) {
    if (c.count() == 0) {
        // This goes through the object's own identity, as with Rectangle's setEmpty.
        c.machine.callMethod(c.thisValue, c.machine.name(u"identity"), {});
        return Value();
    }
    // These defaults matter only when some arguments are given but not all six; the missing ones
    // still become undefined.
    double d[] = {1, 0, 0, 1, 0, 0};
    setFields(c, {u"a", u"b", u"c", u"d", u"tx", u"ty"}, d);
    return Value();
}

Value matrixToString(Call& c) {
    return describe(
        c,
        {{u"a", u"a"}, {u"b", u"b"}, {u"c", u"c"}, {u"d", u"d"}, {u"tx", u"tx"}, {u"ty", u"ty"}});
}

Value matrixClone(Call& c) {
    const Value& t = c.thisValue;
    return makeNew(c, {field(c, t, u"a"), field(c, t, u"b"), field(c, t, u"c"), field(c, t, u"d"),
                       field(c, t, u"tx"), field(c, t, u"ty")});
}

Value matrixIdentity(Call& c) {
    storeMat(c, {1, 0, 0, 1, 0, 0});
    return Value();
}

Value matrixConcat(Call& c) {
    Mat m = matOf(c, c.thisValue), o = matOf(c, c.arg(0));
    // The result applies this matrix first and then the argument, in the row-vector convention
    // used by transformPoint, where x' = a*x + c*y + tx.
    storeMat(c, {m.a * o.a + m.b * o.c, m.a * o.b + m.b * o.d, m.c * o.a + m.d * o.c,
                 m.c * o.b + m.d * o.d, m.tx * o.a + m.ty * o.c + o.tx,
                 m.tx * o.b + m.ty * o.d + o.ty});
    return Value();
}

Value matrixInvert(Call& c) {
    Mat m = matOf(c, c.thisValue);
    double det = m.a * m.d - m.b * m.c;
    // A singular matrix becomes the identity. A NaN determinant is not equal to 0, so it goes on
    // into the division.
    if (det == 0) {
        storeMat(c, {1, 0, 0, 1, 0, 0});
        return Value();
    }
    storeMat(c, {m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det,
                 (m.b * m.tx - m.a * m.ty) / det});
    return Value();
}

Value matrixRotate(Call& c) {
    Mat m = matOf(c, c.thisValue);
    double q = c.number(0), cs = std::cos(q), sn = std::sin(q);
    // The rotation follows the existing transform, so the translation rotates too.
    storeMat(c, {m.a * cs - m.b * sn, m.a * sn + m.b * cs, m.c * cs - m.d * sn, m.c * sn + m.d * cs,
                 m.tx * cs - m.ty * sn, m.tx * sn + m.ty * cs});
    return Value();
}

Value matrixScale(Call& c) {
    Mat m = matOf(c, c.thisValue);
    double sx = c.number(0), sy = c.number(1);
    // Scaling applies to the translation as well, while translate adds offsets unscaled.
    storeMat(c, {m.a * sx, m.b * sy, m.c * sx, m.d * sy, m.tx * sx, m.ty * sy});
    return Value();
}

Value matrixTranslate(Call& c) {
    Mat m = matOf(c, c.thisValue);
    m.tx += c.number(0);
    m.ty += c.number(1);
    storeMat(c, m);
    return Value();
}

void box(Call& c, double sx, double sy, double rot, double tx, double ty) {
    double cs = std::cos(rot), sn = std::sin(rot);
    // The six entries are replaced outright; nothing of the earlier matrix is kept.
    storeMat(c, {cs * sx, sn * sy, -sn * sx, cs * sy, tx, ty});
}

double optional(Call& c, size_t i) {
    // A missing argument gives 0. A present argument is converted by c.number.
    return c.count() > i ? c.number(i) : 0.0;
}

Value matrixCreateBox(Call& c) {
    // A missing rotation is NaN; missing offsets are 0.
    box(c, c.number(0), c.number(1), c.number(2), optional(c, 3), optional(c, 4));
    return Value();
}

Value matrixCreateGradientBox(Call& c) {
    // A gradient's square is 1638.4 units (32768 twips / 20) a side, centred on the box.
    double w = c.number(0), h = c.number(1);
    // For example, width 1638.4 and height 3276.8 give scales 1 and 2, and the offsets gain 819.2
    // and 1638.4, placing the square's centre at the box's centre.
    box(c, w / 1638.4, h / 1638.4, optional(c, 2), optional(c, 3) + w / 2, optional(c, 4) + h / 2);
    return Value();
}

Value matrixTransformPoint(Call& c, bool withTranslation) {
    Mat m = matOf(c, c.thisValue);
    double x = num(c, c.arg(0), u"x"), y = num(c, c.arg(0), u"y");
    // deltaTransformPoint drops tx and ty, so only the linear part acts, as for direction vectors.
    double tx = withTranslation ? m.tx : 0, ty = withTranslation ? m.ty : 0;
    // These methods keep flash.geom.Point as their class.
    return makeNew(c, {Value(m.a * x + m.c * y + tx), Value(m.b * x + m.d * y + ty)});
}

Value matrixTransform(Call& c) {
    return matrixTransformPoint(c, true);
}

Value matrixDeltaTransform(Call& c) {
    return matrixTransformPoint(c, false);
}

struct Method {
    const char16_t* name;
    NativeFn fn;
};

// These classes' methods look like functions a script defined: enumerable, each with a
// prototype of its own.
void withPrototype(Machine& m, NativeFunction* f) {
    Object* proto = m.newObject();
    // Both links are Hidden, so neither shows up in enumeration.
    proto->put(m.name(u"constructor"), Value(static_cast<Object*>(f)), attr::Hidden);
    f->put(m.name(u"prototype"), Value(proto), attr::Hidden);
}

NativeFunction* makeClass(Machine& m, Object* package, const char16_t* name, NativeFn ctor,
                          std::initializer_list<Method> methods,
                          std::initializer_list<Method> statics = {}) {
    Object* proto = m.newObject();
    NativeFunction* cls = m.newClass(ctor, proto);
    for (const Method& x : methods) {
        // Attributes 0 leave the method enumerable. The data set next is what makeNew and
        // instanceOf read.
        NativeFunction* f = m.defineMethod(proto, QStringView(x.name), x.fn, 0);
        f->data = Value(static_cast<Object*>(cls));
        withPrototype(m, f);
    }
    for (const Method& x : statics) {
        NativeFunction* f = m.defineMethod(cls, QStringView(x.name), x.fn, 0);
        f->data = Value(static_cast<Object*>(cls));
        withPrototype(m, f);
    }
    // The class is stored in the package as a plain, enumerable property.
    m.defineValue(package, QStringView(name), Value(static_cast<Object*>(cls)), 0);
    return cls;
}

} // namespace

// The package objects flash.geom, flash.filters and flash.display hang from; the player shows
// them to movies of version 8 on.
Object* flashPackage(Machine& m, QStringView name) {
    Object* global = m.global();
    Name flashName = m.name(u"flash");
    // If flash is missing or holds something that is not an object, a new object is defined in its
    // place and then looked up again.
    Property* flash = global->findOwn(flashName, 8);
    if (!flash || !flash->value.isObject()) {
        m.defineValue(global, u"flash", Value(m.newObject()), attr::Hidden | attr::Version8Up);
        flash = global->findOwn(flashName, 8);
    }
    Object* root = flash->value.object();
    Name n = m.name(name);
    Property* p = root->findOwn(n, 8);
    if (!p || !p->value.isObject()) {
        // Sub-packages are created on demand in the same way, as plain properties of flash.
        m.defineValue(root, name, Value(m.newObject()), 0);
        p = root->findOwn(n, 8);
    }
    return p->value.object();
}

void installGeom(Machine& m, Object& global) {
    (void)global;
    Object* geom = flashPackage(m, u"geom");
    NativeFunction* point = makeClass(
        m, geom, u"Point", pointCtor,
        {{u"add", pointAdd},
         {u"subtract", pointSubtract},
         {u"clone", pointClone},
         {u"equals", pointEquals},
         {u"normalize", pointNormalize},
         {u"offset", pointOffset},
         {u"toString", pointToString}},
        {{u"distance", pointDistance}, {u"interpolate", pointInterpolate}, {u"polar", pointPolar}});
    // length is defined with a getter only, so it is read-only.
    Object* pointProto = m.get(point, m.name(u"prototype")).asObject();
    m.defineAccessor(pointProto, u"length", pointLength, nullptr, 0);

    NativeFunction* rect = makeClass(m, geom, u"Rectangle", rectCtor,
                                     {{u"toString", rectToString},
                                      {u"clone", rectClone},
                                      {u"isEmpty", rectIsEmpty},
                                      {u"setEmpty", rectSetEmpty},
                                      {u"contains", rectContains},
                                      {u"containsPoint", rectContainsPoint},
                                      {u"containsRectangle", rectContainsRectangle},
                                      {u"equals", rectEquals},
                                      {u"inflate", rectInflate},
                                      {u"inflatePoint", rectInflatePoint},
                                      {u"offset", rectOffset},
                                      {u"offsetPoint", rectOffsetPoint},
                                      {u"intersection", rectIntersection},
                                      {u"intersects", rectIntersects},
                                      {u"union", rectUnion}});
    Object* rectProto = m.get(rect, m.name(u"prototype")).asObject();
    const std::pair<const char16_t*, RectSide> sides[] = {
        {u"left", Left},     {u"right", Right},     {u"top", Top},
        {u"bottom", Bottom}, {u"topLeft", TopLeft}, {u"bottomRight", BottomRight},
        {u"size", Size}};
    for (auto [name, side] : sides) {
        m.defineAccessor(rectProto, QStringView(name), rectSideGet, rectSideSet, 0, side);
        // Each getter and setter is switched to Point as its class, so topLeft, bottomRight and
        // size build Points rather than Rectangles.
        Property* p = rectProto->findOwn(m.name(QStringView(name)), 8);
        for (Function* f : {p->getter, p->setter})
            static_cast<NativeFunction*>(f)->data = Value(static_cast<Object*>(point));
    }

    NativeFunction* matrix = makeClass(m, geom, u"Matrix", matrixCtor,
                                       {{u"toString", matrixToString},
                                        {u"clone", matrixClone},
                                        {u"identity", matrixIdentity},
                                        {u"concat", matrixConcat},
                                        {u"invert", matrixInvert},
                                        {u"rotate", matrixRotate},
                                        {u"scale", matrixScale},
                                        {u"translate", matrixTranslate},
                                        {u"createBox", matrixCreateBox},
                                        {u"createGradientBox", matrixCreateGradientBox},
                                        {u"transformPoint", matrixTransform},
                                        {u"deltaTransformPoint", matrixDeltaTransform}});
    Object* matrixProto = m.get(matrix, m.name(u"prototype")).asObject();
    // The class is overridden in the same way, so that transformPoint and deltaTransformPoint
    // return Points instead of Matrices.
    for (const char16_t* name : {u"transformPoint", u"deltaTransformPoint"}) {
        Property* p = matrixProto->findOwn(m.name(QStringView(name)), 8);
        static_cast<NativeFunction*>(p->value.object())->data = Value(static_cast<Object*>(point));
    }
}

} // namespace engine::script
