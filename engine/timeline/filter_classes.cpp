// flash.filters: the filter classes scripts make, their fields with the player's clamping, and
// the conversion to and from the filter records the renderer draws.
#include "engine/render/filters/filters.h"
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/flash_package.h"
#include "engine/swf/filters.h"
#include "engine/timeline/bitmap_data.h"
#include "engine/timeline/display_script.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <QPainter>

#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

namespace engine {

using script::Call;
using script::Machine;
using script::NativeFunction;
using script::Object;
using script::Value;

namespace {

// The kinds of filter object. Bitmap marks the BitmapFilter base and every class's prototype:
// fieldGet, fieldSet, filterClone and clipFiltersSet all ignore objects of that kind. Displacement
// has no record form, so writeRecord returns false for it, as it does for Bitmap.
enum class Kind {
    Bitmap,
    Blur,
    Glow,
    DropShadow,
    Bevel,
    GradientGlow,
    GradientBevel,
    Convolution,
    ColorMatrix,
    Displacement
};

// Every field any filter has; each class shows its own selection.
enum Field {
    // Each value doubles as the magic number of its accessor functions and as the index into
    // kFieldNames. New fields must go before FieldCount and get a name at the same position.
    FBlurX,
    FBlurY,
    FQuality,
    FStrength,
    FDistance,
    FAngle,
    FColor,
    FAlpha,
    FHighlightColor,
    FHighlightAlpha,
    FShadowColor,
    FShadowAlpha,
    FInner,
    FKnockout,
    FHideObject,
    FType,
    FColors,
    FAlphas,
    FRatios,
    FMatrixX,
    FMatrixY,
    FMatrix,
    FDivisor,
    FBias,
    FPreserveAlpha,
    FClamp,
    FMapBitmap,
    FMapPoint,
    FComponentX,
    FComponentY,
    FScaleX,
    FScaleY,
    FMode,
    FieldCount
};

// Indexed by Field, so the order must match the enum exactly; installFilterClasses takes property
// names from here.
const char16_t* const kFieldNames[FieldCount] = {
    u"blurX",       u"blurY",       u"quality",  u"strength",       u"distance",
    u"angle",       u"color",       u"alpha",    u"highlightColor", u"highlightAlpha",
    u"shadowColor", u"shadowAlpha", u"inner",    u"knockout",       u"hideObject",
    u"type",        u"colors",      u"alphas",   u"ratios",         u"matrixX",
    u"matrixY",     u"matrix",      u"divisor",  u"bias",           u"preserveAlpha",
    u"clamp",       u"mapBitmap",   u"mapPoint", u"componentX",     u"componentY",
    u"scaleX",      u"scaleY",      u"mode"};

// One state shape serves every kind; the initialisers are the defaults common to all, and
// defaults() then overrides a few per kind. Angles stay in degrees and become radians only when a
// record is written. Gradient colours are held as doubles but always hold 24-bit RGB values.
struct FilterState {
    double blurX = 4, blurY = 4;
    int quality = 1;
    double strength = 1;
    double distance = 4;
    double angle = 45; // degrees
    uint32_t color = 0;
    double alpha = 1;
    uint32_t highlightColor = 0xffffff;
    double highlightAlpha = 1;
    uint32_t shadowColor = 0;
    double shadowAlpha = 1;
    bool inner = false, knockout = false, hideObject = false;
    QString type = QStringLiteral("inner");
    std::vector<double> colors, alphas, ratios;
    int matrixX = 0, matrixY = 0;
    std::vector<double> matrix;
    double divisor = 1, bias = 0;
    bool preserveAlpha = true, clamp = true;
    Value mapBitmap;
    double mapX = 0, mapY = 0;
    int componentX = 0, componentY = 0;
    double scaleX = 0, scaleY = 0;
    QString mode = QStringLiteral("wrap");
};

// A script-visible filter: its kind picks the class, and s holds every field whatever the kind.
// trace marks mapBitmap so a displacement map's bitmap stays alive while a filter refers to it.
class FilterObject : public Object {
  public:
    FilterObject(Object* proto, Kind kind) : Object(proto), kind(kind) {}
    void trace(script::Tracer& t) override {
        Object::trace(t);
        t.mark(s.mapBitmap);
    }
    Kind kind;
    FilterState s;
};

// One row per script class. An empty shown list means for-in uses the constructor order.
struct ClassInfo {
    Kind kind;
    const char16_t* name;
    std::vector<Field> ctorArgs; // the constructor's parameters in order
    std::vector<Field> shown;    // the order for-in lists them in (if not the constructor's)
};

// Built once on first call. Bitmap has no row, so infoOf(Kind::Bitmap) is null and the
// BitmapFilter constructor sets no fields.
const std::vector<ClassInfo>& classes() {
    static const std::vector<ClassInfo> list = {
        {Kind::Blur, u"BlurFilter", {FBlurX, FBlurY, FQuality}, {FBlurX, FBlurY, FQuality}},
        {Kind::Glow,
         u"GlowFilter",
         {FColor, FAlpha, FBlurX, FBlurY, FStrength, FQuality, FInner, FKnockout},
         {FColor, FAlpha, FQuality, FInner, FKnockout, FBlurX, FBlurY, FStrength}},
        {Kind::DropShadow,
         u"DropShadowFilter",
         {FDistance, FAngle, FColor, FAlpha, FBlurX, FBlurY, FStrength, FQuality, FInner, FKnockout,
          FHideObject},
         {FDistance, FAngle, FColor, FAlpha, FQuality, FInner, FKnockout, FBlurX, FBlurY, FStrength,
          FHideObject}},
        {Kind::Bevel,
         u"BevelFilter",
         {FDistance, FAngle, FHighlightColor, FHighlightAlpha, FShadowColor, FShadowAlpha, FBlurX,
          FBlurY, FStrength, FQuality, FType, FKnockout},
         {FDistance, FAngle, FHighlightColor, FHighlightAlpha, FShadowColor, FShadowAlpha, FQuality,
          FStrength, FKnockout, FBlurX, FBlurY, FType}},
        {Kind::GradientGlow,
         u"GradientGlowFilter",
         {FDistance, FAngle, FColors, FAlphas, FRatios, FBlurX, FBlurY, FStrength, FQuality, FType,
          FKnockout},
         {FDistance, FAngle, FColors, FAlphas, FRatios, FBlurX, FBlurY, FQuality, FStrength,
          FKnockout, FType}},
        {Kind::GradientBevel,
         u"GradientBevelFilter",
         {FDistance, FAngle, FColors, FAlphas, FRatios, FBlurX, FBlurY, FStrength, FQuality, FType,
          FKnockout},
         {FDistance, FAngle, FColors, FAlphas, FRatios, FBlurX, FBlurY, FQuality, FStrength,
          FKnockout, FType}},
        {Kind::Convolution,
         u"ConvolutionFilter",
         {FMatrixX, FMatrixY, FMatrix, FDivisor, FBias, FPreserveAlpha, FClamp, FColor, FAlpha},
         {}},
        {Kind::ColorMatrix, u"ColorMatrixFilter", {FMatrix}, {}},
        {Kind::Displacement,
         u"DisplacementMapFilter",
         {FMapBitmap, FMapPoint, FComponentX, FComponentY, FScaleX, FScaleY, FMode, FColor, FAlpha},
         {}},
    };
    return list;
}

// A linear search over the short class list. It returns null for Bitmap.
const ClassInfo* infoOf(Kind k) {
    for (const ClassInfo& c : classes())
        if (c.kind == k)
            return &c;
    return nullptr;
}

// ---- conversions with the player's bounds

double clampNumber(double v, double lo, double hi) {
    // NaN passes through as the player keeps it.
    if (v < lo)
        return lo;
    // For example, a blur of 300 with bounds 0 and 255 becomes 255.
    if (v > hi)
        return hi;
    return v;
}

// The value is converted to a 32-bit integer first, then bounded: a quality of 20 becomes 15, and
// -3 becomes 0.
int clampInt(Machine& m, const Value& v, int lo, int hi) {
    const int32_t n = m.toInt32(v);
    return std::clamp<int32_t>(n, lo, hi);
}

uint32_t colorOf(Machine& m, const Value& v) {
    // The top byte is dropped after the integer conversion, so 0x1ff0000 becomes 0xff0000.
    return script::toUint32(m.toNumber(v)) & 0xffffff;
}

// Alphas are kept as a byte.
double alphaOf(double a) {
    // The negated test also catches NaN, which becomes 0 like any value that is not positive.
    if (!(a > 0))
        return 0;
    if (a >= 1)
        return 1;
    // The value is truncated to a whole step of 1/255: 0.5 gives trunc(127.5) = 127, stored as
    // 127/255, about 0.498. rgba() later turns it back into exactly byte 127.
    return std::trunc(a * 255) / 255;
}

double angleOf(double deg) {
    // fmod keeps the sign and only wraps whole turns: 400 becomes 40, -30 stays -30, and NaN or
    // infinity give NaN. radians() later writes NaN as 0.
    return std::fmod(deg, 360.0);
}

QString typeOf(Machine& m, const Value& v) {
    const QString t = m.toString(v).text();
    // The match is exact and case-sensitive, so "Inner" or any other text falls back to "full".
    if (t == u"inner" || t == u"outer" || t == u"full")
        return t;
    return QStringLiteral("full");
}

// A gradient's three arrays always have the colours' length.
void fitGradient(FilterState& s) {
    const size_t n = s.colors.size();
    // New entries are 0. Extra entries are dropped, so after this call all three arrays have the
    // same length.
    s.alphas.resize(n, 0);
    s.ratios.resize(n, 0);
}

// Colours set the length. Any value resets them, and anything that is neither an array nor a
// string leaves none, which empties alphas and ratios too. Alphas and ratios only fill the slots
// the colours already have, and a non-array value for them is ignored. A shorter alpha or ratio
// array cuts all three arrays down.
void setGradientArray(Machine& m, FilterState& s, Field f, const Value& v) {
    auto* a = dynamic_cast<script::ArrayObject*>(v.asObject());
    if (f == FColors) {
        s.colors.clear();
        if (a) {
            for (const Value& x : a->items)
                if (s.colors.size() < size_t(swf::kMaxGradientFilterStops))
                    s.colors.push_back(colorOf(m, x));
        } else if (v.isString()) {
            // Text is read as an array of its length, each entry empty.
            s.colors.assign(std::min<size_t>(v.text().size(), swf::kMaxGradientFilterStops), 0);
        }
        fitGradient(s);
        return;
    }
    if (!a)
        return;
    std::vector<double>& dst = f == FAlphas ? s.alphas : s.ratios;
    // Measured before any shortening below. The loop bound also re-checks dst's size, because a
    // short ratio array shrinks dst first.
    const size_t n = std::min(dst.size(), a->items.size());
    // Example: with three colours and ratios [0, 255], all three arrays become length 2 before the
    // ratios are written.
    if (f == FRatios && a->items.size() < s.colors.size()) {
        // Fewer ratios than colours shortens all three.
        s.colors.resize(a->items.size());
        fitGradient(s);
    }
    for (size_t i = 0; i < std::min(dst.size(), n); ++i) {
        const double x = m.toNumber(a->items[i]);
        // Ratios are truncated and kept within 0 to 255. trunc and clampNumber both pass NaN
        // through, so the next check is what turns a NaN ratio into 0. alphaOf never yields NaN.
        dst[i] = f == FAlphas ? alphaOf(x) : clampNumber(std::trunc(x), 0, 255);
        if (std::isnan(dst[i]))
            dst[i] = 0;
    }
    // Alphas shorten the arrays only after the loop, so the entries just written inside the new
    // length are kept.
    if (f == FAlphas && a->items.size() < s.colors.size()) {
        s.colors.resize(a->items.size());
        fitGradient(s);
    }
}

void setConvolutionSize(FilterState& s) {
    // Resizing keeps the existing entries in flat order rather than re-laying out rows. Going from
    // 3×3 to 2×3 keeps the first six values, and new slots are 0.
    s.matrix.resize(static_cast<size_t>(s.matrixX) * s.matrixY, 0);
}

// Each read builds a new array, so changing the returned array never changes the filter; a script
// must assign the field again.
Value makeArray(Machine& m, const std::vector<double>& v) {
    std::vector<Value> items;
    items.reserve(v.size());
    for (double x : v)
        items.emplace_back(x);
    return Value(static_cast<Object*>(m.newArray(std::move(items))));
}

// Scalars are returned as stored. The array fields and mapPoint produce a new object on every
// read.
Value getField(Call& c, FilterObject& o, Field f) {
    Machine& m = c.machine;
    const FilterState& s = o.s;
    switch (f) {
    case FBlurX:
        return Value(s.blurX);
    case FBlurY:
        return Value(s.blurY);
    case FQuality:
        return Value(s.quality);
    case FStrength:
        return Value(s.strength);
    case FDistance:
        return Value(s.distance);
    case FAngle:
        return Value(s.angle);
    case FColor:
        return Value(s.color);
    case FAlpha:
        return Value(s.alpha);
    case FHighlightColor:
        return Value(s.highlightColor);
    case FHighlightAlpha:
        return Value(s.highlightAlpha);
    case FShadowColor:
        return Value(s.shadowColor);
    case FShadowAlpha:
        return Value(s.shadowAlpha);
    case FInner:
        return Value(s.inner);
    case FKnockout:
        return Value(s.knockout);
    case FHideObject:
        return Value(s.hideObject);
    case FType:
        return Value(s.type);
    case FColors:
        return makeArray(m, s.colors);
    case FAlphas:
        return makeArray(m, s.alphas);
    case FRatios:
        return makeArray(m, s.ratios);
    case FMatrixX:
        return Value(s.matrixX);
    case FMatrixY:
        return Value(s.matrixY);
    case FMatrix:
        return makeArray(m, s.matrix);
    case FDivisor:
        return Value(s.divisor);
    case FBias:
        return Value(s.bias);
    case FPreserveAlpha:
        return Value(s.preserveAlpha);
    case FClamp:
        return Value(s.clamp);
    case FMapBitmap:
        return s.mapBitmap;
    case FMapPoint: {
        // The Point class is looked up on each read. If flash.geom.Point is not an object, the
        // result is undefined.
        Value point = m.get(script::flashPackage(m, u"geom"), m.name(u"Point"));
        std::vector<Value> args{Value(s.mapX), Value(s.mapY)};
        return point.isObject() ? m.construct(point, args) : Value();
    }
    case FComponentX:
        return Value(s.componentX);
    case FComponentY:
        return Value(s.componentY);
    case FScaleX:
        return Value(s.scaleX);
    case FScaleY:
        return Value(s.scaleY);
    case FMode:
        return Value(s.mode);
    case FieldCount:
        break;
    }
    return Value();
}

// Each field is converted and bounded the way the player does it. Gradient arrays and the matrix
// size also keep related fields consistent, so the order in which the constructor applies its
// arguments matters.
void setField(Call& c, FilterObject& o, Field f, const Value& v) {
    Machine& m = c.machine;
    FilterState& s = o.s;
    auto num = [&] { return m.toNumber(v); };
    switch (f) {
    case FBlurX:
        s.blurX = clampNumber(num(), 0, 255);
        break;
    case FBlurY:
        s.blurY = clampNumber(num(), 0, 255);
        break;
    case FQuality:
        s.quality = clampInt(m, v, 0, 15);
        break;
    case FStrength:
        s.strength = clampNumber(num(), 0, 255);
        break;
    case FDistance:
        // Distance, divisor and bias are stored unbounded, NaN included. writeRecord turns any
        // value that is not finite into 0 when it writes fixed-point distances.
        s.distance = num();
        break;
    case FAngle:
        s.angle = angleOf(num());
        break;
    case FColor:
        s.color = colorOf(m, v);
        break;
    case FAlpha:
        s.alpha = alphaOf(num());
        break;
    case FHighlightColor:
        s.highlightColor = colorOf(m, v);
        break;
    case FHighlightAlpha:
        s.highlightAlpha = alphaOf(num());
        break;
    case FShadowColor:
        s.shadowColor = colorOf(m, v);
        break;
    case FShadowAlpha:
        s.shadowAlpha = alphaOf(num());
        break;
    case FInner:
        s.inner = m.toBoolean(v);
        break;
    case FKnockout:
        s.knockout = m.toBoolean(v);
        break;
    case FHideObject:
        s.hideObject = m.toBoolean(v);
        break;
    case FType:
        s.type = typeOf(m, v);
        break;
    case FColors:
    case FAlphas:
    case FRatios:
        setGradientArray(m, s, f, v);
        break;
    case FMatrixX:
        // Either dimension change pads or trims the kernel to matrixX × matrixY.
        s.matrixX = clampInt(m, v, 0, 15);
        setConvolutionSize(s);
        break;
    case FMatrixY:
        s.matrixY = clampInt(m, v, 0, 15);
        setConvolutionSize(s);
        break;
    case FMatrix: {
        // null and undefined leave the current matrix untouched.
        if (v.isNullish())
            break;
        auto* a = dynamic_cast<script::ArrayObject*>(v.asObject());
        // A colour matrix always has 20 entries. Entries the array does not supply, or all 20 for
        // a non-array, are NaN here and written as 0 in the record.
        if (o.kind == Kind::ColorMatrix) {
            s.matrix.assign(20, std::nan(""));
            if (a)
                for (size_t i = 0; i < std::min<size_t>(20, a->items.size()); ++i)
                    s.matrix[i] = m.toNumber(a->items[i]);
            break;
        }
        std::vector<double> next;
        // No kernel is larger than 15 by 15; entries past that are not kept.
        constexpr size_t kMaxEntries = swf::kMaxConvolutionSize * swf::kMaxConvolutionSize;
        if (a) {
            for (const Value& x : a->items)
                if (next.size() < kMaxEntries)
                    next.push_back(m.toNumber(x));
        } else if (v.isString()) {
            next.assign(std::min<size_t>(v.text().size(), kMaxEntries), std::nan(""));
        }
        // Padding only: a kernel longer than matrixX × matrixY is kept whole, and writeRecord
        // writes just the first matrixX × matrixY. For example, 4 values with a 3×3 size become 9,
        // the last five 0.
        const size_t size = static_cast<size_t>(s.matrixX) * s.matrixY;
        if (next.size() < size)
            next.resize(size, 0);
        s.matrix = std::move(next);
        break;
    }
    case FDivisor:
        s.divisor = num();
        break;
    case FBias:
        s.bias = num();
        break;
    case FPreserveAlpha:
        s.preserveAlpha = m.toBoolean(v);
        break;
    case FClamp:
        s.clamp = m.toBoolean(v);
        break;
    case FMapBitmap:
        // Values that are not objects are ignored, so the previous map is kept.
        if (v.isObject())
            s.mapBitmap = v;
        break;
    // x and y are read from any object, truncated toward zero (2.7 gives 2), and 0 when not
    // finite. A value that is not an object gives 0, 0.
    case FMapPoint: {
        Object* p = v.asObject();
        auto coord = [&](const char16_t* n) {
            if (!p)
                return 0.0;
            const double x = m.toNumber(m.get(p, m.name(QStringView(n))));
            return std::isfinite(x) ? std::trunc(x) : 0.0;
        };
        s.mapX = coord(u"x");
        s.mapY = coord(u"y");
        break;
    }
    case FComponentX:
        // The component channels are only converted to 32-bit integers, with no range check.
        s.componentX = m.toInt32(v);
        break;
    case FComponentY:
        s.componentY = m.toInt32(v);
        break;
    case FScaleX:
        s.scaleX = clampNumber(num(), -65535, 65535);
        break;
    case FScaleY:
        s.scaleY = clampNumber(num(), -65535, 65535);
        break;
    case FMode: {
        const QString t = m.toString(v).text();
        // Any mode other than the three listed, compared exactly, becomes "wrap".
        s.mode = (t == u"clamp" || t == u"ignore" || t == u"color") ? t : QStringLiteral("wrap");
        break;
    }
    case FieldCount:
        break;
    }
}

Value fieldGet(Call& c) {
    auto* o = script::thisAs<FilterObject>(c);
    // The prototypes (BitmapFilter instances) answer nothing.
    if (!o || o->kind == Kind::Bitmap)
        return Value();
    // The accessor's magic is the Field passed to defineAccessor in installFilterClasses.
    return getField(c, *o, static_cast<Field>(static_cast<NativeFunction*>(c.callee)->magic));
}

Value fieldSet(Call& c) {
    auto* o = script::thisAs<FilterObject>(c);
    // Writes to a prototype or to a non-filter are dropped silently, and the setter always returns
    // undefined.
    if (o && o->kind != Kind::Bitmap)
        setField(c, *o, static_cast<Field>(static_cast<NativeFunction*>(c.callee)->magic),
                 c.arg(0));
    return Value();
}

// Applied by filterCtor before the constructor arguments, so given arguments override these. Glow
// starts red with blur 6 and strength 2. Convolution and displacement start with alpha 0. Colour
// matrix starts as the 4×5 identity, with ones at indices 0, 6, 12 and 18.
void defaults(Kind k, FilterState& s) {
    switch (k) {
    case Kind::Glow:
        s.color = 0xff0000;
        s.blurX = s.blurY = 6;
        s.strength = 2;
        break;
    case Kind::Convolution:
        s.alpha = 0;
        break;
    case Kind::ColorMatrix:
        s.matrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
        break;
    case Kind::Displacement:
        s.alpha = 0;
        break;
    default:
        break;
    }
}

// The classes' prototypes, by kind, kept on the install's natives.
Value filterCtor(Call& c) {
    auto* self = static_cast<NativeFunction*>(c.callee);
    // magic holds the Kind that installFilterClasses stored on each class.
    const Kind kind = static_cast<Kind>(self->magic);
    // A call without new makes nothing and returns undefined.
    if (!c.constructing)
        return Value();
    // The new filter takes the prototype of the this object that the machine provides for the
    // construction.
    Object* proto = c.thisObject() ? c.thisObject()->proto() : nullptr;
    auto* f = script::constructedAs<FilterObject>(c, proto, kind);
    // A filter's __constructor__ is an ordinary property of it: listed, deletable.
    if (script::Property* p = f->findOwn(c.machine.name(u"__constructor__"), 7))
        p->attrs = 0;
    // Defaults first, so that any arguments given override them.
    defaults(kind, f->s);
    if (const ClassInfo* info = infoOf(kind)) {
        // Arguments are applied in ctorArgs order, and that order matters. For a convolution,
        // matrixX and matrixY come before matrix, so the kernel is padded to the new size. For
        // gradients, colours come before alphas and ratios, so those fill the colours' length.
        // Extra arguments are ignored, and missing ones keep their defaults.
        for (size_t i = 0; i < info->ctorArgs.size() && i < c.count(); ++i) {
            // An undefined matrix keeps the default one.
            if (info->ctorArgs[i] == FMatrix && c.arg(i).isNullish())
                continue;
            setField(c, *f, info->ctorArgs[i], c.arg(i));
        }
    }
    return Value(static_cast<Object*>(f));
}

Value filterClone(Call& c) {
    auto* o = script::thisAs<FilterObject>(c);
    if (!o || o->kind == Kind::Bitmap)
        return Value();
    // Only the filter state is copied. Own properties a script set on the original are not carried
    // over, and the constructor is not run again.
    auto* copy = c.machine.make<FilterObject>(o->proto(), o->kind);
    copy->s = o->s;
    return Value(static_cast<Object*>(copy));
}

// ---- records

class RecordWriter {
  public:
    // Bytes are appended low byte first. u16(0x1234) appends 34 then 12, whatever the host's byte
    // order, since the split is by value.
    void u8(int v) { out.append(static_cast<char>(v & 0xff)); }
    void u16(int v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(static_cast<int>(v & 0xffff));
        u16(static_cast<int>(v >> 16));
    }
    // 16.16 fixed point: 1.5 becomes 98304 (0x00018000), written as 00 80 01 00. NaN and infinity
    // become 0, and the clamp keeps the scaled value within 32 bits.
    void fixed16(double v) {
        if (!std::isfinite(v))
            v = 0;
        v = std::clamp(v, -32768.0, 32767.0);
        u32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536))));
    }
    // 8.8 fixed point: 2 becomes 512, written as 00 02. The 127.99 bound keeps lround(v × 256) at
    // most 32765, so it fits 16 signed bits.
    void fixed8(double v) {
        if (!std::isfinite(v))
            v = 0;
        v = std::clamp(v, -128.0, 127.99);
        u16(static_cast<int>(std::lround(v * 256)));
    }
    // The float's IEEE bit pattern is copied out and written little-endian through u32.
    void f32(double v) {
        const float f = static_cast<float>(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    // Red, green, blue, then alpha as a rounded byte. Alphas already truncated by alphaOf come
    // back to the same byte, for example 127/255 gives 127.
    void rgba(uint32_t rgb, double alpha) {
        u8(static_cast<int>(rgb >> 16));
        u8(static_cast<int>(rgb >> 8));
        u8(static_cast<int>(rgb));
        u8(static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)));
    }
    QByteArray out;
};

