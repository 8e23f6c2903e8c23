// flash.display.BitmapData: pixels kept premultiplied, as the player keeps them, so what a
// script reads back is rounded as there. Every operation is bounded by the image's size.
#include "engine/timeline/bitmap_data.h"

#include "engine/render/bitmap_data_draw.h"
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/flash_package.h"
#include "engine/timeline/display_script.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>

namespace engine {

using script::Call;
using script::Machine;
using script::NativeFunction;
using script::Object;
using script::Value;

uint32_t premultiply(uint32_t c) {
    const uint32_t a = c >> 24;
    if (a == 255)
        return c;
    if (a == 0)
        return 0;
    auto ch = [&](int shift) { return ((((c >> shift) & 0xff) * a + 127) / 255) << shift; };
    return (a << 24) | ch(16) | ch(8) | ch(0);
}

uint32_t unpremultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255)
        return p;
    if (a == 0)
        return 0;
    // Rounded to nearest, halves down.
    auto ch = [&](int shift) {
        const uint32_t x = ((p >> shift) & 0xff) * 255;
        const uint32_t q = x / a + (2 * (x % a) > a ? 1 : 0);
        return std::min<uint32_t>(255, q) << shift;
    };
    return (a << 24) | ch(16) | ch(8) | ch(0);
}

namespace {
// Bytes of pixels all BitmapData objects hold now (players of one process share the bound).
std::atomic<int64_t> liveBytes{0};
} // namespace

BitmapDataObject::~BitmapDataObject() {
    liveBytes -= counted_;
}

bool BitmapDataObject::fits(int w, int h) {
    return liveBytes + int64_t(w) * h * 4 <= kMaxLiveBytes;
}

void BitmapDataObject::recount() {
    const int64_t now = image.isNull() ? 0 : int64_t(image.sizeInBytes());
    liveBytes += now - counted_;
    counted_ = now;
}

bool BitmapDataObject::allocate(int w, int h) {
    if (!fits(w, h))
        return false;
    image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    recount();
    return !image.isNull();
}

bool BitmapDataObject::adopt(QImage picture) {
    if (picture.isNull() || !fits(picture.width(), picture.height()))
        return false;
    image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    recount();
    return !image.isNull();
}

void BitmapDataObject::release() {
    image = QImage();
    recount();
    changed();
}

