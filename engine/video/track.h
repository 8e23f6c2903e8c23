// What a placed video shows: the stream's picture for the frame number its place record's ratio
// names. Moving on decodes the frames in between; jumping decodes from the last key frame at or
// before the target, so any frame is reached however the timeline moves.
#pragma once

#include "engine/swf/video.h"
#include "engine/video/decoder.h"

#include <QImage>

#include <map>
#include <memory>
#include <unordered_map>

namespace engine::video {

class Track {
  public:
    explicit Track(const swf::VideoStreamChar& stream);

    // The picture for frame number `frame`: that of the last frame at or before it that the
    // stream has, or the last good picture when that frame does not decode. Null before the
    // stream's first frame.
    const QImage& pictureAt(int frame);
    // The same, scaled to `size` with bilinear filtering (see Decoder::smoothed).
    const QImage& smoothedAt(int frame, QSize size);

    const swf::VideoStreamChar& stream() const { return stream_; }
    int decodedFrames() const { return decoded_; } // frames fed to the codec, for measuring

  private:
    using Frames = std::map<int, swf::VideoPacket>;
    // Brings the codec to the picture for `frame`; false before the stream's first frame.
    bool seek(int frame);
    // Decodes [from, to); whether any of them gave a picture.
    bool feed(Frames::const_iterator from, Frames::const_iterator to);

    const swf::VideoStreamChar& stream_;
    Decoder decoder_;
    int at_ = -1; // the frame number last shown, which the codec's state follows; -1 none
    int decoded_ = 0;
};

// The tracks of a player's placed videos, kept between frames by the object they belong to;
// a track not asked for in a frame is dropped after it. Their pictures together cover a
// bounded area, so that a movie of many large videos cannot take all memory.
class Tracks {
  public:
    static constexpr int64_t kMaxPixels = int64_t(2) * kMaxFrameSide * kMaxFrameSide;

    // The object's track; null when a new one would pass kMaxPixels (the video is not shown).
    Track* track(const void* object, const swf::VideoStreamChar& stream);
    void endFrame();
    size_t size() const { return tracks_.size(); }

  private:
    struct Entry {
        std::unique_ptr<Track> track;
        bool used = false;
    };
    std::unordered_map<const void*, Entry> tracks_;
    int64_t pixels_ = 0;
};

} // namespace engine::video
