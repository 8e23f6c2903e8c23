// Embedded video: streams coded by FFmpeg's encoders at test time, put into movies with the SWF
// writer, and checked where they show on stage.
#include "engine/engine.h"
#include "engine/swf/filters.h"
#include "engine/swf/movie_data.h"
#include "engine/video/track.h"
#include "tests/support/swf_writer.h"
#include "tests/support/video_clips.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>
#include <random>

namespace {

using clips::CodedFrame;

constexpr QSize kStage(100, 100);
const QTransform kAt = QTransform::fromTranslate(20 * 20, 30 * 20); // the video at (20, 30)

struct App : ::testing::Environment {
    void SetUp() override {
        static int argc = 1;
        static char name[] = "video_tests";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    QGuiApplication* app = nullptr;
};
const auto* const app = ::testing::AddGlobalTestEnvironment(new App);

QImage frame(const engine::Player& p, engine::Quality q = engine::Quality::Low) {
    engine::ViewOptions view;
    view.quality = q;
    return p.renderImage(kStage, view).convertToFormat(QImage::Format_ARGB32);
}

bool near(QRgb a, QRgb b, int tol) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}

#define EXPECT_COLOR(img, x, y, want, tol)                                                         \
    EXPECT_TRUE(near((img).pixel(x, y), (want), tol))                                              \
        << "at " << (x) << "," << (y) << ": " << std::hex << (img).pixel(x, y) << " wanted "       \
        << (want)

// Left half red, right half blue.
QImage halves(QSize size) {
    QImage img = clips::solid(size, Qt::red);
    QPainter p(&img);
    p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()),
               Qt::blue);
    return img;
}

struct Codec {
    const char* encoder;
    int id;
    int tolerance; // what the codec's colour coding may change
    // FFmpeg's screen video 2 encoder writes inter frames its own decoder does not read back,
    // so every frame is a key frame there.
    int maxKeyInterval = 1000;
};
const Codec kCodecs[] = {
    {"flv", swfw::video::SorensonH263, 14},
    {"flashsv", swfw::video::ScreenVideo, 0},
    {"flashsv2", swfw::video::ScreenVideo2, 0, 1},
};

// A movie whose video `stream` is placed at depth 1 on frame 0; its frame n shows video frame
// n (the ratio) and carries coded frame n when there is one.
struct VideoMovie {
    swfw::Movie movie{10, kStage, 30};
    int stream = 0;

    VideoMovie(int codec, QSize size, const std::vector<CodedFrame>& frames, int timelineFrames,
               swfw::VideoStreamDesc desc = {}) {
        movie.setBackground(qRgb(255, 255, 255));
        desc.codec = codec;
        desc.size = size;
        desc.frameCount = static_cast<int>(frames.size());
        stream = movie.defineVideoStream(desc);
        for (int f = 0; f < timelineFrames; ++f) {
            if (f == 0)
                movie.place({.depth = 1, .character = stream, .matrix = kAt, .ratio = 0});
            else
                movie.place({.depth = 1, .move = true, .ratio = f});
            if (f < static_cast<int>(frames.size()))
                movie.videoFrame(stream, f, frames[static_cast<size_t>(f)].data);
            movie.showFrame();
        }
    }
    std::shared_ptr<const engine::Movie> load() const {
        return engine::Movie::fromBytes(movie.bytes());
    }
};

TEST(EmbeddedVideo, EveryCodecWithAnEncoderShowsItsPictureWhereItIsPlaced) {
    for (const Codec& c : kCodecs) {
        SCOPED_TRACE(c.encoder);
        auto coded = clips::encode(c.encoder, {halves({48, 32})});
        ASSERT_EQ(coded.size(), 1u);
        VideoMovie m(c.id, {48, 32}, coded, 1);
        engine::Player player(m.load());
        const QImage img = frame(player);
        EXPECT_COLOR(img, 20 + 10, 30 + 16, qRgb(255, 0, 0), c.tolerance);
        EXPECT_COLOR(img, 20 + 38, 30 + 16, qRgb(0, 0, 255), c.tolerance);
        // Exactly the declared rectangle, nothing around it.
        EXPECT_COLOR(img, 19, 40, qRgb(255, 255, 255), 0);
        EXPECT_COLOR(img, 20 + 48, 40, qRgb(255, 255, 255), 0);
        EXPECT_COLOR(img, 40, 29, qRgb(255, 255, 255), 0);
        EXPECT_COLOR(img, 40, 30 + 32, qRgb(255, 255, 255), 0);
    }
}