namespace {

// A wrong argument ends a method with the player's code: -1 too few arguments, then -2, -3...
// for the object arguments it could not use, in the order they are checked.
struct BadArgument {
    int code;
};

BitmapDataObject* self(Call& c) {
    auto* b = script::thisAs<BitmapDataObject>(c);
    return b && b->usable() ? b : nullptr;
}

void need(Call& c, size_t n) {
    if (c.count() < n)
        throw BadArgument{-1};
}

int coord(Call& c, const Value& v) {
    const double n = c.machine.toNumber(v);
    return std::isfinite(n) ? script::toInt32(n) : 0;
}

bool hasAll(Call& c, Object* o, std::initializer_list<const char16_t*> names) {
    Value ignored;
    for (const char16_t* n : names)
        if (!c.machine.lookup(o, c.machine.name(QStringView(n)), ignored))
            return false;
    return true;
}

double numField(Call& c, Object* o, const char16_t* n) {
    return c.machine.toNumber(c.machine.get(o, c.machine.name(QStringView(n))));
}

// Rectangles and points far past any image mean the same as ones just past it; keeping them
// near keeps the sums made of them in range.
constexpr int kFar = 1 << 24;

int intField(Call& c, Object* o, const char16_t* n) {
    const double v = numField(c, o, n);
    return std::isfinite(v) ? std::clamp(script::toInt32(v), -kFar, kFar) : 0;
}

// A Rectangle (or any object with its four fields), clipped to nothing when negative.
QRect rectArg(Call& c, const Value& v, int code) {
    Object* o = v.asObject();
    if (!o || !hasAll(c, o, {u"x", u"y", u"width", u"height"}))
        throw BadArgument{code};
    return QRect(intField(c, o, u"x"), intField(c, o, u"y"), intField(c, o, u"width"),
                 intField(c, o, u"height"));
}

QPoint pointArg(Call& c, const Value& v, int code) {
    Object* o = v.asObject();
    if (!o || !hasAll(c, o, {u"x", u"y"}))
        throw BadArgument{code};
    return QPoint(intField(c, o, u"x"), intField(c, o, u"y"));
}

BitmapDataObject* bitmapArg(const Value& v, int code, int disposedCode) {
    auto* b = dynamic_cast<BitmapDataObject*>(v.asObject());
    if (!b)
        throw BadArgument{code};
    if (!b->usable())
        throw BadArgument{disposedCode};
    return b;
}

uint32_t colorArg(Call& c, size_t i) {
    return script::toUint32(c.machine.toNumber(c.arg(i)));
}

// What a pixel becomes when stored: opaque images keep no alpha.
uint32_t storable(const BitmapDataObject& b, uint32_t argb) {
    return b.transparent ? premultiply(argb) : (argb | 0xff000000u);
}

Value run(Call& c, Value (*body)(Call&, BitmapDataObject&)) {
    BitmapDataObject* b = self(c);
    if (!b)
        return Value(-1);
    try {
        return body(c, *b);
    } catch (const BadArgument& e) {
        return Value(e.code);
    }
}

// What the methods that copy between images answer when they have run.
constexpr int kDone = -1;

#define BITMAP_METHOD(name)                                                                        \
    Value name##Body(Call& c, BitmapDataObject& b);                                                \
    Value name(Call& c) {                                                                          \
        return run(c, name##Body);                                                                 \
    }                                                                                              \
    Value name##Body(Call& c, BitmapDataObject& b)

Object* classNamed(Machine& m, const char16_t* package, const char16_t* name) {
    return m.get(script::flashPackage(m, QStringView(package)), m.name(QStringView(name)))
        .asObject();
}

Value makeRect(Call& c, const QRect& r) {
    std::vector<Value> args{Value(r.x()), Value(r.y()), Value(r.width()), Value(r.height())};
    Object* cls = classNamed(c.machine, u"geom", u"Rectangle");
    return cls ? c.machine.construct(Value(cls), args) : Value();
}

BitmapDataObject* makeBitmap(Machine& m, Object* proto, int w, int h, bool transparent,
                             uint32_t fill) {
    auto* b = m.make<BitmapDataObject>(proto);
    b->transparent = transparent;
    if (!b->allocate(w, h)) {
        b->disposed = true;
        return b;
    }
    b->image.fill(transparent ? premultiply(fill) : (fill | 0xff000000u));
    return b;
}

// ---- construction and fields

Value bitmapCtor(Call& c) {
    if (!c.constructing)
        return Value();
    const int w = c.count() > 0 ? coord(c, c.arg(0)) : 0;
    const int h = c.count() > 1 ? coord(c, c.arg(1)) : 0;
    if (w <= 0 || h <= 0 || w > BitmapDataObject::kMaxSide || h > BitmapDataObject::kMaxSide)
        return Value();
    const bool transparent = c.count() > 2 ? c.boolean(2) : true;
    const uint32_t fill = c.count() > 3 ? colorArg(c, 3) : 0xffffffffu;
    Object* proto = c.thisObject() ? c.thisObject()->proto() : nullptr;
    auto* made = script::constructedAs<BitmapDataObject>(c, proto);
    made->transparent = transparent;
    if (!made->allocate(w, h))
        return Value();
    made->image.fill(transparent ? premultiply(fill) : (fill | 0xff000000u));
    return Value(static_cast<Object*>(made));
}

enum FieldId { FWidth, FHeight, FRectangle, FTransparent };

Value fieldGet(Call& c) {
    auto* b = script::thisAs<BitmapDataObject>(c);
    if (!b)
        return Value();
    if (!b->usable())
        return Value(-1);
    switch (static_cast<NativeFunction*>(c.callee)->magic) {
    case FWidth:
        return Value(b->width());
    case FHeight:
        return Value(b->height());
    case FRectangle: {
        // With no Rectangle class to make one, the rectangle reads as a dead bitmap's does.
        Value r = makeRect(c, b->image.rect());
        return r.isUndefined() ? Value(-1) : r;
    }
    case FTransparent:
        return Value(b->transparent);
    }
    return Value();
}

// ---- pixels

BITMAP_METHOD(getPixel) {
    need(c, 2);
    const int x = coord(c, c.arg(0)), y = coord(c, c.arg(1));
    if (!b.image.rect().contains(x, y))
        return Value(0);
    return Value(static_cast<int32_t>(unpremultiply(b.stored(x, y)) & 0xffffff));
}

BITMAP_METHOD(getPixel32) {
    need(c, 2);
    const int x = coord(c, c.arg(0)), y = coord(c, c.arg(1));
    if (!b.image.rect().contains(x, y))
        return Value(0);
    return Value(static_cast<int32_t>(unpremultiply(b.stored(x, y))));
}

BITMAP_METHOD(setPixel) {
    need(c, 3);
    const int x = coord(c, c.arg(0)), y = coord(c, c.arg(1));
    if (!b.image.rect().contains(x, y))
        return Value(0);
    const uint32_t alpha = unpremultiply(b.stored(x, y)) & 0xff000000u;
    b.row(y)[x] = storable(b, alpha | (colorArg(c, 2) & 0xffffff));
    b.changed();
    return Value(0);
}

BITMAP_METHOD(setPixel32) {
    need(c, 3);
    const int x = coord(c, c.arg(0)), y = coord(c, c.arg(1));
    if (!b.image.rect().contains(x, y))
        return Value(0);
    b.row(y)[x] = storable(b, colorArg(c, 2));
    b.changed();
    return Value(0);
}

BITMAP_METHOD(fillRect) {
    need(c, 2);
    const QRect r = rectArg(c, c.arg(0), -1) & b.image.rect();
    const uint32_t v = storable(b, colorArg(c, 1));
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill(b.row(y) + r.left(), b.row(y) + r.right() + 1, v);
    b.changed();
    return Value(0);
}

BITMAP_METHOD(floodFill) {
    need(c, 3);
    const int x0 = coord(c, c.arg(0)), y0 = coord(c, c.arg(1));
    if (!b.image.rect().contains(x0, y0))
        return Value(0);
    const uint32_t from = b.stored(x0, y0);
    const uint32_t to = storable(b, colorArg(c, 2));
    if (from == to)
        return Value(0);
    // A queue of row spans, so the work is bounded by the pixels filled.
    std::deque<QPoint> todo{QPoint(x0, y0)};
    const int w = b.width(), h = b.height();
    while (!todo.empty()) {
        QPoint p = todo.front();
        todo.pop_front();
        uint32_t* row = b.row(p.y());
        if (row[p.x()] != from)
            continue;
        int l = p.x(), r = p.x();
        while (l > 0 && row[l - 1] == from)
            --l;
        while (r + 1 < w && row[r + 1] == from)
            ++r;
        for (int x = l; x <= r; ++x) {
            row[x] = to;
            for (int dy : {-1, 1}) {
                const int ny = p.y() + dy;
                if (ny >= 0 && ny < h && b.stored(x, ny) == from &&
                    (x == l || b.stored(x - 1, ny) != from))
                    todo.emplace_back(x, ny);
            }
        }
    }
    b.changed();
    return Value(1);
}

// The part of a source rectangle that lands inside both images, as source and destination.
bool clipCopy(const QRect& srcBounds, QRect src, const QRect& dstBounds, QPoint dst, QRect& s,
              QPoint& d) {
    src &= srcBounds;
    if (src.isEmpty())
        return false;
    QPoint offset = dst - src.topLeft();
    QRect target = src.translated(offset) & dstBounds;
    if (target.isEmpty())
        return false;
    s = target.translated(-offset);
    d = target.topLeft();
    return true;
}

BITMAP_METHOD(copyPixels) {
    need(c, 3);
    BitmapDataObject* src = bitmapArg(c.arg(0), -2, -3);
    const QRect area = rectArg(c, c.arg(1), -4);
    const QPoint at = pointArg(c, c.arg(2), -5);
    BitmapDataObject* alpha =
        c.count() > 3 ? dynamic_cast<BitmapDataObject*>(c.arg(3).asObject()) : nullptr;
    if (alpha && !alpha->usable())
        alpha = nullptr;
    const QPoint alphaAt = alpha && c.count() > 4 ? pointArg(c, c.arg(4), -7) : QPoint();
    const bool merge = c.count() > 5 && c.boolean(5);
    QRect s;
    QPoint d;
    if (!clipCopy(src->image.rect(), area, b.image.rect(), at, s, d))
        return Value();
    const QImage from = src == &b ? src->image.copy() : src->image;
    for (int y = 0; y < s.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(from.constScanLine(s.top() + y));
        uint32_t* out = b.row(d.y() + y);
        for (int x = 0; x < s.width(); ++x) {
            uint32_t p = in[s.left() + x];
            if (!src->transparent)
                p |= 0xff000000u;
            if (alpha) {
                const int ax = alphaAt.x() + s.left() - area.left() + x;
                const int ay = alphaAt.y() + s.top() - area.top() + y;
                const uint32_t a =
                    alpha->image.rect().contains(ax, ay) ? alpha->stored(ax, ay) >> 24 : 0;
                auto scale = [&](uint32_t v, int shift) {
                    return ((((v >> shift) & 0xff) * a + 127) / 255) << shift;
                };
                p = scale(p, 24) | scale(p, 16) | scale(p, 8) | scale(p, 0);
            }
            uint32_t& o = out[d.x() + x];
            if (merge || alpha) {
                // Source over destination, premultiplied.
                const uint32_t ia = 255 - (p >> 24);
                auto mix = [&](int shift) {
                    const uint32_t v =
                        ((p >> shift) & 0xff) + (((o >> shift) & 0xff) * ia + 127) / 255;
                    return std::min<uint32_t>(v, 255) << shift;
                };
                p = mix(24) | mix(16) | mix(8) | mix(0);
            }
            o = b.transparent ? p : (unpremultiply(p) | 0xff000000u);
        }
    }
    b.changed();
    return Value();
}

int channelShift(int channel) {
    switch (channel) {
    case 1:
        return 16;
    case 2:
        return 8;
    case 4:
        return 0;
    case 8:
        return 24;
    default:
        return -1;
    }
}

BITMAP_METHOD(copyChannel) {
    need(c, 5);
    BitmapDataObject* src = bitmapArg(c.arg(0), -2, -3);
    const QRect area = rectArg(c, c.arg(1), -4);
    const QPoint at = pointArg(c, c.arg(2), -5);
    const int from = channelShift(c.int32(3)), to = channelShift(c.int32(4));
    if (from < 0 || to < 0)
        return Value(kDone);
    if (to == 24 && !b.transparent)
        return Value(kDone);
    QRect s;
    QPoint d;
    if (!clipCopy(src->image.rect(), area, b.image.rect(), at, s, d))
        return Value(kDone);
    const QImage copy = src->image.copy(s);
    for (int y = 0; y < s.height(); ++y) {
        uint32_t* out = b.row(d.y() + y);
        const auto* in = reinterpret_cast<const uint32_t*>(copy.constScanLine(y));
        for (int x = 0; x < s.width(); ++x) {
            uint32_t sp = unpremultiply(in[x]);
            if (!src->transparent)
                sp |= 0xff000000u;
            const uint32_t v = (sp >> from) & 0xff;
            uint32_t dp = unpremultiply(out[d.x() + x]);
            dp = (dp & ~(0xffu << to)) | (v << to);
            out[d.x() + x] = storable(b, dp);
        }
    }
    b.changed();
    return Value(kDone);
}

BITMAP_METHOD(colorTransform) {
    need(c, 2);
    const QRect r = rectArg(c, c.arg(0), -2) & b.image.rect();
    auto* ct = dynamic_cast<ColorTransformObject*>(c.arg(1).asObject());
    if (!ct)
        throw BadArgument{-3};
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uint32_t* row = b.row(y);
        for (int x = r.left(); x <= r.right(); ++x) {
            const uint32_t p = unpremultiply(row[x]);
            auto ch = [&](int i, int shift) {
                const double v = ((p >> shift) & 0xff) * ct->v[i] + ct->v[4 + i];
                return static_cast<uint32_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0))
                       << shift;
            };
            row[x] = storable(b, ch(3, 24) | ch(0, 16) | ch(1, 8) | ch(2, 0));
        }
    }
    b.changed();
    return Value(kDone);
}

