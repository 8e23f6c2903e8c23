#include "tests/support/swf_writer.h"

#include <QBuffer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace swfw {

// ---- BitWriter ---------------------------------------------------------------------------

void BitWriter::ub(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        acc_ = (acc_ << 1) | ((value >> i) & 1);
        if (++accBits_ == 8) {
            out_.append(static_cast<char>(acc_));
            acc_ = 0;
            accBits_ = 0;
        }
    }
}

void BitWriter::sb(int32_t value, int bits) {
    ub(static_cast<uint32_t>(value), bits);
}

void BitWriter::fb(double value, int bits) {
    sb(static_cast<int32_t>(std::lround(value * 65536)), bits);
}

void BitWriter::align() {
    if (accBits_ > 0)
        ub(0, 8 - accBits_);
}

void BitWriter::u8(uint32_t v) {
    align();
    out_.append(static_cast<char>(v & 0xff));
}

void BitWriter::u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
}

void BitWriter::u32(uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
}

void BitWriter::bytes(const QByteArray& b) {
    align();
    out_.append(b);
}

void BitWriter::cString(const QString& s) {
    bytes(s.toUtf8());
    u8(0);
}

int BitWriter::ubits(uint32_t value) {
    int n = 0;
    while (value) {
        ++n;
        value >>= 1;
    }
    return n;
}

int BitWriter::sbits(int32_t value) {
    return ubits(static_cast<uint32_t>(value < 0 ? ~value : value)) + 1;
}

int BitWriter::sbits(std::initializer_list<int32_t> values) {
    int n = 0;
    for (int32_t v : values)
        n = std::max(n, sbits(v));
    return n;
}

void BitWriter::rect(const QRect& r) {
    align();
    int x0 = r.left(), x1 = r.left() + r.width(), y0 = r.top(), y1 = r.top() + r.height();
    int n = sbits({x0, x1, y0, y1});
    ub(n, 5);
    sb(x0, n);
    sb(x1, n);
    sb(y0, n);
    sb(y1, n);
    align();
}

void BitWriter::matrix(const QTransform& m) {
    align();
    auto fx = [](double v) { return static_cast<int32_t>(std::lround(v * 65536)); };
    bool scale = m.m11() != 1 || m.m22() != 1;
    flag(scale);
    if (scale) {
        int n = sbits({fx(m.m11()), fx(m.m22())});
        ub(n, 5);
        sb(fx(m.m11()), n);
        sb(fx(m.m22()), n);
    }
    bool rotate = m.m12() != 0 || m.m21() != 0;
    flag(rotate);
    if (rotate) {
        int n = sbits({fx(m.m12()), fx(m.m21())});
        ub(n, 5);
        sb(fx(m.m12()), n);
        sb(fx(m.m21()), n);
    }
    auto tx = static_cast<int32_t>(std::lround(m.dx()));
    auto ty = static_cast<int32_t>(std::lround(m.dy()));
    int n = (tx == 0 && ty == 0) ? 0 : sbits({tx, ty});
    ub(n, 5);
    sb(tx, n);
    sb(ty, n);
    align();
}

void BitWriter::cxform(const ColorTransform& c, bool withAlpha) {
    align();
    int channels = withAlpha ? 4 : 3;
    int32_t mul[4], add[4];
    bool hasMul = false, hasAdd = false;
    int n = 1;
    for (int i = 0; i < channels; ++i) {
        mul[i] = static_cast<int32_t>(std::lround(c.mul[i] * 256));
        add[i] = static_cast<int32_t>(std::lround(c.add[i]));
        hasMul |= mul[i] != 256;
        hasAdd |= add[i] != 0;
    }
    for (int i = 0; i < channels; ++i) {
        if (hasMul)
            n = std::max(n, sbits(mul[i]));
        if (hasAdd)
            n = std::max(n, sbits(add[i]));
    }
    flag(hasAdd);
    flag(hasMul);
    ub(n, 4);
    if (hasMul)
        for (int i = 0; i < channels; ++i)
            sb(mul[i], n);
    if (hasAdd)
        for (int i = 0; i < channels; ++i)
            sb(add[i], n);
    align();
}

void BitWriter::rgb(QRgb c) {
    u8(qRed(c));
    u8(qGreen(c));
    u8(qBlue(c));
}

void BitWriter::rgba(QRgb c) {
    rgb(c);
    u8(qAlpha(c));
}

const QByteArray& BitWriter::data() {
    align();
    return out_;
}

QByteArray zlib(const QByteArray& data) {
    return qCompress(data, 9).mid(4);
}

// ---- Styles ------------------------------------------------------------------------------

FillStyle FillStyle::solid(QRgb c) {
    FillStyle f;
    f.color = c;
    return f;
}

FillStyle FillStyle::linear(const QTransform& m, std::vector<GradientStop> stops) {
    FillStyle f;
    f.type = Linear;
    f.matrix = m;
    f.stops = std::move(stops);
    return f;
}

FillStyle FillStyle::radial(const QTransform& m, std::vector<GradientStop> stops) {
    FillStyle f = linear(m, std::move(stops));
    f.type = Radial;
    return f;
}