TEST(EmbeddedVideo, EachFrameShowsTheVideoFrameItsRatioNamesAndKeepsTheLastPicture) {
    const std::vector<QImage> pictures = {clips::solid({32, 32}, Qt::red),
                                          clips::solid({32, 32}, Qt::green),
                                          clips::solid({32, 32}, Qt::blue)};
    for (const Codec& c : kCodecs) {
        SCOPED_TRACE(c.encoder);
        VideoMovie m(c.id, {32, 32}, clips::encode(c.encoder, pictures, c.maxKeyInterval), 5);
        engine::Player player(m.load());
        const QRgb want[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 255),
                             qRgb(0, 0, 255)};
        for (int f = 0; f < 5; ++f) {
            SCOPED_TRACE(f);
            EXPECT_COLOR(frame(player), 36, 46, want[f], c.tolerance);
            player.forward();
        }
    }
}

TEST(EmbeddedVideo, ARatioBeforeTheFirstVideoFrameShowsNothingAndGapsKeepTheFrameBefore) {
    auto coded = clips::encode(
        "flashsv", {clips::solid({32, 32}, Qt::red), clips::solid({32, 32}, Qt::green)});
    swfw::Movie m(10, kStage, 30);
    m.setBackground(qRgb(255, 255, 255));
    const int id = m.defineVideoStream({.codec = swfw::video::ScreenVideo, .size = {32, 32}});
    m.videoFrame(id, 2, coded[0].data); // numbered 2 and 5: none before 2, a gap between
    m.videoFrame(id, 5, coded[1].data);
    for (int f = 0; f < 7; ++f) {
        if (f == 0)
            m.place({.depth = 1, .character = id, .matrix = kAt, .ratio = 0});
        else
            m.place({.depth = 1, .move = true, .ratio = f});
        m.showFrame();
    }
    engine::Player player(engine::Movie::fromBytes(m.bytes()));
    const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    const QRgb want[] = {white, white, red, red, red, green, green};
    for (int f = 0; f < 7; ++f) {
        SCOPED_TRACE(f);
        EXPECT_COLOR(frame(player), 36, 46, want[f], 0);
        player.forward();
    }
}

// Seeking lands on the picture that playing through gives, backwards and forwards, across
// key frames and between them.
TEST(EmbeddedVideo, SeekingShowsWhatPlayingThroughShows) {
    constexpr int kFrames = 40;
    std::vector<QImage> pictures;
    for (int i = 0; i < kFrames; ++i)
        pictures.push_back(clips::moving({64, 48}, i));
    for (const Codec& c : kCodecs) {
        SCOPED_TRACE(c.encoder);
        auto coded = clips::encode(c.encoder, pictures, std::min(10, c.maxKeyInterval));
        ASSERT_EQ(coded.size(), size_t(kFrames));
        VideoMovie m(c.id, {64, 48}, coded, kFrames);
        auto movie = m.load();
        std::vector<QImage> played;
        {
            engine::Player player(movie);
            for (int f = 0; f < kFrames; ++f) {
                played.push_back(frame(player));
                player.forward();
            }
        }
        // Consecutive frames differ, so landing one off would show.
        EXPECT_NE(played[24], played[25]);
        engine::Player player(movie);
        for (int target : {25, 7, 33, 30, 31, 9, 39, 0, 10, 19}) {
            SCOPED_TRACE(target);
            player.gotoFrame(target);
            EXPECT_EQ(frame(player), played[static_cast<size_t>(target)]);
        }
    }
}

