#include "engine/video/flv_video.h"

#include "engine/swf/video.h"

#include <algorithm>

namespace engine::video {

bool FlvVideo::isKeyFrame(const QByteArray& tag) {
    return !tag.isEmpty() && (static_cast<uint8_t>(tag[0]) >> 4) == 1;
}

bool FlvVideo::feed(const QByteArray& tag) {
    if (tag.isEmpty())
        return false;
    const auto head = static_cast<uint8_t>(tag[0]);
    const int codec = head & 0x0f;
    if (head >> 4 == 5)
        return false; // a command frame: no picture
    if (!decoder_ || codec != codec_) {
        // The file declares no size: frames up to the largest any stream may have.
        swf::VideoStreamChar stream;
        stream.codec = codec;
        stream.width = kMaxFrameSide;
        stream.height = kMaxFrameSide;
        decoder_ = std::make_unique<Decoder>(stream);
        codec_ = codec;
    }
    if (!decoder_->ok())
        return false;
    const bool vp6 = codec == int(swf::VideoCodec::Vp6) || codec == int(swf::VideoCodec::Vp6Alpha);
    const qsizetype skip = vp6 ? 2 : 1;
    if (tag.size() <= skip)
        return false;
    // VP6 codes whole macroblocks; the byte after the codec's says how much to cut.
    const int cutX = vp6 ? static_cast<uint8_t>(tag[1]) >> 4 : 0;
    const int cutY = vp6 ? static_cast<uint8_t>(tag[1]) & 0x0f : 0;
    if (!decoder_->decode(tag.mid(skip)))
        return false;
    QImage pic = decoder_->picture();
    if (pic.isNull())
        return false;
    if (cutX || cutY)
        pic = pic.copy(0, 0, std::max(1, pic.width() - cutX), std::max(1, pic.height() - cutY));
    picture_ = std::make_shared<const QImage>(std::move(pic));
    ++pictures_;
    return true;
}

void FlvVideo::restart() {
    if (decoder_)
        decoder_->restart();
}

void FlvVideo::reset() {
    decoder_.reset();
    codec_ = -1;
    picture_.reset();
}

} // namespace engine::video