double finite(double v) {
    return std::isfinite(v) ? v : 0;
}

double radians(double deg) {
    // An angle that is not finite becomes 0; 45 degrees gives about 0.785398.
    return finite(deg) * std::numbers::pi / 180;
}

double degrees(double rad) {
    // Unlike radians(), this does no finiteness check; the record's angle is used as read.
    return rad * 180 / std::numbers::pi;
}

// The type string of the bevel kinds as flag bits: inner, on top.
int typeFlags(const QString& type) {
    if (type == u"inner")
        return 0x80;
    if (type == u"full")
        return 0x10;
    // "outer", or anything else, sets neither bit.
    return 0;
}

// Appends one record; false for what the renderer has no record for.
bool writeRecord(RecordWriter& w, const FilterObject& o) {
    const FilterState& s = o.s;
    // Bounding the pass count keeps it within the low four bits, so it cannot spill into the flag
    // bits.
    const int passes = std::clamp(s.quality, 0, 15);
    switch (o.kind) {
    case Kind::Blur:
        // The leading byte selects the record type that parseStoredFilterList reads: here 0 drop
        // shadow, 1 blur, 2 glow, 3 bevel, 4 gradient glow, 5 convolution, 6 colour matrix, 7
        // gradient bevel.
        w.u8(1);
        w.fixed16(finite(s.blurX));
        w.fixed16(finite(s.blurY));
        // A blur puts the passes in the upper bits: quality 3 gives 0x18.
        w.u8(passes << 3);
        return true;
    case Kind::Glow:
        w.u8(2);
        w.rgba(s.color, s.alpha);
        w.fixed16(finite(s.blurX));
        w.fixed16(finite(s.blurY));
        w.fixed8(s.strength);
        // 0x80 marks inner, 0x40 knockout, 0x20 is always set, and the low bits hold the passes.
        // An inner glow of quality 1 gives 0xA1.
        w.u8((s.inner ? 0x80 : 0) | (s.knockout ? 0x40 : 0) | 0x20 | passes);
        return true;
    case Kind::DropShadow:
        w.u8(0);
        w.rgba(s.color, s.alpha);
        w.fixed16(finite(s.blurX));
        w.fixed16(finite(s.blurY));
        w.fixed16(radians(s.angle));
        w.fixed16(finite(s.distance));
        w.fixed8(s.strength);
        // 0x20 is cleared for hideObject, matching readRecord's hideObject = !compositeSource.
        w.u8((s.inner ? 0x80 : 0) | (s.knockout ? 0x40 : 0) | (s.hideObject ? 0 : 0x20) | passes);
        return true;
    case Kind::Bevel:
        w.u8(3);
        w.rgba(s.highlightColor, s.highlightAlpha);
        w.rgba(s.shadowColor, s.shadowAlpha);
        w.fixed16(finite(s.blurX));
        w.fixed16(finite(s.blurY));
        w.fixed16(radians(s.angle));
        w.fixed16(finite(s.distance));
        w.fixed8(s.strength);
        w.u8(typeFlags(s.type) | (s.knockout ? 0x40 : 0) | 0x20 | std::min(passes, 15));
        return true;
    case Kind::GradientGlow:
    case Kind::GradientBevel: {
        w.u8(o.kind == Kind::GradientGlow ? 4 : 7);
        const size_t n = s.colors.size();
        // A count byte, then each colour with its alpha, then each ratio byte. The indexing relies
        // on alphas and ratios having the colours' length, which setGradientArray and readRecord
        // maintain.
        w.u8(static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            w.rgba(static_cast<uint32_t>(s.colors[i]), s.alphas[i]);
        for (size_t i = 0; i < n; ++i)
            w.u8(static_cast<int>(s.ratios[i]));
        w.fixed16(finite(s.blurX));
        w.fixed16(finite(s.blurY));
        w.fixed16(radians(s.angle));
        w.fixed16(finite(s.distance));
        w.fixed8(s.strength);
        w.u8(typeFlags(s.type) | (s.knockout ? 0x40 : 0) | 0x20 | std::min(passes, 15));
        return true;
    }
    case Kind::Convolution: {
        w.u8(5);
        // The kernel is written as exactly matrixX × matrixY floats: extra stored entries are
        // dropped, missing ones are 0, and NaN entries become 0.
        w.u8(s.matrixX);
        w.u8(s.matrixY);
        w.f32(s.divisor);
        w.f32(s.bias);
        const size_t n = static_cast<size_t>(s.matrixX) * s.matrixY;
        for (size_t i = 0; i < n; ++i)
            w.f32(i < s.matrix.size() ? finite(s.matrix[i]) : 0);
        w.rgba(s.color, s.alpha);
        // Bit 2 is clamp and bit 1 is preserveAlpha.
        w.u8((s.clamp ? 2 : 0) | (s.preserveAlpha ? 1 : 0));
        return true;
    }
    case Kind::ColorMatrix:
        w.u8(6);
        // Always 20 floats. Entries left NaN by a short array are written as 0.
        for (size_t i = 0; i < 20; ++i)
            w.f32(i < s.matrix.size() ? finite(s.matrix[i]) : 0);
        return true;
    default:
        // Displacement and the Bitmap base have no record.
        return false;
    }
}

double alphaByte(QRgb c) {
    // An alpha byte as a fraction: 128 gives about 0.502.
    return qAlpha(c) / 255.0;
}

uint32_t rgbOf(QRgb c) {
    return c & 0xffffff;
}

QString typeFromFlags(const swf::Filter& f) {
    // The on-top flag wins over inner, which mirrors typeFlags.
    if (f.onTop)
        return QStringLiteral("full");
    return f.inner ? QStringLiteral("inner") : QStringLiteral("outer");
}

// A record as a filter object of its class.
void readRecord(const swf::Filter& f, FilterObject& o) {
    FilterState& s = o.s;
    s.blurX = f.blurX;
    s.blurY = f.blurY;
    s.quality = f.passes;
    s.strength = f.strength;
    s.distance = f.distance;
    s.angle = degrees(f.angle);
    s.inner = f.inner;
    s.knockout = f.knockout;
    s.hideObject = !f.compositeSource;
    s.color = rgbOf(f.color);
    s.alpha = alphaByte(f.color);
    s.type = typeFromFlags(f);
    switch (f.type) {
    case swf::Filter::Type::Bevel:
        s.highlightColor = rgbOf(f.highlight);
        s.highlightAlpha = alphaByte(f.highlight);
        // Bevel records carry the shadow in the main colour and the highlight separately.
        s.shadowColor = rgbOf(f.color);
        s.shadowAlpha = alphaByte(f.color);
        break;
    case swf::Filter::Type::GradientGlow:
    case swf::Filter::Type::GradientBevel:
        s.colors.clear();
        s.alphas.clear();
        s.ratios.clear();
        for (size_t i = 0; i < f.gradientColors.size(); ++i) {
            s.colors.push_back(rgbOf(f.gradientColors[i]));
            s.alphas.push_back(alphaByte(f.gradientColors[i]));
            // Ratios missing from the record read as 0, keeping all three arrays the same length.
            s.ratios.push_back(i < f.gradientRatios.size() ? f.gradientRatios[i] : 0);
        }
        break;
    case swf::Filter::Type::Convolution:
        s.matrixX = f.matrixX;
        s.matrixY = f.matrixY;
        s.matrix.assign(f.kernel.begin(), f.kernel.end());
        s.divisor = f.divisor;
        s.bias = f.bias;
        s.color = rgbOf(f.defaultColor);
        s.alpha = alphaByte(f.defaultColor);
        s.clamp = f.clamp;
        s.preserveAlpha = f.preserveAlpha;
        break;
    case swf::Filter::Type::ColorMatrix:
        s.matrix.assign(f.matrix.begin(), f.matrix.end());
        break;
    default:
        break;
    }
}

Kind kindOf(swf::Filter::Type t) {
    switch (t) {
    case swf::Filter::Type::DropShadow:
        return Kind::DropShadow;
    case swf::Filter::Type::Blur:
        return Kind::Blur;
    case swf::Filter::Type::Glow:
        return Kind::Glow;
    case swf::Filter::Type::Bevel:
        return Kind::Bevel;
    case swf::Filter::Type::GradientGlow:
        return Kind::GradientGlow;
    case swf::Filter::Type::Convolution:
        return Kind::Convolution;
    case swf::Filter::Type::ColorMatrix:
        return Kind::ColorMatrix;
    case swf::Filter::Type::GradientBevel:
        return Kind::GradientBevel;
    }
    // A record type not handled above falls back to Blur.
    return Kind::Blur;
}

// The install keeps each class's prototype here, by kind, on the clip accessors' data.
Object* protoFor(Machine& m, Kind k) {
    const ClassInfo* info = infoOf(k);
    if (!info)
        return nullptr;
    Object* pkg = script::flashPackage(m, u"filters");
    Value cls = m.get(pkg, m.name(QStringView(info->name)));
    return cls.isObject() ? m.get(cls.object(), m.name(u"prototype")).asObject() : nullptr;
}

// The filters scripts gave each clip, as given: the records cannot hold every field (a
// displacement map has none, angles are rounded), so while a clip's records are the ones made
// from them, reading `filters` answers copies of these.
class FilterMemory : public Object {
  public:
    using Object::Object;
    // records is the exact byte string the setter stored on the clip, and list holds the copies
    // made from the script's filters.
    struct Entry {
        std::weak_ptr<TimelineInstance> clip;
        QByteArray records;
        std::vector<FilterObject*> list;
    };
    // Marking the remembered copies keeps them alive for as long as their entry exists.
    void trace(script::Tracer& t) override {
        Object::trace(t);
        for (auto& [key, e] : entries)
            for (FilterObject* f : e.list)
                t.mark(f);
    }
    // Entries are keyed by raw pointer. The weak pointer rejects an entry whose clip has been
    // destroyed or whose address now belongs to another instance, and such an entry is dropped.
    Entry* find(TimelineInstance& t) {
        auto it = entries.find(&t);
        if (it == entries.end())
            return nullptr;
        if (it->second.clip.lock().get() != &t) {
            entries.erase(it);
            return nullptr;
        }
        return &it->second;
    }
    // Called on every filters assignment, so entries for destroyed clips do not pile up.
    void prune() {
        for (auto it = entries.begin(); it != entries.end();)
            it = it->second.clip.expired() ? entries.erase(it) : std::next(it);
    }
    std::unordered_map<TimelineInstance*, Entry> entries;
};

FilterMemory* memoryOf(Call& c) {
    // The memory rides on the filters getter's and setter's data, set in installFilterClasses. The
    // result is null if that data is not a FilterMemory.
    return dynamic_cast<FilterMemory*>(static_cast<NativeFunction*>(c.callee)->data.asObject());
}

FilterObject* copyOf(Machine& m, const FilterObject& f) {
    auto* copy = m.make<FilterObject>(f.proto(), f.kind);
    copy->s = f.s;
    return copy;
}

// The remembered objects are used only while the clip's records still equal the bytes the setter
// wrote; after the records change, for example from the timeline, they are rebuilt from the
// records. Either way the caller gets new copies, so editing them never changes the clip until
// filters is assigned again.
Value clipFiltersGet(Call& c) {
    Machine& m = c.machine;
    TimelineInstance* t = ScriptStage::instanceOf(c.thisObject());
    DisplayObject* d = t ? t->display() : nullptr;
    script::ArrayObject* out = m.newArray();
    // With no display object the result is an empty array.
    if (!d)
        return Value(static_cast<Object*>(out));
    if (FilterMemory* mem = memoryOf(c)) {
        FilterMemory::Entry* e = mem->find(*t);
        if (e && e->records == d->filters) {
            for (FilterObject* f : e->list)
                out->push(Value(static_cast<Object*>(copyOf(m, *f))));
            return Value(static_cast<Object*>(out));
        }
    }
    for (const swf::Filter& f : swf::parseStoredFilterList(d->filters)) {
        const Kind k = kindOf(f.type);
        auto* o = m.make<FilterObject>(protoFor(m, k), k);
        readRecord(f, *o);
        out->push(Value(static_cast<Object*>(o)));
    }
    return Value(static_cast<Object*>(out));
}

// Anything that is not an array clears the filters. Non-filters and base objects are skipped. Up
// to 255 copies are remembered, but only kinds with a record are written. For example, [blur,
// displacement map] writes one record while remembering two filters, and both read back while the
// records stay unchanged.
Value clipFiltersSet(Call& c) {
    TimelineInstance* t = ScriptStage::instanceOf(c.thisObject());
    DisplayObject* d = t ? t->display() : nullptr;
    if (!d)
        return Value();
    auto* a = dynamic_cast<script::ArrayObject*>(c.arg(0).asObject());
    RecordWriter w;
    int count = 0;
    std::vector<FilterObject*> kept;
    if (a) {
        for (const Value& v : a->items) {
            auto* f = dynamic_cast<FilterObject*>(v.asObject());
            if (!f || f->kind == Kind::Bitmap || kept.size() >= 255)
                continue;
            // Copies are taken now, so later changes to the script's own objects do not reach the
            // clip or its memory.
            kept.push_back(copyOf(c.machine, *f));
            if (count < 255 && writeRecord(w, *f))
                ++count;
        }
    }
    // The stored form is a count byte followed by the records. With no records the bytes are
    // empty.
    d->filters = count ? QByteArray(1, static_cast<char>(count)) + w.out : QByteArray();
    if (FilterMemory* mem = memoryOf(c)) {
        mem->prune();
        // A list with no filters forgets the clip; otherwise the memory is tied to the exact bytes
        // just stored.
        if (kept.empty())
            mem->entries.erase(t);
        else
            mem->entries[t] = {t->weak_from_this(), d->filters, std::move(kept)};
    }
    return Value();
}

} // namespace