BITMAP_METHOD(scroll) {
    need(c, 2);
    const int dx = std::clamp(c.int32(0), -kFar, kFar), dy = std::clamp(c.int32(1), -kFar, kFar);
    QRect s;
    QPoint d;
    if (!clipCopy(b.image.rect(), b.image.rect(), b.image.rect(), QPoint(dx, dy), s, d))
        return Value();
    const QImage copy = b.image.copy(s);
    for (int y = 0; y < s.height(); ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(copy.constScanLine(y)), s.width(),
                    b.row(d.y() + y) + d.x());
    b.changed();
    return Value();
}

BITMAP_METHOD(getColorBoundsRect) {
    need(c, 2);
    const uint32_t mask = colorArg(c, 0), color = colorArg(c, 1);
    const bool find = c.count() > 2 ? c.boolean(2) : true;
    int l = b.width(), t = b.height(), r = -1, bt = -1;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const bool match = ((unpremultiply(b.stored(x, y)) & mask) == (color & mask)) == find;
            if (match) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                bt = std::max(bt, y);
            }
        }
    if (r < 0)
        return makeRect(c, QRect(0, 0, 0, 0));
    return makeRect(c, QRect(l, t, r - l + 1, bt - t + 1));
}

// The player's generator for noise and pixelDissolve: a Park-Miller sequence.
struct Random {
    explicit Random(int32_t seed) : s(seed <= 0 ? (seed == 0 ? 1 : -seed) : seed) {
        s %= 2147483647;
        if (s == 0)
            s = 1;
    }
    uint32_t next() {
        s = static_cast<uint32_t>((static_cast<uint64_t>(s) * 16807) % 2147483647);
        return s;
    }
    uint32_t s;
};