FillStyle FillStyle::focalRadial(const QTransform& m, std::vector<GradientStop> stops,
                                 double focal) {
    FillStyle f = linear(m, std::move(stops));
    f.type = Focal;
    f.focal = focal;
    return f;
}

FillStyle FillStyle::bitmap(int id, const QTransform& m, bool clipped, bool smooth) {
    FillStyle f;
    f.type = Bitmap + (clipped ? 1 : 0) + (smooth ? 0 : 2);
    f.bitmapId = id;
    f.matrix = m;
    return f;
}

static void writeFill(BitWriter& w, const FillStyle& f, int version) {
    w.u8(f.type);
    if (f.type == FillStyle::Solid) {
        if (version >= 3)
            w.rgba(f.color);
        else
            w.rgb(f.color);
    } else if (f.type >= 0x10 && f.type <= 0x13) {
        w.matrix(f.matrix);
        w.ub(f.spread, 2);
        w.ub(f.interpolation, 2);
        w.ub(static_cast<uint32_t>(f.stops.size()), 4);
        for (const GradientStop& s : f.stops) {
            w.u8(s.ratio);
            if (version >= 3)
                w.rgba(s.color);
            else
                w.rgb(s.color);
        }
        if (f.type == FillStyle::Focal)
            w.fixed8(f.focal);
    } else {
        w.u16(f.bitmapId);
        w.matrix(f.matrix);
    }
}

static void writeCount(BitWriter& w, size_t n, int version) {
    if (n >= 255 && version >= 2) {
        w.u8(0xff);
        w.u16(static_cast<uint32_t>(n));
    } else {
        w.u8(static_cast<uint32_t>(std::min<size_t>(n, 255)));
    }
}

// ---- Shape -------------------------------------------------------------------------------

Shape::Record& Shape::pendingChange() {
    if (records_.empty() || records_.back().kind != Record::Change ||
        records_.back().newStyles >= 0)
        records_.push_back(Record{Record::Change, {}, {}, {}, {}, -1, 0, 0, 0, 0});
    return records_.back();
}

int Shape::addFill(const FillStyle& f) {
    bool edges = std::any_of(records_.begin(), records_.end(),
                             [](const Record& r) { return r.kind != Record::Change; });
    if (edges && !styleArrays_.back().fills.empty() && records_.back().newStyles < 0) {
        // The current arrays are in use: start a new pair of arrays.
        styleArrays_.push_back({});
        records_.push_back(Record{
            Record::Change, {}, {}, {}, {}, static_cast<int>(styleArrays_.size()) - 1, 0, 0, 0, 0});
    }
    styleArrays_.back().fills.push_back(f);
    return static_cast<int>(styleArrays_.back().fills.size());
}

int Shape::addLine(const LineStyle& l) {
    bool edges = std::any_of(records_.begin(), records_.end(),
                             [](const Record& r) { return r.kind != Record::Change; });
    if (edges && !styleArrays_.back().lines.empty() && records_.back().newStyles < 0) {
        styleArrays_.push_back({});
        records_.push_back(Record{
            Record::Change, {}, {}, {}, {}, static_cast<int>(styleArrays_.size()) - 1, 0, 0, 0, 0});
    }
    styleArrays_.back().lines.push_back(l);
    return static_cast<int>(styleArrays_.back().lines.size());
}

Shape& Shape::moveTo(int x, int y) {
    pendingChange().moveTo = QPoint(x, y);
    pen_ = QPoint(x, y);
    return *this;
}

Shape& Shape::fill0(int index) {
    pendingChange().fill0 = index;
    return *this;
}

Shape& Shape::fill1(int index) {
    pendingChange().fill1 = index;
    return *this;
}

Shape& Shape::line(int index) {
    pendingChange().line = index;
    return *this;
}

static void grow(QRect& b, bool& have, QPoint p) {
    if (!have) {
        b = QRect(p, QSize(0, 0));
        have = true;
        return;
    }
    int x0 = std::min(b.left(), p.x()), y0 = std::min(b.top(), p.y());
    int x1 = std::max(b.left() + b.width(), p.x()), y1 = std::max(b.top() + b.height(), p.y());
    b = QRect(x0, y0, x1 - x0, y1 - y0);
}

Shape& Shape::lineTo(int x, int y) {
    if (!haveBounds_)
        grow(bounds_, haveBounds_, pen_);
    int dx = x - pen_.x(), dy = y - pen_.y();
    // An edge's delta field holds at most 17 bits: split longer edges.
    if (std::abs(dx) > 65535 || std::abs(dy) > 65535) {
        lineTo(pen_.x() + dx / 2, pen_.y() + dy / 2);
        return lineTo(x, y);
    }
    records_.push_back(Record{Record::Line, {}, {}, {}, {}, -1, dx, dy, 0, 0});
    pen_ = QPoint(x, y);
    grow(bounds_, haveBounds_, pen_);
    return *this;
}