TEST(EmbeddedVideo, DamagedFramesKeepTheLastGoodPicture) {
    auto coded = clips::encode("flv",
                               {clips::solid({32, 32}, Qt::red), clips::solid({32, 32}, Qt::green),
                                clips::solid({32, 32}, Qt::blue)},
                               1);
    ASSERT_EQ(coded.size(), 3u);
    const QByteArray garbage(40, '\x5a');
    std::vector<CodedFrame> frames = {
        coded[0],
        {coded[1].data.left(6), true}, // cut off inside its header
        {garbage, false},              // no picture at all
        {QByteArray(), false},         // empty
        coded[2],
    };
    VideoMovie m(swfw::video::SorensonH263, {32, 32}, frames, 5);
    engine::Player player(m.load());
    const QRgb want[] = {qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(255, 0, 0),
                         qRgb(0, 0, 255)};
    for (int f = 0; f < 5; ++f) {
        SCOPED_TRACE(f);
        EXPECT_COLOR(frame(player), 36, 46, want[f], 14);
        player.forward();
    }
    // Seeking back onto a damaged frame shows the good one before it.
    player.gotoFrame(2);
    EXPECT_COLOR(frame(player), 36, 46, qRgb(255, 0, 0), 14);
}

TEST(EmbeddedVideo, FramesLargerThanTheStreamDeclaresOrTheLimitAreRefused) {
    auto big = clips::encode("flv", {clips::solid({64, 64}, Qt::green)});
    auto small = clips::encode("flv", {clips::solid({32, 32}, Qt::red)});
    {
        // A good frame, then one twice the declared size: the good picture stays.
        VideoMovie m(swfw::video::SorensonH263, {32, 32}, {small[0], big[0]}, 2);
        engine::Player player(m.load());
        player.forward();
        const QImage img = frame(player);
        EXPECT_COLOR(img, 36, 46, qRgb(255, 0, 0), 14);
        EXPECT_COLOR(img, 20 + 40, 30 + 40, qRgb(255, 255, 255), 0);
    }
    {
        // Declared wider than the limit; the frame itself is too.
        const QSize wideSize(engine::video::kMaxFrameSide + 16, 16);
        auto wide = clips::encode("flv", {clips::solid(wideSize, Qt::green)});
        ASSERT_EQ(wide.size(), 1u);
        VideoMovie m(swfw::video::SorensonH263, wideSize, wide, 1);
        engine::Player player(m.load());
        EXPECT_COLOR(frame(player), 40, 38, qRgb(255, 255, 255), 0);
    }
}

TEST(EmbeddedVideo, ManyLargeVideosAtOnceShowOnlyWhatTheirBudgetHolds) {
    using engine::video::kMaxFrameSide;
    engine::swf::VideoStreamChar big, small;
    big.width = big.height = kMaxFrameSide;
    small.width = small.height = 64;
    engine::video::Tracks tracks;
    int objects[4] = {};
    EXPECT_TRUE(tracks.track(&objects[0], big));
    EXPECT_TRUE(tracks.track(&objects[1], big));
    EXPECT_FALSE(tracks.track(&objects[2], small));
    EXPECT_TRUE(tracks.track(&objects[0], big)); // an object keeps the track it has
    tracks.endFrame();
    tracks.track(&objects[0], big);
    tracks.endFrame(); // objects[1] was not drawn: its track goes, and its share with it
    EXPECT_TRUE(tracks.track(&objects[3], small));
    EXPECT_EQ(tracks.size(), 2u);
}

TEST(EmbeddedVideo, FramesOfNoStreamAreSkipped) {
    auto coded = clips::encode("flashsv", {clips::solid({32, 32}, Qt::red)});
    swfw::Movie m(10, kStage, 30);
    m.setBackground(qRgb(255, 255, 255));
    const int shape = m.defineShape([] {
        swfw::Shape s;
        s.rectangle(QRect(0, 0, 200, 200), s.addFill(swfw::FillStyle::solid(qRgb(0, 0, 0))));
        return s;
    }());
    const int id = m.defineVideoStream({.codec = swfw::video::ScreenVideo, .size = {32, 32}});
    m.videoFrame(999, 0, coded[0].data);   // no such character
    m.videoFrame(shape, 0, coded[0].data); // not a stream
    m.videoFrame(id, 0, coded[0].data);
    m.place({.depth = 1, .character = id, .matrix = kAt});
    m.showFrame();
    auto movie = engine::Movie::fromBytes(m.bytes());
    engine::Player player(movie);
    EXPECT_COLOR(frame(player), 36, 46, qRgb(255, 0, 0), 0);
    const auto* stream = std::get_if<engine::swf::VideoStreamChar>(movie->data().character(id));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->frames.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<engine::swf::ShapeChar>(*movie->data().character(shape)));
}