BITMAP_METHOD(noise) {
    need(c, 1);
    Random rng(c.int32(0));
    const int low = c.count() > 1 ? std::clamp(c.int32(1), 0, 255) : 0;
    const int high = c.count() > 2 ? std::clamp(c.int32(2), 0, 255) : 255;
    const int channels = c.count() > 3 ? c.int32(3) : 7;
    const bool gray = c.count() > 4 && c.boolean(4);
    const int span = std::max(0, high - low) + 1;
    auto value = [&] { return static_cast<uint32_t>(low + rng.next() % span); };
    for (int y = 0; y < b.height(); ++y) {
        uint32_t* row = b.row(y);
        for (int x = 0; x < b.width(); ++x) {
            uint32_t p = 0;
            if (gray) {
                const uint32_t v = value();
                p = (v << 16) | (v << 8) | v;
            } else {
                for (int bit : {1, 2, 4})
                    if (channels & bit)
                        p |= value() << channelShift(bit);
            }
            const uint32_t a = (channels & 8) && b.transparent ? value() : 255;
            row[x] = storable(b, (a << 24) | p);
        }
    }
    b.changed();
    return Value();
}

// Smooth noise in octaves; bounded by the image size and a fixed octave limit so a script
// cannot ask for endless work.
double lattice(uint32_t seed, int x, int y) {
    uint32_t n = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 seed * 2246822519u;
    n = (n ^ (n >> 13)) * 1274126177u;
    return ((n ^ (n >> 16)) & 0xffff) / 65535.0;
}