Shape& Shape::curveTo(int cx, int cy, int x, int y) {
    if (!haveBounds_)
        grow(bounds_, haveBounds_, pen_);
    Record r{Record::Curve, {}, {}, {}, {}, -1, x - cx, y - cy, cx - pen_.x(), cy - pen_.y()};
    records_.push_back(r);
    grow(bounds_, haveBounds_, QPoint(cx, cy));
    pen_ = QPoint(x, y);
    grow(bounds_, haveBounds_, pen_);
    return *this;
}

Shape& Shape::polygon(const std::vector<QPoint>& points, int fill1Index, int fill0Index,
                      int lineIndex) {
    if (points.empty())
        return *this;
    moveTo(points[0].x(), points[0].y());
    fill0(fill0Index);
    fill1(fill1Index);
    line(lineIndex);
    for (size_t i = 1; i < points.size(); ++i)
        lineTo(points[i].x(), points[i].y());
    return lineTo(points[0].x(), points[0].y());
}

Shape& Shape::rectangle(const QRect& r, int fill1Index, int lineIndex) {
    int x0 = r.left(), y0 = r.top(), x1 = r.left() + r.width(), y1 = r.top() + r.height();
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, fill1Index, 0, lineIndex);
}

QRect Shape::bounds() const {
    return bounds_;
}

int Shape::minimumVersion() const {
    int v = usesNewStyles() ? 2 : 1;
    auto fillVersion = [](const FillStyle& f) {
        if (f.type == FillStyle::Focal)
            return 4;
        if (f.type == FillStyle::Solid && qAlpha(f.color) != 255)
            return 3;
        for (const GradientStop& g : f.stops)
            if (qAlpha(g.color) != 255)
                return 3;
        return 1;
    };
    for (const Styles& s : styleArrays_) {
        if (s.fills.size() >= 255 || s.lines.size() >= 255)
            v = std::max(v, 2);
        for (const FillStyle& f : s.fills)
            v = std::max(v, fillVersion(f));
        for (const LineStyle& l : s.lines) {
            if (l.startCap || l.endCap || l.join || l.noHScale || l.noVScale || l.pixelHinting ||
                l.noClose || l.fill)
                v = 4;
            else if (qAlpha(l.color) != 255)
                v = std::max(v, 3);
        }
    }
    return v;
}

int Shape::maxLineWidth() const {
    int w = 0;
    for (const Styles& s : styleArrays_)
        for (const LineStyle& l : s.lines)
            w = std::max(w, l.width);
    return w;
}

void Shape::writeStyles(BitWriter& w, const Styles& s, int version) const {
    writeCount(w, s.fills.size(), version);
    for (const FillStyle& f : s.fills)
        writeFill(w, f, version);
    writeCount(w, s.lines.size(), version);
    for (const LineStyle& l : s.lines) {
        w.u16(l.width);
        if (version < 4) {
            if (version >= 3)
                w.rgba(l.color);
            else
                w.rgb(l.color);
            continue;
        }
        w.ub(l.startCap, 2);
        w.ub(l.join, 2);
        w.flag(l.fill.has_value());
        w.flag(l.noHScale);
        w.flag(l.noVScale);
        w.flag(l.pixelHinting);
        w.ub(0, 5);
        w.flag(l.noClose);
        w.ub(l.endCap, 2);
        if (l.join == 2)
            w.fixed8(l.miterLimit);
        if (l.fill)
            writeFill(w, *l.fill, version);
        else
            w.rgba(l.color);
    }
}

static int indexBits(size_t count) {
    return BitWriter::ubits(static_cast<uint32_t>(count));
}

void Shape::writeRecords(BitWriter& w, int fillBits, int lineBits, int version) const {
    for (const Record& r : records_) {
        if (r.kind == Record::Change) {
            bool newStyles = r.newStyles >= 0 && version >= 2;
            if (!newStyles && !r.moveTo && !r.fill0 && !r.fill1 && !r.line)
                continue;
            w.ub(0, 1);
            w.flag(newStyles);
            w.flag(r.line.has_value());
            w.flag(r.fill1.has_value());
            w.flag(r.fill0.has_value());
            w.flag(r.moveTo.has_value());
            if (r.moveTo) {
                int n = BitWriter::sbits({r.moveTo->x(), r.moveTo->y()});
                w.ub(n, 5);
                w.sb(r.moveTo->x(), n);
                w.sb(r.moveTo->y(), n);
            }
            if (r.fill0)
                w.ub(*r.fill0, fillBits);
            if (r.fill1)
                w.ub(*r.fill1, fillBits);
            if (r.line)
                w.ub(*r.line, lineBits);
            if (newStyles) {
                const Styles& s = styleArrays_[r.newStyles];
                writeStyles(w, s, version);
                fillBits = indexBits(s.fills.size());
                lineBits = indexBits(s.lines.size());
                w.ub(fillBits, 4);
                w.ub(lineBits, 4);
            }
        } else if (r.kind == Record::Line) {
            int n = std::max(2, BitWriter::sbits({r.dx, r.dy}));
            w.ub(1, 1);
            w.ub(1, 1);
            w.ub(n - 2, 4);
            if (r.dx != 0 && r.dy != 0) {
                w.ub(1, 1);
                w.sb(r.dx, n);
                w.sb(r.dy, n);
            } else {
                w.ub(0, 1);
                w.flag(r.dx == 0); // vertical
                w.sb(r.dx == 0 ? r.dy : r.dx, n);
            }
        } else {
            int n = std::max(2, BitWriter::sbits({r.cdx, r.cdy, r.dx, r.dy}));
            w.ub(1, 1);
            w.ub(0, 1);
            w.ub(n - 2, 4);
            w.sb(r.cdx, n);
            w.sb(r.cdy, n);
            w.sb(r.dx, n);
            w.sb(r.dy, n);
        }
    }
    w.ub(0, 6); // end of shape
    w.align();
}

