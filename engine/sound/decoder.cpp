#include "engine/sound/decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace engine::sound {

using swf::SoundFormat;

int64_t toOutputFrames(int64_t samples, int rate) {
    if (rate <= 0 || samples <= 0)
        return 0;
    return samples * kRate / rate;
}

namespace {

// A layer III frame header at `p` (four bytes): its length in bytes and samples, or none.
struct FrameHeader {
    int bytes = 0;
    int samples = 0;
    int rate = 0;
    bool stereo = false;
};

FrameHeader frameHeader(const uint8_t* p) {
    FrameHeader h;
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0 || ((p[1] >> 1) & 3) != 1)
        return h;
    const int version = (p[1] >> 3) & 3; // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
    const int rateIndex = (p[2] >> 2) & 3, bitIndex = p[2] >> 4;
    if (version == 1 || rateIndex == 3 || bitIndex == 0 || bitIndex == 15)
        return h;
    static const int kRates[] = {44100, 48000, 32000};
    static const int kBits1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kBits2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const bool mpeg1 = version == 3;
    h.rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitRate = (mpeg1 ? kBits1 : kBits2)[bitIndex] * 1000;
    h.samples = mpeg1 ? 1152 : 576;
    h.bytes = h.samples / 8 * bitRate / h.rate + ((p[2] >> 1) & 1);
    h.stereo = (p[3] >> 6) != 3;
    return h;
}

} // namespace

Mp3Length mp3Length(const uint8_t* data, size_t size) {
    Mp3Length len;
    for (size_t i = 0; i + 4 <= size;) {
        const FrameHeader h = frameHeader(data + i);
        if (h.bytes < 4) {
            ++i;
            continue;
        }
        if (len.rate == 0) {
            len.rate = h.rate;
            len.stereo = h.stereo;
        }
        // Every frame counts at the first frame's rate, as the decoder plays them.
        len.samples += static_cast<int64_t>(h.samples) * len.rate / h.rate;
        i += static_cast<size_t>(h.bytes);
    }
    return len;
}

int64_t mostOutputFrames(const SoundFormat& format, const uint8_t* data, size_t bytes) {
    const auto n = static_cast<int64_t>(bytes);
    const int64_t ch = format.channels();
    const int rate = format.codedRate();
    // One frame more for what the resampler rounds up.
    switch (format.codec) {
    case SoundFormat::PcmNative:
    case SoundFormat::PcmLittle:
        return toOutputFrames(n / (ch * (format.sixteenBit ? 2 : 1)), rate) + 1;
    case SoundFormat::Adpcm: // two bits a sample at the least
        return toOutputFrames(n * 4 / ch, rate) + 1;
    case SoundFormat::Nelly16k:
    case SoundFormat::Nelly8k:
    case SoundFormat::Nelly: // 256 samples a 64-byte block
        return toOutputFrames(n / 64 * 256, rate) + 1;
    case SoundFormat::Mp3: {
        const Mp3Length len = mp3Length(data, bytes);
        return toOutputFrames(len.samples, len.rate) + 1;
    }
    default:
        return 0;
    }
}