double smoothNoise(uint32_t seed, double x, double y) {
    // The lattice repeats, so coordinates of any size stay in range of an int.
    x = std::fmod(x, 16777216.0);
    y = std::fmod(y, 16777216.0);
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto fade = [](double t) { return t * t * (3 - 2 * t); };
    const double a = lattice(seed, x0, y0), b = lattice(seed, x0 + 1, y0);
    const double c = lattice(seed, x0, y0 + 1), d = lattice(seed, x0 + 1, y0 + 1);
    const double u = fade(fx), v = fade(fy);
    return (a * (1 - u) + b * u) * (1 - v) + (c * (1 - u) + d * u) * v;
}

BITMAP_METHOD(perlinNoise) {
    need(c, 6);
    const double bx = std::max(1e-6, std::abs(c.number(0))),
                 by = std::max(1e-6, std::abs(c.number(1)));
    // Octaves past 32 (each weighs half the one before) or past a fixed amount of work add
    // nothing a person could see; they are left out so the call stays short.
    constexpr int64_t kMaxWork = 24'000'000;
    const int64_t pixels = int64_t(b.width()) * b.height();
    const int octaves = static_cast<int>(
        std::clamp<int64_t>(c.int32(2), 0, std::clamp<int64_t>(kMaxWork / (pixels * 4), 1, 32)));
    const uint32_t seed = static_cast<uint32_t>(c.int32(3));
    const bool fractal = c.boolean(5);
    const int channels = c.count() > 6 ? c.int32(6) : 7;
    const bool gray = c.count() > 7 && c.boolean(7);
    const bool needed[4] = {gray || (channels & 1), !gray && (channels & 2),
                            !gray && (channels & 4), (channels & 8) && b.transparent};
    for (int y = 0; y < b.height(); ++y) {
        uint32_t* row = b.row(y);
        for (int x = 0; x < b.width(); ++x) {
            double v[4] = {0, 0, 0, 0};
            for (int ch = 0; ch < 4; ++ch) {
                if (!needed[ch])
                    continue;
                double sum = 0, amp = 1, total = 0, fx = x / bx, fy = y / by;
                for (int o = 0; o < octaves; ++o) {
                    double n = smoothNoise(seed + ch * 7919 + o * 104729, fx, fy);
                    sum += (fractal ? n : std::abs(n * 2 - 1)) * amp;
                    total += amp;
                    amp /= 2;
                    fx *= 2;
                    fy *= 2;
                }
                v[ch] = total > 0 ? sum / total : 0;
            }
            auto byte = [](double d) {
                return static_cast<uint32_t>(std::clamp(d * 255, 0.0, 255.0));
            };
            uint32_t p = 0;
            if (gray) {
                const uint32_t g = byte(v[0]);
                p = (g << 16) | (g << 8) | g;
            } else {
                if (channels & 1)
                    p |= byte(v[0]) << 16;
                if (channels & 2)
                    p |= byte(v[1]) << 8;
                if (channels & 4)
                    p |= byte(v[2]);
            }
            const uint32_t a = (channels & 8) && b.transparent ? byte(v[3]) : 255;
            row[x] = storable(b, (a << 24) | p);
        }
    }
    b.changed();
    return Value();
}

BITMAP_METHOD(pixelDissolve) {
    need(c, 3);
    BitmapDataObject* src = bitmapArg(c.arg(0), -2, -3);
    const QRect area = rectArg(c, c.arg(1), -4);
    const QPoint at = pointArg(c, c.arg(2), -5);
    const int32_t seed = c.count() > 3 ? c.int32(3) : 0;
    QRect s;
    QPoint d;
    if (!clipCopy(src->image.rect(), area, b.image.rect(), at, s, d))
        return Value(seed);
    const int64_t total = static_cast<int64_t>(s.width()) * s.height();
    const int64_t count = std::clamp<int64_t>(c.count() > 4 ? c.int32(4) : total / 30, 0, total);
    const bool fill = src == &b;
    const uint32_t fillColor = storable(b, c.count() > 5 ? colorArg(c, 5) : 0);
    Random rng(seed);
    const QImage from = src->image.copy(s);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t k = rng.next() % total;
        const int sx = static_cast<int>(k % s.width()), sy = static_cast<int>(k / s.width());
        b.row(d.y() + sy)[d.x() + sx] =
            fill ? fillColor : reinterpret_cast<const uint32_t*>(from.constScanLine(sy))[sx];
    }
    b.changed();
    return Value(static_cast<int32_t>(rng.s));
}