QByteArray Shape::encode(int version) const {
    BitWriter w;
    const Styles& s = styleArrays_.front();
    writeStyles(w, s, version);
    int fillBits = indexBits(s.fills.size()), lineBits = indexBits(s.lines.size());
    w.ub(fillBits, 4);
    w.ub(lineBits, 4);
    writeRecords(w, fillBits, lineBits, version);
    return w.data();
}

QByteArray Shape::encodeGlyph() const {
    BitWriter w;
    w.ub(1, 4);
    w.ub(0, 4);
    writeRecords(w, 1, 0, 1);
    return w.data();
}

// ---- Actions -----------------------------------------------------------------------------

Actions& Actions::raw(int code, const QByteArray& payload) {
    w_.u8(code);
    if (code >= 0x80) {
        w_.u16(static_cast<uint32_t>(payload.size()));
        w_.bytes(payload);
    }
    return *this;
}

Actions& Actions::stop() {
    return raw(0x07);
}
Actions& Actions::play() {
    return raw(0x06);
}
Actions& Actions::nextFrame() {
    return raw(0x04);
}
Actions& Actions::prevFrame() {
    return raw(0x05);
}

Actions& Actions::gotoFrame(int frame) {
    BitWriter p;
    p.u16(frame);
    return raw(0x81, p.data());
}

Actions& Actions::gotoLabel(const QString& label) {
    BitWriter p;
    p.cString(label);
    return raw(0x8c, p.data());
}

QByteArray Actions::bytes() const {
    BitWriter w = w_;
    w.u8(0);
    return w.data();
}

// ---- Timeline ----------------------------------------------------------------------------

void Timeline::addTag(int code, const QByteArray& body, bool longForm) {
    BitWriter w;
    if (body.size() < 63 && !longForm) {
        w.u16(static_cast<uint32_t>(code << 6 | body.size()));
    } else {
        w.u16(static_cast<uint32_t>(code << 6 | 0x3f));
        w.u32(static_cast<uint32_t>(body.size()));
    }
    tags_.append(w.data());
    tags_.append(body);
}

void Timeline::showFrame() {
    addTag(tag::ShowFrame, {});
    ++frames_;
}

void Timeline::place(const Place& p) {
    bool v3 = p.version3 || p.blendMode || p.cacheAsBitmap;
    BitWriter w;
    w.flag(!p.clipActions.empty());
    w.flag(p.clipDepth.has_value());
    w.flag(p.name.has_value());
    w.flag(p.ratio.has_value());
    w.flag(p.cxform.has_value());
    w.flag(p.matrix.has_value());
    w.flag(p.character != 0);
    w.flag(p.move);
    if (v3) {
        w.ub(0, 5); // reserved, opaque background, visible, image, class name
        w.flag(p.cacheAsBitmap);
        w.flag(p.blendMode.has_value());
        w.flag(false); // filters
    }
    w.u16(p.depth);
    if (p.character)
        w.u16(p.character);
    if (p.matrix)
        w.matrix(*p.matrix);
    if (p.cxform)
        w.cxform(*p.cxform, true);
    if (p.ratio)
        w.u16(*p.ratio);
    if (p.name)
        w.cString(*p.name);
    if (p.clipDepth)
        w.u16(*p.clipDepth);
    if (p.blendMode)
        w.u8(*p.blendMode);
    if (p.cacheAsBitmap)
        w.u8(1);
    if (!p.clipActions.empty()) {
        auto flags = [&](uint32_t f) {
            if (p.shortClipEventFlags)
                w.u16(f & 0xffff);
            else
                w.u32(f);
        };
        uint32_t all = 0;
        for (const ClipActionDesc& a : p.clipActions)
            all |= a.events;
        w.u16(0);
        flags(all);
        for (const ClipActionDesc& a : p.clipActions) {
            flags(a.events);
            const bool key = a.events & (1u << 17);
            w.u32(static_cast<uint32_t>(a.code.size() + (key ? 1 : 0)));
            if (key)
                w.u8(a.keyCode);
            w.bytes(a.code);
        }
        flags(0);
    }
    addTag(v3 ? tag::PlaceObject3 : tag::PlaceObject2, w.data());
}

