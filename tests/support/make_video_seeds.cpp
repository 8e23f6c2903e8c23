// Writes the movie fuzz target's video seeds under fuzz/seeds/movie: small streams of every
// codec FFmpeg can code, key and inter frames, with seeks back and forth on their timelines.
// Run by hand after changing it: zep_make_video_seeds SOURCE_DIR
#include "tests/support/swf_writer.h"
#include "tests/support/video_clips.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>

namespace {

QByteArray seed(const char* encoder, int codec, int keyInterval, bool alsoBad) {
    std::vector<QImage> pictures;
    for (int i = 0; i < 6; ++i)
        pictures.push_back(clips::moving({32, 24}, i));
    auto coded = clips::encode(encoder, pictures, keyInterval, 8);
    swfw::Movie m(8, {40, 30}, 12);
    const int id = m.defineVideoStream(
        {.codec = codec, .frameCount = 6, .size = {32, 24}, .deblocking = 2, .smoothing = true});
    for (int f = 0; f < static_cast<int>(coded.size()); ++f) {
        if (f == 0)
            m.place({.depth = 1, .character = id, .matrix = QTransform::fromScale(1.2, 1.2)});
        else
            m.place({.depth = 1, .move = true, .ratio = f});
        m.videoFrame(id, f, coded[static_cast<size_t>(f)].data);
        if (alsoBad && f == 3)
            m.videoFrame(id + 1, f, coded[static_cast<size_t>(f)].data); // no such stream
        m.showFrame();
    }
    swfw::Actions back;
    back.gotoFrame(1).play();
    m.doAction(back);
    m.showFrame();
    return m.bytes();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zep_make_video_seeds SOURCE_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/fuzz/seeds/movie";
    QDir().mkpath(dir);
    struct {
        const char* name;
        const char* encoder;
        int codec;
        int keyInterval;
    } const seeds[] = {
        {"video-h263", "flv", swfw::video::SorensonH263, 3},
        {"video-screen", "flashsv", swfw::video::ScreenVideo, 3},
        {"video-screen2", "flashsv2", swfw::video::ScreenVideo2, 1},
    };
    for (const auto& s : seeds) {
        QSaveFile f(dir + "/" + s.name);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(seed(s.encoder, s.codec, s.keyInterval, true)) < 0 || !f.commit())
            return 1;
    }
    return 0;
}