BITMAP_METHOD(threshold) {
    need(c, 5);
    BitmapDataObject* src = bitmapArg(c.arg(0), -2, -3);
    const QRect area = rectArg(c, c.arg(1), -4);
    // The destination is read leniently: anything but a point is the origin.
    Object* po = c.arg(2).asObject();
    const QPoint at = po && hasAll(c, po, {u"x", u"y"})
                          ? QPoint(intField(c, po, u"x"), intField(c, po, u"y"))
                          : QPoint();
    const QString op = c.machine.toString(c.arg(3)).text();
    const uint32_t limit = colorArg(c, 4);
    const uint32_t color = c.count() > 5 ? colorArg(c, 5) : 0;
    const uint32_t mask = c.count() > 6 ? colorArg(c, 6) : 0xffffffffu;
    const bool copySource = c.count() > 7 && c.boolean(7);
    auto test = [&](uint32_t v) {
        v &= mask;
        const uint32_t t = limit & mask;
        if (op == u"<")
            return v < t;
        if (op == u"<=")
            return v <= t;
        if (op == u">")
            return v > t;
        if (op == u">=")
            return v >= t;
        if (op == u"==")
            return v == t;
        if (op == u"!=")
            return v != t;
        return false;
    };
    QRect s;
    QPoint d;
    if (!clipCopy(src->image.rect(), area, b.image.rect(), at, s, d))
        return Value(0);
    const QImage from = src->image.copy(s);
    int32_t changed = 0;
    for (int y = 0; y < s.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(from.constScanLine(y));
        uint32_t* out = b.row(d.y() + y);
        for (int x = 0; x < s.width(); ++x) {
            uint32_t sp = unpremultiply(in[x]);
            if (!src->transparent)
                sp |= 0xff000000u;
            if (test(sp)) {
                out[d.x() + x] = storable(b, color);
                ++changed;
            } else if (copySource) {
                out[d.x() + x] = storable(b, sp);
            }
        }
    }
    b.changed();
    return Value(changed);
}

BITMAP_METHOD(merge) {
    need(c, 7);
    BitmapDataObject* src = bitmapArg(c.arg(0), -2, -3);
    const QRect area = rectArg(c, c.arg(1), -4);
    const QPoint at = pointArg(c, c.arg(2), -5);
    const int mult[4] = {c.int32(3), c.int32(4), c.int32(5), c.int32(6)}; // r g b a
    QRect s;
    QPoint d;
    if (!clipCopy(src->image.rect(), area, b.image.rect(), at, s, d))
        return Value(kDone);
    const QImage from = src->image.copy(s);
    for (int y = 0; y < s.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(from.constScanLine(y));
        uint32_t* out = b.row(d.y() + y);
        for (int x = 0; x < s.width(); ++x) {
            uint32_t sp = unpremultiply(in[x]);
            if (!src->transparent)
                sp |= 0xff000000u;
            const uint32_t dp = unpremultiply(out[d.x() + x]);
            const int shifts[4] = {16, 8, 0, 24};
            uint32_t r = 0;
            for (int i = 0; i < 4; ++i) {
                const int64_t sv = (sp >> shifts[i]) & 0xff, dv = (dp >> shifts[i]) & 0xff;
                const int64_t m = std::clamp(mult[i], 0, 256);
                r |= static_cast<uint32_t>(
                         std::clamp<int64_t>((sv * m + dv * (256 - m)) / 256, 0, 255))
                     << shifts[i];
            }
            out[d.x() + x] = storable(b, r);
        }
    }
    b.changed();
    return Value(kDone);
}

BITMAP_METHOD(paletteMap) {
    need(c, 3);
    BitmapDataObject* src = bitmapArg(c.arg(0), -2, -3);
    const QRect area = rectArg(c, c.arg(1), -4);
    const QPoint at = pointArg(c, c.arg(2), -5);
    // Each channel's table, or null: the channel passes through.
    std::vector<uint32_t> tables[4];
    for (int i = 0; i < 4; ++i) {
        auto* a = dynamic_cast<script::ArrayObject*>(c.arg(3 + i).asObject());
        if (!a)
            continue;
        tables[i].resize(256, 0);
        for (uint32_t k = 0; k < 256 && k < a->length(); ++k)
            tables[i][k] = script::toUint32(c.machine.toNumber(a->at(k)));
    }
    QRect s;
    QPoint d;
    if (!clipCopy(src->image.rect(), area, b.image.rect(), at, s, d))
        return Value(kDone);
    const QImage from = src->image.copy(s);
    const int shifts[4] = {16, 8, 0, 24};
    for (int y = 0; y < s.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(from.constScanLine(y));
        uint32_t* out = b.row(d.y() + y);
        for (int x = 0; x < s.width(); ++x) {
            uint32_t sp = unpremultiply(in[x]);
            if (!src->transparent)
                sp |= 0xff000000u;
            uint32_t r = 0;
            for (int i = 0; i < 4; ++i) {
                const uint32_t v = (sp >> shifts[i]) & 0xff;
                r += tables[i].empty() ? (v << shifts[i]) : tables[i][v];
            }
            out[d.x() + x] = storable(b, r);
        }
    }
    b.changed();
    return Value(kDone);
}