TEST(EmbeddedVideo, APictureSmallerThanDeclaredIsStretchedOverTheDeclaredSize) {
    auto coded = clips::encode("flashsv", {halves({16, 16})});
    VideoMovie m(swfw::video::ScreenVideo, {48, 32}, coded, 1);
    engine::Player player(m.load());
    const QImage img = frame(player);
    EXPECT_COLOR(img, 20 + 2, 30 + 2, qRgb(255, 0, 0), 0);
    EXPECT_COLOR(img, 20 + 22, 30 + 30, qRgb(255, 0, 0), 0);
    EXPECT_COLOR(img, 20 + 26, 30 + 2, qRgb(0, 0, 255), 0);
    EXPECT_COLOR(img, 20 + 46, 30 + 30, qRgb(0, 0, 255), 0);
}

// The video is a display object like the others: matrix, colour transform, blend mode, masks.
TEST(EmbeddedVideo, TakesTheObjectsMatrixColourTransformBlendModeAndMasks) {
    auto coded = clips::encode("flashsv", {halves({32, 32})});
    swfw::Movie m(10, kStage, 30);
    m.setBackground(qRgb(255, 255, 255));
    const int id = m.defineVideoStream({.codec = swfw::video::ScreenVideo, .size = {32, 32}});
    m.videoFrame(id, 0, coded[0].data);
    // Scaled by two at (10, 10), its red turned to yellow by adding green.
    swfw::ColorTransform cx;
    cx.add[1] = 255;
    m.place({.depth = 2,
             .character = id,
             .matrix = QTransform::fromScale(2, 2) * QTransform::fromTranslate(200, 200),
             .cxform = cx});
    // A second copy, masked to its top half by a shape, inverting what lies under it.
    swfw::Shape s;
    s.rectangle(QRect(0, 0, 32 * 20, 16 * 20), s.addFill(swfw::FillStyle::solid(qRgb(0, 0, 0))));
    const int maskShape = m.defineShape(s);
    m.place({.depth = 3,
             .character = maskShape,
             .matrix = QTransform::fromTranslate(0, 80 * 20),
             .clipDepth = 4});
    m.place({.depth = 4,
             .character = id,
             .matrix = QTransform::fromTranslate(0, 80 * 20),
             .blendMode = static_cast<int>(engine::swf::BlendMode::Invert)});
    m.showFrame();
    engine::Player player(engine::Movie::fromBytes(m.bytes()));
    const QImage img = frame(player);
    EXPECT_COLOR(img, 10 + 16, 10 + 32, qRgb(255, 255, 0), 0);   // red half, tinted
    EXPECT_COLOR(img, 10 + 48, 10 + 32, qRgb(0, 255, 255), 0);   // blue half, tinted
    EXPECT_COLOR(img, 10 + 66, 10 + 32, qRgb(255, 255, 255), 0); // past the scaled width
    EXPECT_COLOR(img, 8, 88, qRgb(0, 0, 0), 0);                  // white inverted, masked in
    EXPECT_COLOR(img, 8, 99, qRgb(255, 255, 255), 0);            // below the mask
}

TEST(EmbeddedVideo, AVideoMasksByItsRectangle) {
    auto coded = clips::encode("flashsv", {clips::solid({32, 32}, Qt::red)});
    swfw::Movie m(10, kStage, 30);
    m.setBackground(qRgb(255, 255, 255));
    const int id = m.defineVideoStream({.codec = swfw::video::ScreenVideo, .size = {32, 32}});
    m.videoFrame(id, 0, coded[0].data);
    swfw::Shape s;
    s.rectangle(QRect(0, 0, 2000, 2000), s.addFill(swfw::FillStyle::solid(qRgb(0, 0, 255))));
    const int cover = m.defineShape(s);
    m.place({.depth = 1, .character = id, .matrix = kAt, .clipDepth = 2});
    m.place({.depth = 2, .character = cover});
    m.showFrame();
    engine::Player player(engine::Movie::fromBytes(m.bytes()));
    const QImage img = frame(player);
    EXPECT_COLOR(img, 36, 46, qRgb(0, 0, 255), 0);
    EXPECT_COLOR(img, 10, 10, qRgb(255, 255, 255), 0);
}