void Timeline::placeObject1(int character, int depth, const QTransform& m,
                            std::optional<ColorTransform> cx) {
    BitWriter w;
    w.u16(character);
    w.u16(depth);
    w.matrix(m);
    if (cx)
        w.cxform(*cx, false);
    addTag(tag::PlaceObject, w.data());
}

void Timeline::remove(int depth) {
    BitWriter w;
    w.u16(depth);
    addTag(tag::RemoveObject2, w.data());
}

void Timeline::removeObject1(int character, int depth) {
    BitWriter w;
    w.u16(character);
    w.u16(depth);
    addTag(tag::RemoveObject, w.data());
}

void Timeline::frameLabel(const QString& label) {
    BitWriter w;
    w.cString(label);
    addTag(tag::FrameLabel, w.data());
}

void Timeline::doAction(const Actions& a) {
    addTag(tag::DoAction, a.bytes());
}

void Timeline::doAction(const QByteArray& code) {
    addTag(tag::DoAction, code);
}

void Timeline::doInitAction(int spriteId, const QByteArray& code) {
    BitWriter w;
    w.u16(spriteId);
    w.bytes(code);
    addTag(59, w.data());
}

// ---- Sound -------------------------------------------------------------------------------

QByteArray soundInfoBytes(const SoundInfoDesc& info) {
    BitWriter w;
    w.ub(0, 2);
    w.flag(info.syncStop);
    w.flag(info.syncNoMultiple);
    w.flag(!info.envelope.empty());
    w.flag(info.loops.has_value());
    w.flag(info.outPoint.has_value());
    w.flag(info.inPoint.has_value());
    if (info.inPoint)
        w.u32(*info.inPoint);
    if (info.outPoint)
        w.u32(*info.outPoint);
    if (info.loops)
        w.u16(static_cast<uint32_t>(*info.loops));
    if (!info.envelope.empty()) {
        w.u8(static_cast<uint32_t>(info.envelope.size()));
        for (const auto& p : info.envelope) {
            w.u32(p.pos44);
            w.u16(static_cast<uint32_t>(p.left));
            w.u16(static_cast<uint32_t>(p.right));
        }
    }
    return w.data();
}

void Timeline::startSound(int soundId, const SoundInfoDesc& info) {
    BitWriter w;
    w.u16(soundId);
    w.bytes(soundInfoBytes(info));
    addTag(tag::StartSound, w.data());
}

void Timeline::startSound2(const QString& className, const SoundInfoDesc& info) {
    BitWriter w;
    w.cString(className);
    w.bytes(soundInfoBytes(info));
    addTag(tag::StartSound2, w.data());
}

void Timeline::soundStreamHead(const StreamHeadDesc& h) {
    BitWriter w;
    w.ub(0, 4);
    w.ub(h.rate, 2);
    w.flag(h.sixteenBit);
    w.flag(h.stereo);
    w.ub(h.format, 4);
    w.ub(h.rate, 2);
    w.flag(h.sixteenBit);
    w.flag(h.stereo);
    w.u16(h.sampleCount);
    if (h.format == sound::Mp3)
        w.s16(h.latencySeek);
    addTag(h.version2 ? tag::SoundStreamHead2 : tag::SoundStreamHead, w.data());
}

void Timeline::soundStreamBlock(const QByteArray& data) {
    addTag(tag::SoundStreamBlock, data, true);
}

void Timeline::soundStreamBlockMp3(int sampleCount, int seekSamples, const QByteArray& frames) {
    BitWriter w;
    w.u16(sampleCount);
    w.s16(seekSamples);
    w.bytes(frames);
    soundStreamBlock(w.data());
}

void Timeline::videoFrame(int streamId, int frameNumber, const QByteArray& data) {
    BitWriter w;
    w.u16(streamId);
    w.u16(frameNumber);
    w.bytes(data);
    addTag(tag::VideoFrame, w.data(), true);
}

// ---- Bitmaps -----------------------------------------------------------------------------

QByteArray losslessRawBody(int id, int format, int width, int height, int colorTableSize,
                           const QByteArray& data) {
    BitWriter w;
    w.u16(id);
    w.u8(format);
    w.u16(width);
    w.u16(height);
    if (format == 3)
        w.u8(colorTableSize - 1);
    w.bytes(zlib(data));
    return w.data();
}

static void padRow(QByteArray& out, qsizetype rowStart) {
    while ((out.size() - rowStart) % 4)
        out.append('\0');
}