namespace {

// How the movie's bytes become packets.
enum class Packets {
    Fixed,  // whole multiples of a fixed size (PCM frames, Nellymoser blocks)
    Parsed, // FFmpeg's parser finds the frames (MP3)
    Whole,  // each piece is one packet (an ADPCM block, Speex)
};

void quietLibraries() {
    // Damaged sound data is expected; the codecs' complaints would only fill stderr.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace

struct Decoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVCodecParserContext* parser = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    Packets packets = Packets::Whole;
    size_t packetSize = 0; // Packets::Fixed
    size_t unitsPerPacket = 1024;
    std::vector<uint8_t> carry;
    // The parser reads ahead of its input, which must be followed by zeroed padding.
    std::vector<uint8_t> padded;
    // The input the resampler was set up for; a change mid-stream sets it up again.
    int inFormat = -1, inRate = 0, inChannels = 0;

    ~Impl() {
        swr_free(&swr);
        if (parser)
            av_parser_close(parser);
        avcodec_free_context(&ctx);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    // Resamples `count` input frames (none: what the resampler still holds) onto out.
    int convert(const uint8_t** in, int count, std::vector<int16_t>& out) {
        int n = swr_get_out_samples(swr, count);
        if (n <= 0)
            return 0;
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) * 2);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data() + at);
        int got = std::max(0, swr_convert(swr, &dst, n, in, count));
        if (inChannels == 1) {
            // Spread the mono samples out to pairs, from the back so nothing is overwritten.
            int16_t* p = out.data() + at;
            for (int i = got - 1; i >= 0; --i)
                p[2 * i] = p[2 * i + 1] = p[i];
        }
        out.resize(at + static_cast<size_t>(got) * 2);
        return got;
    }

    void drainResampler(std::vector<int16_t>& out) {
        if (!swr)
            return;
        for (int guard = 0; guard < 64; ++guard)
            if (convert(nullptr, 0, out) <= 0)
                break;
    }

    bool setUpResampler(const AVFrame* f, std::vector<int16_t>& out) {
        int channels = f->ch_layout.nb_channels;
        if (swr && f->format == inFormat && f->sample_rate == inRate && channels == inChannels)
            return true;
        drainResampler(out);
        swr_free(&swr);
        if (channels < 1 || channels > 2 || f->sample_rate < 1000 || f->sample_rate > 192000)
            return false;
        AVChannelLayout inLayout, outLayout;
        av_channel_layout_default(&inLayout, channels);
        // Mono stays mono through the resampler and is then doubled: a mono sound plays at its
        // full level in both speakers, not as a centre channel spread over two.
        av_channel_layout_default(&outLayout, channels);
        int r =
            swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, kRate, &inLayout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        if (r < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            return false;
        }
        inFormat = f->format;
        inRate = f->sample_rate;
        inChannels = channels;
        return true;
    }

    void take(std::vector<int16_t>& out) {
        // Bounded: a packet holds at most a few thousand frames of any of these codecs.
        for (int guard = 0; guard < 1 << 20; ++guard) {
            int r = avcodec_receive_frame(ctx, frame);
            if (r < 0)
                break;
            if (frame->nb_samples > 0 && setUpResampler(frame, out))
                convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, out);
            av_frame_unref(frame);
        }
    }

    void send(const uint8_t* data, size_t size, std::vector<int16_t>& out) {
        if (size == 0 || size > static_cast<size_t>(INT32_MAX / 2))
            return;
        // Packets must be padded for the codecs' bit readers.
        if (av_new_packet(packet, static_cast<int>(size)) < 0)
            return;
        std::memcpy(packet->data, data, size);
        if (avcodec_send_packet(ctx, packet) >= 0)
            take(out);
        av_packet_unref(packet);
    }
};

Decoder::Decoder(const SoundFormat& format) : format_(format), d_(std::make_unique<Impl>()) {
    quietLibraries();
    AVCodecID id = AV_CODEC_ID_NONE;
    auto& d = *d_;
    const int channels = format.channels();
    switch (format.codec) {
    case SoundFormat::PcmNative:
    case SoundFormat::PcmLittle:
        id = format.sixteenBit ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_U8;
        d.packets = Packets::Fixed;
        d.packetSize = static_cast<size_t>(channels) * (format.sixteenBit ? 2 : 1);
        break;
    case SoundFormat::Adpcm:
        id = AV_CODEC_ID_ADPCM_SWF;
        break;
    case SoundFormat::Mp3:
        id = AV_CODEC_ID_MP3;
        d.packets = Packets::Parsed;
        break;
    case SoundFormat::Nelly16k:
    case SoundFormat::Nelly8k:
    case SoundFormat::Nelly:
        id = AV_CODEC_ID_NELLYMOSER;
        d.packets = Packets::Fixed;
        d.packetSize = 64;
        break;
    case SoundFormat::Speex:
        id = AV_CODEC_ID_SPEEX;
        break;
    default:
        return;
    }
    const AVCodec* codec =
        id == AV_CODEC_ID_SPEEX ? avcodec_find_decoder_by_name("libspeex") : nullptr;
    if (!codec)
        codec = avcodec_find_decoder(id);
    if (!codec)
        return;
    d.ctx = avcodec_alloc_context3(codec);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.ctx || !d.packet || !d.frame) {
        avcodec_free_context(&d.ctx);
        return;
    }
    d.ctx->sample_rate = format.codedRate();
    av_channel_layout_default(&d.ctx->ch_layout, channels);
    if (d.packets == Packets::Fixed)
        d.ctx->block_align = static_cast<int>(d.packetSize);
    if (avcodec_open2(d.ctx, codec, nullptr) < 0) {
        avcodec_free_context(&d.ctx);
        return;
    }
    if (d.packets == Packets::Parsed)
        d.parser = av_parser_init(id);
}

