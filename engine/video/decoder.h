// One embedded video stream's coded frames to pictures. The codecs are FFmpeg's and the colour
// conversion is libswscale's; this only feeds them the movie's packets and keeps the last
// picture that decoded cleanly.
#pragma once

#include "engine/swf/video.h"

#include <QImage>

#include <memory>

namespace engine::video {

// No frame wider or taller than this is decoded, whatever its stream declares.
constexpr int kMaxFrameSide = 4096;

class Decoder {
  public:
    explicit Decoder(const swf::VideoStreamChar& stream);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // False when the codec is unknown or cannot be opened: the stream shows nothing.
    bool ok() const;

    // Decodes the next coded frame. False when it is damaged, yields no picture, or is larger
    // than its stream declares (or than kMaxFrameSide): the last good picture then stays.
    bool decode(const QByteArray& data);
    // Forgets the frames decoded so far, before decoding again from a key frame. The last
    // good picture stays until a new one decodes.
    void restart();

    // The last good picture, premultiplied ARGB32, cut to the stream's declared size where the
    // codec codes whole macroblocks; null before any frame decoded. Converted on first use, so
    // frames passed over while seeking cost no conversion.
    const QImage& picture();
    // The same picture scaled to `size` with bilinear filtering, for smoothed video on a
    // device that neither rotates nor skews it; kept while the picture and size stay.
    const QImage& smoothed(QSize size);

  private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace engine::video
