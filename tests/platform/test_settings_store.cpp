/*
 * Tests SettingsStore, an INI-file store of named strings, integers, Booleans, floats and
 * rectangles, against files in a per-test temporary folder. The fixture points XDG_CONFIG_HOME
 * into that folder, so stores opened by organization and application land there too. It also
 * collects the store's logging-category messages in gSettingsLog. Values are checked both through
 * the store that wrote them and through a store opened on a copy of the synced file. Other checks
 * read the file directly with QSettings, or as bytes, to pin down the on-disk format.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <QFileInfo>
#include <QDateTime>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>

#include "engine/Extended80.h"
#include "platform/SettingsStore.h"

namespace {

// Messages of the store's logging category, captured while a test runs.
QStringList gSettingsLog;
// A free function because qInstallMessageHandler takes a plain function pointer, which is also why
// the log is global. Messages of other categories are dropped.
void captureLog(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
  if (ctx.category && QByteArray(ctx.category) == "orvane.settings") gSettingsLog << msg;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Saves both the old value and whether the variable was set at all. An empty value and an unset
  // variable differ, and TearDown must restore the right one.
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", tempPath("config").toUtf8());
    gSettingsLog.clear();
    // The log is cleared before the handler is installed, so each test sees only its own messages.
    // TearDown puts oldHandler_ back.
    oldHandler_ = qInstallMessageHandler(captureLog);
  }
  void TearDown() override {
    qInstallMessageHandler(oldHandler_);
    if (hadConfig_)
      qputenv("XDG_CONFIG_HOME", oldConfig_);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }

  QString tempPath(const QString& rel) const { return tmp_.filePath(rel); }

  void writeFile(const QString& path, const QByteArray& content) {
    // Creates any missing parent folders first. The file is closed when f goes out of scope.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }

  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // A copy of the file under a name QSettings has never seen, so the store
  // opened on it really parses what reached the disk.
  std::unique_ptr<SettingsStore> reopen(const SettingsStore& store) {
    // The counter gives each copy a new name, reread-1.conf, reread-2.conf and so on, even within
    // one test.
    const QString copy = tempPath(QStringLiteral("reread-%1.conf").arg(++copies_));
    EXPECT_TRUE(QFile::copy(store.filePath(), copy));
    // ASSERT cannot be used in a function that returns a value, so a failed copy is only recorded.
    // The copy is opened with the original's group, so grouped values keep their names.
    return std::make_unique<SettingsStore>(SettingsFile{copy}, store.group());
  }

  QTemporaryDir tmp_;
  QByteArray oldConfig_;
  bool hadConfig_ = false;
  QtMessageHandler oldHandler_ = nullptr;
  // gtest builds a new fixture for each test, so numbering restarts with every test.
  int copies_ = 0;
};

TEST_F(SettingsStoreTest, StoresLiveUnderTheUsersConfigFolder) {
  // The path is XDG_CONFIG_HOME, then the organization folder, then the application name with
  // .conf appended.
  EXPECT_EQ(SettingsStore::userFilePath("Veltrani", "Orvane"), tempPath("config/Veltrani/Orvane.conf"));
  {
    SettingsStore mirror(kSettingsOrganization, kMirrorSettingsApplication);
    EXPECT_EQ(mirror.filePath(), tempPath("config/Veltrani/Orvane.conf"));
    // A write with no group lands under [General], the section QSettings uses for keys outside any
    // group.
    mirror.writeInteger("ModeId", -1);
    EXPECT_TRUE(mirror.sync());
    SettingsStore workspace(kSettingsOrganization, kWorkspaceSettingsApplication, kWorkspaceSettingsGroup);
    workspace.writeInteger("Width", 640);
    EXPECT_TRUE(workspace.sync());
  }
  EXPECT_TRUE(readFile(tempPath("config/Veltrani/Orvane.conf")).contains("[General]\nModeId=-1\n"));
  // The workspace store writes inside its group, so Width appears in that section of its own file.
  EXPECT_TRUE(readFile(tempPath("config/Veltrani/Corvina.conf")).contains("[MainForm]\nWidth=640\n"));

  // The group is the store's: the same name outside it is another value.
  SettingsStore ungrouped(SettingsFile{tempPath("config/Veltrani/Corvina.conf")});
  // Opened without a group, the store does not see a Width that lives inside the group's section.
  EXPECT_FALSE(ungrouped.valueExists("Width"));
  // Naming the section as a literal reads the value back, so the workspace group constant names
  // that section.
  EXPECT_EQ(SettingsStore(kSettingsOrganization, kWorkspaceSettingsApplication, "MainForm").readInteger("Width", 0),
            640);
}

TEST_F(SettingsStoreTest, TextRoundTripsExactlyThroughTheFile) {
  // The texts cover what INI handling could alter: quotes, commas that QSettings reads as lists,
  // equals signs and semicolons, the @ prefix QSettings uses for typed values, backslashes and
  // tabs, line ends, a section header, leading zeros and a null QString.
  const QString texts[] = {
      QString::fromUtf8("TRAYMESSAGE \"Hello, world\"; x = 1 # not a comment\r\n"
                        "  MIDI 60,100  \r\nLAUNCH \"/opt/my tools/a b\" -x\r\n"),
      QString::fromUtf8("Größe äöü ß 日本語 — ok"),
      QStringLiteral("  leading and trailing spaces  "),
      QStringLiteral("\r\n"),
      QStringLiteral("a,b,c"),
      QStringLiteral("key=value;other"),
      QStringLiteral("\"fully quoted\""),
      QStringLiteral("@ByteArray(not bytes)"),
      QStringLiteral("@"),
      QStringLiteral("back\\slash \\n not a newline\ttab"),
      QStringLiteral("[General]"),
      QStringLiteral("007"),
      QString(),
  };
  SettingsStore store(SettingsFile{tempPath("texts.conf")});
  for (int i = 0; i < int(std::size(texts)); ++i) store.writeString(QStringLiteral("t%1").arg(i), texts[i]);
  ASSERT_TRUE(store.sync());
  auto fresh = reopen(store);
  for (int i = 0; i < int(std::size(texts)); ++i) {
    SCOPED_TRACE(texts[i].toStdString());
    // The default "default" differs from every text, so a value that went missing cannot pass.
    EXPECT_EQ(store.readString(QStringLiteral("t%1").arg(i), "default"), texts[i]);
    EXPECT_EQ(fresh->readString(QStringLiteral("t%1").arg(i), "default"), texts[i]);
  }
  // An empty log shows that none of these texts was taken for a value of another kind.
  EXPECT_TRUE(gSettingsLog.isEmpty()) << gSettingsLog.join('\n').toStdString();
}

TEST_F(SettingsStoreTest, IntegersBooleansAndFloatsRoundTrip) {
  // Both int32 extremes check that nothing overflows on the way to the file and back.
  const int32_t ints[] = {0, -1, 100, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  // The floats include -0.0, the smallest denormal, infinity and NaN. These are values a decimal
  // text form could lose or change.
  const double floats[] = {100.0, -2.5, 0.0, -0.0, DBL_MAX, std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  SettingsStore store(SettingsFile{tempPath("kinds.conf")});
  for (int i = 0; i < int(std::size(ints)); ++i) store.writeInteger(QStringLiteral("i%1").arg(i), ints[i]);
  for (int i = 0; i < int(std::size(floats)); ++i) store.writeFloat(QStringLiteral("f%1").arg(i), floats[i]);
  store.writeBool("yes", true);
  store.writeBool("no", false);
  ASSERT_TRUE(store.sync());

  auto fresh = reopen(store);
  for (SettingsStore* s : {&store, fresh.get()}) {
    for (int i = 0; i < int(std::size(ints)); ++i) EXPECT_EQ(s->readInteger(QStringLiteral("i%1").arg(i), 42), ints[i]);
    for (int i = 0; i < int(std::size(floats)); ++i) {
      const double d = s->readFloat(QStringLiteral("f%1").arg(i), 42.0);
      // Comparing bit patterns rather than values tells -0.0 from 0.0 and lets NaN equal itself.
      EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(floats[i])) << floats[i];
    }
    EXPECT_TRUE(s->readBool("yes", false));
    EXPECT_FALSE(s->readBool("no", true));
  }

  // On disk: Booleans as the two words, the float as its ten bytes.
  const QByteArray file = readFile(store.filePath());
  // The leading newline anchors each key at the start of its line.
  EXPECT_TRUE(file.contains("\nyes=TRUE\n"));
  EXPECT_TRUE(file.contains("\nno=FALSE\n"));
  QSettings plain(store.filePath(), QSettings::IniFormat);
  const QByteArray hundred = plain.value("f0").toByteArray();
  // f0 holds 100.0, so its stored bytes must equal this exact ten-byte value. fromHex skips the
  // spaces in the string.
  EXPECT_EQ(hundred, QByteArray::fromHex("000000000000 00C8 0540"));
  // For -2.5 only the length is checked: each float takes ten bytes.
  EXPECT_EQ(plain.value("f1").toByteArray().size(), 10);
  EXPECT_TRUE(gSettingsLog.isEmpty()) << gSettingsLog.join('\n').toStdString();
}

TEST_F(SettingsStoreTest, BooleanWordsReadInAnyCase) {
  struct Case {
    const char* stored;
    bool value;
  };
  const Case cases[] = {{"TRUE", true}, {"true", true}, {"yes", true},  {"Yes", true},   {"Y", true},
                        {"y", true},    {"FALSE", false}, {"fAlSe", false}, {"NO", false}, {"n", false}};
  // The file is written by hand, not through the store, so each word appears exactly as listed.
  QByteArray ini = "[General]\n";
  for (int i = 0; i < int(std::size(cases)); ++i) ini += "b" + QByteArray::number(i) + "=" + cases[i].stored + "\n";
  writeFile(tempPath("bools.conf"), ini);
  SettingsStore store(SettingsFile{tempPath("bools.conf")});
  for (int i = 0; i < int(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].stored);
    // Both defaults, so a value that fell back to its default cannot pass.
    EXPECT_EQ(store.readBool(QStringLiteral("b%1").arg(i), true), cases[i].value);
    EXPECT_EQ(store.readBool(QStringLiteral("b%1").arg(i), false), cases[i].value);
  }
  // Accepted words are never logged as values of the wrong kind.
  EXPECT_TRUE(gSettingsLog.isEmpty());
}

TEST_F(SettingsStoreTest, MissingValuesReadAsTheirDefaults) {
  // main has only its left and bottom edges, and no read ever asks for "other".
  writeFile(tempPath("partial.conf"), "[General]\nmain_left=5\nmain_bottom=-7\nother=1\n");
  SettingsStore store(SettingsFile{tempPath("partial.conf")});
  EXPECT_FALSE(store.valueExists("Fps"));
  EXPECT_EQ(store.readString("Fps", "25"), "25");
  EXPECT_EQ(store.readInteger("ModeId", -1), -1);
  EXPECT_TRUE(store.readBool("Flip", true));
  EXPECT_FALSE(store.readBool("Flip", false));
  EXPECT_EQ(store.readFloat("Threshold", 3.5), 3.5);
  // Each edge falls back on its own.
  EXPECT_EQ(store.readRect("main", makeRect(10, 20, 30, 40)), makeRect(5, 20, 30, -7));
  // src has no edge in the file, so the whole default comes back.
  EXPECT_EQ(store.readRect("src", makeRect(0, 76, 353, 156)), makeRect(0, 76, 353, 156));
  EXPECT_TRUE(gSettingsLog.isEmpty());
}

TEST_F(SettingsStoreTest, RectanglesUseFourNamedIntegers) {
  SettingsStore store(SettingsFile{tempPath("rects.conf")});
  // Edges are stored as given, negative values included, even where top lies below bottom.
  store.writeRect("main", makeRect(-10, 20, 330, -40));
  store.writeRect("dest", makeRect(0, 0, 378, 86));
  ASSERT_TRUE(store.sync());
  QSettings plain(store.filePath(), QSettings::IniFormat);
  EXPECT_EQ(plain.value("main_left").toInt(), -10);
  EXPECT_EQ(plain.value("main_top").toInt(), 20);
  EXPECT_EQ(plain.value("main_right").toInt(), 330);
  EXPECT_EQ(plain.value("main_bottom").toInt(), -40);
  // Two rectangles of four integers each make eight keys, and nothing else is written.
  EXPECT_EQ(plain.allKeys().size(), 8);
  auto fresh = reopen(store);
  EXPECT_EQ(fresh->readRect("main", Rect{}), makeRect(-10, 20, 330, -40));
  EXPECT_EQ(fresh->readRect("dest", Rect{}), makeRect(0, 0, 378, 86));
}

TEST_F(SettingsStoreTest, WrongKindsReadAsDefaultAndAreLoggedOncePerName) {
  // Each name holds a value of the wrong kind for its reader. i_too_big lies beyond the int32
  // range, f_short holds fewer than ten bytes, b_spaced keeps a leading space inside its quotes,
  // and s_list is a comma list that QSettings parses as a list.
  writeFile(tempPath("wrong.conf"),
            "[General]\n"
            "i_text=abc\n"
            "i_fraction=12.5\n"
            "i_too_big=4294967296\n"
            "i_bool=TRUE\n"
            "b_word=maybe\n"
            "b_number=1\n"
            "b_spaced=\" yes\"\n"
            "b_empty=\n"
            "f_short=@ByteArray(123456789)\n"
            "f_text=100\n"
            "s_bytes=@ByteArray(abc)\n"
            "s_list=a, b\n");
  SettingsStore store(SettingsFile{tempPath("wrong.conf")});
  EXPECT_EQ(store.readInteger("i_text", 7), 7);
  EXPECT_EQ(store.readInteger("i_fraction", 7), 7);
  EXPECT_EQ(store.readInteger("i_too_big", 7), 7);
  EXPECT_EQ(store.readInteger("i_bool", 7), 7);
  for (const char* name : {"b_word", "b_number", "b_spaced", "b_empty"}) {
    EXPECT_TRUE(store.readBool(name, true)) << name;
    EXPECT_FALSE(store.readBool(name, false)) << name;
  }
  EXPECT_EQ(store.readFloat("f_short", 1.5), 1.5);
  EXPECT_EQ(store.readFloat("f_text", 1.5), 1.5);
  EXPECT_EQ(store.readString("s_bytes", "d"), "d");
  EXPECT_EQ(store.readString("s_list", "d"), "d");

  // One message per name, however often it is read, each naming the value.
  ASSERT_EQ(gSettingsLog.size(), 12) << gSettingsLog.join('\n').toStdString();
  EXPECT_TRUE(gSettingsLog[0].contains("\"i_text\""));
  EXPECT_TRUE(gSettingsLog[0].contains(store.filePath()));
  EXPECT_EQ(store.readInteger("i_text", 8), 8);
  // Reading i_text again with another default adds no message.
  EXPECT_EQ(gSettingsLog.size(), 12);
  // Another store object reports again.
  SettingsStore second(SettingsFile{tempPath("wrong.conf")});
  EXPECT_EQ(second.readInteger("i_text", 9), 9);
  // The once-only record belongs to each store object, so second logs i_text again, making 13.
  EXPECT_EQ(gSettingsLog.size(), 13);
}

TEST_F(SettingsStoreTest, AValueReadsTheSameBeforeAndAfterTheFileIsReread) {
  SettingsStore store(SettingsFile{tempPath("cross.conf")});
  store.writeInteger("n", 5);
  store.writeString("digits", "12");
  store.writeBool("flag", true);
  store.writeFloat("f", 100.0);
  ASSERT_TRUE(store.sync());
  auto fresh = reopen(store);
  for (SettingsStore* s : {&store, fresh.get()}) {
    // An integer reads back as its decimal text, and text made of digits reads as an integer.
    EXPECT_EQ(s->readString("n", "d"), "5");
    EXPECT_EQ(s->readInteger("digits", 0), 12);
    // A Boolean is stored as the word TRUE, which is not an integer.
    EXPECT_EQ(s->readString("flag", "d"), "TRUE");
    EXPECT_EQ(s->readInteger("flag", -3), -3);
    // The integer 5 is no accepted Boolean word, so each read returns its default.
    EXPECT_TRUE(s->readBool("n", true));
    EXPECT_FALSE(s->readBool("n", false));
    // A float is stored as bytes, which read neither as text nor as an integer.
    EXPECT_EQ(s->readString("f", "d"), "d");
    EXPECT_EQ(s->readInteger("f", -4), -4);
  }
}

TEST_F(SettingsStoreTest, NamesKeepTheirCaseAndRejectSeparators) {
  SettingsStore store(SettingsFile{tempPath("names.conf")});
  store.writeBool("Flip", true);
  // Flip and flip are two separate keys, because names are not folded to one case.
  store.writeBool("flip", false);
  ASSERT_TRUE(store.sync());
  auto fresh = reopen(store);
  EXPECT_TRUE(fresh->readBool("Flip", false));
  EXPECT_FALSE(fresh->readBool("flip", true));
  EXPECT_FALSE(fresh->valueExists("FLIP"));

  // An empty name, or a name containing a slash or a backslash, throws std::invalid_argument for
  // reads and writes alike. QSettings treats both characters as group separators.
  for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("/")}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_THROW(store.writeInteger(bad, 1), std::invalid_argument);
    EXPECT_THROW(store.writeString(bad, "x"), std::invalid_argument);
    EXPECT_THROW(store.readInteger(bad, 1), std::invalid_argument);
    EXPECT_THROW(store.readBool(bad, true), std::invalid_argument);
    EXPECT_THROW(store.writeFloat(bad, 1.0), std::invalid_argument);
  }
  // Rectangle names are checked too, since the name is the prefix of four keys.
  EXPECT_THROW(store.writeRect("edit/x", Rect{}), std::invalid_argument);
  ASSERT_TRUE(store.sync());
  QSettings plain(store.filePath(), QSettings::IniFormat);
  // Only Flip and flip reached the file, so no rejected write left a key behind.
  EXPECT_EQ(plain.allKeys().size(), 2) << plain.allKeys().join(',').toStdString();
}

TEST_F(SettingsStoreTest, SyncReportsAFailedWriteAndRetriesLater) {
  // A plain file where the folder should be: the store cannot create its file.
  writeFile(tempPath("blocked"), "not a folder");
  SettingsStore store(SettingsFile{tempPath("blocked/Orvane.conf")});
  // usable stays true, because the path itself is no bad file; only its folder cannot be made yet.
  EXPECT_TRUE(store.usable());
  store.writeString("Connection", "Test Pattern");
  QString reason;
  EXPECT_FALSE(store.sync(&reason));
  // The reason names the path that blocks, not the settings file.
  EXPECT_EQ(reason, tempPath("blocked") + " is not a folder");
  EXPECT_FALSE(QFile::exists(tempPath("blocked/Orvane.conf")));

  ASSERT_TRUE(QFile::remove(tempPath("blocked")));
  ASSERT_TRUE(QDir().mkpath(tempPath("blocked")));
  // The value written before the failed sync is still pending, and it reaches the disk with the
  // next successful sync.
  store.writeInteger("ModeId", 3);
  EXPECT_TRUE(store.sync());
  auto fresh = reopen(store);
  EXPECT_EQ(fresh->readString("Connection", "d"), "Test Pattern");
  EXPECT_EQ(fresh->readInteger("ModeId", 0), 3);
}

TEST_F(SettingsStoreTest, SyncReplacesTheFileInsteadOfRewritingIt) {
  SettingsStore store(SettingsFile{tempPath("atomic.conf")});
  store.writeInteger("a", 1);
  ASSERT_TRUE(store.sync());
  struct stat before {};
  // stat gives the inode number, which stays the same under a rewrite in place and changes when a
  // new file is renamed over the old one.
  ASSERT_EQ(::stat(QFile::encodeName(store.filePath()).constData(), &before), 0);
  store.writeInteger("a", 2);
  ASSERT_TRUE(store.sync());
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(store.filePath()).constData(), &after), 0);
  // A new inode: the new content was written aside and renamed over the old.
  EXPECT_NE(before.st_ino, after.st_ino);
  // Only atomic.conf remains in the temporary folder, showing the file written aside was renamed
  // rather than left next to it.
  EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

// Paths that are no settings file of ours are neither read nor written: a
// FIFO would block the start, a huge file delay it and the exit. The store
// starts with the defaults, says why, and leaves the path as it was.
TEST_F(SettingsStoreTest, PathsThatAreNoSettingsFileAreLeftAlone) {
  const QString fifo = tempPath("fifo.conf");
  // Creates a named pipe, which would block a reader until some writer opens it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = tempPath("folder.conf");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString huge = tempPath("huge.conf");
  QByteArray big("[General]\nConnection=Camera\n");
  // big holds the header plus kMaxSettingsFileSize more bytes, so it exceeds the limit by the
  // header's length even though its first lines are valid.
  big.append(QByteArray(kMaxSettingsFileSize, 'x'));
  writeFile(huge, big);
  const struct {
    QString path;
    QString problem;
  } cases[] = {{fifo, fifo + " is not a regular file"},
               {folder, folder + " is a folder"},
               {huge, huge + " is larger than 1 MB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    gSettingsLog.clear();
    // Taken before the store opens the path, so size, modification time and kind can be compared
    // after the failed sync.
    const QFileInfo before(c.path);
    SettingsStore store(SettingsFile{c.path});
    EXPECT_FALSE(store.usable());
    EXPECT_EQ(store.problem(), c.problem);
    // Each bad path is logged exactly once, with a message that starts with the same text as
    // problem().
    EXPECT_EQ(gSettingsLog.size(), 1);
    EXPECT_TRUE(gSettingsLog.value(0).startsWith(c.problem)) << gSettingsLog.value(0).toStdString();
    // Nothing is read, not even the valid Connection line at the top of the huge file.
    EXPECT_EQ(store.readString("Connection", "default"), "default");
    EXPECT_FALSE(store.valueExists("Connection"));
    store.writeString("Connection", "Test Pattern");
    QString reason;
    // sync fails with the opening problem as its reason and leaves the path untouched.
    EXPECT_FALSE(store.sync(&reason));
    EXPECT_TRUE(reason.startsWith(c.problem)) << reason.toStdString();
    const QFileInfo after(c.path);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.lastModified(), before.lastModified());
    EXPECT_EQ(after.isFile(), before.isFile());
  }
  // The huge file keeps every byte it had.
  EXPECT_EQ(QFileInfo(huge).size(), big.size());
}

// A damaged file (a line QSettings cannot parse) is read as far as it goes
// and rewritten by the next save, which is a success, not a failure.
TEST_F(SettingsStoreTest, ADamagedFileIsRewrittenAndTheSaveSucceeds) {
  const QString path = tempPath("damaged.conf");
  // The third line has no equals sign, which QSettings cannot parse, yet the line before it is
  // still read.
  writeFile(path, "[General]\nConnection=Camera\nthis line has no equals sign\n");
  gSettingsLog.clear();
  SettingsStore store(SettingsFile{path});
  EXPECT_EQ(store.readString("Connection", "d"), "Camera");
  // The damage is logged once, when the file is opened.
  EXPECT_EQ(gSettingsLog.size(), 1);
  store.writeInteger("ModeId", 2);
  QString reason;
  EXPECT_TRUE(store.sync(&reason)) << reason.toStdString();
  auto fresh = reopen(store);
  EXPECT_EQ(fresh->readString("Connection", "d"), "Camera");
  EXPECT_EQ(fresh->readInteger("ModeId", 0), 2);
  // The rewritten file drops the unparsable line and keeps the values that were read.
  EXPECT_FALSE(readFile(path).contains("no equals"));
}

}  // namespace
