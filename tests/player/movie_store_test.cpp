/*
 * Exercises MovieStore, which reads a package directory of "size:name" entries over one block
 * holding all movies end to end. A movie's offset is the running sum of the sizes before it, so
 * one bad size breaks every later movie. ExtractMovie writes a movie to the store's temp file and
 * returns the 17 bytes after its 8-byte header, taken from the decompressed stream for compressed
 * movies, which ReadFrameSize turns into MovieWidth and MovieHeight in pixels; ExportMovie writes
 * the packaged bytes to a chosen path. Failures arrive as MovieStoreError, whose texts the tests
 * compare word for word.
 */
#include "player/movie_store.h"

#include "container/package_layout.h"
#include "tests/support/swf_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <lzma.h>

#include <gtest/gtest.h>

using player::MovieStore;
using player::MovieStoreError;

namespace {

// A file that cannot be opened fails the current test and yields an empty array.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Builds raw bytes from ints so values above 0x7F need no cast at each call.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

// The frame rectangle as the header stores it: n, then four signed fields of n bits.
QByteArray rectBytes(int n, int xMin, int xMax, int yMin, int yMax) {
    swfw::BitWriter w;
    w.ub(static_cast<uint32_t>(n), 5);
    for (int v : {xMin, xMax, yMin, yMax})
        w.sb(v, n);
    return w.data();
}

// Runs f and returns the MovieStoreError text, or a marker when nothing was thrown; other
// exception types escape and fail the test.
std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const MovieStoreError& e) {
        return e.what();
    }
    return "(no failure)";
}

class MovieStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Every store in a test writes to the same GUID-style name in the test's own folder, so each
    // extract replaces one file.
    QString temp() const { return dir.filePath(QStringLiteral("{GUID}.dat")); }
    QTemporaryDir dir;
};

} // namespace

// Sizes 100, 0 and 50 give offsets 0, 100 and 100: an empty movie takes no room, so the movie
// after it starts at the same offset.
TEST_F(MovieStoreTest, OffsetsAddUpTheSizesBefore) {
    MovieStore store({"100:a.swf", "0:empty.swf", "50:c.swf"}, QByteArray(150, 'x'), temp());
    EXPECT_EQ(store.MovieCount(), 3);
    EXPECT_EQ(store.MovieOffset(0), 0);
    EXPECT_EQ(store.MovieOffset(1), 100);
    EXPECT_EQ(store.MovieOffset(2), 100);
    EXPECT_EQ(store.MovieSize(2), 50);
    EXPECT_EQ(store.MovieName(1), "empty.swf");
}

// Only the first colon splits: size 12, then a name that itself holds a colon and backslashes. A
// bare "7:" gives an empty name, and MovieSizeText returns the size field as text.
TEST_F(MovieStoreTest, NameIsEverythingAfterTheFirstColon) {
    MovieStore store({"12:c:\\movies\\a.swf", "7:", "3:a (1).swf"}, QByteArray(22, 'x'), temp());
    EXPECT_EQ(store.MovieName(0), "c:\\movies\\a.swf");
    EXPECT_EQ(store.MovieName(1), "");
    EXPECT_EQ(store.MovieName(2), "a (1).swf");
    EXPECT_EQ(store.MovieSizeText(0), "12");
}

