/*
 * Tests the string-list codec and its file helpers. EncodeStringList ends every line with CR LF.
 * DecodeStringList splits on CR LF, a lone LF or a lone CR, and stops at the first NUL byte. The
 * file functions write, replace and read lists, and on failure throw PackageError with a message
 * naming the path.
 */
#include "container/package_layout.h"
#include "container/string_list.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using container::DecodeStringList;
using container::EncodeStringList;

TEST(StringList, EveryLineEndsWithCrLf) {
    EXPECT_EQ(EncodeStringList({}), QByteArray());
    EXPECT_EQ(EncodeStringList({""}), QByteArray("\r\n"));
    EXPECT_EQ(EncodeStringList({"a", "", "b c"}), QByteArray("a\r\n\r\nb c\r\n"));
}

// A CR before CR LF makes two line ends, so "a\r\r\nb" gives "a", "", "b". A trailing line end
// adds no empty line, and a leading NUL gives no lines at all.
TEST(StringList, ReadingAcceptsEveryLineEndAndStopsAtNul) {
    const struct {
        QByteArray text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}}, // LF then CR are two line ends
        {"a\r\r\nb", {"a", "", "b"}},
        {QByteArray("a\r\nb\0c\r\n", 8), {"a", "b"}},
        {QByteArray("\0a\r\n", 4), {}},
    };
    // The input text is printed with a failure so the failing case can be identified.
    for (const auto& test : cases)
        EXPECT_EQ(DecodeStringList(test.text), test.lines) << test.text.toStdString();
}

TEST(StringList, RoundTripsThroughTheLocaleEncoding) {
    const QStringList lines = {QStringLiteral("/tmp/Zürich/film.swf"), "", "  spaced  "};
    EXPECT_EQ(DecodeStringList(EncodeStringList(lines)), lines);
    // Encoding goes through the local 8-bit codec, so the non-ASCII path's bytes equal toLocal8Bit
    // plus CR LF.
    EXPECT_EQ(EncodeStringList({lines[0]}), lines[0].toLocal8Bit() + "\r\n");
}

TEST(StringListFile, WritesReplacesAndReads) {
    QTemporaryDir dir;
    const QString path = dir.filePath("project.pak");
    container::WriteStringListFile(path, {"one", "two", "three"});
    // The second write replaces the file, so nothing of the longer first list, such as "three",
    // may remain.
    container::WriteStringListFile(path, {"a", "b"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(container::ReadStringListFile(path), QStringList({"a", "b"}));
}

TEST(StringListFile, FailuresNameTheFile) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("none.pak");
    // Its folder does not exist, so creating this file must fail.
    const QString inMissingFolder = dir.filePath("no/such/folder.pak");
    try {
        container::ReadStringListFile(missing);
        // Reached only when no exception was thrown.
        ADD_FAILURE();
    } catch (const container::PackageError& e) {
        EXPECT_EQ(e.message(), "Cannot open file " + missing);
    }
    try {
        container::WriteStringListFile(inMissingFolder, {"x"});
        ADD_FAILURE();
    } catch (const container::PackageError& e) {
        EXPECT_EQ(e.message(), "Cannot create file " + inMissingFolder);
    }
}
