// Embedded video as movies store it: a stream's definition (DefineVideoStream) and its coded
// frames (VideoFrame), kept by frame number. Decoding is the video stage's business.
#pragma once

#include "engine/swf/reader.h"

#include <QByteArray>

#include <map>
#include <optional>

namespace engine::swf {

enum class VideoCodec {
    SorensonH263 = 2,
    ScreenVideo = 3,
    Vp6 = 4,
    Vp6Alpha = 5,
    ScreenVideo2 = 6,
};

struct VideoPacket {
    QByteArray data;  // the frame as coded, after the stream id and frame number
    bool key = false; // decodable without the frames before it
};

struct VideoStreamChar {
    int frameCount = 0; // as declared
    int width = 0;      // pixels, as declared
    int height = 0;
    // 0 as each packet says, 1 off, 2 and up on (the higher levels add deringing)
    int deblocking = 0;
    bool smoothing = false;
    int codec = 0;                     // a VideoCodec value, or an unknown one
    std::map<int, VideoPacket> frames; // by frame number; the first VideoFrame of a number wins

    bool knownCodec() const { return codec >= 2 && codec <= 6; }
};

// The start of a Sorenson H.263 picture.
struct H263Header {
    int width = 0, height = 0;
    int type = 0; // 0 intra, 1 inter, 2 disposable inter
    bool deblocking = false;
    int quantizer = 0; // 1..31
};
std::optional<H263Header> readH263Header(const QByteArray& data);

// DefineVideoStream after the character id.
VideoStreamChar readVideoStream(Reader& body);
// Whether a coded frame of the codec stands on its own (an intra picture, or a screen video
// frame that carries every block). Damaged or short data is not a key frame.
bool isVideoKeyFrame(int codec, const QByteArray& data);

} // namespace engine::swf
