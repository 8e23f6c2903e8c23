// zpack end to end: the real program run in temporary folders.
#include "container/package_build.h"
#include "container/package_layout.h"
#include "tests/container/raw_package.h"
#include "tests/support/corpus.h"
#include "tests/support/projector_bytes.h"
#include "tests/support/script_asm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Result of one zpack run. exitCode stays -1 unless the process exited normally, so a crash never
// passes as a status; out and err are decoded from the local 8-bit encoding, while outBytes keeps
// stdout untouched for byte-exact checks such as the trace output.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray outBytes; // stdout as written
};

// A failed ASSERT here returns only from this helper, so the calling test keeps running and its
// later checks report the missing or short file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, the same as an empty file, which is why tests
// assert non-empty bytes where that matters.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `root`, relative to it, sorted.
QStringList filesUnder(const QString& root) {
    QStringList files;
    // Hidden and system files are listed too so no stray output escapes notice; only files appear,
    // so an empty folder left behind does not show, and sorting makes the list independent of
    // iteration order.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Each test gets a fresh temporary folder holding a stub and two movies: a.swf of 1000 bytes and
// bb.swf, whose literal text is 20 bytes, the sizes that list later reports.
class ZpackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // zpack is the built program, not a library call; a missing build fails here with its path
        // rather than in every run.
        ASSERT_TRUE(QFileInfo(zpack).isExecutable()) << zpack.toStdString();
        writeFile(path("stub"), stubBytes);
        // Replacing three bytes with three keeps the length at 1000 while giving the file the
        // uncompressed movie signature.
        writeFile(path("a.swf"), rawpkg::movieLike(1000).replace(0, 3, "FWS"));
        writeFile(path("bb.swf"), "FWS, twenty for bee!");
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs zpack in workDir so relative arguments and default outputs resolve there. The wait is
    // an EXPECT, so a run that takes over a minute is reported yet its output is still gathered
    // and returned.
    Outcome zpackIn(const QString& workDir, const QStringList& args) {
        QProcess process;
        process.setWorkingDirectory(workDir);
        process.start(zpack, args);
        EXPECT_TRUE(process.waitForFinished(60000));
        Outcome run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.outBytes = process.readAllStandardOutput();
        run.out = QString::fromLocal8Bit(run.outBytes);
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
    // Most tests run in the temporary folder itself, where SetUp wrote its files.
    Outcome zpackRun(const QStringList& args) { return zpackIn(dir.path(), args); }

    // A package with the given directory lines over the given movie bytes, release flag on.
    QString craft(const QString& name, const QStringList& lines, const QByteArray& movies,
                  char release = 1) {
        // Directory lines take the form size:name over movies laid back to back; the release flag
        // defaults to 1 so extract accepts the result.
        const QString file = path(name);
        writeFile(file, rawpkg::package(
                            "", rawpkg::payload(movies, rawpkg::directoryText(lines), release)));
        return file;
    }

    // zpack is declared before stubBytes, and members initialise in declaration order, so
    // stubBytes can read the program file; its first 64 bytes hold this machine's ELF header,
    // which the build's stub check accepts.
    const QString zpack = QStringLiteral(ZEP_BUILD_DIR "/zpack");
    // A program's header for this machine (zpack's own), then a pretend player.
    const QByteArray stubBytes = readFile(zpack).left(64) + "pretend stub";
    QTemporaryDir dir;
};

} // namespace