// Sizes must be non-negative decimal integers that fit: a trailing letter, a minus sign and
// 99999999999 all fail with the same message quoting the field, and an entry with no colon quotes
// an empty field. Indexes outside 0 to count - 1 report the index itself.
TEST_F(MovieStoreTest, BadSizesAndIndexesFailWithTheirMessages) {
    MovieStore store({"12x:a.swf", "-5:b.swf", "no colon", "99999999999:d.swf", "5:e.swf"},
                     QByteArray(5, 'x'), temp());
    EXPECT_EQ(failureOf([&] { store.MovieSize(0); }), "'12x' is not a valid integer value");
    EXPECT_EQ(failureOf([&] { store.MovieSize(1); }), "'-5' is not a valid integer value");
    EXPECT_EQ(failureOf([&] { store.MovieSize(2); }), "'' is not a valid integer value");
    EXPECT_EQ(failureOf([&] { store.MovieSize(3); }), "'99999999999' is not a valid integer value");
    EXPECT_EQ(failureOf([&] { store.MovieSize(5); }), "List index out of bounds (5)");
    EXPECT_EQ(failureOf([&] { store.MovieName(-1); }), "List index out of bounds (-1)");
    // A later movie's offset needs every size before it.
    EXPECT_EQ(failureOf([&] { store.ExtractMovie(4); }), "'12x' is not a valid integer value");
    // A store with no entries fails extraction at index 0 with the index error.
    MovieStore empty({}, {}, temp());
    EXPECT_EQ(failureOf([&] { empty.ExtractMovie(0); }), "List index out of bounds (0)");
}

// The first movie is 38 bytes: an 8-byte uncompressed header then 30 distinct bytes, so the 17
// bytes returned must be exactly bytes 8 to 24.
TEST_F(MovieStoreTest, ExtractWritesTheMovieAndReturnsTheBytesAfterTheHeader) {
    QByteArray first = QByteArray("FWS\x0a") + QByteArray(4, '\0');
    for (int i = 0; i < 30; ++i)
        first.append(static_cast<char>(0x40 + i));
    const QByteArray second("second movie");
    MovieStore store({QString("%1:a.swf").arg(first.size()), "12:b.swf"}, first + second, temp());

    const QByteArray rect = store.ExtractMovie(0);
    EXPECT_EQ(readAll(temp()), first);
    EXPECT_EQ(rect, first.mid(8, 17));

    // The same file is replaced by the next movie, which is shorter than header + rectangle.
    const QByteArray shortRect = store.ExtractMovie(1);
    EXPECT_EQ(readAll(temp()), second);
    // The second movie is only 12 bytes, so the 17 bytes after offset 8 start with its last four,
    // "ovie", and the 13 missing ones are zero-filled.
    EXPECT_EQ(shortRect, QByteArray("ovie") + QByteArray(13, '\0'));
}

// An empty movie still empties the temp file and returns 17 zero bytes, whose zero field width
// gives 0 x 0; exporting it empties an existing file rather than leaving the old contents.
TEST_F(MovieStoreTest, EmptyMovieGivesEmptyFileZeroRectangleAndEmptyExport) {
    MovieStore store({"3:a.swf", "0:empty.swf"}, "abc", temp());
    // Non-zero values are set first, so the zeros read below must come from the rectangle.
    store.MovieWidth = 7;
    store.MovieHeight = 9;
    const QByteArray rect = store.ExtractMovie(1);
    EXPECT_TRUE(readAll(temp()).isEmpty());
    EXPECT_EQ(rect, QByteArray(17, '\0'));
    store.ReadFrameSize(rect);
    EXPECT_EQ(store.MovieWidth, 0);
    EXPECT_EQ(store.MovieHeight, 0);

    const QString out = dir.filePath("out.swf");
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    store.ExportMovie(1, out);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_TRUE(readAll(out).isEmpty());
}

