// Runs a filter list over an object's layer: each filter first grows the layer by what it can
// spread, then draws into it.
#include "engine/render/filters/filter_ops.h"
#include "engine/render/filters/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::render {

namespace {

using Type = swf::Filter::Type;

// A layer never grows past this on either side, and the filters of one object together touch at
// most kMaxFilterWork pixels (counting each blur pass), so hostile lists stay bounded in memory
// and time; real movies stay far below both.
constexpr int kMaxLayerSide = 8192;
// The budget never falls below a million pixel-passes, so a small viewport still gets room for
// filters. For example, a 320 by 240 view gives 76800 × 64 = 4,915,200, which is already above
// this floor.
constexpr double kMinFilterWork = 1000.0 * 1000;
// The budget grows with the viewport's area at this many pixel-passes per view pixel.
constexpr double kWorkPerViewPixel = 64;

struct DeviceFilter {
    double blurX, blurY;
    QPointF offset;
};

// Blur widths take the absolute scale, so a mirrored object still blurs by a positive width. The
// offset keeps the scale's sign, so the shadow of a flipped object is flipped too. A glow never
// moves, whatever its distance.
DeviceFilter toDevice(const swf::Filter& f, double scaleX, double scaleY) {
    DeviceFilter d;
    d.blurX = f.blurX * std::abs(scaleX);
    d.blurY = f.blurY * std::abs(scaleY);
    if (f.type == Type::Glow) {
        d.offset = QPointF();
    } else {
        d.offset = QPointF(std::cos(f.angle) * f.distance * scaleX,
                           std::sin(f.angle) * f.distance * scaleY);
    }
    return d;
}

// Gives how far a filter can spread past the layer on each side. For an outer drop shadow with
// reach 10 and offset +4 in x, the left margin is 6 and the right is 14. Inner variants draw only
// within the object's pixels. A bevel's highlight and shadow go opposite ways, so both sides take
// the full offset.
QMargins marginsOf(const swf::Filter& f, double scaleX, double scaleY) {
    const DeviceFilter d = toDevice(f, scaleX, scaleY);
    const int ex = blurReach(d.blurX, f.passes), ey = blurReach(d.blurY, f.passes);
    const int ox = static_cast<int>(std::lround(d.offset.x()));
    const int oy = static_cast<int>(std::lround(d.offset.y()));
    switch (f.type) {
    case Type::Blur:
        return QMargins(ex, ey, ex, ey);
    case Type::DropShadow:
    case Type::Glow:
    case Type::GradientGlow:
        if (f.inner)
            return QMargins();
        return QMargins(std::max(0, ex - ox), std::max(0, ey - oy), std::max(0, ex + ox),
                        std::max(0, ey + oy));
    case Type::Bevel:
    case Type::GradientBevel:
        if (f.inner)
            return QMargins();
        return QMargins(ex + std::abs(ox), ey + std::abs(oy), ex + std::abs(ox), ey + std::abs(oy));
    case Type::Convolution:
    case Type::ColorMatrix:
        break;
    }
    return QMargins();
}

// Gives the cost per layer pixel. A 3×3 convolution counts 9 / 4 = 2 passes. A blur-based filter
// with 3 passes counts 2 + 6 = 8.
int passesOf(const swf::Filter& f) {
    switch (f.type) {
    case Type::Convolution:
        return std::max(1, f.matrixX * f.matrixY / 4);
    case Type::ColorMatrix:
        return 1;
    default:
        return 2 + 2 * f.passes;
    }
}

// Keeps the layer within kMaxLayerSide by giving up margin evenly.
QMargins bounded(QMargins m, QSize size) {
    // Splits the room left in proportion to the two margins. With a side of 8000 the room is 192,
    // so margins of 300 and 100 become 144 and 48. Using long keeps a × room from overflowing.
    auto fit = [](int& a, int& b, int current) {
        const int room = std::max(0, kMaxLayerSide - current);
        if (a + b > room) {
            const long total = long(a) + b;
            a = static_cast<int>(long(a) * room / total);
            b = std::min(b, room - a);
        }
    };
    int l = m.left(), t = m.top(), r = m.right(), b = m.bottom();
    fit(l, r, size.width());
    fit(t, b, size.height());
    return QMargins(l, t, r, b);
}

// Copies four bytes per pixel, so the image must already be premultiplied ARGB32.
QImage grown(const QImage& image, const QMargins& m) {
    QImage out(image.width() + m.left() + m.right(), image.height() + m.top() + m.bottom(),
               QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.scanLine(y + m.top()) + 4 * m.left(), image.constScanLine(y),
                    static_cast<size_t>(image.width()) * 4);
    return out;
}

} // namespace

