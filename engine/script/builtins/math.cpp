// Math: the functions and constants. max and min take two arguments, as the player's do.
#include "engine/script/builtins/builtins.h"
#include "engine/script/machine.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace engine::script {

namespace {

constexpr uint16_t kConstant = attr::DontEnum | attr::DontDelete | attr::ReadOnly;

enum MathOp {
    Abs,
    Acos,
    Asin,
    Atan,
    Ceil,
    Cos,
    Exp,
    Floor,
    Log,
    Round,
    Sin,
    Sqrt,
    Tan,
};

// The functions read a string argument as SWF 7 does whatever the movie's version: "" is NaN.
// A missing argument is NaN (an undefined one given converts as the version says).
double mathNumber(Call& c, size_t i) {
    if (i >= c.count())
        return std::nan("");
    if (c.arg(i).isString())
        return stringToNumber(c.arg(i).text(), std::max(c.version(), 7));
    return c.number(i);
}

Value unary(Call& c) {
    // A missing argument is NaN for every one of them.
    double x = c.count() > 0 ? mathNumber(c, 0) : std::nan("");
    // The player converts a second argument too (its valueOf runs) before ignoring it.
    if (c.count() > 1)
        (void)mathNumber(c, 1);
    switch (c.callee ? static_cast<NativeFunction*>(c.callee)->magic : -1) {
    case Abs:
        return Value(std::fabs(x));
    case Acos:
        return Value(std::acos(x));
    case Asin:
        return Value(std::asin(x));
    case Atan:
        return Value(std::atan(x));
    case Ceil:
        return Value(std::ceil(x));
    case Cos:
        return Value(std::cos(x));
    case Exp:
        return Value(std::exp(x));
    case Floor:
        return Value(std::floor(x));
    case Log:
        return Value(std::log(x));
    case Round:
        return Value(std::floor(x + 0.5));
    case Sin:
        return Value(std::sin(x));
    case Sqrt:
        return Value(std::sqrt(x));
    case Tan:
        return Value(std::tan(x));
    }
    return Value(std::nan(""));
}

Value mathAtan2(Call& c) {
    // Converted first to last (their valueOf calls are seen in that order).
    double y = mathNumber(c, 0);
    double x = mathNumber(c, 1);
    return Value(std::atan2(y, x));
}

Value mathPow(Call& c) {
    double x = mathNumber(c, 0), y = mathNumber(c, 1);
    // ECMAScript: 1 to an infinite or NaN power is NaN, which C's pow says is 1.
    if (std::isnan(y) || (std::fabs(x) == 1 && std::isinf(y)))
        return Value(std::nan(""));
    return Value(std::pow(x, y));
}

Value mathMax(Call& c) {
    if (c.count() == 0)
        return Value(-INFINITY);
    double a = mathNumber(c, 0), b = mathNumber(c, 1);
    if (std::isnan(a) || std::isnan(b))
        return Value(std::nan(""));
    return Value(a > b ? a : b);
}

Value mathMin(Call& c) {
    if (c.count() == 0)
        return Value(INFINITY);
    double a = mathNumber(c, 0), b = mathNumber(c, 1);
    if (std::isnan(a) || std::isnan(b))
        return Value(std::nan(""));
    return Value(a < b ? a : b);
}

Value mathRandom(Call&) {
    static std::mt19937_64 generator{std::random_device{}()};
    return Value(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
}

} // namespace

void installMath(Machine& m, Object& global) {
    Object* math = m.newObject();
    const struct {
        const char16_t* name;
        MathOp op;
    } unaries[] = {{u"abs", Abs},   {u"acos", Acos},   {u"asin", Asin}, {u"atan", Atan},
                   {u"ceil", Ceil}, {u"cos", Cos},     {u"exp", Exp},   {u"floor", Floor},
                   {u"log", Log},   {u"round", Round}, {u"sin", Sin},   {u"sqrt", Sqrt},
                   {u"tan", Tan}};
    for (const auto& u : unaries)
        m.defineMethod(math, u.name, unary, attr::Hidden, u.op);
    m.defineMethod(math, u"atan2", mathAtan2);
    m.defineMethod(math, u"pow", mathPow);
    m.defineMethod(math, u"max", mathMax);
    m.defineMethod(math, u"min", mathMin);
    m.defineMethod(math, u"random", mathRandom);
    m.defineValue(math, u"E", Value(M_E), kConstant);
    m.defineValue(math, u"LN10", Value(M_LN10), kConstant);
    m.defineValue(math, u"LN2", Value(M_LN2), kConstant);
    m.defineValue(math, u"LOG10E", Value(M_LOG10E), kConstant);
    m.defineValue(math, u"LOG2E", Value(M_LOG2E), kConstant);
    m.defineValue(math, u"PI", Value(M_PI), kConstant);
    m.defineValue(math, u"SQRT1_2", Value(M_SQRT1_2), kConstant);
    m.defineValue(math, u"SQRT2", Value(M_SQRT2), kConstant);
    m.addAttrsToAll(math, kConstant);
    m.defineValue(&global, u"Math", Value(math));
}

} // namespace engine::script