TEST(EmbeddedVideo, SmoothingFollowsTheStreamsFlagAtHighQuality) {
    auto coded = clips::encode("flashsv", {halves({16, 16})});
    auto boundaryColours = [&](bool smoothing, engine::Quality q) {
        swfw::VideoStreamDesc desc;
        desc.smoothing = smoothing;
        swfw::Movie m(10, kStage, 30);
        const int id = m.defineVideoStream(
            {.codec = swfw::video::ScreenVideo, .size = {16, 16}, .smoothing = smoothing});
        m.videoFrame(id, 0, coded[0].data);
        m.place({.depth = 1, .character = id, .matrix = QTransform::fromScale(5, 5)});
        m.showFrame();
        engine::Player player(engine::Movie::fromBytes(m.bytes()));
        const QImage img = frame(player, q);
        int mixed = 0; // neither red nor blue along a row across the boundary
        for (int x = 0; x < 80; ++x) {
            const QRgb c = img.pixel(x, 40);
            mixed += !near(c, qRgb(255, 0, 0), 2) && !near(c, qRgb(0, 0, 255), 2);
        }
        return mixed;
    };
    EXPECT_GT(boundaryColours(true, engine::Quality::High), 2);
    EXPECT_EQ(boundaryColours(false, engine::Quality::High), 0);
    EXPECT_EQ(boundaryColours(true, engine::Quality::Low), 0);

    // Smoothed, scaled and moved, it still covers exactly its declared rectangle.
    swfw::Movie moved(10, kStage, 30);
    moved.setBackground(qRgb(255, 255, 255));
    const int id = moved.defineVideoStream(
        {.codec = swfw::video::ScreenVideo, .size = {16, 16}, .smoothing = true});
    moved.videoFrame(id, 0, coded[0].data);
    moved.place({.depth = 1,
                 .character = id,
                 .matrix = QTransform::fromScale(3, 2) * QTransform::fromTranslate(200, 400)});
    moved.showFrame();
    engine::Player player(engine::Movie::fromBytes(moved.bytes()));
    const QImage img = frame(player, engine::Quality::High);
    EXPECT_COLOR(img, 10, 20, qRgb(255, 0, 0), 2);
    EXPECT_COLOR(img, 9, 30, qRgb(255, 255, 255), 0);
    EXPECT_COLOR(img, 10 + 47, 20 + 31, qRgb(0, 0, 255), 2);
    EXPECT_COLOR(img, 10 + 48, 30, qRgb(255, 255, 255), 0);
    EXPECT_COLOR(img, 30, 20 + 32, qRgb(255, 255, 255), 0);
}

TEST(EmbeddedVideo, DeblockingFollowsTheStreamOrElseThePacket) {
    // A coarse picture with hard block edges: deblocking changes it.
    QImage picture(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb((x * 4 + y * 2) & 0xff, (x * 3) & 0xff, (y * 4) & 0xff));
    auto coded = clips::encode("flv", {picture}, 12, 31);
    ASSERT_EQ(coded.size(), 1u);
    // The same packet asking for no deblocking: the flag follows the 64x64 size fields.
    CodedFrame plain = coded[0];
    constexpr int kFlagBit = 17 + 5 + 8 + 3 + 16 + 2;
    plain.data[kFlagBit / 8] = static_cast<char>(plain.data[kFlagBit / 8] ^ (0x80 >> kFlagBit % 8));
    ASSERT_TRUE(engine::swf::readH263Header(coded[0].data)->deblocking);
    ASSERT_FALSE(engine::swf::readH263Header(plain.data)->deblocking);
    auto draw = [&](const CodedFrame& f, int deblocking) {
        swfw::VideoStreamDesc desc;
        desc.deblocking = deblocking;
        VideoMovie m(swfw::video::SorensonH263, {64, 64}, {f}, 1, desc);
        engine::Player player(m.load());
        return frame(player);
    };
    const QImage on = draw(coded[0], 2), off = draw(coded[0], 1);
    EXPECT_NE(on, off);
    EXPECT_EQ(draw(plain, 2), on); // the stream's level overrides the packet
    EXPECT_EQ(draw(plain, 1), off);
    EXPECT_EQ(draw(coded[0], 0), on); // level 0 leaves it to the packet
    EXPECT_EQ(draw(plain, 0), off);
}