// Each pixel size is (max - min) / 20 in twips, truncated toward zero: 2000 - (-2000) = 4000 gives
// 200, 39 / 20 gives 1, and the inverted 0 - 30 = -30 gives -1, not -2. With n = 0 the five zero
// bits end the rectangle and the set bits after them are never read.
TEST_F(MovieStoreTest, FrameSizes) {
    struct Case {
        const char* what;
        QByteArray rect;
        int width, height;
    };
    const Case cases[] = {
        {"550 x 400", bytesOf({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}), 550, 400},
        {"480 x 480", bytesOf({0x78, 0x00, 0x04, 0xB0, 0x00, 0x00, 0x12, 0xC0, 0x00}), 480, 480},
        {"negative Xmin", rectBytes(12, -2000, 2000, 0, 400), 200, 20},
        {"negative Ymin and Ymax", rectBytes(13, 0, 20, -4000, -2000), 1, 100},
        {"twips truncated toward zero", rectBytes(8, 0, 39, 0, 19), 1, 0},
        {"inverted, truncated toward zero", rectBytes(8, 30, 0, 0, 0), -1, 0},
        {"31-bit fields", rectBytes(31, -1000000000, 1000000000, 0, 20), 100000000, 1},
        {"n = 0", bytesOf({0x07, 0xFF}), 0, 0},
    };
    for (const Case& c : cases) {
        MovieStore store;
        QByteArray rect = c.rect;
        // ReadFrameSize is given exactly the 17 bytes ExtractMovie returns, so shorter cases are
        // zero-padded.
        rect.resize(17, '\0');
        store.ReadFrameSize(rect);
        EXPECT_EQ(store.MovieWidth, c.width) << c.what;
        EXPECT_EQ(store.MovieHeight, c.height) << c.what;
    }
}

// Bits are read from the most significant end of each byte at a bit offset and width, and the
// field's top bit is its sign: 1111 gives -1, 11110 gives 30 - 32 = -2, and bits 3 to 5 of 0xF0
// are 100, so 4 - 8 = -4. Bits past the end read as zero, so the 5 bits from 12 are 1111 then 0,
// and a zero width yields 0.
TEST_F(MovieStoreTest, ReadBitsSignExtendsAndReadsZerosPastTheEnd) {
    const QByteArray b = bytesOf({0xF0, 0x0F});
    EXPECT_EQ(player::ReadBits(b, 0, 4), -1);
    EXPECT_EQ(player::ReadBits(b, 0, 5), -2);
    EXPECT_EQ(player::ReadBits(b, 3, 3), 4 - 8);
    EXPECT_EQ(player::ReadBits(b, 4, 8), 0);
    EXPECT_EQ(player::ReadBits(b, 12, 4), -1);
    EXPECT_EQ(player::ReadBits(b, 12, 5), 0x1E - 32);
    EXPECT_EQ(player::ReadBits(b, 16, 8), 0);
    EXPECT_EQ(player::ReadBits(b, 1, 0), 0);
}

// The second entry claims bytes 10 to 20 of a 15-byte block while the first still fits; export of
// the overrunning movie fails the same way and leaves no file behind.
TEST_F(MovieStoreTest, MovieRunningPastTheStoreFailsWithStreamReadError) {
    MovieStore store({"10:a.swf", "10:b.swf"}, QByteArray(15, 'x'), temp());
    EXPECT_NO_THROW(store.ExtractMovie(0));
    EXPECT_EQ(failureOf([&] { store.ExtractMovie(1); }), "Stream read error");
    EXPECT_EQ(failureOf([&] { store.ExportMovie(1, dir.filePath("b.swf")); }), "Stream read error");
    EXPECT_FALSE(QFile::exists(dir.filePath("b.swf")));
}

// Both extraction to the temp path and export name the path whose folder is missing in the
// message.
TEST_F(MovieStoreTest, FilesThatCannotBeCreatedNameTheirPath) {
    const QString missing = dir.filePath("no/such/folder/x.swf");
    MovieStore store({"3:a.swf"}, "abc", missing);
    EXPECT_EQ(failureOf([&] { store.ExtractMovie(0); }),
              ("Cannot create file " + missing).toStdString());
    EXPECT_EQ(failureOf([&] { store.ExportMovie(0, missing); }),
              ("Cannot create file " + missing).toStdString());
}

