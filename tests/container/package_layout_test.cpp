#include "container/package_layout.h"
#include "tests/container/raw_package.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using container::LoadedPackage;
using container::LoadPackage;
using container::MovieInput;
using container::PackageError;

namespace {

LoadedPackage loadBytes(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return LoadPackage(buffer);
}

std::string loadFailure(const QByteArray& bytes) {
    try {
        loadBytes(bytes);
    } catch (const PackageError& e) {
        return e.what();
    }
    return "(loaded)";
}

struct Split {
    QByteArray stub;
    QByteArray stream;
    QByteArray payload;
};

// Takes a package apart with zlib alone, trusting only the trailer layout.
Split split(const QByteArray& package, qsizetype stubSize) {
    const qint32 p = rawpkg::readLe32(package, package.size() - 8);
    const qint32 c = rawpkg::readLe32(package, package.size() - 4);
    EXPECT_EQ(stubSize + c + 8, package.size());
    Split s;
    s.stub = package.left(stubSize);
    s.stream = package.mid(stubSize, c);
    s.payload = rawpkg::inflateAll(s.stream, p);
    return s;
}

QByteArray trailer14(char releaseFlag, qint32 d) {
    QByteArray t;
    t.append(releaseFlag);
    t.append(9, char(0));
    return t + rawpkg::le32(d);
}

} // namespace

TEST(ComposePackage, OneThousandByteMovieGivesTheDocumentedLengths) {
    const QByteArray movie = rawpkg::movieLike(1000);
    const QByteArray stub = "STUB";
    const QByteArray package = container::ComposePackage(stub, {{"a.swf", movie}}, true);
    const Split s = split(package, stub.size());
    ASSERT_EQ(s.payload.size(), 1026);
    EXPECT_EQ(s.stub, stub);
    EXPECT_EQ(s.payload.left(1000), movie);
    EXPECT_EQ(s.payload.mid(1000, 12), QByteArray("1000:a.swf\r\n"));
    EXPECT_EQ(s.payload.right(14), trailer14(1, 12));
}

TEST(ComposePackage, TenAndTwentyByteMoviesWithReleaseOn) {
    const QByteArray package = container::ComposePackage(
        "", {{"a.swf", QByteArray(10, 'x')}, {"bb.swf", QByteArray(20, 'y')}}, true);
    const Split s = split(package, 0);
    ASSERT_EQ(s.payload.size(), 65);
    EXPECT_EQ(s.payload.mid(30, 21), QByteArray("10:a.swf\r\n20:bb.swf\r\n"));
    EXPECT_EQ(s.payload.right(14), trailer14(1, 21));
    EXPECT_EQ(rawpkg::readLe32(package, package.size() - 8), 65);
}

// Our chunked streaming must give exactly what zlib gives for the whole payload in one call with
// the agreed parameters; compress2 at level 9 is zlib's own default stream of the same kind.
TEST(ComposePackage, StreamIsZlibLevelNineOfThePayload) {
    const QByteArray big = rawpkg::movieLike(3 * 256 * 1024 + 12345, 7);
    const QByteArray package = container::ComposePackage(
        "stub", {{"big.swf", big}, {"e.swf", {}}, {"s.swf", "tiny"}}, false);
    const Split s = split(package, 4);
    EXPECT_EQ(s.stream, rawpkg::deflate9(s.payload));

    QByteArray viaCompress2(static_cast<qsizetype>(compressBound(s.payload.size())),
                            Qt::Uninitialized);
    uLongf length = static_cast<uLongf>(viaCompress2.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(viaCompress2.data()), &length,
                        reinterpret_cast<const Bytef*>(s.payload.constData()),
                        static_cast<uLong>(s.payload.size()), 9),
              Z_OK);
    viaCompress2.resize(static_cast<qsizetype>(length));
    EXPECT_EQ(s.stream, viaCompress2);
}

TEST(ComposePackage, StreamingFromFilesMatchesInMemory) {
    QTemporaryDir dir;
    const QByteArray movie = rawpkg::movieLike(600 * 1024, 3);
    QFile source(dir.filePath("m.swf"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(movie);
    source.close();
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));

    QByteArray streamed;
    QBuffer out(&streamed);
    out.open(QIODevice::WriteOnly);
    container::PackageComposer composer(out);
    composer.copyStub(QByteArrayView("XY"));
    composer.addMovie("m.swf", source, movie.size());
    composer.finishPayload(true);
    composer.finish();
    EXPECT_EQ(streamed, container::ComposePackage("XY", {{"m.swf", movie}}, true));
    EXPECT_EQ(composer.payloadLength(),
              movie.size() + 14 + 14); // "614400:m.swf\r\n" and the trailer
}

