#include "engine/render/bitmap_draw.h"

#include "engine/render/display_draw.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

// Frames a prepared copy outlives its last use.
constexpr uint64_t kKeepFrames = 30;
// Pixels of a picture's edge repeated around it for fills that show it once.
constexpr int kEdge = 2;

uint64_t mix(uint64_t h, const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 1099511628211ULL;
    return h;
}

uint64_t keyOf(const QImage& picture, int edge, int level) {
    uint64_t h = 1469598103934665603ULL;
    const qint64 image = picture.cacheKey();
    h = mix(h, &image, sizeof image);
    h = mix(h, &level, sizeof level);
    return mix(h, &edge, sizeof edge);
}

// Halves a picture `level` times, averaging.
QImage scaledDown(const QImage& picture, int level) {
    QImage out = picture;
    for (int i = 0; i < level && out.width() > 1 && out.height() > 1; ++i)
        out = out.scaled(std::max(1, out.width() / 2), std::max(1, out.height() / 2),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return out;
}

// Past this many halvings a picture is a few pixels: nothing to gain.
constexpr int kMaxLevel = 6;

// How many times a smoothed picture drawn once at this device transform may be halved first:
// bilinear filtering only looks at four pixels, so below half size it starts to skip some.
int levelFor(const QTransform& device, const QImage& picture) {
    const double scale = std::sqrt(std::abs(device.determinant()));
    if (!(scale > 0) || scale >= 0.5)
        return 0;
    int level = static_cast<int>(std::floor(std::log2(1 / scale)));
    level = std::min(level, kMaxLevel);
    while (level > 0 && ((picture.width() >> level) < 2 || (picture.height() >> level) < 2))
        --level;
    return level;
}

bool same(const swf::ColorTransform& a, const swf::ColorTransform& b) {
    return std::equal(a.mul, a.mul + 4, b.mul) && std::equal(a.add, a.add + 4, b.add);
}

QImage withEdges(const QImage& picture, int edge) {
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.width() + 2 * edge, src.height() + 2 * edge, src.format());
    if (out.isNull())
        return out;
    const int w = src.width(), h = src.height();
    for (int y = 0; y < out.height(); ++y) {
        const auto* in =
            reinterpret_cast<const QRgb*>(src.constScanLine(std::clamp(y - edge, 0, h - 1)));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < edge; ++x) {
            line[x] = in[0];
            line[out.width() - 1 - x] = in[w - 1];
        }
        std::copy(in, in + w, line + edge);
    }
    return out;
}

// A script's picture shown once fills its whole shape: its edge pixels reach as far as the
// shape does (bounded, so a shape far larger than its picture costs no more than a large image).
QMargins scriptEdges(const QPainterPath& path, const swf::FillStyle& f, QSize picture) {
    constexpr double kMaxReach = 2048;
    const QRectF r = f.matrix.inverted().mapRect(path.boundingRect());
    auto reach = [&](double d) {
        return kEdge + static_cast<int>(std::ceil(std::clamp(d, 0.0, kMaxReach)));
    };
    return QMargins(reach(-r.left()), reach(-r.top()), reach(r.right() - picture.width()),
                    reach(r.bottom() - picture.height()));
}

QImage withMargins(const QImage& picture, QMargins m) {
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.width() + m.left() + m.right(), src.height() + m.top() + m.bottom(),
               src.format());
    if (out.isNull())
        return out;
    const int w = src.width(), h = src.height();
    for (int y = 0; y < out.height(); ++y) {
        const auto* in =
            reinterpret_cast<const QRgb*>(src.constScanLine(std::clamp(y - m.top(), 0, h - 1)));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = in[std::clamp(x - m.left(), 0, w - 1)];
    }
    return out;
}

QImage transformedImage(const QImage& src, const swf::ColorTransform& cx) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Fully transparent pixels stay so: the add terms never make a picture's holes opaque.
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]) != 0)
                line[x] = cx.apply(line[x]);
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool degenerate(const swf::Matrix& m) {
    return std::abs(m.determinant()) < 1e-12;
}

} // namespace

const QImage& PreparedBitmaps::prepared(const QImage& picture, const swf::ColorTransform& cx,
                                        int edge, int level) {
    Entry& e = copies_[keyOf(picture, edge, level)];
    if (e.image.isNull() || !same(e.cx, cx)) {
        QImage img = cx.isIdentity() ? picture : transformedImage(picture, cx);
        if (level > 0)
            img = scaledDown(img, level);
        e.image = edge > 0 ? withEdges(img, edge) : img;
        e.cx = cx;
    }
    e.lastUsed = frame_;
    return e.image;
}

void PreparedBitmaps::endFrame() {
    ++frame_;
    std::erase_if(copies_,
                  [this](const auto& e) { return frame_ - e.second.lastUsed > kKeepFrames; });
}

void fillBitmap(RenderContext& ctx, const QPainterPath& path, const swf::FillStyle& f,
                const swf::ColorTransform& cx) {
    const QImage& src = f.image ? *f.image : bitmapImage(ctx.movie, f.bitmapId);
    if (src.isNull() || degenerate(f.matrix))
        return;
    // A script's picture (BitmapData) may change every frame: no kept copies of it.
    PreparedBitmaps* prepared = ctx.cache && !f.image ? &ctx.cache->prepared : nullptr;
    // A fade (alpha scaled, nothing else) is the painter's opacity: no tinted copy of the
    // picture, which would be made again for every step of the fade.
    const bool fade = cx.mul[0] == 1 && cx.mul[1] == 1 && cx.mul[2] == 1 && cx.add[0] == 0 &&
                      cx.add[1] == 0 && cx.add[2] == 0 && cx.add[3] == 0 && cx.mul[3] >= 0 &&
                      cx.mul[3] < 1;
    const swf::ColorTransform tint = fade ? swf::ColorTransform() : cx;
    QImage own;
    auto picture = [&](int edge, int level) -> const QImage& {
        if (prepared)
            return prepared->prepared(src, tint, edge, level);
        own = tint.isIdentity() ? src : transformedImage(src, tint);
        if (level > 0)
            own = scaledDown(own, level);
        if (edge > 0)
            own = withEdges(own, edge);
        return own;
    };
    const bool smooth = ctx.smoothBitmap(f.smoothed);
    QPainter& p = ctx.painter;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    if (fade)
        p.setOpacity(p.opacity() * cx.mul[3]);
    if (f.clipped) {
        // Clipped fills show the picture once, its edge pixels repeated beyond it; a shape
        // reaches past its picture by a pixel or two at most in practice.
        p.setClipPath(path, Qt::IntersectClip);
        QTransform device = f.matrix * p.transform();
        if (f.image) {
            const QMargins edges = scriptEdges(path, f, src.size());
            const QImage& tinted = picture(0, 0);
            p.setTransform(device);
            p.drawImage(QPointF(-edges.left(), -edges.top()), withMargins(tinted, edges));
            p.restore();
            return;
        }
        const int level = smooth ? levelFor(device, src) : 0;
        const QImage& shown = picture(kEdge, level);
        if (level > 0) {
            // The smaller copy covers the same area: its pixels are larger by what it lost.
            const QSize inner = shown.size() - QSize(2 * kEdge, 2 * kEdge);
            device = QTransform::fromScale(double(src.width()) / inner.width(),
                                           double(src.height()) / inner.height()) *
                     device;
        }
        p.setTransform(device);
        p.drawImage(QPointF(-kEdge, -kEdge), shown);
    } else {
        QBrush brush(picture(0, 0));
        brush.setTransform(f.matrix);
        p.fillPath(path, brush);
    }
    p.restore();
}

} // namespace engine::render
