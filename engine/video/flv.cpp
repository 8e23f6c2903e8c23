#include "engine/video/flv.h"

#include <bit>
#include <cstring>

namespace engine::video {

namespace {

constexpr int kMaxAmfDepth = 32;

uint32_t be(const QByteArray& b, qsizetype at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

bool fits(const QByteArray& b, qsizetype at, qsizetype n) {
    return at >= 0 && n >= 0 && at <= b.size() && n <= b.size() - at;
}

std::optional<QString> readString(const QByteArray& b, qsizetype& at, int lengthBytes) {
    if (!fits(b, at, lengthBytes))
        return std::nullopt;
    const qsizetype n = be(b, at, lengthBytes);
    at += lengthBytes;
    if (!fits(b, at, n))
        return std::nullopt;
    QString s = QString::fromUtf8(b.constData() + at, n);
    at += n;
    return s;
}

double readDouble(const QByteArray& b, qsizetype at) {
    const uint64_t bits = uint64_t(be(b, at, 4)) << 32 | be(b, at + 4, 4);
    return std::bit_cast<double>(bits);
}

// Object members up to the end marker (an empty name and type 9).
bool readMembers(const QByteArray& b, qsizetype& at, int depth, AmfValue& out) {
    while (true) {
        if (fits(b, at, 3) && be(b, at, 2) == 0 && static_cast<uint8_t>(b[at + 2]) == 9) {
            at += 3;
            return true;
        }
        auto name = readString(b, at, 2);
        if (!name)
            return false;
        auto v = readAmf0(b, at, depth + 1);
        if (!v)
            return false;
        out.members.push_back({std::move(*name), std::move(*v)});
    }
}

} // namespace

std::optional<AmfValue> readAmf0(const QByteArray& b, qsizetype& at, int depth) {
    if (depth > kMaxAmfDepth || !fits(b, at, 1))
        return std::nullopt;
    const int type = static_cast<uint8_t>(b[at++]);
    AmfValue v;
    switch (type) {
    case 0: // number
        if (!fits(b, at, 8))
            return std::nullopt;
        v.type = AmfValue::Type::Number;
        v.number = readDouble(b, at);
        at += 8;
        return v;
    case 1: // boolean
        if (!fits(b, at, 1))
            return std::nullopt;
        v.type = AmfValue::Type::Boolean;
        v.number = b[at++] != 0;
        return v;
    case 2:  // string
    case 12: // long string
    {
        auto s = readString(b, at, type == 2 ? 2 : 4);
        if (!s)
            return std::nullopt;
        v.type = AmfValue::Type::String;
        v.string = std::move(*s);
        return v;
    }
    case 3: // object
        v.type = AmfValue::Type::Object;
        if (!readMembers(b, at, depth, v))
            return std::nullopt;
        return v;
    case 5:
        v.type = AmfValue::Type::Null;
        return v;
    case 6:
        return v;
    case 8: // ECMA array: a count (not trusted), then members as an object has them
        if (!fits(b, at, 4))
            return std::nullopt;
        at += 4;
        v.type = AmfValue::Type::Object;
        // Some writers end the array with its last member and no marker.
        if (!readMembers(b, at, depth, v) && v.members.empty())
            return std::nullopt;
        return v;
    case 10: // strict array
    {
        if (!fits(b, at, 4))
            return std::nullopt;
        const uint32_t n = be(b, at, 4);
        at += 4;
        v.type = AmfValue::Type::Array;
        for (uint32_t i = 0; i < n; ++i) {
            auto item = readAmf0(b, at, depth + 1); // each takes a byte at least
            if (!item)
                return std::nullopt;
            v.items.push_back(std::move(*item));
        }
        return v;
    }
    case 11: // date: ms, then a time zone nobody uses
        if (!fits(b, at, 10))
            return std::nullopt;
        v.type = AmfValue::Type::Date;
        v.number = readDouble(b, at);
        at += 10;
        return v;
    default:
        return std::nullopt;
    }
}

std::optional<FlvFile> readFlv(const QByteArray& b, size_t maxTags) {
    if (!fits(b, 0, 9) || !b.startsWith("FLV"))
        return std::nullopt;
    FlvFile f;
    const int flags = static_cast<uint8_t>(b[4]);
    f.hasAudio = flags & 4;
    f.hasVideo = flags & 1;
    qsizetype at = be(b, 5, 4);
    if (at < 9)
        return std::nullopt;
    at += 4; // the first previous-tag size
    size_t count = 0;
    while (fits(b, at, 11) && count < maxTags) {
        const int type = static_cast<uint8_t>(b[at]) & 0x1f;
        const qsizetype size = be(b, at + 1, 3);
        const int64_t time = int64_t(be(b, at + 4, 3)) | int64_t(static_cast<uint8_t>(b[at + 7]))
                                                             << 24;
        at += 11;
        if (!fits(b, at, size))
            break; // cut short: what came before stays
        const QByteArray data = b.mid(at, size);
        at += size + 4;
        ++count;
        f.lastTimeMs = std::max(f.lastTimeMs, time);
        if (type == FlvTag::Script) {
            qsizetype p = 0;
            auto name = readAmf0(data, p);
            if (!name || name->type != AmfValue::Type::String)
                continue;
            FlvScript s;
            s.timeMs = time;
            s.name = name->string;
            if (auto v = readAmf0(data, p))
                s.value = std::move(*v);
            f.scripts.push_back(std::move(s));
        } else if (type == FlvTag::Audio || type == FlvTag::Video) {
            if (data.isEmpty())
                continue;
            f.tags.push_back({type, time, data});
        }
    }
    return f;
}

} // namespace engine::video