TEST(ComposePackage, MovieShorterThanItsSizeIsAReadError) {
    QByteArray bytes = "abc";
    QBuffer movie(&bytes);
    movie.open(QIODevice::ReadOnly);
    QByteArray sink;
    QBuffer out(&sink);
    out.open(QIODevice::WriteOnly);
    container::PackageComposer composer(out);
    try {
        composer.addMovie("m.swf", movie, 4);
        FAIL() << "short movie accepted";
    } catch (const PackageError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

TEST(ComposePackage, ZeroByteMovieAndDuplicateNames) {
    const QByteArray package =
        container::ComposePackage("", {{"x.swf", "1234"}, {"z.swf", {}}, {"x.swf", "56"}}, true);
    const LoadedPackage loaded = loadBytes(package);
    EXPECT_EQ(loaded.directory, QStringList({"4:x.swf", "0:z.swf", "2:x.swf"}));
    EXPECT_EQ(loaded.movieBytes, QByteArray("123456"));
    const auto entries = container::ParseDirectory(loaded.directory);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1].offset, 4); // the empty movie starts where the next one does
    EXPECT_EQ(entries[2].offset, 4);
    EXPECT_EQ(entries[2].name, "x.swf");
}

TEST(ComposePackage, ReleaseFlagBothWays) {
    for (const bool release : {false, true}) {
        const QByteArray package = container::ComposePackage("", {{"a.swf", "A"}}, release);
        const Split s = split(package, 0);
        EXPECT_EQ(s.payload.at(s.payload.size() - 14), release ? 1 : 0);
        EXPECT_EQ(loadBytes(package).releaseFlag, release);
    }
}

TEST(ComposePackage, NoMoviesGivesEmptyDirectory) {
    const QByteArray package = container::ComposePackage("stub", {}, true);
    const Split s = split(package, 4);
    EXPECT_EQ(s.payload, trailer14(1, 0));
    const LoadedPackage loaded = loadBytes(package);
    EXPECT_TRUE(loaded.directory.isEmpty());
    EXPECT_TRUE(loaded.movieBytes.isEmpty());
}

TEST(LoadPackage, AllMoviesEmptyGivesLinesAndNoBytes) {
    const LoadedPackage loaded =
        loadBytes(container::ComposePackage("", {{"a", {}}, {"b", {}}}, false));
    EXPECT_EQ(loaded.directory, QStringList({"0:a", "0:b"}));
    EXPECT_TRUE(loaded.movieBytes.isEmpty());
}

// The reader looks only at the tail, whatever comes before it, even a whole other package.
TEST(LoadPackage, AnyStubWorks) {
    const QByteArray movies = "movie!";
    const QByteArray inner = container::ComposePackage("", {{"inner.swf", "zzz"}}, false);
    for (const QByteArray& stub :
         {QByteArray(), QByteArray(8, '\0'), rawpkg::movieLike(5000, 9), inner}) {
        const LoadedPackage loaded =
            loadBytes(container::ComposePackage(stub, {{"m.swf", movies}}, true));
        EXPECT_EQ(loaded.directory, QStringList({"6:m.swf"}));
        EXPECT_EQ(loaded.movieBytes, movies);
        EXPECT_TRUE(loaded.releaseFlag);
    }
}