QByteArray losslessBody(int id, const QImage& source, int version, LosslessFormat format) {
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    int w = img.width(), h = img.height();
    QByteArray data;
    int tableSize = 0;
    if (format == LosslessFormat::Colormapped) {
        std::map<QRgb, int> index;
        std::vector<QRgb> palette;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                QRgb c = img.pixel(x, y);
                if (version == 1)
                    c |= 0xff000000;
                if (index.emplace(c, static_cast<int>(palette.size())).second)
                    palette.push_back(c);
            }
        if (palette.size() > 256)
            throw std::invalid_argument("too many colours for a colour-mapped bitmap");
        tableSize = static_cast<int>(palette.size());
        for (QRgb c : palette) {
            if (version == 1) {
                data.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
            } else {
                QRgb p = qPremultiply(c);
                data.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
                data.append(char(qAlpha(p)));
            }
        }
        for (int y = 0; y < h; ++y) {
            qsizetype start = data.size();
            for (int x = 0; x < w; ++x) {
                QRgb c = img.pixel(x, y);
                if (version == 1)
                    c |= 0xff000000;
                data.append(static_cast<char>(index[c]));
            }
            padRow(data, start);
        }
    } else if (format == LosslessFormat::Rgb15) {
        for (int y = 0; y < h; ++y) {
            qsizetype start = data.size();
            for (int x = 0; x < w; ++x) {
                QRgb c = img.pixel(x, y);
                uint16_t v = static_cast<uint16_t>((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 |
                                                   (qBlue(c) >> 3));
                data.append(static_cast<char>(v >> 8)).append(static_cast<char>(v & 0xff));
            }
            padRow(data, start);
        }
    } else {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                QRgb c = img.pixel(x, y);
                if (version == 1)
                    c |= 0xff000000;
                QRgb p = qPremultiply(c);
                data.append(version == 1 ? '\0' : static_cast<char>(qAlpha(p)));
                data.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
            }
    }
    return losslessRawBody(id, static_cast<int>(format), w, h, tableSize, data);
}

QByteArray jpegData(const QImage& image, int quality) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buf, "JPG", quality);
    return out;
}

QByteArray pngData(const QImage& image) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return out;
}

QByteArray jpeg2Body(int id, const QByteArray& imageData, bool erroneousHeader) {
    BitWriter w;
    w.u16(id);
    if (erroneousHeader)
        w.bytes(QByteArray("\xff\xd9\xff\xd8", 4));
    w.bytes(imageData);
    return w.data();
}

QByteArray jpeg3Body(int id, const QByteArray& imageData, const QByteArray& alpha, int deblock) {
    BitWriter w;
    w.u16(id);
    w.u32(static_cast<uint32_t>(imageData.size()));
    if (deblock >= 0)
        w.u16(deblock);
    w.bytes(imageData);
    w.bytes(zlib(alpha));
    return w.data();
}

// ---- Fonts and text ----------------------------------------------------------------------

QByteArray fontBody(int id, const FontDesc& font, int version) {
    std::vector<QByteArray> shapes;
    qsizetype total = 0;
    for (const Glyph& g : font.glyphs) {
        shapes.push_back(g.shape.encodeGlyph());
        total += shapes.back().size();
    }
    size_t n = font.glyphs.size();
    bool wideOffsets = total + static_cast<qsizetype>(2 * (n + 1)) > 65535;
    int offSize = wideOffsets ? 4 : 2;
    bool wideCodes = version == 3 || std::any_of(font.glyphs.begin(), font.glyphs.end(),
                                                 [](const Glyph& g) { return g.code > 255; });
    BitWriter w;
    w.u16(id);
    w.flag(font.layout);
    w.flag(false); // ShiftJIS
    w.flag(false); // small text
    w.flag(false); // ANSI
    w.flag(wideOffsets);
    w.flag(wideCodes);
    w.flag(font.italic);
    w.flag(font.bold);
    w.u8(1); // language: Latin
    QByteArray name = font.name.toUtf8();
    w.u8(static_cast<uint32_t>(name.size()));
    w.bytes(name);
    w.u16(static_cast<uint32_t>(n));
    auto offset = [&](qsizetype v) {
        if (wideOffsets)
            w.u32(static_cast<uint32_t>(v));
        else
            w.u16(static_cast<uint32_t>(v));
    };
    qsizetype at = static_cast<qsizetype>((n + 1) * offSize);
    for (const QByteArray& s : shapes) {
        offset(at);
        at += s.size();
    }
    offset(at); // code table
    for (const QByteArray& s : shapes)
        w.bytes(s);
    for (const Glyph& g : font.glyphs) {
        if (wideCodes)
            w.u16(g.code);
        else
            w.u8(g.code);
    }
    if (font.layout) {
        w.u16(font.ascent);
        w.u16(font.descent);
        w.s16(font.leading);
        for (const Glyph& g : font.glyphs)
            w.s16(g.advance);
        for (const Glyph& g : font.glyphs)
            w.rect(g.shape.bounds());
        w.u16(0); // kerning pairs
    }
    return w.data();
}

