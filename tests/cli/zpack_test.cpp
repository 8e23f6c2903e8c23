// zpack end to end: the real program run in temporary folders.
#include "container/package_build.h"
#include "container/package_layout.h"
#include "tests/container/raw_package.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `root`, relative to it, sorted.
QStringList filesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

class ZpackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFileInfo(zpack).isExecutable()) << zpack.toStdString();
        writeFile(path("stub"), stubBytes);
        writeFile(path("a.swf"), rawpkg::movieLike(1000));
        writeFile(path("bb.swf"), "twenty bytes of bee!");
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    Outcome zpackIn(const QString& workDir, const QStringList& args) {
        QProcess process;
        process.setWorkingDirectory(workDir);
        process.start(zpack, args);
        EXPECT_TRUE(process.waitForFinished(60000));
        Outcome run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
    Outcome zpackRun(const QStringList& args) { return zpackIn(dir.path(), args); }

    // A package with the given directory lines over the given movie bytes, release flag on.
    QString craft(const QString& name, const QStringList& lines, const QByteArray& movies,
                  char release = 1) {
        const QString file = path(name);
        writeFile(file, rawpkg::package(
                            "", rawpkg::payload(movies, rawpkg::directoryText(lines), release)));
        return file;
    }

    const QString zpack = QStringLiteral(ZEP_BUILD_DIR "/zpack");
    const QByteArray stubBytes = "\x7f"
                                 "ELF pretend stub";
    QTemporaryDir dir;
};

} // namespace

TEST_F(ZpackTest, BuildThenList) {
    const Outcome build =
        zpackRun({"build", "-o", "pkg", "--release", "--stub", "stub", "a.swf", "bb.swf"});
    EXPECT_EQ(build.exitCode, 0) << build.err.toStdString();
    EXPECT_EQ(build.out, "Mission Accomplished\n");

    const Outcome list = zpackRun({"list", "pkg"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "release flag: 1\n1\t1000\ta.swf\n2\t20\tbb.swf\n");
}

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
    EXPECT_EQ(missingStub.err, "Error: Cannot open file " + path("none.dat") + "\n");
    EXPECT_TRUE(missingStub.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("pkg")));

    const Outcome badTarget = zpackRun({"build", "-o", "no/dir/pkg", "--stub", "stub", "a.swf"});
    EXPECT_EQ(badTarget.exitCode, 1);
    EXPECT_EQ(badTarget.err, "Error: Cannot create file no/dir/pkg\n");

    for (const QStringList& args : {QStringList{"build", "a.swf"}, QStringList{"build", "-o", "x"},
                                    QStringList{"build", "--bogus", "-o", "x", "a.swf"}}) {
        const Outcome usage = zpackRun(args);
        EXPECT_EQ(usage.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(usage.err.isEmpty());
    }
}

TEST_F(ZpackTest, ListOfABadPackage) {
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
        const QByteArray bytes = QByteArray::number(i) + "-bytes";
        lines << QStringLiteral("%1:%2").arg(bytes.size()).arg(names[i]);
        movies += bytes;
    }
    craft("evil.pkg", lines, movies);
    ASSERT_TRUE(QDir(dir.path()).mkpath("jail/out"));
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
    EXPECT_EQ(readFile(path("jail/out/movie-1.swf")), QByteArray("0-bytes"));
    EXPECT_EQ(readFile(path("jail/out/dup")), QByteArray("4-bytes"));
    EXPECT_EQ(readFile(path("jail/out/movie-6.swf")), QByteArray("5-bytes"));
    EXPECT_EQ(readFile(path("jail/out/movie-2.swf")), QByteArray("8-bytes"));
    EXPECT_EQ(readFile(path("jail/out/movie-2-2.swf")), QByteArray("1-bytes"));
    EXPECT_TRUE(run.out.contains("movie 1: name \"../x\" is not usable here; saved as movie-1.swf"))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\"tab\\x09here\"")) << run.out.toStdString();
}

TEST_F(ZpackTest, ExtractOverwritesOnlyWithForce) {
    ASSERT_EQ(
        zpackRun({"build", "-o", "pkg", "--release", "--stub", "stub", "a.swf", "bb.swf"}).exitCode,
        0);
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
    writeFile(path("out/bb.swf"), "mine");
    const Outcome refused = zpackRun({"extract", "pkg", "out"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("already exists")) << refused.err.toStdString();
    EXPECT_EQ(filesUnder(path("out")), QStringList({"bb.swf"})); // nothing written at all
    EXPECT_EQ(readFile(path("out/bb.swf")), QByteArray("mine"));

    EXPECT_EQ(zpackRun({"extract", "pkg", "out", "--force"}).exitCode, 0);
    EXPECT_EQ(readFile(path("out/bb.swf")), readFile(path("bb.swf")));
}

TEST_F(ZpackTest, ExtractRefusesSizesBeyondTheMovieBytes) {
    craft("long.pkg", {"3:a.swf", "9:b.swf"}, "abcdef");
    const Outcome run = zpackRun({"extract", "long.pkg", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("movie 2 lies outside")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out")));
}

TEST_F(ZpackTest, HelpAndVersionEverywhere) {
    for (const QString command : {"build", "list", "extract"}) {
        const Outcome help = zpackRun({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith("Usage: zpack " + command)) << help.out.toStdString();
        const Outcome version = zpackRun({command, "--version"});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, "zpack 1.0.0\n");
    }
    EXPECT_TRUE(zpackRun({"--help"}).out.startsWith("Usage: zpack COMMAND"));
    EXPECT_EQ(zpackRun({"--version"}).out, "zpack 1.0.0\n");

    const Outcome unknown = zpackRun({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.startsWith("zpack: unknown command 'frobnicate'"));
    EXPECT_EQ(zpackRun({}).exitCode, 2);
}
