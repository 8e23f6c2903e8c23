// Flash projector files: the movie is found by the trailer at the end, and only a trailer that
// points at a whole movie of the length it gives counts.
#include "container/package_build.h"
#include "container/package_layout.h"
#include "container/projector.h"
#include "tests/support/corpus.h"
#include "tests/support/projector_bytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pb = projector_bytes;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both readers, the one over bytes and the one over a device, must agree on every input.
std::optional<QByteArray> fromDevice(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
    return container::ReadProjectorMovie(buffer);
}

// A ZWS header whose compressed length gives the movie's size; the LZMA data is filler, as only
// the header is checked.
QByteArray zwsMovie(qsizetype size, quint32 compressedLength) {
    QByteArray bytes("ZWS\x0d", 4);
    char field[4];
    qToLittleEndian<quint32>(100000, field);
    bytes.append(field, 4);
    qToLittleEndian<quint32>(compressedLength, field);
    bytes.append(field, 4);
    bytes.append(QByteArray(size - 12, 'z'));
    return bytes;
}

QByteArray withDeclaredLength(QByteArray movie, quint32 declared) {
    qToLittleEndian<quint32>(declared, movie.data() + 4);
    return movie;
}

struct Wrapped {
    const char* what;
    QByteArray file;
    QByteArray movie;
};

} // namespace

TEST(Projector, FindsTheMovieBehindThePlayer) {
    const QByteArray fws = pb::fwsMovie(500);
    const QByteArray cws = pb::cwsMovie(5000);
    const QByteArray zws = zwsMovie(80, 80 - 17);
    // The player program may hold the marker itself; only the last eight bytes count.
    const QByteArray markedStub = pb::stub(200) + pb::trailer(3) + pb::stub(50);
    const std::vector<Wrapped> cases = {
        {"uncompressed movie", pb::wrap(fws), fws},
        {"zlib movie", pb::wrap(cws), cws},
        {"LZMA movie", pb::wrap(zws), zws},
        {"header-only movie", pb::wrap(pb::fwsMovie(8)), pb::fwsMovie(8)},
        {"no player in front", pb::wrap(fws, QByteArray("")), fws},
        {"marker inside the player", pb::wrap(fws, markedStub), fws},
        // Bytes after a zlib stream's end are the movie's own business.
        {"zlib movie with a tail", pb::wrap(cws + "tail"), cws + "tail"},
    };
    for (const Wrapped& c : cases) {
        SCOPED_TRACE(c.what);
        const auto movie = container::ProjectorMovie(c.file);
        ASSERT_TRUE(movie.has_value());
        EXPECT_EQ(*movie, c.movie);
        EXPECT_EQ(fromDevice(c.file), movie);
    }
}

TEST(Projector, AnythingElseIsNotAProjector) {
    const QByteArray fws = pb::fwsMovie(500);
    const QByteArray cws = pb::cwsMovie(5000);
    const QByteArray wrapped = pb::wrap(fws);
    QByteArray badMarker = wrapped;
    badMarker[badMarker.size() - 5] = '\xFB';
    QByteArray brokenStream = cws;
    brokenStream[20] = static_cast<char>(brokenStream[20] ^ 0x55);

    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty file", QByteArray()},
        {"shorter than a trailer", pb::trailer(0).left(7)},
        {"a plain movie", fws},
        {"a plain zlib movie", cws},
        {"marker wrong", badMarker},
        {"length zero", pb::stub() + pb::trailer(0)},
        {"length shorter than a movie header", pb::stub() + "FWS\x0a" + pb::trailer(4)},
        {"length points before the file's start", pb::stub(10) + fws + pb::trailer(600)},
        {"length just one byte too far", pb::stub(0) + fws + pb::trailer(501)},
        {"length all ones", pb::stub() + fws + pb::trailer(0xffffffffu)},
        {"payload is not a movie", pb::wrap(pb::stub(500))},
        {"payload starts one byte late", pb::stub() + fws + "x" + pb::trailer(500)},
        {"declared length too long", pb::wrap(withDeclaredLength(fws, 501))},
        {"declared length too short", pb::wrap(withDeclaredLength(fws, 499))},
        {"zlib movie declares more than it holds", pb::wrap(withDeclaredLength(cws, 5001))},
        {"zlib movie declares less than it holds", pb::wrap(withDeclaredLength(cws, 4999))},
        {"zlib movie declares an impossible length",
         pb::wrap(withDeclaredLength(cws, 0xffffffffu))},
        {"zlib stream cut short", pb::wrap(cws.left(cws.size() - 4))},
        {"zlib stream damaged", pb::wrap(brokenStream)},
        {"LZMA movie of another length", pb::wrap(zwsMovie(80, 80 - 12))},
        {"truncated file", wrapped.left(wrapped.size() - 1)},
        {"truncated to its trailer's half", wrapped.left(wrapped.size() - 4)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(container::ProjectorMovie(bytes).has_value());
        EXPECT_FALSE(fromDevice(bytes).has_value());
    }
}

