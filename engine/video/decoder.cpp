#include "engine/video/decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libpostproc/postprocess.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace engine::video {

using swf::VideoCodec;

namespace {

const char* decoderName(int codec) {
    switch (static_cast<VideoCodec>(codec)) {
    case VideoCodec::SorensonH263:
        return "flv";
    case VideoCodec::ScreenVideo:
        return "flashsv";
    case VideoCodec::Vp6:
        return "vp6f";
    case VideoCodec::Vp6Alpha:
        return "vp6a";
    case VideoCodec::ScreenVideo2:
        return "flashsv2";
    }
    return nullptr;
}

void quietLibraries() {
    // Damaged frames are expected; the codecs' complaints would only fill stderr.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool codesMacroblocks(int codec) {
    return codec == static_cast<int>(VideoCodec::Vp6) ||
           codec == static_cast<int>(VideoCodec::Vp6Alpha);
}

} // namespace

struct Decoder::Impl {
    const AVCodec* codec = nullptr;
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr; // the frame being received
    AVFrame* good = nullptr;  // the last frame that decoded cleanly
    SwsContext* sws = nullptr;
    // Deblocking of Sorenson H.263 pictures, as the stream or each packet asks.
    pp_context* pp = nullptr;
    pp_mode* ppMode = nullptr;
    int ppW = 0, ppH = 0;
    AVFrame* filtered = nullptr;
    std::vector<int8_t> quantizers;
    int streamDeblocking = 0;
    bool filteredFresh = false; // whether deblockedOut is that of the good frame
    const AVFrame* deblockedOut = nullptr;
    SwsContext* scaler = nullptr; // to a device size, smoothed
    QImage scaledImage;
    bool scaledFresh = false;
    bool goodDeblocks = false;
    int goodQuantizer = 0;
    QImage image;
    bool converted = true;
    int codecId = 0;
    int maxW = 0, maxH = 0;   // the largest frame the stream may carry
    int showW = 0, showH = 0; // declared size: what of a macroblock-coded frame is shown

    ~Impl() {
        sws_freeContext(sws);
        sws_freeContext(scaler);
        if (pp)
            pp_free_context(pp);
        if (ppMode)
            pp_free_mode(ppMode);
        av_frame_free(&filtered);
        avcodec_free_context(&ctx);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&good);
    }

    bool open() {
        avcodec_free_context(&ctx);
        ctx = avcodec_alloc_context3(codec);
        if (!ctx)
            return false;
        // One thread: each packet gives its picture at once, with no frames held back.
        ctx->thread_count = 1;
        ctx->err_recognition |= AV_EF_EXPLODE;
        // The codec refuses much larger frames before it allocates anything for them; the
        // margin covers the edges and scratch rows it pads its own buffers with. Frames larger
        // than declared but inside the margin are refused once decoded.
        ctx->max_pixels = std::max<int64_t>(1 << 20, int64_t(maxW + 160) * (maxH + 160));
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return false;
        }
        return true;
    }

    bool fits(const AVFrame* f) const {
        return f->width > 0 && f->height > 0 && f->width <= maxW && f->height <= maxH;
    }

    // The picture through the deblocking filter, or the picture itself.
    const AVFrame* deblocked() {
        if (!goodDeblocks || good->format != AV_PIX_FMT_YUV420P)
            return good;
        const int w = good->width, h = good->height;
        if (!pp || ppW != w || ppH != h) {
            if (pp)
                pp_free_context(pp);
            pp = pp_get_context(w, h, PP_FORMAT_420 | PP_CPU_CAPS_AUTO);
            ppW = w;
            ppH = h;
        }
        if (!ppMode)
            ppMode = pp_get_mode_by_name_and_quality("ha:a,va:a", PP_QUALITY_MAX);
        if (!pp || !ppMode)
            return good;
        av_frame_unref(filtered);
        filtered->format = good->format;
        filtered->width = w;
        filtered->height = h;
        if (av_frame_get_buffer(filtered, 32) < 0)
            return good;
        // The filter writes whole blocks of rows only: the rows of a last partial block keep
        // the picture as decoded.
        if (av_frame_copy(filtered, good) < 0)
            return good;
        // One quantizer for the whole picture, the packet's. The filter at half its strength
        // comes closest to the reference player's pictures.
        const int mbW = (w + 15) / 16, mbH = (h + 15) / 16;
        quantizers.assign(static_cast<size_t>(mbW) * mbH,
                          static_cast<int8_t>(std::clamp(goodQuantizer / 2, 1, 31)));
        pp_postprocess(const_cast<const uint8_t**>(good->data), good->linesize, filtered->data,
                       filtered->linesize, w, h, quantizers.data(), mbW, ppMode, pp,
                       good->pict_type);
        return filtered;
    }

    // The picture (the frame cut to the declared size where it codes whole macroblocks)
    // converted to `size` pixels by `ctx`.
    QImage toImage(SwsContext*& ctx, QSize size, int flags) {
        const AVFrame* src = deblockedFrame();
        const int w = std::min(good->width, codesMacroblocks(codecId) ? showW : good->width);
        const int h = std::min(good->height, codesMacroblocks(codecId) ? showH : good->height);
        if (size.isEmpty())
            size = QSize(w, h);
        const auto format = static_cast<AVPixelFormat>(good->format);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        const bool alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
        // The frame's own size with its stride cuts off the macroblocks' padding on the right
        // and at the bottom.
        ctx = sws_getCachedContext(ctx, w, h, format, size.width(), size.height(), AV_PIX_FMT_BGRA,
                                   flags, nullptr, nullptr, nullptr);
        if (!ctx)
            return QImage();
        // Bytes B, G, R, A in memory: QImage's ARGB32 on a little-endian machine. An opaque
        // picture is premultiplied already. The converter writes whole vector registers, past
        // the end of a row: rows are padded, and a spare row follows the last.
        const int stride = (size.width() + 64 + 63) / 64 * 64 * 4;
        auto* buffer = static_cast<uchar*>(av_malloc(size_t(stride) * (size.height() + 1)));
        if (!buffer)
            return QImage();
        QImage out(
            buffer, size.width(), size.height(), stride,
            alpha ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied,
            [](void* p) { av_free(p); }, buffer);
        uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        if (sws_scale(ctx, src->data, src->linesize, 0, h, dst, dstStride) <= 0)
            return QImage();
        return alpha ? out.convertToFormat(QImage::Format_ARGB32_Premultiplied) : out;
    }

    const AVFrame* deblockedFrame() {
        if (!filteredFresh) {
            filteredFresh = true;
            deblockedOut = deblocked();
        }
        return deblockedOut;
    }
};

