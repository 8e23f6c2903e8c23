// Where the tests find the shared test corpus, and what they do without it.
//
// The corpus is ZEP_CORPUS_DIR from the environment, else the folder the build was configured
// with (ZEP_CORPUS_DIR in CMake, default ../shared/corpus). A clone without it still passes:
// its corpus tests are skipped with one line saying why. Where ZEP_CORPUS_REQUIRED=1 (as .ci/run
// sets it) a missing corpus fails them instead, so that they are never lost silently.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>

#ifndef ZEP_CORPUS_DIR
#define ZEP_CORPUS_DIR ZEP_SHARED_DIR "/corpus"
#endif

namespace zeptest {

inline QString corpusDir() {
    const QString set = qEnvironmentVariable("ZEP_CORPUS_DIR");
    return set.isEmpty() ? QStringLiteral(ZEP_CORPUS_DIR) : set;
}

// A folder of the corpus ("render", "bad"), ending with '/'.
inline QString corpusPath(const QString& folder) {
    return corpusDir() + u'/' + folder + u'/';
}

inline bool corpusRequired() {
    return qEnvironmentVariableIntValue("ZEP_CORPUS_REQUIRED") == 1;
}

// Why the corpus folder cannot serve, or an empty text when it holds files.
inline std::string missingCorpus(const QString& folder) {
    const QString path = corpusPath(folder);
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext())
        return {};
    return QStringLiteral("the test corpus is absent: no files in %1 (set ZEP_CORPUS_DIR)")
        .arg(QDir::cleanPath(path))
        .toStdString();
}

} // namespace zeptest

// Skips the test when the corpus folder is missing or empty; fails it where it is required.
#define ZEP_REQUIRE_CORPUS(folder)                                                                 \
    do {                                                                                           \
        if (const std::string why_ = zeptest::missingCorpus(QStringLiteral(folder));               \
            !why_.empty()) {                                                                       \
            if (zeptest::corpusRequired())                                                         \
                FAIL() << why_;                                                                    \
            GTEST_SKIP() << why_;                                                                  \
        }                                                                                          \
    } while (false)