QByteArray textBody(int id, const QRect& bounds, const QTransform& m,
                    const std::vector<TextRun>& runs, bool withAlpha) {
    int glyphBits = 1, advanceBits = 1;
    for (const TextRun& r : runs)
        for (auto [index, advance] : r.glyphs) {
            glyphBits = std::max(glyphBits, BitWriter::ubits(static_cast<uint32_t>(index)));
            advanceBits = std::max(advanceBits, BitWriter::sbits(advance));
        }
    BitWriter w;
    w.u16(id);
    w.rect(bounds);
    w.matrix(m);
    w.u8(glyphBits);
    w.u8(advanceBits);
    for (const TextRun& r : runs) {
        w.ub(1, 1);
        w.ub(0, 3);
        w.flag(r.fontId != 0);
        w.flag(r.color.has_value());
        w.flag(r.y.has_value());
        w.flag(r.x.has_value());
        if (r.fontId)
            w.u16(r.fontId);
        if (r.color) {
            if (withAlpha)
                w.rgba(*r.color);
            else
                w.rgb(*r.color);
        }
        if (r.x)
            w.s16(*r.x);
        if (r.y)
            w.s16(*r.y);
        if (r.fontId)
            w.u16(r.height);
        w.u8(static_cast<uint32_t>(r.glyphs.size()));
        for (auto [index, advance] : r.glyphs) {
            w.ub(static_cast<uint32_t>(index), glyphBits);
            w.sb(advance, advanceBits);
        }
        w.align();
    }
    w.u8(0);
    return w.data();
}

QByteArray editTextBody(int id, const EditTextDesc& e) {
    bool hasFont = e.fontId != 0, hasClass = !e.fontClass.isEmpty();
    BitWriter w;
    w.u16(id);
    w.rect(e.bounds);
    w.flag(e.hasText);
    w.flag(e.wordWrap);
    w.flag(e.multiline);
    w.flag(e.password);
    w.flag(e.readOnly);
    w.flag(e.color.has_value());
    w.flag(e.maxLength.has_value());
    w.flag(hasFont);
    w.flag(hasClass);
    w.flag(e.autoSize);
    w.flag(e.layout);
    w.flag(e.noSelect);
    w.flag(e.border);
    w.flag(false); // was static
    w.flag(e.html);
    w.flag(e.useOutlines);
    if (hasFont)
        w.u16(e.fontId);
    if (hasClass)
        w.cString(e.fontClass);
    if (hasFont || hasClass)
        w.u16(e.height);
    if (e.color)
        w.rgba(*e.color);
    if (e.maxLength)
        w.u16(*e.maxLength);
    if (e.layout) {
        w.u8(e.align);
        w.u16(e.leftMargin);
        w.u16(e.rightMargin);
        w.u16(e.indent);
        w.s16(e.leading);
    }
    w.cString(e.variable);
    if (e.hasText)
        w.cString(e.text);
    return w.data();
}

// ---- Movie -------------------------------------------------------------------------------

Movie::Movie(int version, QSize stagePx, double frameRate, Compression c)
    : version_(version), stage_(stagePx), rate_(frameRate), compression_(c) {
    if (version >= 8) {
        BitWriter w;
        w.u32(0);
        addTag(tag::FileAttributes, w.data());
    }
}

void Movie::setBackground(QRgb c) {
    BitWriter w;
    w.rgb(c);
    addTag(tag::SetBackgroundColor, w.data());
}

int Movie::defineShape(const Shape& s, int version) {
    if (version == 0)
        version = s.minimumVersion();
    int id = nextId();
    BitWriter w;
    w.u16(id);
    int half = s.maxLineWidth() / 2;
    QRect b = s.bounds().adjusted(-half, -half, half, half);
    w.rect(b);
    if (version >= 4) {
        w.rect(s.bounds());
        w.ub(0, 5);
        w.flag(false); // winding rule
        w.flag(false); // non-scaling strokes
        w.flag(true);  // scaling strokes
    }
    w.bytes(s.encode(version));
    static const int codes[] = {tag::DefineShape, tag::DefineShape2, tag::DefineShape3,
                                tag::DefineShape4};
    addTag(codes[std::clamp(version, 1, 4) - 1], w.data());
    return id;
}

int Movie::defineBitsLossless(const QImage& image, int version, LosslessFormat format) {
    int id = nextId();
    addTag(version == 1 ? tag::DefineBitsLossless : tag::DefineBitsLossless2,
           losslessBody(id, image, version, format), true);
    return id;
}

int Movie::defineBitsJPEG2(const QImage& image, bool erroneousHeader) {
    int id = nextId();
    addTag(tag::DefineBitsJPEG2, jpeg2Body(id, jpegData(image), erroneousHeader), true);
    return id;
}

