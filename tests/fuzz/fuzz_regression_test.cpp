// Replays every input that once made a fuzz target fail, and the corpus's broken movies,
// through the same code paths the fuzzers drive.
#include "fuzz/fuzz_entries.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>

namespace {

using Entry = void (*)(const uint8_t*, size_t);

void replayFolder(const QString& folder, Entry entry, bool recursive = false) {
    QDirIterator it(folder, QDir::Files,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(".json") || path.endsWith(".png") || path.endsWith(".md"))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(path.toStdString());
        entry(reinterpret_cast<const uint8_t*>(bytes.constData()),
              static_cast<size_t>(bytes.size()));
    }
}

QString regressions(const char* target) {
    return QStringLiteral(ZEP_SOURCE_DIR "/fuzz/regressions/") + target;
}

struct App : ::testing::Environment {
    void SetUp() override {
        static int argc = 1;
        static char name[] = "fuzz_regression_tests";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    QGuiApplication* app = nullptr;
};
const auto* const app = ::testing::AddGlobalTestEnvironment(new App);

} // namespace

TEST(FuzzRegressions, PackagesDirectoriesProjectsAndProjectors) {
    replayFolder(regressions("package"), fuzzing::TakeApartPackage);
    replayFolder(regressions("directory"), fuzzing::ParseDirectoryText);
    replayFolder(regressions("project"), fuzzing::ReadProjectFile);
    replayFolder(regressions("projector"), fuzzing::TakeMovieOutOfProjector);
}

TEST(FuzzRegressions, Movies) {
    replayFolder(regressions("movie"), fuzzing::PlayMovie);
    // The seeds the fuzzer starts from, that the corpus does not hold (video of every codec).
    replayFolder(QStringLiteral(ZEP_SOURCE_DIR "/fuzz/seeds/movie"), fuzzing::PlayMovie);
}

TEST(FuzzRegressions, Sounds) {
    replayFolder(regressions("sound"), fuzzing::PlaySound);
}

TEST(FuzzRegressions, FlvFiles) {
    replayFolder(regressions("flv"), fuzzing::PlayFlv);
    replayFolder(QStringLiteral(ZEP_SOURCE_DIR "/fuzz/seeds/flv"), fuzzing::PlayFlv);
}

// Every broken movie of the corpus loads cleanly or fails with a message, and draws its first
// frames without a crash.
TEST(FuzzRegressions, BrokenCorpusMovies) {
    ZEP_REQUIRE_CORPUS("bad");
    replayFolder(zeptest::corpusPath(QStringLiteral("bad")), fuzzing::PlayMovie);
}

TEST(FuzzRegressions, Scripts) {
    replayFolder(regressions("script"), fuzzing::RunScript);
}
