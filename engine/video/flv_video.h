// The pictures of an FLV file's video tags: each tag's codec byte picks the decoder (the
// video stage's, as for embedded streams), VP6 tags' crop byte trims the picture. Damaged tags
// keep the last good picture.
#pragma once

#include "engine/video/decoder.h"

#include <QByteArray>
#include <QImage>

#include <memory>

namespace engine::video {

class FlvVideo {
  public:
    // A video tag's data (the codec byte first); false when it gave no new picture.
    bool feed(const QByteArray& tag);
    // Forgets the decoded frames before decoding again from a key frame.
    void restart();
    void reset();
    // The last good picture; null before one.
    const std::shared_ptr<const QImage>& picture() const { return picture_; }
    int pictures() const { return pictures_; } // how many decoded so far

    // Whether a video tag stands on its own.
    static bool isKeyFrame(const QByteArray& tag);

  private:
    std::unique_ptr<Decoder> decoder_;
    int codec_ = -1;
    std::shared_ptr<const QImage> picture_;
    int pictures_ = 0;
};

} // namespace engine::video