TEST(LoadPackage, FromFileKeepsExactlyTheMovieBytes) {
    QTemporaryDir dir;
    const QByteArray movie = rawpkg::movieLike(700 * 1024, 5);
    QFile file(dir.filePath("pkg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(container::ComposePackage("stub", {{"a.swf", movie}}, true));
    file.close();
    const LoadedPackage loaded = LoadPackage(file.fileName());
    EXPECT_EQ(loaded.movieBytes, movie);
    EXPECT_EQ(loaded.directory, QStringList({QStringLiteral("%1:a.swf").arg(movie.size())}));
}

TEST(LoadPackage, StopsAfterPBytesWhateverTheStreamCarries) {
    const QByteArray payload = rawpkg::payload("MOVIE", "5:m.swf\r\n", 1);
    const QByteArray stream = rawpkg::deflate9(payload + QByteArray(5000, 'J'));
    const LoadedPackage loaded =
        loadBytes(rawpkg::package("", stream, payload.size(), stream.size()));
    EXPECT_EQ(loaded.movieBytes, QByteArray("MOVIE"));
    EXPECT_EQ(loaded.directory, QStringList({"5:m.swf"}));
}

TEST(LoadPackage, DirectoryTextStopsAtNul) {
    const QByteArray payload = rawpkg::payload("AB", QByteArray("2:m.swf\r\n\0junk\r\n", 17), 0);
    const LoadedPackage loaded = loadBytes(rawpkg::package("", payload));
    EXPECT_EQ(loaded.directory, QStringList({"2:m.swf"}));
    EXPECT_EQ(loaded.movieBytes, QByteArray("AB"));
}

TEST(LoadPackage, FailuresCarryTheirMessages) {
    const QByteArray good = rawpkg::payload("MOVIE", "5:m.swf\r\n", 1);
    const QByteArray stream = rawpkg::deflate9(good);
    const qint64 p = good.size();
    const qint64 c = stream.size();
    auto withD = [&](qint32 d) {
        QByteArray bad = good;
        bad.replace(bad.size() - 4, 4, rawpkg::le32(d));
        return rawpkg::package("", bad);
    };
    QByteArray badHeader = stream;
    badHeader[0] = 0;
    QByteArray badBlockType = stream;
    badBlockType[2] = char(0xff);

    const struct {
        const char* what;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"empty file", {}, "Stream read error"},
        {"shorter than the trailer", "1234567", "Stream read error"},
        {"stub alone: P = C = 0", QByteArray("stub") + QByteArray(8, '\0'), "Stream read error"},
        {"stream starts before the file", rawpkg::package("", stream, p, c + 1),
         "Stream read error"},
        {"negative compressed length", rawpkg::package("", stream, p, -1), "Stream read error"},
        {"negative payload length", rawpkg::package("", stream, -5, c), "Out of memory"},
        {"stream shorter than P", rawpkg::package("", stream, p + 1, c), "Stream read error"},
        {"P beyond what deflate can hold", rawpkg::package("", stream, 0x7fff0000, c),
         "Stream read error"},
        {"stream cut short", rawpkg::package("", stream.left(c - 6), p, c - 6),
         "Stream read error"},
        {"huge P", rawpkg::package("", stream, 0x7fffffff, c), "Stream read error"},
        {"zlib header broken", rawpkg::package("", badHeader, p, c), "error"},
        {"reserved block type", rawpkg::package("", badBlockType, p, c), "error"},
        {"payload shorter than its trailer", rawpkg::package("", "0123456789abc"),
         "Stream read error"},
        {"D beyond the payload", withD(static_cast<qint32>(p) - 13), "Stream read error"},
        {"negative D", withD(-1), "Stream read error"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(loadFailure(test.bytes), test.message) << test.what;
    // D may take everything before the trailer (no movie bytes).
    EXPECT_EQ(loadBytes(withD(static_cast<qint32>(p) - 14)).movieBytes, QByteArray());
}

TEST(LoadPackage, MissingFileCannotBeOpened) {
    QTemporaryDir dir;
    const QString path = dir.filePath("nothing-here");
    try {
        LoadPackage(path);
        FAIL();
    } catch (const PackageError& e) {
        EXPECT_EQ(e.message(), "Cannot open file " + path);
    }
}

TEST(LoadPackage, EveryTruncationFailsCleanly) {
    const QByteArray package = container::ComposePackage(
        QByteArray(16, '\0'), {{"a.swf", rawpkg::movieLike(300)}, {"b.swf", "bee"}}, true);
    ASSERT_NO_THROW(loadBytes(package));
    for (qsizetype length = 0; length < package.size(); ++length) {
        const std::string message = loadFailure(package.left(length));
        EXPECT_TRUE(message == "Stream read error" || message == "error" ||
                    message == "Out of memory")
            << "length " << length << ": " << message;
    }
}

TEST(ParseDirectoryLine, SizeBeforeFirstColonNameAfter) {
    const struct {
        QString line;
        qint64 size;
        QString name;
    } good[] = {
        {"1000:a.swf", 1000, "a.swf"},
        {"0:", 0, ""},
        {"12:a:b.swf", 12, "a:b.swf"},
        {"2147483647:max", 2147483647, "max"},
    };
    for (const auto& test : good) {
        const auto entry = container::ParseDirectoryLine(test.line);
        EXPECT_EQ(entry.size, test.size) << test.line.toStdString();
        EXPECT_EQ(entry.name, test.name) << test.line.toStdString();
    }
    const struct {
        QString line;
        const char* message;
    } bad[] = {
        {"x:a.swf", "'x' is not a valid integer value"},
        {":a.swf", "'' is not a valid integer value"},
        {"no colon", "'' is not a valid integer value"},
        {"-1:a", "'-1' is not a valid integer value"},
        {"+1:a", "'+1' is not a valid integer value"},
        {" 1:a", "' 1' is not a valid integer value"},
        {"2147483648:a", "'2147483648' is not a valid integer value"},
        {"99999999999999999999:a", "'99999999999999999999' is not a valid integer value"},
    };
    for (const auto& test : bad) {
        try {
            container::ParseDirectoryLine(test.line);
            ADD_FAILURE() << "accepted " << test.line.toStdString();
        } catch (const PackageError& e) {
            EXPECT_STREQ(e.what(), test.message);
        }
    }
}

TEST(MovieName, PartAfterLastSeparator) {
    const struct {
        QString path;
        QString name;
    } cases[] = {
        {"/home/me/movies/intro.swf", "intro.swf"},
        {"C:\\Movies\\intro.swf", "intro.swf"},
        {"c:intro.swf", "intro.swf"},
        {"mixed\\dir/sub:x.swf", "x.swf"},
        {"plain.swf", "plain.swf"},
        {"folder/", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(container::MovieName(test.path), test.name) << test.path.toStdString();
}