Decoder::Decoder(const swf::VideoStreamChar& stream) : d_(std::make_unique<Impl>()) {
    quietLibraries();
    auto& d = *d_;
    d.codecId = stream.codec;
    d.streamDeblocking = stream.deblocking;
    d.showW = stream.width;
    d.showH = stream.height;
    // Macroblock codecs code the declared size rounded up to whole 16-pixel blocks.
    const int pad = codesMacroblocks(stream.codec) ? 15 : 0;
    d.maxW = std::min(kMaxFrameSide, (stream.width + pad) / (pad + 1) * (pad + 1));
    d.maxH = std::min(kMaxFrameSide, (stream.height + pad) / (pad + 1) * (pad + 1));
    const char* name = decoderName(stream.codec);
    if (!name || d.maxW <= 0 || d.maxH <= 0)
        return;
    d.codec = avcodec_find_decoder_by_name(name);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    d.good = av_frame_alloc();
    d.filtered = av_frame_alloc();
    if (!d.codec || !d.packet || !d.frame || !d.good || !d.filtered)
        return;
    d.open();
}

Decoder::~Decoder() = default;

bool Decoder::ok() const {
    return d_->ctx != nullptr;
}

void Decoder::restart() {
    // Screen video keeps its picture inside the codec between frames: only a fresh codec
    // forgets everything.
    if (d_->ctx)
        d_->open();
}

bool Decoder::decode(const QByteArray& data) {
    auto& d = *d_;
    if (!d.ctx || data.isEmpty())
        return false;
    // Packets must be padded for the codecs' bit readers.
    if (av_new_packet(d.packet, static_cast<int>(data.size())) < 0)
        return false;
    std::memcpy(d.packet->data, data.constData(), static_cast<size_t>(data.size()));
    if (d.codecId == static_cast<int>(VideoCodec::Vp6Alpha) && data.size() > 3) {
        // The codec reads the offset of the alpha picture most significant byte first, as
        // FLV files store it; one that only makes sense the other way round is turned.
        uint8_t* b = d.packet->data;
        const int64_t room = data.size() - 3;
        const int64_t big = (b[0] << 16) | (b[1] << 8) | b[2];
        const int64_t little = (b[2] << 16) | (b[1] << 8) | b[0];
        if (big > room && little <= room)
            std::swap(b[0], b[2]);
    }
    const int sent = avcodec_send_packet(d.ctx, d.packet);
    av_packet_unref(d.packet);
    if (sent < 0) {
        // A codec that failed may hold a broken state; the next key frame starts it afresh.
        if (sent != AVERROR(EAGAIN))
            avcodec_flush_buffers(d.ctx);
        return false;
    }
    if (avcodec_receive_frame(d.ctx, d.frame) < 0)
        return false;
    const bool clean = d.frame->decode_error_flags == 0 &&
                       !(d.frame->flags & AV_FRAME_FLAG_CORRUPT) && d.fits(d.frame);
    if (clean) {
        d.goodDeblocks = false;
        if (d.codecId == static_cast<int>(VideoCodec::SorensonH263)) {
            // 0 leaves it to the packet, 1 turns it off, higher levels turn it on.
            const auto header = swf::readH263Header(data);
            d.goodDeblocks =
                d.streamDeblocking == 0 ? header && header->deblocking : d.streamDeblocking >= 2;
            d.goodQuantizer = header ? header->quantizer : 1;
        }
        av_frame_unref(d.good);
        av_frame_move_ref(d.good, d.frame);
        d.converted = false;
        d.filteredFresh = false;
        d.scaledFresh = false;
    }
    av_frame_unref(d.frame);
    return clean;
}

const QImage& Decoder::picture() {
    auto& d = *d_;
    if (!d.converted && d.good->data[0]) {
        d.converted = true;
        // Each chroma sample covers its pixels whole, as the reference player shows them,
        // rather than blended with its neighbours. (Exact rounding would come a level or two
        // closer to it at twenty times the cost.)
        d.image = d.toImage(d.sws, QSize(), SWS_POINT | SWS_FULL_CHR_H_INT);
    }
    return d.image;
}

const QImage& Decoder::smoothed(QSize size) {
    auto& d = *d_;
    if (!d.good->data[0] || size.isEmpty())
        return d.scaledImage = QImage();
    if (!d.scaledFresh || d.scaledImage.size() != size) {
        d.scaledFresh = true;
        d.scaledImage = d.toImage(d.scaler, size, SWS_BILINEAR);
    }
    return d.scaledImage;
}

} // namespace engine::video