// list prints the release flag, then one line per movie in build order: 1-based index, size and
// name, separated by tabs.
TEST_F(ZpackTest, BuildThenList) {
    const Outcome build =
        zpackRun({"build", "-o", "pkg", "--release", "--stub", "stub", "a.swf", "bb.swf"});
    EXPECT_EQ(build.exitCode, 0) << build.err.toStdString();
    EXPECT_EQ(build.out, "Mission Accomplished\n");

    const Outcome list = zpackRun({"list", "pkg"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "release flag: 1\n1\t1000\ta.swf\n2\t20\tbb.swf\n");
}

// The command line must write exactly what the library's BuildPackage writes for the same movies
// and stub; without --release the flag reads back false.
TEST_F(ZpackTest, BuildGivesTheBuilderBytes) {
    ASSERT_EQ(zpackRun({"build", "-o", "cli.pkg", "--stub", "stub", "bb.swf", "a.swf"}).exitCode,
              0);
    ASSERT_EQ(container::BuildPackage({path("bb.swf"), path("a.swf")}, false, path("lib.pkg"),
                                      path("stub")),
              "Mission Accomplished");
    EXPECT_EQ(readFile(path("cli.pkg")), readFile(path("lib.pkg")));
    EXPECT_FALSE(container::LoadPackage(path("cli.pkg")).releaseFlag);
}

TEST_F(ZpackTest, BuildFailuresExitNonZero) {
    // The default stub is player.dat beside zpack; give a folder where there is none.
    const Outcome missingStub = zpackRun({"build", "-o", "pkg", "--stub", "none.dat", "a.swf"});
    EXPECT_EQ(missingStub.exitCode, 1);
    // The missing stub is named by its full path, the bad target below by the path as given; the
    // failed build prints nothing to stdout and leaves no package.
    EXPECT_EQ(missingStub.err, "Error: Cannot open file " + path("none.dat") + "\n");
    EXPECT_TRUE(missingStub.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("pkg")));

    const Outcome badTarget = zpackRun({"build", "-o", "no/dir/pkg", "--stub", "stub", "a.swf"});
    EXPECT_EQ(badTarget.exitCode, 1);
    EXPECT_EQ(badTarget.err, "Error: Cannot create file no/dir/pkg\n");

    // Usage mistakes exit 2, apart from failures that exit 1: no -o, no movie, and an unknown
    // option each need a message on stderr.
    for (const QStringList& args : {QStringList{"build", "a.swf"}, QStringList{"build", "-o", "x"},
                                    QStringList{"build", "--bogus", "-o", "x", "a.swf"}}) {
        const Outcome usage = zpackRun(args);
        EXPECT_EQ(usage.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(usage.err.isEmpty());
    }
}

TEST_F(ZpackTest, ListOfABadPackage) {
    // A file that is only the stub fails with a stream read error; a directory size that is not a
    // whole number is quoted back in the message.
    const Outcome stubOnly = zpackRun({"list", "stub"});
    EXPECT_EQ(stubOnly.exitCode, 1);
    EXPECT_EQ(stubOnly.err, "zpack: stub: Stream read error\n");

    craft("badsize.pkg", {"12x:a.swf"}, "");
    const Outcome badSize = zpackRun({"list", "badsize.pkg"});
    EXPECT_EQ(badSize.exitCode, 1);
    EXPECT_EQ(badSize.err, "zpack: badsize.pkg: '12x' is not a valid integer value\n");
}

TEST_F(ZpackTest, ExtractRoundTripsIntoTheCurrentFolderOrDir) {
    ASSERT_EQ(
        zpackRun({"build", "-o", "pkg", "--release", "--stub", "stub", "a.swf", "bb.swf"}).exitCode,
        0);
    // Without a destination, extract writes into the working folder, here one level below the
    // package; with one, missing folders such as new/folder are created.
    ASSERT_TRUE(QDir(dir.path()).mkpath("here"));
    const Outcome intoCwd = zpackIn(path("here"), {"extract", "../pkg"});
    EXPECT_EQ(intoCwd.exitCode, 0) << intoCwd.err.toStdString();
    EXPECT_EQ(readFile(path("here/a.swf")), readFile(path("a.swf")));
    EXPECT_EQ(readFile(path("here/bb.swf")), readFile(path("bb.swf")));

    const Outcome intoDir = zpackRun({"extract", "pkg", "new/folder"});
    EXPECT_EQ(intoDir.exitCode, 0) << intoDir.err.toStdString();
    EXPECT_EQ(filesUnder(path("new")), QStringList({"folder/a.swf", "folder/bb.swf"}));
    EXPECT_EQ(readFile(path("new/folder/a.swf")), readFile(path("a.swf")));
}

TEST_F(ZpackTest, ExtractRefusesAPackageWithoutRelease) {
    // A package built without --release is refused for extract, and no output folder is made.
    ASSERT_EQ(zpackRun({"build", "-o", "pkg", "--stub", "stub", "a.swf"}).exitCode, 0);
    const Outcome run = zpackRun({"extract", "pkg", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("release flag 0")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out")));
}

TEST_F(ZpackTest, ExtractUsesOnlyPlainNamesInsideDir) {
    const QStringList names = {"../x",        "/abs",        "",          "a/b",
                               "dup",         "dup",         "..",        ".",
                               "movie-2.swf", "back\\slash", "tab\there", "ok.swf"};
    QStringList lines;
    QByteArray movies;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // "0-bytes" to "9-bytes" are 7 bytes and "10-bytes", "11-bytes" 8, so each line's size
        // matches its own bytes and the movies sit back to back.
        const QByteArray bytes = QByteArray::number(i) + "-bytes";
        lines << QStringLiteral("%1:%2").arg(bytes.size()).arg(names[i]);
        movies += bytes;
    }
    craft("evil.pkg", lines, movies);
    ASSERT_TRUE(QDir(dir.path()).mkpath("jail/out"));
    // Running from jail with out relative means a name such as ../x would land in jail beside out,
    // where filesUnder would list it.
    const Outcome run = zpackIn(path("jail"), {"extract", "../evil.pkg", "out"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // Safe names first keep theirs (the first "dup", "movie-2.swf", "ok.swf"); every other gets
    // movie-N.swf, moved aside when a kept name already has it.
    const QStringList expected = {"dup",           "movie-1.swf", "movie-10.swf", "movie-11.swf",
                                  "movie-2-2.swf", "movie-2.swf", "movie-3.swf",  "movie-4.swf",
                                  "movie-6.swf",   "movie-7.swf", "movie-8.swf",  "ok.swf"};
    EXPECT_EQ(filesUnder(path("jail")), [&] {
        QStringList inOut;
        for (const QString& name : expected)
            inOut << "out/" + name;
        return inOut;
    }());
    EXPECT_FALSE(QFileInfo::exists(path("x")));
    EXPECT_FALSE(QFileInfo::exists("/abs"));
    // Worked through: "/abs" is movie 2, but movie-2.swf is already kept by the name "movie-2.swf"
    // (movie 9), so it moves to movie-2-2.swf; the second "dup" is movie 6 and becomes
    // movie-6.swf.
    EXPECT_EQ(readFile(path("jail/out/movie-1.swf")), QByteArray("0-bytes"));
    EXPECT_EQ(readFile(path("jail/out/dup")), QByteArray("4-bytes"));
    EXPECT_EQ(readFile(path("jail/out/movie-6.swf")), QByteArray("5-bytes"));
    EXPECT_EQ(readFile(path("jail/out/movie-2.swf")), QByteArray("8-bytes"));
    EXPECT_EQ(readFile(path("jail/out/movie-2-2.swf")), QByteArray("1-bytes"));
    EXPECT_TRUE(run.out.contains("movie 1: name \"../x\" is not usable here; saved as movie-1.swf"))
        << run.out.toStdString();
    // Names in messages show a tab as \x09 rather than printing it raw.
    EXPECT_TRUE(run.out.contains("\"tab\\x09here\"")) << run.out.toStdString();
}

TEST_F(ZpackTest, ExtractOverwritesOnlyWithForce) {
    ASSERT_EQ(
        zpackRun({"build", "-o", "pkg", "--release", "--stub", "stub", "a.swf", "bb.swf"}).exitCode,
        0);
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
    writeFile(path("out/bb.swf"), "mine");
    // The conflict on bb.swf stops the whole extract before any file is written, so a.swf, which
    // had no conflict, is absent too.
    const Outcome refused = zpackRun({"extract", "pkg", "out"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("already exists")) << refused.err.toStdString();
    EXPECT_EQ(filesUnder(path("out")), QStringList({"bb.swf"})); // nothing written at all
    EXPECT_EQ(readFile(path("out/bb.swf")), QByteArray("mine"));

    EXPECT_EQ(zpackRun({"extract", "pkg", "out", "--force"}).exitCode, 0);
    EXPECT_EQ(readFile(path("out/bb.swf")), readFile(path("bb.swf")));
}

TEST_F(ZpackTest, ExtractRefusesSizesBeyondTheMovieBytes) {
    // Sizes 3 and 9 need 12 bytes but only 6 follow; the second movie, counted from 1, is reported
    // and no output folder appears.
    craft("long.pkg", {"3:a.swf", "9:b.swf"}, "abcdef");
    const Outcome run = zpackRun({"extract", "long.pkg", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("movie 2 lies outside")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out")));
}

TEST_F(ZpackTest, HelpAndVersionEverywhere) {
    // Every subcommand answers --help with its own usage line and --version with the shared
    // version, both exiting 0; an unknown command or no arguments at all exit 2.
    for (const QString command :
         {"build", "list", "extract", "import", "info", "render", "audio", "trace"}) {
        const Outcome help = zpackRun({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith("Usage: zpack " + command)) << help.out.toStdString();
        const Outcome version = zpackRun({command, "--version"});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, "zpack 1.0.0\n");
    }
    // The top-level help names COMMAND generically, and the version line is the same with or
    // without a subcommand.
    EXPECT_TRUE(zpackRun({"--help"}).out.startsWith("Usage: zpack COMMAND"));
    EXPECT_EQ(zpackRun({"--version"}).out, "zpack 1.0.0\n");

    const Outcome unknown = zpackRun({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.startsWith("zpack: unknown command 'frobnicate'"));
    EXPECT_EQ(zpackRun({}).exitCode, 2);
}

namespace {

// Read from the source tree; tests assert it is non-empty because a missing file reads as empty.
QByteArray sampleMovie() {
    return readFile(QStringLiteral(ZEP_SOURCE_DIR "/resources/samples/bouncing_ball.swf"));
}

} // namespace

TEST_F(ZpackTest, BuildTakesTheMovieOutOfAProjector) {
    const QByteArray movie = projector_bytes::cwsMovie(3000);
    // The movie is taken out of the projector and stored byte for byte under the projector's name
    // with .swf in place of .exe, so extract returns the same movie.
    writeFile(path("Game.exe"), projector_bytes::wrap(movie));
    ASSERT_EQ(zpackRun({"build", "-o", "pkg", "--release", "--stub", "stub", "Game.exe", "bb.swf"})
                  .exitCode,
              0);
    const Outcome list = zpackRun({"list", "pkg"});
    EXPECT_EQ(
        list.out,
        QStringLiteral("release flag: 1\n1\t%1\tGame.swf\n2\t20\tbb.swf\n").arg(movie.size()));
    ASSERT_EQ(zpackRun({"extract", "pkg", "out"}).exitCode, 0);
    EXPECT_EQ(readFile(path("out/Game.swf")), movie);
}

TEST_F(ZpackTest, ImportWritesTheProjectorsMovie) {
    const QByteArray movie = projector_bytes::fwsMovie(400);
    const QByteArray other = projector_bytes::fwsMovie(90, 'o');
    writeFile(path("game.exe"), projector_bytes::wrap(movie));
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    writeFile(path("sub/talk"), projector_bytes::wrap(other));

    // The output goes beside the input: .exe is replaced by .swf, a name without extension gets
    // .swf added, and stdout echoes the output path in the form the input was given.
    const Outcome beside = zpackRun({"import", "game.exe"});
    EXPECT_EQ(beside.exitCode, 0) << beside.err.toStdString();
    EXPECT_EQ(beside.out, "game.swf\n");
    EXPECT_EQ(readFile(path("game.swf")), movie);

    const Outcome linux = zpackRun({"import", path("sub/talk")});
    EXPECT_EQ(linux.exitCode, 0) << linux.err.toStdString();
    EXPECT_EQ(linux.out, path("sub/talk.swf") + "\n");
    EXPECT_EQ(readFile(path("sub/talk.swf")), other);

    // A second argument names the output, relative to the working folder.
    const Outcome named = zpackRun({"import", "sub/talk", "named.swf"});
    EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_EQ(readFile(path("named.swf")), other);

    // No overwriting without --force; the file stays as it was.
    writeFile(path("game.swf"), "mine");
    // An existing output is refused with exit 1 and left as it was until --force replaces it.
    const Outcome refused = zpackRun({"import", "game.exe"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "zpack: game.swf already exists (use --force)\n");
    EXPECT_EQ(readFile(path("game.swf")), "mine");
    EXPECT_EQ(zpackRun({"import", "--force", "game.exe"}).exitCode, 0);
    EXPECT_EQ(readFile(path("game.swf")), movie);
}

TEST_F(ZpackTest, ImportRefusesWhatIsNoProjector) {
    writeFile(path("movie.swf"), projector_bytes::fwsMovie(50));
    writeFile(path("notes.txt"), "just words");
    // Too long a length: the trailer reaches back before the file's start.
    writeFile(path("short.exe"), projector_bytes::stub(10) + projector_bytes::fwsMovie(50) +
                                     projector_bytes::trailer(70));
    // Named .swf, its movie would take its own place.
    const QByteArray itself = projector_bytes::wrap(projector_bytes::fwsMovie(60));
    writeFile(path("self.swf"), itself);
    // Each refusal prints nothing to stdout; messages are matched by prefix so a detail may
    // follow. self.swf would be its own output and is refused even with --force, and the usage
    // forms exit 2.
    const struct {
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {{"import", "movie.swf", "x.swf"},
         1,
         "zpack: movie.swf: already a Flash movie, not a "
         "projector\n"},
        {{"import", "notes.txt"}, 1, "zpack: notes.txt: not a Flash projector"},
        {{"import", "short.exe"}, 1, "zpack: short.exe: not a Flash projector"},
        {{"import", "gone.exe"}, 1, "zpack: gone.exe: Cannot open file gone.exe\n"},
        {{"import", "self.swf", "--force"}, 1, "zpack: self.swf is the projector itself\n"},
        {{"import"}, 2, "zpack: usage: zpack import PROJECTOR [OUT.swf] [--force]\n"},
        {{"import", "a", "b", "c"},
         2,
         "zpack: usage: zpack import PROJECTOR [OUT.swf] [--force]\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = zpackRun(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(c.err)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    // The folder afterwards holds exactly SetUp's files and the ones written here, so no refused
    // case left an output.
    EXPECT_EQ(readFile(path("self.swf")), itself);
    EXPECT_EQ(filesUnder(dir.path()), QStringList({"a.swf", "bb.swf", "movie.swf", "notes.txt",
                                                   "self.swf", "short.exe", "stub"}));
}

TEST_F(ZpackTest, InfoAndRenderReadAProjectorsMovie) {
    const QByteArray movie = sampleMovie();
    ASSERT_FALSE(movie.isEmpty());
    writeFile(path("ball.swf"), movie);
    writeFile(path("ball.exe"), projector_bytes::wrap(movie));

    const Outcome plain = zpackRun({"info", "ball.swf"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const Outcome wrapped = zpackRun({"info", "ball.exe"});
    ASSERT_EQ(wrapped.exitCode, 0) << wrapped.err.toStdString();
    // The projector's info is one extra line giving the movie's size, followed by exactly what the
    // bare movie prints.
    EXPECT_EQ(wrapped.out,
              QStringLiteral("projector: holds a movie of %1 bytes\n").arg(movie.size()) +
                  plain.out);

    // Rendering after five advances must give identical PNG bytes for the movie and for its
    // projector.
    ASSERT_EQ(zpackRun({"render", "--advance", "5", "ball.swf", "plain.png"}).exitCode, 0);
    const Outcome render = zpackRun({"render", "--advance", "5", "ball.exe", "wrapped.png"});
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    EXPECT_EQ(readFile(path("wrapped.png")), readFile(path("plain.png")));
}

TEST_F(ZpackTest, InfoOnAPackagePointsToList) {
    ASSERT_EQ(zpackRun({"build", "-o", "pkg", "--stub", "stub", "a.swf"}).exitCode, 0);
    for (const QStringList& args : {QStringList{"info", "pkg"}, {"render", "pkg", "x.png"}}) {
        const Outcome run = zpackRun(args);
        EXPECT_EQ(run.exitCode, 1);
        // render runs a GUI application, which may warn about its environment first.
        EXPECT_TRUE(run.err.endsWith("zpack: pkg: a Zentrope package, not a movie; 'zpack list "
                                     "pkg' shows the movies it holds\n"))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // Neither command writes its output when given a package: no x.png.
    EXPECT_FALSE(QFileInfo::exists(path("x.png")));
}

TEST_F(ZpackTest, ACorpusMovieWrappedAsAProjector) {
    ZEP_REQUIRE_CORPUS("render");
    // The first case by name is used; its movie goes into a projector behind a 64 KiB stub and
    // must come out unchanged through build, import and render.
    const QDir corpus(zeptest::corpusPath(QStringLiteral("render")));
    const QStringList cases = corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_FALSE(cases.isEmpty());
    const QByteArray movie = readFile(corpus.filePath(cases.first() + "/movie.swf"));
    ASSERT_FALSE(movie.isEmpty());
    writeFile(path("movie.swf"), movie);
    writeFile(path("old.exe"), projector_bytes::wrap(movie, projector_bytes::stub(64 * 1024)));

    ASSERT_EQ(zpackRun({"build", "-o", "pkg", "--release", "--stub", "stub", "old.exe"}).exitCode,
              0);
    const container::LoadedPackage loaded = container::LoadPackage(path("pkg"));
    // The directory records size:name with the projector's base name and .swf.
    EXPECT_EQ(loaded.directory, QStringList({QStringLiteral("%1:old.swf").arg(movie.size())}));
    EXPECT_EQ(loaded.movieBytes, movie);

    ASSERT_EQ(zpackRun({"import", "old.exe"}).exitCode, 0);
    EXPECT_EQ(readFile(path("old.swf")), movie);

    ASSERT_EQ(zpackRun({"render", "movie.swf", "plain.png"}).exitCode, 0);
    ASSERT_EQ(zpackRun({"render", "old.exe", "wrapped.png"}).exitCode, 0);
    EXPECT_EQ(readFile(path("wrapped.png")), readFile(path("plain.png")));
}

// build names what it cannot package, and writes nothing then.
TEST_F(ZpackTest, BuildRefusesMoviesItCannotPackage) {
    writeFile(path("notes.txt"), "just words");
    // Each case pairs the valid a.swf with one bad movie, so the build checks every movie before
    // it writes: pkg never appears.
    QDir(dir.path()).mkdir("folder.swf");
    const struct {
        const char* movie;
        QString err;
    } cases[] = {
        {"gone.swf", "zpack: gone.swf: no such file\n"},
        {"folder.swf", "zpack: folder.swf: not a file\n"},
        {"notes.txt", "zpack: notes.txt: neither a Flash movie (FWS, CWS or ZWS) nor a Flash "
                      "projector\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = zpackRun({"build", "-o", "pkg", "--stub", "stub", "a.swf", c.movie});
        EXPECT_EQ(run.exitCode, 1) << c.movie;
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path("pkg"))) << c.movie;
    }
}

TEST_F(ZpackTest, BuildTakesAStubThatIsNoProgramOnlyWithForce) {
    // A stub that is plain text or built for another processor is refused with a reason, then
    // accepted under --force.
    writeFile(path("text.dat"), "player");
    QByteArray arm = stubBytes;
    // Bytes 18 and 19 of an ELF header are its machine field; the fallback below makes sure the
    // copy differs when this machine already has the first value.
    arm[18] = char(0xb7); // EM_AARCH64 or EM_X86_64 in place of this machine's
    arm[19] = 0;
    if (arm == stubBytes)
        arm[18] = char(0x3e);
    writeFile(path("arm.dat"), arm);
    const struct {
        const char* stub;
        QString why;
    } cases[] = {
        {"text.dat", "not a program for this machine (no ELF header)"},
        {"arm.dat", "an ELF program for another kind of processor"},
    };
    for (const auto& c : cases) {
        const Outcome refused = zpackRun({"build", "-o", "pkg", "--stub", c.stub, "a.swf"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, QStringLiteral("zpack: %1: the player stub is %2 (use --force to "
                                              "package it anyway)\n")
                                   .arg(c.stub, c.why));
        // The forced package starts with the stub bytes as given; removing it before the next case
        // keeps that case's does-not-exist check meaningful.
        EXPECT_FALSE(QFileInfo::exists(path("pkg")));
        const Outcome forced =
            zpackRun({"build", "-o", "pkg", "--force", "--stub", c.stub, "a.swf"});
        EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
        EXPECT_TRUE(readFile(path("pkg")).startsWith(readFile(path(c.stub))));
        QFile::remove(path("pkg"));
    }
}

// A package written over its own movie or stub could never be taken apart again; another file
// in the way is replaced only when asked.
TEST_F(ZpackTest, BuildKeepsItsInputsAndOtherFiles) {
    ASSERT_TRUE(QFile::link(path("a.swf"), path("link.swf")));
    writeFile(path("notes.txt"), "mine");
    const QByteArray movie = readFile(path("a.swf"));
    const QByteArray stub = readFile(path("stub"));
    // The link case shows the check follows a symlink to the movie it names, and ./stub matches
    // the stub though spelled differently; all four leave a.swf, stub and notes.txt untouched.
    const struct {
        QStringList args;
        QString err;
    } cases[] = {
        {{"-o", "a.swf", "--force", "a.swf"},
         "zpack: a.swf: the package would replace its own movie a.swf\n"},
        {{"-o", "link.swf", "--force", "bb.swf", "a.swf"},
         "zpack: link.swf: the package would replace its own movie a.swf\n"},
        {{"-o", "./stub", "--force", "a.swf"},
         "zpack: ./stub: the package would replace its own player stub\n"},
        {{"-o", "notes.txt", "a.swf"},
         "zpack: notes.txt already exists and is not a package (use --force to replace it)\n"},
    };
    for (const auto& c : cases) {
        // Every case shares the build command and stub; --force in the first three shows it does
        // not lift the refusals to overwrite an input.
        const Outcome run = zpackRun(QStringList{"build", "--stub", "stub"} + c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(readFile(path("a.swf")), movie);
    EXPECT_EQ(readFile(path("stub")), stub);
    EXPECT_EQ(readFile(path("notes.txt")), "mine");

    // A package of ours is rebuilt in place; anything else with --force.
    ASSERT_EQ(zpackRun({"build", "-o", "pkg", "--stub", "stub", "a.swf"}).exitCode, 0);
    // Rebuilding over an existing package needs no --force, and the new directory holds only
    // bb.swf, 20 bytes.
    const Outcome again = zpackRun({"build", "-o", "pkg", "--stub", "stub", "bb.swf"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(container::LoadPackage(path("pkg")).directory, QStringList{"20:bb.swf"});
    EXPECT_EQ(zpackRun({"build", "-o", "notes.txt", "--force", "--stub", "stub", "a.swf"}).exitCode,
              0);
    EXPECT_EQ(container::LoadPackage(path("notes.txt")).directory, QStringList{"1000:a.swf"});
}

TEST_F(ZpackTest, ListSaysAMovieOrProjectorIsNoPackage) {
    writeFile(path("game.exe"), projector_bytes::wrap(projector_bytes::fwsMovie(80)));
    // Each refusal names what the file is and the command that fits it, with nothing on stdout.
    const struct {
        const char* file;
        QString err;
    } cases[] = {
        {"a.swf", "zpack: a.swf: a Flash movie, not a package; 'zpack info a.swf' describes it\n"},
        {"game.exe", "zpack: game.exe: a Flash projector, not a package; 'zpack import game.exe' "
                     "writes its movie out\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = zpackRun({"list", c.file});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// A movie whose file ends early is still described and drawn as far as it goes, with a warning.
TEST_F(ZpackTest, InfoAndRenderWarnOfAMovieThatEndsEarly) {
    const QByteArray movie = sampleMovie();
    ASSERT_GT(movie.size(), 400);
    writeFile(path("whole.swf"), movie);
    // Two thirds of the file cuts through a tag; dropping the last two bytes removes only the End
    // tag, whose whole record is those two bytes.
    writeFile(path("cut.swf"), movie.left(movie.size() * 2 / 3));
    writeFile(path("noend.swf"), movie.left(movie.size() - 2)); // without its End tag
    // Both patterns end in \n$, so the warning must be the last thing on stderr.
    const QRegularExpression cutShort(
        "zpack: cut.swf: warning: the file ends early, in tag \\d+ \\(code \\d+\\) of frame "
        "\\d+, which is cut short; only what comes before it is used\n$");
    const QRegularExpression noEnd("zpack: noend.swf: warning: the file ends early, after tag "
                                   "\\d+, before its End tag; only what comes before it is "
                                   "used\n$");
    for (const QString command : {"info", "render"}) {
        QStringList args{command, "whole.swf"};
        if (command == u"render")
            args << "whole.png";
        // The whole file must run without any warning before the cut copies are tried.
        const Outcome whole = zpackRun(args);
        EXPECT_EQ(whole.exitCode, 0);
        EXPECT_FALSE(whole.err.contains("warning")) << whole.err.toStdString();
        for (const auto& [name, pattern] :
             {std::pair{QString("cut.swf"), cutShort}, std::pair{QString("noend.swf"), noEnd}}) {
            // Only the input changes; for render the cut movies also write whole.png, so the image
            // checked at the end is the last of them.
            args[1] = name;
            const Outcome run = zpackRun(args);
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(pattern.match(run.err).hasMatch()) << run.err.toStdString();
        }
    }
    EXPECT_FALSE(QImage(path("whole.png")).isNull());
}

TEST_F(ZpackTest, RenderSaysWhenASizeIsTooLarge) {
    writeFile(path("ball.swf"), sampleMovie());
    // A size over 16384 on either side is too large, even when its number overflows an int, while
    // zero or a non-number is simply bad; both exit 2, and messages match at the end because
    // render may warn first.
    const struct {
        const char* size;
        QString err;
    } cases[] = {
        {"16385x10", "zpack: size '16385x10' is too large: at most 16384 pixels a side\n"},
        {"10x100000", "zpack: size '10x100000' is too large: at most 16384 pixels a side\n"},
        {"99999999999x5",
         "zpack: size '99999999999x5' is too large: at most 16384 pixels a side\n"},
        {"0x10", "zpack: bad size '0x10', expected WxH\n"},
        {"wide", "zpack: bad size 'wide', expected WxH\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = zpackRun({"render", "--size", c.size, "ball.swf", "x.png"});
        EXPECT_EQ(run.exitCode, 2) << c.size;
        EXPECT_TRUE(run.err.endsWith(c.err)) << run.err.toStdString();
    }
}

TEST_F(ZpackTest, RenderTakesTheFourQualityLevels) {
    writeFile(path("ball.swf"), sampleMovie());
    for (const QString level : {"low", "medium", "high", "best"}) {
        const Outcome run = zpackRun({"render", "--quality", level, "ball.swf", level + ".png"});
        EXPECT_EQ(run.exitCode, 0) << level.toStdString() << run.err.toStdString();
        EXPECT_FALSE(readFile(path(level + ".png")).isEmpty()) << level.toStdString();
    }
    // Low and high must render different bytes, so the level really reaches the renderer.
    EXPECT_NE(readFile(path("low.png")), readFile(path("high.png")));
    // An unknown level is a usage error: exit 2, usage text on stderr, no image.
    const Outcome bad = zpackRun({"render", "--quality", "ultra", "ball.swf", "x.png"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("usage: zpack render")) << bad.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("x.png")));
}

// A surrogate without its partner goes out as the three bytes of its own code; a pair as the
// four bytes of the character it makes.
TEST_F(ZpackTest, TraceWritesLoneSurrogatesAsTheirOwnBytes) {
    // Three traces: a lone high surrogate joined with "x", a lone low surrogate, and two halves
    // joined by Add2 into one character.
    swfw::Movie m(6);
    swfw::Asm a;
    a.push({0xD800}).op(swfw::op::MBAsciiToChar).push({"x"}).op(swfw::op::Add2).op(swfw::op::Trace);
    a.push({0xDC00}).op(swfw::op::MBAsciiToChar).op(swfw::op::Trace);
    a.push({0xD83D}).op(swfw::op::MBAsciiToChar).push({0xDE00}).op(swfw::op::MBAsciiToChar);
    a.op(swfw::op::Add2).op(swfw::op::Trace);
    m.doAction(a.bytes());
    m.showFrame();
    writeFile(path("lone.swf"), m.bytes());
    const Outcome run = zpackRun({"trace", "lone.swf"});
    EXPECT_EQ(run.exitCode, 0);
    // Compared as raw bytes, since decoding stdout into a QString would not keep the lone
    // surrogates' bytes.
    EXPECT_EQ(run.outBytes, QByteArray("\xED\xA0\x80x\n\xED\xB0\x80\n\xF0\x9F\x98\x80\n"));
}

TEST_F(ZpackTest, TracePlaysFramesUntilTheMovieQuits) {
    swfw::Movie m(8);
    m.doAction(swfw::Asm().trace("one").bytes());
    m.showFrame();
    m.doAction(swfw::Asm().trace("two").getUrl("FSCommand:quit", "").trace("still two").bytes());
    m.showFrame();
    m.doAction(swfw::Asm().trace("three").bytes());
    m.showFrame();
    writeFile(path("quits.swf"), m.bytes());
    writeFile(path("events.json"), "[]");

    // Without --frames only the first frame's trace appears.
    const Outcome first = zpackRun({"trace", "quits.swf"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, "one\n");
    // The frame that quits runs to its end; nothing after it does.
    const Outcome all = zpackRun({"trace", "--frames", "5", "--input", "events.json", "quits.swf"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.out, "one\ntwo\nstill two\n");

    // --frames 0 is a usage error (2), while a missing input file or a file that is no movie fails
    // with 1.
    EXPECT_EQ(zpackRun({"trace", "--frames", "0", "quits.swf"}).exitCode, 2);
    EXPECT_EQ(zpackRun({"trace", "--input", "missing.json", "quits.swf"}).exitCode, 1);
    writeFile(path("notes.txt"), "just words");
    const Outcome bad = zpackRun({"trace", "notes.txt"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains("zpack: notes.txt")) << bad.err.toStdString();
}

TEST_F(ZpackTest, TraceAndRenderApplyInputFilesBetweenFrames) {
    // A button over the whole stage traces its press and release; each frame traces its number.
    swfw::Movie m(8);
    swfw::Shape s;
    s.rectangle(QRect(0, 0, 2000, 2000), s.addFill(swfw::FillStyle::solid(0xff000000)));
    const int shape = m.defineShape(s);
    const uint32_t press = 1u << 2, release = 1u << 3; // BUTTONCONDACTION's bits
    const int button = m.defineButton2(shape, {{press, 0, swfw::Asm().trace("press").bytes()},
                                               {release, 0, swfw::Asm().trace("release").bytes()}});
    m.place({.depth = 1, .character = button});
    for (int i = 1; i <= 3; ++i) {
        m.doAction(swfw::Asm().trace(QString::number(i)).bytes());
        m.showFrame();
    }
    writeFile(path("button.swf"), m.bytes());
    // pos takes a number with a fraction such as 10.0, and key takes a name or a Char object.
    writeFile(path("click.json"), R"([{"type": "MouseMove", "pos": [10, 10.0]},
        {"type": "MouseDown", "pos": [10, 10], "btn": "Left"}, {"type": "Wait"},
        {"type": "MouseUp", "pos": [10, 10], "btn": "Left"}, {"type": "KeyDown", "key": "Tab"},
        {"type": "KeyUp", "key": {"Char": "a"}}, {"type": "TextInput", "codepoint": "a"},
        {"type": "FocusLost"}, {"type": "Wait"}, {"type": "MouseDown", "pos": [1, 1]}])");
    // Traced: frame 1 prints 1, then events up to the first Wait move and press the button
    // (press); frame 2 prints 2, then the rest up to the next Wait run, where the release prints
    // release and the key, text and focus events print nothing, and the last MouseDown is never
    // applied.
    const Outcome run = zpackRun({"trace", "--frames", "2", "--input", "click.json", "button.swf"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Events after the last frame run up to the next Wait; the rest are left.
    EXPECT_EQ(run.out, "1\npress\n2\nrelease\n");
    EXPECT_EQ(zpackRun({"render", "--input", "click.json", "button.swf", "b.png"}).exitCode, 0);

    // Each malformed input fails both commands with exit 2 before any output: the message fragment
    // appears on stderr, stdout stays empty, and no bad.png is written.
    const struct {
        const char* json;
        const char* message;
    } bad[] = {
        {"[{\"type\": \"Wait\"", "not valid JSON"},
        {"{\"type\": \"Wait\"}", "expected a JSON list"},
        {"[{\"type\": \"Wait\"}, {\"type\": \"Jump\"}]", "event 2: unknown event type \"Jump\""},
        {"[{\"type\": \"KeyDown\", \"key\": \"Hyper\"}]", "unknown \"key\""},
        {"[{\"type\": \"MouseDown\", \"pos\": [1]}]", "needs \"pos\""},
        {"[{\"type\": \"MouseUp\", \"pos\": [1, 2], \"btn\": \"Fourth\"}]", "\"btn\""},
        {"[3]", "not a JSON object"},
    };
    for (const auto& b : bad) {
        writeFile(path("bad.json"), b.json);
        for (const QStringList& args :
             {QStringList{"trace", "--input", "bad.json", "button.swf"},
              QStringList{"render", "--input", "bad.json", "button.swf", "bad.png"}}) {
            const Outcome r = zpackRun(args);
            EXPECT_EQ(r.exitCode, 2) << b.json;
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(b.message))) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << b.json;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("bad.png")));
}