BITMAP_METHOD(hitTest) {
    need(c, 3);
    const QPoint first = pointArg(c, c.arg(0), -2);
    auto limitArg = [&](size_t i) { return static_cast<uint32_t>(std::clamp(c.int32(i), 0, 255)); };
    const uint32_t firstLimit = limitArg(1);
    Object* other = c.arg(2).asObject();
    if (!other)
        throw BadArgument{-3};
    auto opaqueAt = [](const BitmapDataObject& bmp, int x, int y, uint32_t limit) {
        if (!bmp.image.rect().contains(x, y))
            return false;
        const uint32_t a = bmp.transparent ? bmp.stored(x, y) >> 24 : 255;
        return a > 0 && a >= limit;
    };
    if (auto* ob = dynamic_cast<BitmapDataObject*>(other)) {
        if (!ob->usable())
            throw BadArgument{-3};
        const QPoint second = c.count() > 3 ? pointArg(c, c.arg(3), -4) : QPoint();
        const uint32_t secondLimit = c.count() > 4 ? limitArg(4) : 1;
        const QRect a = b.image.rect().translated(first);
        const QRect o = ob->image.rect().translated(second);
        const QRect both = a & o;
        for (int y = both.top(); y <= both.bottom(); ++y)
            for (int x = both.left(); x <= both.right(); ++x)
                if (opaqueAt(b, x - first.x(), y - first.y(), firstLimit) &&
                    opaqueAt(*ob, x - second.x(), y - second.y(), secondLimit))
                    return Value(true);
        return Value(false);
    }
    if (hasAll(c, other, {u"x", u"y", u"width", u"height"})) {
        // The rectangle's far edges count as inside.
        const QRect r =
            rectArg(c, c.arg(2), -3).adjusted(0, 0, 1, 1).translated(-first) & b.image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (opaqueAt(b, x, y, firstLimit))
                    return Value(true);
        return Value(false);
    }
    const QPoint p = pointArg(c, c.arg(2), -3) - first;
    return Value(opaqueAt(b, p.x(), p.y(), firstLimit));
}

BITMAP_METHOD(compare) {
    need(c, 1);
    auto* o = dynamic_cast<BitmapDataObject*>(c.arg(0).asObject());
    if (!o || !o->usable())
        throw BadArgument{-2};
    if (o == &b)
        return Value(0);
    if (o->width() != b.width())
        return Value(-3);
    if (o->height() != b.height())
        return Value(-4);
    BitmapDataObject* diff = nullptr;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const uint32_t p = unpremultiply(b.stored(x, y)), q = unpremultiply(o->stored(x, y));
            if (p == q)
                continue;
            if (!diff)
                diff = makeBitmap(c.machine, b.proto(), b.width(), b.height(), true, 0);
            uint32_t out;
            if ((p & 0xffffff) != (q & 0xffffff)) {
                auto ch = [&](int s) { return (((p >> s) & 0xff) - ((q >> s) & 0xff)) & 0xff; };
                out = 0xff000000u | (ch(16) << 16) | (ch(8) << 8) | ch(0);
            } else {
                out = ((((p >> 24) - (q >> 24)) & 0xff) << 24) | 0xffffff;
            }
            diff->row(y)[x] = premultiply(out);
        }
    return diff ? Value(static_cast<Object*>(diff)) : Value(0);
}

BITMAP_METHOD(clone) {
    auto* copy = c.machine.make<BitmapDataObject>(b.proto());
    copy->transparent = b.transparent;
    if (!copy->adopt(b.image.copy()))
        return Value();
    return Value(static_cast<Object*>(copy));
}

Value bitmapDispose(Call& c) {
    if (auto* b = script::thisAs<BitmapDataObject>(c)) {
        if (!b->usable())
            return Value(-1);
        b->disposed = true;
        b->release();
        b->changed();
    }
    return Value();
}

// draw's blend mode, by name or by the file's number, as the painter composes it; the modes
// the painter has no match for draw as normal.
QPainter::CompositionMode compositionFor(Call& c, const Value& mode) {
    static const struct {
        const char16_t* name;
        int number;
        QPainter::CompositionMode composition;
    } modes[] = {
        {u"multiply", 3, QPainter::CompositionMode_Multiply},
        {u"screen", 4, QPainter::CompositionMode_Screen},
        {u"lighten", 5, QPainter::CompositionMode_Lighten},
        {u"darken", 6, QPainter::CompositionMode_Darken},
        {u"difference", 7, QPainter::CompositionMode_Difference},
        {u"add", 8, QPainter::CompositionMode_Plus},
        {u"erase", 12, QPainter::CompositionMode_DestinationOut},
        {u"overlay", 13, QPainter::CompositionMode_Overlay},
        {u"hardlight", 14, QPainter::CompositionMode_HardLight},
    };
    if (mode.isNullish())
        return QPainter::CompositionMode_SourceOver;
    const bool named = mode.isString();
    const QString name = named ? mode.text().toLower() : QString();
    const int number = named ? 0 : c.machine.toInt32(mode);
    for (const auto& m : modes)
        if (named ? name == QStringView(m.name) : number == m.number)
            return m.composition;
    return QPainter::CompositionMode_SourceOver;
}

