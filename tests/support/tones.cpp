#include "tests/support/tones.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace tones {

std::vector<int16_t> sine(double hz, double seconds, int rate, int channels, double amplitude) {
    const size_t n = static_cast<size_t>(std::lround(seconds * rate));
    std::vector<int16_t> out(n * static_cast<size_t>(channels));
    for (size_t i = 0; i < n; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(v * 32767));
    }
    return out;
}

std::vector<int16_t> silence(double seconds, int rate, int channels) {
    return std::vector<int16_t>(static_cast<size_t>(std::lround(seconds * rate)) *
                                static_cast<size_t>(channels));
}

std::vector<QByteArray> encode(const char* name, const std::vector<int16_t>& pcm, int rate,
                               int channels, int bitRate) {
    std::vector<QByteArray> packets;
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return packets;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (bitRate)
        ctx->bit_rate = bitRate;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return packets;
    }
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &ctx->ch_layout, ctx->sample_fmt, rate, &ctx->ch_layout,
                        AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    swr_init(swr);
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    const bool smallLast = codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) >= 0) {
            packets.emplace_back(reinterpret_cast<const char*>(pkt->data), pkt->size);
            av_packet_unref(pkt);
        }
    };
    const size_t total = pcm.size() / static_cast<size_t>(channels);
    for (size_t at = 0; at < total; at += static_cast<size_t>(frameSize)) {
        size_t n = std::min(total - at, static_cast<size_t>(frameSize));
        std::vector<int16_t> piece(pcm.begin() + static_cast<ptrdiff_t>(at * channels),
                                   pcm.begin() + static_cast<ptrdiff_t>((at + n) * channels));
        if (n < static_cast<size_t>(frameSize) && !smallLast) {
            piece.resize(static_cast<size_t>(frameSize * channels));
            n = static_cast<size_t>(frameSize);
        }
        frame->nb_samples = static_cast<int>(n);
        frame->format = ctx->sample_fmt;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        const uint8_t* in = reinterpret_cast<const uint8_t*>(piece.data());
        swr_convert(swr, frame->extended_data, static_cast<int>(n), &in, static_cast<int>(n));
        avcodec_send_frame(ctx, frame);
        av_frame_unref(frame);
        drain();
    }
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    swr_free(&swr);
    avcodec_free_context(&ctx);
    return packets;
}

QByteArray joined(const std::vector<QByteArray>& packets) {
    QByteArray out;
    for (const auto& p : packets)
        out.append(p);
    return out;
}

QByteArray adpcmSound(const std::vector<QByteArray>& packets, int channels) {
    // Each packet: a 2-bit code size, then blocks of 4096 samples (22 header bits and 4095
    // codes a channel), padded to a byte. The sound keeps one code size and the blocks' bits.
    QByteArray out;
    uint32_t acc = 0;
    int accBits = 0;
    auto put = [&](uint32_t bit) {
        acc = (acc << 1) | bit;
        if (++accBits == 8) {
            out.append(static_cast<char>(acc));
            acc = 0;
            accBits = 0;
        }
    };
    bool first = true;
    for (const auto& p : packets) {
        if (p.isEmpty())
            continue;
        const int codeBits = ((static_cast<uint8_t>(p[0]) >> 6) & 3) + 2;
        const int64_t blockBits = 22LL * channels + 4095LL * codeBits * channels;
        const int64_t avail = static_cast<int64_t>(p.size()) * 8 - 2;
        const int64_t bits = avail / blockBits * blockBits;
        auto bitAt = [&](int64_t i) {
            return (static_cast<uint8_t>(p[static_cast<qsizetype>(i / 8)]) >> (7 - i % 8)) & 1;
        };
        if (first) {
            put(bitAt(0));
            put(bitAt(1));
            first = false;
        }
        for (int64_t i = 0; i < (bits > 0 ? bits : avail); ++i)
            put(bitAt(2 + i));
    }
    while (accBits)
        put(0);
    return out;
}

QByteArray pcm16(const std::vector<int16_t>& pcm) {
    QByteArray out;
    for (int16_t v : pcm) {
        out.append(static_cast<char>(v & 0xff));
        out.append(static_cast<char>((v >> 8) & 0xff));
    }
    return out;
}

QByteArray pcm8(const std::vector<int16_t>& pcm) {
    QByteArray out;
    for (int16_t v : pcm)
        out.append(static_cast<char>((v >> 8) + 128));
    return out;
}

Span span(const std::vector<int16_t>& stereo, int channel, double fromSec, double toSec) {
    const size_t frames = stereo.size() / 2;
    auto at = [&](double t) {
        return std::min(frames, static_cast<size_t>(std::max(0.0, t) * 44100));
    };
    return {&stereo, channel, at(fromSec), at(toSec)};
}

double frequency(const Span& s) {
    const auto& v = *s.samples;
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = s.from + 1; i < s.to; ++i) {
        const double a = v[(i - 1) * 2 + static_cast<size_t>(s.channel)];
        const double b = v[i * 2 + static_cast<size_t>(s.channel)];
        if (a < 0 && b >= 0) {
            const double t = static_cast<double>(i - 1) + (b - a != 0 ? -a / (b - a) : 0);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * 44100.0 / (last - first);
}

double pitch(const Span& s) {
    const auto& v = *s.samples;
    std::vector<double> periods;
    double last = -1;
    for (size_t i = s.from + 1; i < s.to; ++i) {
        const double a = v[(i - 1) * 2 + static_cast<size_t>(s.channel)];
        const double b = v[i * 2 + static_cast<size_t>(s.channel)];
        if (a < 0 && b >= 0) {
            const double t = static_cast<double>(i - 1) + -a / (b - a);
            if (last >= 0)
                periods.push_back(t - last);
            last = t;
        }
    }
    if (periods.empty())
        return 0;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return 44100.0 / periods[periods.size() / 2];
}

double levelDb(const Span& s) {
    const auto& v = *s.samples;
    double sum = 0;
    for (size_t i = s.from; i < s.to; ++i) {
        const double x = v[i * 2 + static_cast<size_t>(s.channel)] / 32768.0;
        sum += x * x;
    }
    if (s.to <= s.from || sum == 0)
        return -std::numeric_limits<double>::infinity();
    return 10 * std::log10(sum / static_cast<double>(s.to - s.from));
}

double onset(const std::vector<int16_t>& stereo, int channel, double threshold, double fromSec) {
    const int limit = static_cast<int>(threshold * 32768);
    for (size_t i = static_cast<size_t>(fromSec * 44100); i < stereo.size() / 2; ++i)
        if (std::abs(stereo[i * 2 + static_cast<size_t>(channel)]) > limit)
            return static_cast<double>(i) / 44100;
    return -1;
}

double lastSound(const std::vector<int16_t>& stereo, int channel, double threshold) {
    const int limit = static_cast<int>(threshold * 32768);
    for (size_t i = stereo.size() / 2; i-- > 0;)
        if (std::abs(stereo[i * 2 + static_cast<size_t>(channel)]) > limit)
            return static_cast<double>(i) / 44100;
    return -1;
}

} // namespace tones