Decoder::~Decoder() = default;

bool Decoder::ok() const {
    return d_->ctx != nullptr;
}

void Decoder::setFrameBytes(size_t bytes) {
    if (format_.codec != SoundFormat::Speex || bytes == 0)
        return;
    d_->packets = Packets::Fixed;
    d_->packetSize = bytes;
    d_->unitsPerPacket = 1;
}

void Decoder::decode(const uint8_t* data, size_t size, std::vector<int16_t>& out) {
    auto& d = *d_;
    if (!d.ctx || size == 0)
        return;
    switch (d.packets) {
    case Packets::Whole:
        d.send(data, size, out);
        break;
    case Packets::Fixed: {
        // Whole packets of up to 1024 units; a partial unit waits for the next piece.
        const size_t chunk = d.packetSize * d.unitsPerPacket;
        size_t pos = 0;
        if (!d.carry.empty()) {
            size_t need = d.packetSize - d.carry.size() % d.packetSize;
            size_t n = std::min(need, size);
            d.carry.insert(d.carry.end(), data, data + n);
            pos = n;
            if (d.carry.size() % d.packetSize != 0)
                return;
            d.send(d.carry.data(), d.carry.size(), out);
            d.carry.clear();
        }
        while (size - pos >= d.packetSize) {
            size_t n = std::min(chunk, (size - pos) / d.packetSize * d.packetSize);
            d.send(data + pos, n, out);
            pos += n;
        }
        d.carry.assign(data + pos, data + size);
        break;
    }
    case Packets::Parsed: {
        if (!d.parser)
            return;
        d.padded.assign(data, data + size);
        d.padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        data = d.padded.data();
        size_t pos = 0;
        // Each call consumes input or yields a frame, so the loop ends.
        for (int guard = 0; guard < 1 << 22 && pos < size; ++guard) {
            uint8_t* frameData = nullptr;
            int frameSize = 0;
            int used = av_parser_parse2(d.parser, d.ctx, &frameData, &frameSize, data + pos,
                                        static_cast<int>(std::min<size_t>(size - pos, 1 << 20)),
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                break;
            pos += static_cast<size_t>(used);
            if (frameSize > 0)
                d.send(frameData, static_cast<size_t>(frameSize), out);
            else if (used == 0)
                break;
        }
        break;
    }
    }
}

void Decoder::finish(std::vector<int16_t>& out) {
    auto& d = *d_;
    if (!d.ctx)
        return;
    if (d.parser) {
        // The parser holds the last frame until it knows the frame has ended.
        uint8_t* frameData = nullptr;
        int frameSize = 0;
        av_parser_parse2(d.parser, d.ctx, &frameData, &frameSize, nullptr, 0, AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        if (frameSize > 0)
            d.send(frameData, static_cast<size_t>(frameSize), out);
    }
    d.carry.clear();
    if (avcodec_send_packet(d.ctx, nullptr) >= 0)
        d.take(out);
    d.drainResampler(out);
}

} // namespace engine::sound
