#include "engine/swf/video.h"

namespace engine::swf {

VideoStreamChar readVideoStream(Reader& body) {
    VideoStreamChar v;
    v.frameCount = body.u16();
    v.width = body.u16();
    v.height = body.u16();
    body.ub(4); // reserved
    v.deblocking = static_cast<int>(body.ub(3));
    v.smoothing = body.flag();
    v.codec = body.u8();
    return v;
}

std::optional<H263Header> readH263Header(const QByteArray& data) {
    Reader r(data);
    H263Header h;
    try {
        if (r.ub(17) != 1 || r.ub(5) > 1) // start code, version
            return std::nullopt;
        r.ub(8); // temporal reference
        static constexpr int kSizes[][2] = {
            {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
        const uint32_t size = r.ub(3);
        if (size == 7)
            return std::nullopt;
        if (size <= 1) {
            const int bits = size == 0 ? 8 : 16;
            h.width = static_cast<int>(r.ub(bits));
            h.height = static_cast<int>(r.ub(bits));
        } else {
            h.width = kSizes[size - 2][0];
            h.height = kSizes[size - 2][1];
        }
        h.type = static_cast<int>(r.ub(2));
        h.deblocking = r.flag();
        h.quantizer = static_cast<int>(r.ub(5));
    } catch (const MovieError&) {
        return std::nullopt;
    }
    if (h.type == 3)
        return std::nullopt;
    return h;
}

namespace {

// Screen video: every block of the grid carries data; version 2 blocks must also not lean on
// the previous frame (difference blocks, zlib priming) and no inter image may follow.
bool screenKey(Reader& r, bool version2) {
    const int blockW = (static_cast<int>(r.ub(4)) + 1) * 16;
    const int width = static_cast<int>(r.ub(12));
    const int blockH = (static_cast<int>(r.ub(4)) + 1) * 16;
    const int height = static_cast<int>(r.ub(12));
    if (width == 0 || height == 0)
        return false;
    if (version2) {
        r.ub(6);
        const bool interImage = r.flag();
        const bool palette = r.flag();
        if (interImage || palette)
            return false;
    }
    const int blocks = ((width + blockW - 1) / blockW) * ((height + blockH - 1) / blockH);
    for (int i = 0; i < blocks; ++i) {
        const size_t size = r.ub(16);
        if (size == 0)
            return false;
        if (version2) {
            const uint8_t format = r.u8();
            if (format & 0x07) // difference blocks or zlib priming
                return false;
            r.skip(size - 1);
        } else {
            r.skip(size);
        }
    }
    return true;
}

} // namespace

bool isVideoKeyFrame(int codec, const QByteArray& data) {
    Reader r(data);
    try {
        switch (static_cast<VideoCodec>(codec)) {
        case VideoCodec::SorensonH263: {
            const auto h = readH263Header(data);
            return h && h->type == 0;
        }
        case VideoCodec::ScreenVideo:
            return screenKey(r, false);
        case VideoCodec::ScreenVideo2:
            return screenKey(r, true);
        case VideoCodec::Vp6:
            return (r.u8() & 0x80) == 0;
        case VideoCodec::Vp6Alpha:
            r.skip(3); // offset of the alpha picture
            return (r.u8() & 0x80) == 0;
        }
    } catch (const MovieError&) {
    }
    return false;
}

} // namespace engine::swf
