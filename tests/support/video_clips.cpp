#include "tests/support/video_clips.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <QPainter>

namespace clips {

std::vector<CodedFrame> encode(const char* name, const std::vector<QImage>& pictures,
                               int keyInterval, int quantizer) {
    std::vector<CodedFrame> out;
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec || pictures.empty())
        return out;
    const QSize size = pictures.front().size();
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = size.width();
    ctx->height = size.height();
    ctx->time_base = AVRational{1, 30};
    ctx->framerate = AVRational{30, 1};
    ctx->gop_size = keyInterval;
    ctx->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * quantizer;
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    SwsContext* sws =
        sws_getContext(size.width(), size.height(), AV_PIX_FMT_BGRA, size.width(), size.height(),
                       ctx->pix_fmt, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = size.width();
    frame->height = size.height();
    av_frame_get_buffer(frame, 32);
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) >= 0) {
            out.push_back({QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size),
                           (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(pkt);
        }
    };
    int64_t pts = 0;
    for (const QImage& picture : pictures) {
        const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
        av_frame_make_writable(frame);
        const uint8_t* in[4] = {src.constBits(), nullptr, nullptr, nullptr};
        const int inStride[4] = {static_cast<int>(src.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, in, inStride, 0, size.height(), frame->data, frame->linesize);
        frame->pts = pts++;
        frame->quality = ctx->global_quality;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    sws_freeContext(sws);
    avcodec_free_context(&ctx);
    return out;
}

QImage solid(QSize size, QColor color) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    return img;
}

QImage moving(QSize size, int index) {
    QImage img(size, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(20, 40, 160));
    g.setColorAt(1, QColor(220, 200, 40));
    p.fillRect(img.rect(), g);
    const int bar = std::max(8, size.width() / 10);
    const int x = (index * 7) % std::max(1, size.width() - bar);
    p.fillRect(QRect(x, 0, bar, size.height()), QColor(240, 240, 240));
    p.fillRect(QRect(0, (index * 3) % std::max(1, size.height() - 16), size.width(), 16),
               QColor(10, 120, 10));
    return img;
}

} // namespace clips
