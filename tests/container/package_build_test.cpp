#include "container/package_build.h"
#include "container/package_layout.h"
#include "tests/container/raw_package.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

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

class BuildPackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        stub = dir.filePath("player.dat");
        writeFile(stub, stubBytes);
        writeFile(path("a.swf"), QByteArray(10, 'a'));
        writeFile(path("bb.swf"), QByteArray(20, 'b'));
        hooks.progress = [this](int value) { progress.push_back(value); };
        hooks.pause = [this](int ms) { pauses.push_back(ms); };
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString build(const QStringList& movies, const QString& target, bool release = true) {
        return container::BuildPackage(movies, release, target, stub, hooks);
    }

    QTemporaryDir dir;
    QString stub;
    const QByteArray stubBytes = "#!player stub\n";
    container::BuildHooks hooks;
    std::vector<int> progress;
    std::vector<int> pauses;
};

} // namespace

TEST_F(BuildPackageTest, ReportsProgressPausesAndComposesTheMovies) {
    const QString target = path("out.bin");
    EXPECT_EQ(build({path("a.swf"), path("bb.swf")}, target), "Mission Accomplished");
    EXPECT_EQ(progress, (std::vector<int>{10, 30, 60, 70, 90}));
    EXPECT_EQ(pauses, (std::vector<int>{300, 300, 300, 300, 300}));
    EXPECT_EQ(
        readFile(target),
        container::ComposePackage(
            stubBytes, {{"a.swf", QByteArray(10, 'a')}, {"bb.swf", QByteArray(20, 'b')}}, true));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);
}

TEST_F(BuildPackageTest, MissingStubWritesNoTarget) {
    const QString target = path("out.bin");
    QFile::remove(stub);
    EXPECT_EQ(build({path("a.swf")}, target),
              "Error: Cannot open file " + QFileInfo(stub).absoluteFilePath());
    EXPECT_EQ(progress, (std::vector<int>{10, 30, 60, 70}));
    EXPECT_FALSE(QFileInfo::exists(target));

    // A relative stub path is reported in full, and an existing target survives untouched.
    writeFile(target, "keep me");
    const QString relative = QStringLiteral("no-such-stub.dat");
    EXPECT_EQ(container::BuildPackage({path("a.swf")}, true, target, relative),
              "Error: Cannot open file " + QFileInfo(relative).absoluteFilePath());
    EXPECT_EQ(readFile(target), QByteArray("keep me"));
}

TEST_F(BuildPackageTest, VanishedMoviesAreSkippedSilently) {
    const QString target = path("out.bin");
    EXPECT_EQ(build({path("gone.swf"), path("a.swf"), path("gone2.swf"), path("bb.swf")}, target),
              "Mission Accomplished");
    const auto loaded = container::LoadPackage(target);
    EXPECT_EQ(loaded.directory, QStringList({"10:a.swf", "20:bb.swf"}));

    EXPECT_EQ(build({path("gone.swf")}, target, false), "Mission Accomplished");
    const auto empty = container::LoadPackage(target);
    EXPECT_TRUE(empty.directory.isEmpty());
    EXPECT_TRUE(empty.movieBytes.isEmpty());
}

TEST_F(BuildPackageTest, TargetMayBeOneOfTheMovies) {
    EXPECT_EQ(build({path("a.swf"), path("bb.swf")}, path("a.swf")), "Mission Accomplished");
    const auto loaded = container::LoadPackage(path("a.swf"));
    EXPECT_EQ(loaded.directory, QStringList({"10:a.swf", "20:bb.swf"}));
    EXPECT_EQ(loaded.movieBytes, QByteArray(10, 'a') + QByteArray(20, 'b'));
}

TEST_F(BuildPackageTest, TargetThatCannotBeCreated) {
    for (const QString& target : {path("no/folder/out.bin"), dir.path()}) {
        progress.clear();
        EXPECT_EQ(build({path("a.swf")}, target), "Error: Cannot create file " + target);
        EXPECT_EQ(progress, (std::vector<int>{10, 30, 60, 70, 90}));
    }
    EXPECT_FALSE(QFileInfo::exists(path("no")));
}

TEST_F(BuildPackageTest, UnreadableMovieFailsWithItsPathAsGiven) {
    // Permissions do not stop root, but a write-only kernel setting refuses reading even to it.
    QString locked = path("locked.swf");
    writeFile(locked, "x");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    if (QFile probe(locked); probe.open(QIODevice::ReadOnly))
        locked = QStringLiteral("/proc/sys/vm/drop_caches");
    if (QFile probe(locked); !QFileInfo(locked).isFile() || probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no file here refuses to be read";
    const QString target = path("out.bin");
    EXPECT_EQ(build({path("a.swf"), locked}, target), "Error: Cannot open file " + locked);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(BuildPackageTest, NoFailureEscapes) {
    hooks.progress = [](int value) {
        if (value == 60)
            throw std::runtime_error("interrupted");
    };
    const QString target = path("out.bin");
    EXPECT_EQ(build({path("a.swf")}, target), "Error: interrupted");
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(BuildPackageTest, BuildsWithoutHooks) {
    const QString target = path("out.bin");
    EXPECT_EQ(container::BuildPackage({path("bb.swf")}, false, target, stub),
              "Mission Accomplished");
    EXPECT_FALSE(container::LoadPackage(target).releaseFlag);
}