TEST(Projector, MovieNameTakesTheProjectorsNameWithSwf) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"C:\\Old Games\\game.exe", "game.swf"},
        {"/home/me/game", "game.swf"},
        {"talk.v2.EXE", "talk.v2.swf"},
        {"dir.d/game", "game.swf"},
        {"game.", "game.swf"},
        {".projector", ".projector.swf"},
        {"movie.swf", "movie.swf"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(container::ProjectorMovieName(path), name) << path.toStdString();
}

TEST(Projector, MovieFilesByKind) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray movie = pb::cwsMovie(2000);
    const QByteArray projector = pb::wrap(movie);
    writeFile(dir.filePath("game.exe"), projector);
    writeFile(dir.filePath("intro.swf"), pb::fwsMovie(40));
    writeFile(dir.filePath("notes.txt"), "just some words");
    writeFile(dir.filePath("empty"), "");

    const auto game = container::ReadMovieFile(dir.filePath("game.exe"));
    EXPECT_EQ(game.kind, container::MovieFileKind::Projector);
    EXPECT_EQ(game.bytes, movie);
    const auto intro = container::ReadMovieFile(dir.filePath("intro.swf"));
    EXPECT_EQ(intro.kind, container::MovieFileKind::Movie);
    EXPECT_EQ(intro.bytes, pb::fwsMovie(40));
    const auto notes = container::ReadMovieFile(dir.filePath("notes.txt"));
    EXPECT_EQ(notes.kind, container::MovieFileKind::Other);
    EXPECT_EQ(notes.bytes, "just some words");

    EXPECT_EQ(container::MovieFileKindOf(dir.filePath("game.exe")),
              container::MovieFileKind::Projector);
    EXPECT_EQ(container::MovieFileKindOf(dir.filePath("intro.swf")),
              container::MovieFileKind::Movie);
    EXPECT_EQ(container::MovieFileKindOf(dir.filePath("notes.txt")),
              container::MovieFileKind::Other);
    EXPECT_EQ(container::MovieFileKindOf(dir.filePath("empty")), container::MovieFileKind::Other);

    for (const QString& unreadable : {dir.filePath("gone.swf"), dir.path()}) {
        try {
            container::MovieFileKindOf(unreadable);
            ADD_FAILURE() << "no failure for " << unreadable.toStdString();
        } catch (const container::PackageError& e) {
            EXPECT_EQ(e.message(), "Cannot open file " + unreadable);
        }
        EXPECT_THROW(container::ReadMovieFile(unreadable), container::PackageError);
    }
}

TEST(Projector, BuildPackagesTheMovieUnderTheProjectorsName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray movie = pb::fwsMovie(700);
    writeFile(dir.filePath("player.dat"), "stub");
    writeFile(dir.filePath("Game.EXE"), pb::wrap(movie));
    writeFile(dir.filePath("intro.swf"), pb::fwsMovie(30, 'i'));
    writeFile(dir.filePath("other.bin"), "neither");
    const QString target = dir.filePath("pkg");
    ASSERT_EQ(container::BuildPackage(
                  {dir.filePath("Game.EXE"), dir.filePath("intro.swf"), dir.filePath("other.bin")},
                  true, target, dir.filePath("player.dat")),
              "Mission Accomplished");
    const auto loaded = container::LoadPackage(target);
    EXPECT_EQ(loaded.directory, QStringList({"700:Game.swf", "30:intro.swf", "7:other.bin"}));
    EXPECT_EQ(loaded.movieBytes, movie + pb::fwsMovie(30, 'i') + "neither");
}

TEST(Projector, EveryCorpusMovieWrappedComesBackWhole) {
    ZEP_REQUIRE_CORPUS("render");
    QDir corpus(zeptest::corpusPath(QStringLiteral("render")));
    const QStringList cases = corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_FALSE(cases.isEmpty());
    int wrapped = 0;
    for (const QString& name : cases) {
        const QByteArray movie = readFile(corpus.filePath(name + "/movie.swf"));
        if (movie.isEmpty())
            continue;
        SCOPED_TRACE(name.toStdString());
        // A movie on its own is never taken for a projector.
        EXPECT_FALSE(container::ProjectorMovie(movie).has_value());
        const auto inner = container::ProjectorMovie(pb::wrap(movie));
        ASSERT_TRUE(inner.has_value());
        EXPECT_EQ(*inner, movie);
        ++wrapped;
    }
    EXPECT_GT(wrapped, 0);

    // Through the builder, as the packager and zpack build use it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = corpus.filePath(cases.first() + "/movie.swf");
    const QByteArray movie = readFile(first);
    writeFile(dir.filePath("player.dat"), "stub");
    writeFile(dir.filePath("projector.exe"), pb::wrap(movie));
    const QString target = dir.filePath("pkg");
    ASSERT_EQ(container::BuildPackage({dir.filePath("projector.exe")}, false, target,
                                      dir.filePath("player.dat")),
              "Mission Accomplished");
    const auto loaded = container::LoadPackage(target);
    EXPECT_EQ(loaded.directory,
              QStringList({QString::number(movie.size()) + QStringLiteral(":projector.swf")}));
    EXPECT_EQ(loaded.movieBytes, movie);
}
