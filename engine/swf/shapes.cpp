#include "engine/swf/shapes.h"

#include <algorithm>

namespace engine::swf {

namespace {

QRgb readColor(Reader& r, bool alpha) {
    return alpha ? r.rgba() : r.rgb();
}

void readGradient(Reader& r, FillStyle& f, bool alpha, bool focal) {
    uint8_t flags = r.u8();
    f.spread = (flags >> 6) & 3;
    f.interpolation = (flags >> 4) & 3;
    int count = flags & 15;
    for (int i = 0; i < count; ++i) {
        double pos = r.u8() / 255.0;
        f.stops.append({pos, QColor::fromRgba(readColor(r, alpha))});
    }
    if (focal)
        f.focal = std::clamp(r.fixed8(), -1.0, 1.0);
}

FillStyle readFillStyle(Reader& r, int version) {
    FillStyle f;
    bool alpha = version >= 3;
    uint8_t type = r.u8();
    switch (type) {
    case 0x00:
        f.kind = FillStyle::Solid;
        f.color = readColor(r, alpha);
        break;
    case 0x10:
    case 0x12:
    case 0x13:
        f.kind = type == 0x10   ? FillStyle::Linear
                 : type == 0x12 ? FillStyle::Radial
                                : FillStyle::Focal;
        f.matrix = r.matrix();
        readGradient(r, f, alpha, type == 0x13);
        break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        f.kind = FillStyle::Bitmap;
        f.bitmapId = r.u16();
        f.matrix = r.matrix();
        f.clipped = type & 1;
        f.smoothed = !(type & 2);
        break;
    default:
        throw MovieError("Unknown fill style");
    }
    return f;
}

LineStyle readLineStyle(Reader& r, int version) {
    LineStyle l;
    l.width = r.u16();
    if (version < 4) {
        l.color = readColor(r, version >= 3);
        return l;
    }
    l.startCap = static_cast<int>(r.ub(2));
    l.join = static_cast<int>(r.ub(2));
    l.hasFill = r.flag();
    l.noHScale = r.flag();
    l.noVScale = r.flag();
    r.ub(1); // pixel hinting
    r.ub(5);
    l.noClose = r.flag();
    l.endCap = static_cast<int>(r.ub(2));
    if (l.join == 2)
        l.miterLimit = r.fixed8();
    if (l.hasFill) {
        l.fill = readFillStyle(r, version);
        l.color = l.fill.kind == FillStyle::Solid ? l.fill.color : 0xff000000;
        if (l.fill.kind == FillStyle::Solid)
            l.hasFill = false;
    } else {
        l.color = r.rgba();
    }
    return l;
}

int readCount(Reader& r, bool extended) {
    int n = r.u8();
    if (n == 0xff && extended)
        n = r.u16();
    return n;
}

void readStyles(Reader& r, int version, StyleGroup& g) {
    int fills = readCount(r, version >= 2);
    // Each style takes at least one byte: a count larger than the data is a damaged file.
    if (static_cast<size_t>(fills) > r.remaining())
        throw MovieError("Bad fill style count");
    for (int i = 0; i < fills; ++i)
        g.fills.push_back(readFillStyle(r, version));
    int lines = readCount(r, true);
    if (static_cast<size_t>(lines) > r.remaining())
        throw MovieError("Bad line style count");
    for (int i = 0; i < lines; ++i)
        g.lines.push_back(readLineStyle(r, version));
}

// Reads shape records into absolute edges. With styles (DefineShape) new style arrays start new
// groups; without (the end shape of a morph) style-change records only move the pen.
void readRecords(Reader& r, int version, std::vector<StyleGroup>* groups, std::vector<Edge>& out) {
    r.align();
    int fillBits = static_cast<int>(r.ub(4));
    int lineBits = static_cast<int>(r.ub(4));
    QPointF pen;
    int fill0 = 0, fill1 = 0, line = 0, group = 0;
    while (true) {
        bool isEdge = r.flag();
        if (!isEdge) {
            uint32_t flags = r.ub(5);
            if (flags == 0)
                break;
            bool newStyles = flags & 16, lineStyle = flags & 8, fillStyle1 = flags & 4,
                 fillStyle0 = flags & 2, moveTo = flags & 1;
            if (moveTo) {
                int n = static_cast<int>(r.ub(5));
                double x = r.sb(n);
                double y = r.sb(n);
                pen = QPointF(x, y);
            }
            if (fillStyle0)
                fill0 = static_cast<int>(r.ub(fillBits));
            if (fillStyle1)
                fill1 = static_cast<int>(r.ub(fillBits));
            if (lineStyle)
                line = static_cast<int>(r.ub(lineBits));
            if (newStyles) {
                if (!groups)
                    throw MovieError("Bad morph shape records");
                groups->emplace_back();
                readStyles(r, version, groups->back());
                group = static_cast<int>(groups->size()) - 1;
                fill0 = fill1 = line = 0;
                fillBits = static_cast<int>(r.ub(4));
                lineBits = static_cast<int>(r.ub(4));
            }
            if (!groups) {
                // The end shape of a morph marks its pen moves with an empty edge.
                if (moveTo) {
                    Edge e;
                    e.from = e.to = e.control = pen;
                    e.group = -1;
                    out.push_back(e);
                }
            }
            continue;
        }
        Edge e;
        e.from = pen;
        e.fill0 = fill0;
        e.fill1 = fill1;
        e.line = line;
        e.group = group;
        bool straight = r.flag();
        int n = static_cast<int>(r.ub(4)) + 2;
        if (straight) {
            double dx = 0, dy = 0;
            if (r.flag()) {
                dx = r.sb(n);
                dy = r.sb(n);
            } else if (r.flag()) {
                dy = r.sb(n);
            } else {
                dx = r.sb(n);
            }
            e.to = pen + QPointF(dx, dy);
            e.control = (e.from + e.to) / 2;
        } else {
            double cx = r.sb(n), cy = r.sb(n), ax = r.sb(n), ay = r.sb(n);
            e.control = pen + QPointF(cx, cy);
            e.to = e.control + QPointF(ax, ay);
            e.curved = true;
        }
        pen = e.to;
        out.push_back(e);
    }
}

FillStyle lerpFill(const FillStyle& a, const FillStyle& b, double t);

QRgb lerpColor(QRgb a, QRgb b, double t) {
    auto l = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return qRgba(l(qRed(a), qRed(b)), l(qGreen(a), qGreen(b)), l(qBlue(a), qBlue(b)),
                 l(qAlpha(a), qAlpha(b)));
}

Matrix lerpMatrix(const Matrix& a, const Matrix& b, double t) {
    auto l = [t](double x, double y) { return x + (y - x) * t; };
    return Matrix(l(a.m11(), b.m11()), l(a.m12(), b.m12()), l(a.m21(), b.m21()),
                  l(a.m22(), b.m22()), l(a.dx(), b.dx()), l(a.dy(), b.dy()));
}

FillStyle lerpFill(const FillStyle& a, const FillStyle& b, double t) {
    FillStyle f = a;
    f.color = lerpColor(a.color, b.color, t);
    f.matrix = lerpMatrix(a.matrix, b.matrix, t);
    f.focal = a.focal + (b.focal - a.focal) * t;
    for (int i = 0; i < f.stops.size() && i < b.stops.size(); ++i) {
        f.stops[i].first = a.stops[i].first + (b.stops[i].first - a.stops[i].first) * t;
        f.stops[i].second =
            QColor::fromRgba(lerpColor(a.stops[i].second.rgba(), b.stops[i].second.rgba(), t));
    }
    return f;
}

void readMorphFill(Reader& r, MorphFill& m) {
    uint8_t type = r.u8();
    FillStyle &s = m.start, &e = m.end;
    switch (type) {
    case 0x00:
        s.kind = e.kind = FillStyle::Solid;
        s.color = r.rgba();
        e.color = r.rgba();
        break;
    case 0x10:
    case 0x12:
    case 0x13: {
        s.kind = e.kind = type == 0x10   ? FillStyle::Linear
                          : type == 0x12 ? FillStyle::Radial
                                         : FillStyle::Focal;
        s.matrix = r.matrix();
        e.matrix = r.matrix();
        uint8_t flags = r.u8();
        s.spread = e.spread = (flags >> 6) & 3;
        s.interpolation = e.interpolation = (flags >> 4) & 3;
        int count = flags & 15;
        for (int i = 0; i < count; ++i) {
            double p0 = r.u8() / 255.0;
            QRgb c0 = r.rgba();
            double p1 = r.u8() / 255.0;
            QRgb c1 = r.rgba();
            s.stops.append({p0, QColor::fromRgba(c0)});
            e.stops.append({p1, QColor::fromRgba(c1)});
        }
        if (type == 0x13) {
            s.focal = std::clamp(r.fixed8(), -1.0, 1.0);
            e.focal = std::clamp(r.fixed8(), -1.0, 1.0);
        }
        break;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        s.kind = e.kind = FillStyle::Bitmap;
        s.bitmapId = e.bitmapId = r.u16();
        s.matrix = r.matrix();
        e.matrix = r.matrix();
        s.clipped = e.clipped = type & 1;
        s.smoothed = e.smoothed = !(type & 2);
        break;
    default:
        throw MovieError("Unknown fill style");
    }
}

} // namespace

ShapeChar parseShape(Reader& r, int version) {
    ShapeChar s;
    s.bounds = r.rect();
    if (version >= 4) {
        r.rect(); // edge bounds
        r.ub(5);
        s.geometry.windingFill = r.flag();
        r.ub(2);
        r.align();
    }
    s.geometry.groups.emplace_back();
    readStyles(r, version, s.geometry.groups.back());
    try {
        readRecords(r, version, &s.geometry.groups, s.geometry.edges);
    } catch (const MovieError&) {
        // A shape cut short still draws the edges that arrived.
    }
    return s;
}

MorphShapeChar parseMorphShape(Reader& r, int version) {
    MorphShapeChar m;
    m.startBounds = r.rect();
    m.endBounds = r.rect();
    if (version >= 2) {
        r.rect();
        r.rect();
        r.u8();
    }
    uint32_t offset = r.u32();
    size_t endStart = r.pos() + offset;
    int fills = readCount(r, true);
    if (static_cast<size_t>(fills) > r.remaining())
        throw MovieError("Bad fill style count");
    m.fills.resize(static_cast<size_t>(fills));
    for (auto& f : m.fills)
        readMorphFill(r, f);
    int lines = readCount(r, true);
    if (static_cast<size_t>(lines) > r.remaining())
        throw MovieError("Bad line style count");
    for (int i = 0; i < lines; ++i) {
        MorphLine l;
        l.start.width = r.u16();
        l.end.width = r.u16();
        if (version >= 2) {
            int startCap = static_cast<int>(r.ub(2));
            int join = static_cast<int>(r.ub(2));
            bool hasFill = r.flag();
            bool noH = r.flag(), noV = r.flag();
            r.ub(1);
            r.ub(5);
            bool noClose = r.flag();
            int endCap = static_cast<int>(r.ub(2));
            double miter = join == 2 ? r.fixed8() : 3;
            for (LineStyle* ls : {&l.start, &l.end}) {
                ls->startCap = startCap;
                ls->endCap = endCap;
                ls->join = join;
                ls->noHScale = noH;
                ls->noVScale = noV;
                ls->noClose = noClose;
                ls->miterLimit = miter;
            }
            if (hasFill) {
                MorphFill f;
                readMorphFill(r, f);
                bool solid = f.start.kind == FillStyle::Solid;
                l.start.hasFill = l.end.hasFill = !solid;
                l.start.fill = f.start;
                l.end.fill = f.end;
                l.start.color = f.start.color;
                l.end.color = f.end.color;
            } else {
                l.start.color = r.rgba();
                l.end.color = r.rgba();
            }
        } else {
            l.start.color = r.rgba();
            l.end.color = r.rgba();
        }
        m.lines.push_back(l);
    }
    std::vector<StyleGroup> groups(1);
    try {
        readRecords(r, 3, &groups, m.startEdges);
    } catch (const MovieError&) {
    }
    if (endStart >= r.pos() && endStart <= r.size()) {
        r.seek(endStart);
        try {
            readRecords(r, 3, nullptr, m.endEdges);
        } catch (const MovieError&) {
        }
    }
    return m;
}

ShapeGeometry morphGeometry(const MorphShapeChar& m, int ratio) {
    double t = std::clamp(ratio, 0, 65535) / 65535.0;
    ShapeGeometry g;
    g.groups.emplace_back();
    for (const auto& f : m.fills)
        g.groups[0].fills.push_back(lerpFill(f.start, f.end, t));
    for (const auto& l : m.lines) {
        LineStyle s = l.start;
        s.width = l.start.width + (l.end.width - l.start.width) * t;
        s.color = lerpColor(l.start.color, l.end.color, t);
        s.fill = lerpFill(l.start.fill, l.end.fill, t);
        g.groups[0].lines.push_back(s);
    }
    // Pair each start edge with the next end edge; both are in absolute twips already.
    size_t j = 0;
    for (const Edge& s : m.startEdges) {
        Edge e = s;
        e.group = 0;
        const Edge* d = nullptr;
        while (j < m.endEdges.size()) {
            const Edge& c = m.endEdges[j++];
            if (c.group == -1)
                continue;
            d = &c;
            break;
        }
        if (!d) {
            g.edges.push_back(e);
            continue;
        }
        QPointF dFrom = d->from, dTo = d->to;
        QPointF dControl = d->curved ? d->control : (dFrom + dTo) / 2;
        auto lerp = [t](QPointF a, QPointF b) { return a + (b - a) * t; };
        e.from = lerp(s.from, dFrom);
        e.to = lerp(s.to, dTo);
        e.control = lerp(s.curved ? s.control : (s.from + s.to) / 2, dControl);
        e.curved = s.curved || d->curved;
        g.edges.push_back(e);
    }
    return g;
}

} // namespace engine::swf