// The results are -1 for an unusable target or fewer than four arguments, -2 for the source, -3
// for the rectangle, -4 for the point and -5 for the filter, checked in that order. Success
// returns undefined.
Value applyFilterToBitmap(Call& c) {
    auto* self = dynamic_cast<BitmapDataObject*>(c.thisObject());
    if (!self || !self->usable())
        return Value(-1);
    if (c.count() < 4)
        return Value(-1);
    auto* src = dynamic_cast<BitmapDataObject*>(c.arg(0).asObject());
    if (!src || !src->usable())
        return Value(-2);
    Machine& m = c.machine;
    Object* ro = c.arg(1).asObject();
    Object* po = c.arg(2).asObject();
    auto* f = dynamic_cast<FilterObject*>(c.arg(3).asObject());
    if (!ro)
        return Value(-3);
    if (!po)
        return Value(-4);
    if (!f)
        return Value(-5);
    auto n = [&](Object* o, const char16_t* name) {
        const double v = m.toNumber(m.get(o, m.name(QStringView(name))));
        return std::isfinite(v) ? script::toInt32(v) : 0;
    };
    // Coordinates that are not finite become 0. The rectangle is clipped to the source: (-10, -10,
    // 50, 50) on a 100×100 source becomes (0, 0, 40, 40).
    const QRect area =
        QRect(n(ro, u"x"), n(ro, u"y"), n(ro, u"width"), n(ro, u"height")) & src->image.rect();
    const QPoint at(n(po, u"x"), n(po, u"y"));
    if (area.isEmpty())
        return Value();
    RecordWriter w;
    // writeRecord returns false for a displacement map and for the base filter.
    if (!writeRecord(w, *f)) {
        // Nothing the renderer draws: the pixels are copied as they are.
        QPainter p(&self->image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(at, src->image.copy(area));
        self->changed();
        return Value();
    }
    // The single record gets a count byte of 1, so it parses like a clip's stored list.
    const std::vector<swf::Filter> filters = swf::parseStoredFilterList(QByteArray(1, 1) + w.out);
    const QImage source = src->image.copy(area);
    render::FilterResult r = render::applyFilters(source, filters, 1, 1);
    {
        QPainter p(&self->image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Drawing is clipped to the destination area, so anything the filter spreads past the
        // area's size is cut off.
        p.setClipRect(QRect(at, area.size()));
        p.drawImage(at + r.offset, r.image);
    }
    // An opaque bitmap has every pixel's alpha forced to full across the whole image, not only the
    // drawn area.
    if (!self->transparent)
        for (int y = 0; y < self->height(); ++y)
            for (int x = 0; x < self->width(); ++x)
                self->row(y)[x] |= 0xff000000u;
    self->changed();
    return Value();
}

// Returns the rectangle grown by the filter's margins, as a flash.geom.Rectangle. It returns -1,
// -2 or -3 for a bad target, rectangle or filter. The rectangle is not clipped to the bitmap, and
// filters with no record leave it unchanged.
Value filterRectOfBitmap(Call& c) {
    auto* self = dynamic_cast<BitmapDataObject*>(c.thisObject());
    if (!self || !self->usable() || c.count() < 2)
        return Value(-1);
    Machine& m = c.machine;
    Object* ro = c.arg(0).asObject();
    auto* f = dynamic_cast<FilterObject*>(c.arg(1).asObject());
    if (!ro)
        return Value(-2);
    if (!f)
        return Value(-3);
    auto n = [&](const char16_t* name) {
        const double v = m.toNumber(m.get(ro, m.name(QStringView(name))));
        return std::isfinite(v) ? script::toInt32(v) : 0;
    };
    QRect area(n(u"x"), n(u"y"), n(u"width"), n(u"height"));
    RecordWriter w;
    if (writeRecord(w, *f))
        area = area.marginsAdded(
            render::filterMargins(swf::parseStoredFilterList(QByteArray(1, 1) + w.out), 1, 1));
    Value cls = m.get(script::flashPackage(m, u"geom"), m.name(u"Rectangle"));
    std::vector<Value> args{Value(area.x()), Value(area.y()), Value(area.width()),
                            Value(area.height())};
    return cls.isObject() ? m.construct(cls, args) : Value();
}

void installFilterClasses(ScriptStage& stage, Object* clipProto) {
    Machine& m = stage.machine();
    Object* pkg = script::flashPackage(m, u"filters");

    // BitmapFilter is built first: its constructor's magic is Kind::Bitmap, and clone on its
    // prototype is inherited by every class.
    Object* baseProto = m.newObject();
    NativeFunction* base = m.newClass(filterCtor, baseProto);
    base->magic = static_cast<int>(Kind::Bitmap);
    m.defineMethod(baseProto, u"clone", filterClone, 0);
    m.defineValue(pkg, u"BitmapFilter", Value(static_cast<Object*>(base)), 0);

    for (const ClassInfo& info : classes()) {
        // Each class's prototype is an instance of BitmapFilter.
        Object* proto = m.make<FilterObject>(baseProto, Kind::Bitmap);
        proto->put(m.name(u"__constructor__"), Value(static_cast<Object*>(base)),
                   script::attr::DontEnum);
        NativeFunction* cls = m.newClass(filterCtor, proto);
        // filterCtor and the accessors read their Kind and Field from these magic numbers.
        cls->magic = static_cast<int>(info.kind);
        // for-in lists the newest first.
        const std::vector<Field>& order = info.shown.empty() ? info.ctorArgs : info.shown;
        // Defined in reverse because for-in lists the newest properties first, which yields the
        // order in shown (or in the constructor).
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            m.defineAccessor(proto, QStringView(kFieldNames[*it]), fieldGet, fieldSet, 0, *it);
        // As `prototype = new BitmapFilter()` makes it: no constructor of its own.
        proto->removeOwn(m.name(u"constructor"), 8);
        m.defineValue(pkg, QStringView(info.name), Value(static_cast<Object*>(cls)), 0);
    }

    // Clips and buttons keep their filters the same way, in one memory.
    const Value memory(static_cast<Object*>(m.make<FilterMemory>(nullptr)));
    // The button prototype comes from the global Button class as it exists at install time; if it
    // is missing, only clips get the property.
    Object* buttonClass = m.get(m.global(), m.name(u"Button")).asObject();
    Object* buttonProto =
        buttonClass ? m.get(buttonClass, m.name(u"prototype")).asObject() : nullptr;
    for (Object* proto : {clipProto, buttonProto}) {
        if (!proto)
            continue;
        m.defineAccessor(proto, u"filters", clipFiltersGet, clipFiltersSet,
                         script::attr::Hidden | script::attr::Version8Up);
        if (script::Property* p = proto->findOwn(m.name(u"filters"), 8))
            for (script::Function* f : {p->getter, p->setter})
                static_cast<NativeFunction*>(f)->data = memory;
    }
}

} // namespace engine