// Draws a clip or another bitmap into this one through the renderer of the stage.
BITMAP_METHOD(draw) {
    need(c, 1);
    Object* source = c.arg(0).asObject();
    if (!source)
        throw BadArgument{-2};
    QTransform m;
    if (Object* mo = c.arg(1).asObject())
        if (hasAll(c, mo, {u"a", u"b", u"c", u"d", u"tx", u"ty"}))
            m = QTransform(numField(c, mo, u"a"), numField(c, mo, u"b"), numField(c, mo, u"c"),
                           numField(c, mo, u"d"), numField(c, mo, u"tx"), numField(c, mo, u"ty"));
    QRect clip = b.image.rect();
    if (c.count() > 4 && c.arg(4).isObject())
        clip &= rectArg(c, c.arg(4), -6);
    const bool smooth = c.count() > 5 && c.boolean(5);
    auto* ct = dynamic_cast<ColorTransformObject*>(c.arg(2).asObject());
    QImage layer(b.image.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(0);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setClipRect(clip);
        if (auto* ob = dynamic_cast<BitmapDataObject*>(source)) {
            if (!ob->usable())
                throw BadArgument{-2};
            p.setTransform(m);
            p.drawImage(0, 0, ob->image);
        } else if (TimelineInstance* t = ScriptStage::instanceOf(source)) {
            auto& stage = static_cast<ScriptStage&>(c.machine.host());
            render::drawClipContent(t->owner ? *t->owner : stage.state().movie, *t, p, m);
        }
    }
    if (ct) {
        for (int y = 0; y < layer.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(layer.scanLine(y));
            for (int x = 0; x < layer.width(); ++x) {
                if (!row[x])
                    continue;
                const uint32_t px = unpremultiply(row[x]);
                auto ch = [&](int i, int shift) {
                    const double v = ((px >> shift) & 0xff) * ct->v[i] + ct->v[4 + i];
                    return static_cast<uint32_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0))
                           << shift;
                };
                row[x] = premultiply(ch(3, 24) | ch(0, 16) | ch(1, 8) | ch(2, 0));
            }
        }
    }
    {
        QPainter p(&b.image);
        p.setCompositionMode(compositionFor(c, c.arg(3)));
        p.drawImage(0, 0, layer);
    }
    if (!b.transparent)
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                b.row(y)[x] |= 0xff000000u;
    b.changed();
    return Value();
}

Value bitmapLoad(Call& c) {
    const QString name = c.machine.toString(c.arg(0)).text();
    auto& stage = static_cast<ScriptStage&>(c.machine.host());
    QImage image = render::exportedBitmapImage(stage.state().movie, name);
    if (image.isNull())
        return Value();
    Object* cls = c.callee ? static_cast<NativeFunction*>(c.callee)->data.asObject() : nullptr;
    Object* proto = cls ? c.machine.get(cls, c.machine.name(u"prototype")).asObject() : nullptr;
    auto* b = c.machine.make<BitmapDataObject>(proto);
    if (!b->adopt(image))
        return Value();
    b->transparent = image.hasAlphaChannel();
    return Value(static_cast<Object*>(b));
}

} // namespace

void installBitmapData(ScriptStage& stage) {
    Machine& m = stage.machine();
    Object* display = script::flashPackage(m, u"display");
    Object* proto = m.newObject();
    NativeFunction* cls = m.newClass(bitmapCtor, proto);
    m.defineValue(display, u"BitmapData", Value(static_cast<Object*>(cls)), 0);
    const std::pair<const char16_t*, FieldId> fields[] = {{u"width", FWidth},
                                                          {u"height", FHeight},
                                                          {u"rectangle", FRectangle},
                                                          {u"transparent", FTransparent}};
    for (auto [name, id] : fields)
        m.defineAccessor(proto, QStringView(name), fieldGet, nullptr, 0, id);
    const std::pair<const char16_t*, script::NativeFn> methods[] = {
        {u"getPixel", getPixel},
        {u"getPixel32", getPixel32},
        {u"setPixel", setPixel},
        {u"setPixel32", setPixel32},
        {u"fillRect", fillRect},
        {u"floodFill", floodFill},
        {u"copyPixels", copyPixels},
        {u"copyChannel", copyChannel},
        {u"colorTransform", colorTransform},
        {u"scroll", scroll},
        {u"getColorBoundsRect", getColorBoundsRect},
        {u"noise", noise},
        {u"perlinNoise", perlinNoise},
        {u"pixelDissolve", pixelDissolve},
        {u"threshold", threshold},
        {u"merge", merge},
        {u"paletteMap", paletteMap},
        {u"hitTest", hitTest},
        {u"compare", compare},
        {u"clone", clone},
        {u"dispose", bitmapDispose},
        {u"draw", draw},
        {u"generateFilterRect", filterRectOfBitmap},
        {u"applyFilter", applyFilterToBitmap},
    };
    for (auto [name, fn] : methods)
        m.defineMethod(proto, QStringView(name), fn);
    m.defineMethod(cls, u"loadBitmap", bitmapLoad)->data = Value(static_cast<Object*>(cls));
    const std::pair<const char16_t*, int> channels[] = {
        {u"RED_CHANNEL", 1}, {u"GREEN_CHANNEL", 2}, {u"BLUE_CHANNEL", 4}, {u"ALPHA_CHANNEL", 8}};
    for (auto [name, v] : channels)
        m.defineValue(cls, QStringView(name), Value(v), 0);
}

} // namespace engine
