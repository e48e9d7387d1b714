/*
 * Checks writeScriptFile and readScriptFile against real files in a temporary folder. Writing
 * stores UTF-8 with CRLF after every line, including the last one, and replaces any earlier
 * content. Reading accepts any line break, skips a byte order mark, falls back to Latin-1 for the
 * whole file when it is not valid UTF-8, and returns an empty optional on failure. A failed write
 * creates no folders and leaves no files behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "model/ScriptFile.h"

namespace {

// Raw bytes let the tests compare the exact encoding; EXPECT rather than ASSERT lets the helper
// still return a value when the open fails.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(ScriptFile, WritesCrLfAfterEveryLineAndReadsBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("alarm.mas");
  const Lines lines = {"// comment", "", "TrayMessage Grüße,x,1  ", "\tSuspend 5 sec", ""};
  ASSERT_TRUE(writeScriptFile(path, lines));
  // The trailing empty line gets its own CRLF, so the file ends in two of them, and reading gives
  // back all five lines with no extra empty one.
  EXPECT_EQ(readBytes(path), QByteArray("// comment\r\n\r\nTrayMessage Gr\xc3\xbc\xc3\x9f" "e,x,1  \r\n\tSuspend 5 sec\r\n\r\n"));
  EXPECT_EQ(readScriptFile(path), lines);

  // Overwriting replaces the whole content.
  ASSERT_TRUE(writeScriptFile(path, {"x"}));
  EXPECT_EQ(readBytes(path), QByteArray("x\r\n"));
  // An empty list gives an empty file, which reads back as an empty list rather than as a failure.
  ASSERT_TRUE(writeScriptFile(path, {}));
  EXPECT_EQ(readBytes(path), QByteArray());
  EXPECT_EQ(readScriptFile(path), Lines{});
}

TEST(ScriptFile, ReadingTable) {
  struct Case {
    QByteArray bytes;
    Lines lines;
  };
  // Once any byte sequence is not valid UTF-8, the whole file is read as Latin-1, so even the
  // valid é on the first line comes back as two characters; NUL bytes stay inside the line.
  const Case cases[] = {
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"\r\n\r\n", {"", ""}},
      {"", {}},
      {"\xef\xbb\xbfSuspend 1\r\n", {"Suspend 1"}},                 // byte order mark skipped
      {"caf\xe9\r\nna\xefve", {"caf\xc3\xa9", "na\xc3\xafve"}},    // 8-bit text read as Latin-1
      {"ok \xc3\xa9\r\ncut \xc3", {"ok \xc3\x83\xc2\xa9", "cut \xc3\x83"}},  // invalid UTF-8 anywhere: all Latin-1
      {QByteArray("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A separate file per case, so no case can read bytes left over from another.
  int n = 0;
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString("case%1.mas").arg(n++));
    writeBytes(path, c.bytes);
    EXPECT_EQ(readScriptFile(path), c.lines) << c.bytes.toStdString();
  }
}

TEST(ScriptFile, FailuresAreReportedNotHalfDone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_FALSE(readScriptFile(dir.filePath("missing.mas")).has_value());
  EXPECT_FALSE(readScriptFile(dir.path()).has_value());  // a folder is no script

  // The missing folders are not created along the way.
  EXPECT_FALSE(writeScriptFile(dir.filePath("no/such/folder/x.mas"), {"a"}));
  EXPECT_FALSE(QDir(dir.filePath("no")).exists());

  // A folder in the way of the target: the write fails and the folder stays.
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken.mas"));
  EXPECT_FALSE(writeScriptFile(dir.filePath("taken.mas"), {"a"}));
  EXPECT_TRUE(QFileInfo(dir.filePath("taken.mas")).isDir());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0) << "no temporary file may be left behind";
}