int Movie::defineBitsJPEG3(const QImage& image) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray alpha;
    alpha.reserve(qsizetype(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            alpha.append(static_cast<char>(qAlpha(img.pixel(x, y))));
    int id = nextId();
    addTag(tag::DefineBitsJPEG3, jpeg3Body(id, jpegData(img), alpha), true);
    return id;
}

int Movie::defineSprite(const Timeline& sprite) {
    int id = nextId();
    BitWriter w;
    w.u16(id);
    w.u16(sprite.frameCount());
    w.bytes(sprite.tags());
    w.u16(0); // End
    addTag(tag::DefineSprite, w.data());
    return id;
}

int Movie::defineFont(const FontDesc& font, int version) {
    int id = nextId();
    addTag(version == 3 ? tag::DefineFont3 : tag::DefineFont2, fontBody(id, font, version));
    return id;
}

int Movie::defineText(const QRect& bounds, const QTransform& m, const std::vector<TextRun>& runs,
                      bool withAlpha) {
    int id = nextId();
    addTag(withAlpha ? tag::DefineText2 : tag::DefineText,
           textBody(id, bounds, m, runs, withAlpha));
    return id;
}

int Movie::defineEditText(const EditTextDesc& e) {
    int id = nextId();
    addTag(tag::DefineEditText, editTextBody(id, e));
    return id;
}

int Movie::defineVideoStream(const VideoStreamDesc& v) {
    int id = nextId();
    BitWriter w;
    w.u16(id);
    w.u16(v.frameCount);
    w.u16(v.size.width());
    w.u16(v.size.height());
    w.ub(0, 4);
    w.ub(v.deblocking, 3);
    w.flag(v.smoothing);
    w.u8(v.codec);
    addTag(tag::DefineVideoStream, w.data());
    return id;
}

int Movie::defineSound(const SoundDesc& s) {
    int id = nextId();
    BitWriter w;
    w.u16(id);
    w.ub(s.format, 4);
    w.ub(s.rate, 2);
    w.flag(s.sixteenBit);
    w.flag(s.stereo);
    w.u32(s.sampleCount);
    if (s.format == sound::Mp3)
        w.s16(s.seekSamples);
    w.bytes(s.data);
    addTag(tag::DefineSound, w.data(), true);
    return id;
}

int Movie::defineButton(int shapeId) {
    int id = nextId();
    BitWriter w;
    w.u16(id);
    w.u8(0);    // not a menu
    w.u16(0);   // no actions
    w.u8(0x0f); // up, over, down and hit states
    w.u16(shapeId);
    w.u16(1);
    w.matrix(QTransform());
    w.cxform(ColorTransform(), true);
    w.u8(0); // end of records
    addTag(tag::DefineButton2, w.data());
    return id;
}

namespace {

void buttonRecordAllStates(BitWriter& w, int shapeId, bool withCxform) {
    w.u8(0x0f); // up, over, down and hit states
    w.u16(shapeId);
    w.u16(1);
    w.matrix(QTransform());
    if (withCxform)
        w.cxform(ColorTransform(), true);
    w.u8(0); // end of records
}

} // namespace

int Movie::defineButton2(int shapeId, const std::vector<ButtonActionDesc>& actions) {
    int id = nextId();
    BitWriter records;
    buttonRecordAllStates(records, shapeId, true);
    BitWriter w;
    w.u16(id);
    w.u8(0); // not a menu
    w.u16(actions.empty() ? 0 : static_cast<uint32_t>(2 + records.size()));
    w.bytes(records.data());
    for (size_t i = 0; i < actions.size(); ++i) {
        const ButtonActionDesc& a = actions[i];
        const bool last = i + 1 == actions.size();
        w.u16(last ? 0 : static_cast<uint32_t>(4 + a.code.size()));
        w.u8(a.conditions & 0xff);
        w.u8(static_cast<uint32_t>((a.keyCode << 1) | ((a.conditions >> 8) & 1)));
        w.bytes(a.code);
    }
    addTag(tag::DefineButton2, w.data(), true);
    return id;
}

int Movie::defineButton1(int shapeId, const QByteArray& code) {
    int id = nextId();
    BitWriter w;
    w.u16(id);
    buttonRecordAllStates(w, shapeId, false);
    w.bytes(code);
    addTag(7, w.data(), true);
    return id;
}

void Movie::defineButtonSound(int buttonId,
                              const std::vector<std::pair<int, SoundInfoDesc>>& transitions) {
    BitWriter w;
    w.u16(buttonId);
    for (size_t i = 0; i < 4; ++i) {
        if (i < transitions.size() && transitions[i].first) {
            w.u16(transitions[i].first);
            w.bytes(soundInfoBytes(transitions[i].second));
        } else {
            w.u16(0);
        }
    }
    addTag(tag::DefineButtonSound, w.data());
}

void Movie::exportAssets(const std::vector<std::pair<int, QString>>& names) {
    BitWriter w;
    w.u16(static_cast<uint32_t>(names.size()));
    for (const auto& [id, name] : names) {
        w.u16(id);
        w.cString(name);
    }
    addTag(tag::ExportAssets, w.data());
}

QByteArray Movie::bytes() const {
    BitWriter body;
    body.rect(stageTwips_.isValid() ? stageTwips_
                                    : QRect(0, 0, stage_.width() * 20, stage_.height() * 20));
    body.u16(static_cast<uint32_t>(std::lround(rate_ * 256)));
    body.u16(frames_);
    body.bytes(tags_);
    body.u16(0); // End
    QByteArray rest = body.data();
    BitWriter head;
    head.bytes(compression_ == Compression::Zlib ? "CWS" : "FWS");
    head.u8(version_);
    head.u32(static_cast<uint32_t>(8 + rest.size()));
    QByteArray out = head.data();
    out.append(compression_ == Compression::Zlib ? zlib(rest) : rest);
    return out;
}

bool Movie::save(const QString& path) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes());
    return f.commit();
}

} // namespace swfw