TEST(EmbeddedVideo, KeyFramesAreFoundInEachCodecsOwnHeader) {
    std::vector<QImage> pictures;
    for (int i = 0; i < 12; ++i)
        pictures.push_back(clips::moving({64, 48}, i));
    for (const Codec& c : kCodecs) {
        SCOPED_TRACE(c.encoder);
        auto coded = clips::encode(c.encoder, pictures, 5);
        ASSERT_EQ(coded.size(), 12u);
        for (size_t i = 0; i < coded.size(); ++i)
            EXPECT_EQ(engine::swf::isVideoKeyFrame(c.id, coded[i].data), coded[i].key) << i;
    }
    EXPECT_FALSE(engine::swf::isVideoKeyFrame(swfw::video::SorensonH263, QByteArray(3, 0)));
    EXPECT_TRUE(engine::swf::isVideoKeyFrame(swfw::video::Vp6, QByteArray(1, '\x10')));
    EXPECT_FALSE(engine::swf::isVideoKeyFrame(swfw::video::Vp6, QByteArray(1, '\x90')));
    EXPECT_TRUE(engine::swf::isVideoKeyFrame(swfw::video::Vp6Alpha, QByteArray("\0\0\1\x10", 4)));
    EXPECT_FALSE(engine::swf::isVideoKeyFrame(swfw::video::Vp6Alpha, QByteArray(2, 0)));
}

} // namespace

namespace {

// Damaged streams of every codec, VP6 ones included, played through and sought about: each
// frame is drawn or skipped, never read past.
TEST(EmbeddedVideo, FlippedBytesInEveryCodecNeverBreakPlaying) {
    std::vector<QImage> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.push_back(clips::moving({48, 32}, i));
    std::mt19937 random(11);
    struct Source {
        int codec;
        std::vector<CodedFrame> frames;
    };
    std::vector<Source> sources;
    for (const Codec& c : kCodecs)
        sources.push_back({c.id, clips::encode(c.encoder, pictures, 3)});
    // VP6 has no encoder: key-frame-looking noise for its two forms.
    for (int codec : {swfw::video::Vp6, swfw::video::Vp6Alpha}) {
        Source s{codec, {}};
        for (int i = 0; i < 8; ++i) {
            QByteArray noise(200, '\0');
            for (char& b : noise)
                b = static_cast<char>(random());
            noise[codec == swfw::video::Vp6 ? 0 : 3] = static_cast<char>(i % 3 == 0 ? 0x20 : 0xa0);
            s.frames.push_back({noise, i % 3 == 0});
        }
        sources.push_back(s);
    }
    for (const Source& s : sources) {
        SCOPED_TRACE(s.codec);
        for (int round = 0; round < 6; ++round) {
            std::vector<CodedFrame> frames = s.frames;
            for (CodedFrame& f : frames)
                for (int k = 0; k < 3 && !f.data.isEmpty(); ++k)
                    f.data[static_cast<qsizetype>(random() % f.data.size())] ^=
                        static_cast<char>(1 << (random() % 8));
            if (round % 2)
                frames[2].data.chop(frames[2].data.size() / 2);
            VideoMovie m(s.codec, {48, 32}, frames, 8);
            engine::Player player(m.load());
            for (int f = 0; f < 8; ++f) {
                (void)frame(player);
                player.forward();
            }
            for (int target : {2, 7, 0, 5}) {
                player.gotoFrame(target);
                (void)frame(player);
            }
        }
    }
}

} // namespace
