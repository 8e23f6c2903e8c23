// Reading movies: the three header kinds, frame counts, and damaged input.
#include "engine_test_util.h"
#include "tests/support/corpus.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <lzma.h>

using engine::Compression;
using engine::Movie;
using engine::MovieError;

namespace {

QByteArray simpleMovie(swfw::Movie::Compression c = swfw::Movie::Compression::None) {
    swfw::Movie m(8, {120, 90}, 12.5, c);
    m.setBackground(qRgb(10, 20, 30));
    int id = enginetest::square(m, 10, qRgb(255, 0, 0));
    m.place({.depth = 1, .character = id});
    m.showFrame();
    m.showFrame();
    m.showFrame();
    return m.bytes();
}

// The uncompressed movie turned into ZWS: LZMA data after the 4-byte compressed length and
// the five property bytes.
QByteArray toZws(const QByteArray& fws) {
    lzma_stream zs = LZMA_STREAM_INIT;
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    EXPECT_EQ(lzma_alone_encoder(&zs, &opt), LZMA_OK);
    QByteArray out(fws.size() + 1024, '\0');
    zs.next_in = reinterpret_cast<const uint8_t*>(fws.constData()) + 8;
    zs.avail_in = static_cast<size_t>(fws.size()) - 8;
    zs.next_out = reinterpret_cast<uint8_t*>(out.data());
    zs.avail_out = static_cast<size_t>(out.size());
    EXPECT_EQ(lzma_code(&zs, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(static_cast<qsizetype>(zs.total_out));
    lzma_end(&zs);
    // .lzma: 5 property bytes, 8 size bytes, data.
    QByteArray data = out.mid(13);
    QByteArray z = fws.left(8);
    z[0] = 'Z';
    quint32 n = static_cast<quint32>(data.size());
    for (int i = 0; i < 4; ++i)
        z.append(static_cast<char>(n >> (8 * i)));
    z.append(out.left(5));
    z.append(data);
    return z;
}

} // namespace

TEST(MovieLoad, HeaderOfEachCompression) {
    const QByteArray fws = simpleMovie();
    const QByteArray cws = simpleMovie(swfw::Movie::Compression::Zlib);
    const QByteArray zws = toZws(fws);
    struct Case {
        const char* name;
        QByteArray bytes;
        Compression kind;
    } cases[] = {{"FWS", fws, Compression::None},
                 {"CWS", cws, Compression::Zlib},
                 {"ZWS", zws, Compression::Lzma}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = Movie::fromBytes(c.bytes);
        const auto& info = movie->info();
        EXPECT_EQ(info.compression, c.kind);
        EXPECT_EQ(info.version, 8);
        EXPECT_EQ(info.fileLength, static_cast<quint32>(fws.size()));
        EXPECT_EQ(info.frameRect, QRectF(0, 0, 120, 90));
        EXPECT_DOUBLE_EQ(info.frameRate, 12.5);
        EXPECT_EQ(info.frameCount, 3);
        EXPECT_EQ(movie->totalFrames(), 3);
        EXPECT_EQ(movie->backgroundColor(), QColor(10, 20, 30));
    }
}

TEST(MovieLoad, RejectsWhatIsNotAMovie) {
    const QByteArray good = simpleMovie();
    const QByteArray cws = simpleMovie(swfw::Movie::Compression::Zlib);
    QByteArray badZlib = cws.left(8) + QByteArray(40, 'x');
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("FWS"), QByteArray("GIF89a.........."), good.left(9), badZlib}) {
        EXPECT_THROW(Movie::fromBytes(bytes), MovieError) << bytes.toHex().toStdString();
    }
}

TEST(MovieLoad, TruncatedMovieKeepsWholeFrames) {
    const QByteArray good = simpleMovie();
    // Every cut either fails cleanly or yields a movie with at least one frame.
    for (int cut = 0; cut < good.size(); ++cut) {
        try {
            auto movie = Movie::fromBytes(good.left(cut));
            engine::Player p(movie, true);
            p.advance();
            EXPECT_GE(p.totalFrames(), 1);
            (void)enginetest::frame(p, QSize(12, 9));
        } catch (const MovieError&) {
        }
    }
}

TEST(MovieLoad, LyingLengthsAreBounded) {
    // A CWS header that claims 4 GB must not make the loader reserve it.
    QByteArray cws = simpleMovie(swfw::Movie::Compression::Zlib);
    cws[4] = cws[5] = cws[6] = cws[7] = '\xff';
    auto movie = Movie::fromBytes(cws);
    EXPECT_EQ(movie->totalFrames(), 3);
}

// A file that stops early loads what came whole and says where it stopped: the tag cut short,
// or the place between tags where the End tag should have been.
TEST(MovieLoad, AMovieThatEndsEarlySaysWhere) {
    const QByteArray whole = simpleMovie();
    // Header 20 bytes, FileAttributes 6, SetBackgroundColor 5, DefineShape, PlaceObject2,
    // three ShowFrames, End.
    const struct {
        qsizetype size;
        int tag, code, frame;
    } cases[] = {
        {21, 1, -1, 0},               // one byte of the first tag's header
        {28, 2, 9, 0},                // inside SetBackgroundColor
        {whole.size() - 2, 8, -1, 3}, // all but the End tag
        {whole.size() - 4, 7, -1, 2}, // nor the last ShowFrame
    };
    EXPECT_FALSE(Movie::fromBytes(whole)->truncation().has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto movie = Movie::fromBytes(whole.left(c.size));
        const std::optional<engine::Truncation> cut = movie->truncation();
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(cut->tag, c.tag);
        EXPECT_EQ(cut->code, c.code);
        EXPECT_EQ(cut->frame, c.frame);
    }
    // What came whole still plays.
    EXPECT_EQ(Movie::fromBytes(whole.left(whole.size() - 4))->totalFrames(), 2);
}

TEST(MovieLoad, BadCorpusNeverCrashes) {
    ZEP_REQUIRE_CORPUS("bad");
    QDir dir(zeptest::corpusPath(QStringLiteral("bad")));
    const QStringList files = dir.entryList({QStringLiteral("*.swf")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        try {
            auto movie = Movie::fromBytes(f.readAll());
            engine::Player p(movie, true);
            for (int i = 0; i < 5; ++i) {
                (void)enginetest::frame(p, QSize(64, 48));
                p.advance();
            }
            p.gotoFrame(0);
            p.gotoFrame(p.totalFrames() - 1);
        } catch (const MovieError& e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
}