// Applying the filters may grow the layer less than this, since applyFilters bounds and halves
// each filter's margin.
QMargins filterMargins(const std::vector<swf::Filter>& filters, double scaleX, double scaleY) {
    QMargins total;
    for (const swf::Filter& f : filters)
        total += marginsOf(f, scaleX, scaleY);
    auto cap = [](int v) { return std::min(v, kMaxLayerSide); };
    return QMargins(cap(total.left()), cap(total.top()), cap(total.right()), cap(total.bottom()));
}

double filterWorkBudget(QSize view) {
    const double pixels = std::max(0.0, double(view.width()) * view.height());
    return std::clamp(pixels * kWorkPerViewPixel, kMinFilterWork, kMaxFilterWork);
}

FilterResult applyFilters(const QImage& source, const std::vector<swf::Filter>& filters,
                          double scaleX, double scaleY, double workBudget) {
    // Converting once here means every filter and grown see premultiplied 32-bit pixels.
    FilterResult result{source.convertToFormat(QImage::Format_ARGB32_Premultiplied), QPoint()};
    if (result.image.isNull())
        return result;
    double work = 0;
    const double budget = std::min(workBudget, kMaxFilterWork);
    for (const swf::Filter& f : filters) {
        QMargins m = bounded(marginsOf(f, scaleX, scaleY), result.image.size());
        // The cost is taken afresh as m shrinks. It is the grown layer's area times the filter's
        // passes.
        auto cost = [&] {
            return double(result.image.width() + m.left() + m.right()) *
                   (result.image.height() + m.top() + m.bottom()) * passesOf(f);
        };
        // The margins halve until the work fits or they reach zero. If even a zero margin does not
        // fit, this filter and all later ones are skipped, and the layer returns as filtered so
        // far.
        while (work + cost() > budget && !m.isNull())
            m = QMargins(m.left() / 2, m.top() / 2, m.right() / 2, m.bottom() / 2);
        if (work + cost() > budget)
            break;
        work += cost();
        result.work = work;
        if (!m.isNull()) {
            result.image = grown(result.image, m);
            // Moves the layer's origin up and left by the added margin, so the source pixels stay
            // where they were on the device.
            result.offset -= QPoint(m.left(), m.top());
        }
        const DeviceFilter d = toDevice(f, scaleX, scaleY);
        switch (f.type) {
        case Type::Blur:
            blurImage(result.image, d.blurX, d.blurY, f.passes);
            break;
        case Type::DropShadow:
        case Type::Glow:
            // A glow goes through the drop-shadow routine with the zero offset that toDevice gave
            // it.
            result.image = dropShadow(result.image, f, d.offset, d.blurX, d.blurY);
            break;
        case Type::GradientGlow:
            result.image = gradientGlow(result.image, f, d.offset, d.blurX, d.blurY);
            break;
        case Type::Bevel:
        case Type::GradientBevel:
            result.image = bevel(result.image, f, d.offset, d.blurX, d.blurY);
            break;
        case Type::Convolution:
            result.image = convolve(result.image, f);
            break;
        case Type::ColorMatrix:
            applyColorMatrix(result.image, f.matrix);
            break;
        }
    }
    return result;
}

} // namespace engine::render