// Round trip through the package writer and loader, with an empty movie inserted second so a
// zero-length entry sits between others; every export must equal the bytes put in and every name
// must come back unchanged.
TEST_F(MovieStoreTest, ExportGivesTheBytesThatWerePackaged) {
    QList<container::MovieInput> movies;
    for (int i = 0; i < 3; ++i) {
        QByteArray bytes;
        for (int j = 0; j < 1000 * (i + 1); ++j)
            bytes.append(static_cast<char>((j * 7 + i) & 0xFF));
        movies << container::MovieInput{QString("m%1.swf").arg(i), bytes};
    }
    movies.insert(1, container::MovieInput{"empty.swf", {}});
    const QString packagePath = dir.filePath("demo.exe");
    QFile package(packagePath);
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(container::ComposePackage("stub", movies, true));
    package.close();

    container::LoadedPackage loaded = container::LoadPackage(packagePath);
    MovieStore store(loaded.directory, loaded.movieBytes, temp());
    ASSERT_EQ(store.MovieCount(), movies.size());
    for (int k = 0; k < store.MovieCount(); ++k) {
        const QString out = dir.filePath(QString("export%1.swf").arg(k));
        store.ExportMovie(k, out);
        EXPECT_EQ(readAll(out), movies[k].bytes) << k;
        EXPECT_EQ(store.MovieName(k), movies[k].name);
    }
}

namespace {

// The same movie with its body compressed: zlib for CWS, LZMA for ZWS.
QByteArray compressedMovie(const QByteArray& fws, char kind) {
    // The 8 header bytes are copied and only the signature letter is changed.
    QByteArray out = fws.left(8);
    out[0] = kind;
    const QByteArray body = fws.mid(8);
    if (kind == 'C') {
        out += qCompress(body).mid(4); // drop Qt's length prefix: a plain zlib stream
        return out;
    }
    // LZMA preset 6 through the .lzma encoder, whose 13-byte header is rearranged below.
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream zs = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_encoder(&zs, &options), LZMA_OK);
    // The output buffer is the body plus 1024 bytes of slack, so one LZMA_FINISH call can write
    // the whole result.
    QByteArray alone(body.size() + 1024, '\0');
    zs.next_in = reinterpret_cast<const uint8_t*>(body.constData());
    zs.avail_in = static_cast<size_t>(body.size());
    zs.next_out = reinterpret_cast<uint8_t*>(alone.data());
    zs.avail_out = static_cast<size_t>(alone.size());
    EXPECT_EQ(lzma_code(&zs, LZMA_FINISH), LZMA_STREAM_END);
    alone.resize(static_cast<qsizetype>(zs.total_out));
    lzma_end(&zs);
    // .lzma: 5 property bytes, 8 size bytes, data. ZWS: data length, properties, data.
    const QByteArray data = alone.mid(13);
    const quint32 length = static_cast<quint32>(data.size());
    // The compressed data length goes in as four little-endian bytes, lowest first.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((length >> (8 * i)) & 0xff);
    out += alone.left(5);
    out += data;
    return out;
}

} // namespace

// A compressed movie's frame rectangle is read from its decompressed header, so the window
// fits the movie rather than its compressed bytes.
TEST_F(MovieStoreTest, CompressedMoviesGiveTheirRealFrameSize) {
    // A 320 x 240 movie with one frame; the same uncompressed bytes are then repacked as the zlib
    // and LZMA kinds.
    swfw::Movie writer(10, {320, 240});
    writer.showFrame();
    const QByteArray fws = writer.bytes();
    for (char kind : {'F', 'C', 'Z'}) {
        const QByteArray movie = kind == 'F' ? fws : compressedMovie(fws, kind);
        MovieStore store({QString::number(movie.size()) + ":m.swf"}, movie, temp());
        // The rectangle comes from the decompressed header, so all three kinds report 320 x 240.
        store.ReadFrameSize(store.ExtractMovie(0));
        EXPECT_EQ(store.MovieWidth, 320) << kind;
        EXPECT_EQ(store.MovieHeight, 240) << kind;
        EXPECT_EQ(readAll(temp()), movie) << kind; // the file itself stays as packaged
    }
}
