// The marker of a failed save, and the test programs' own home: every test
// program runs with HOME and the XDG folders in a temporary folder of its own,
// so that no test reads or writes a real user's files.
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "platform/SaveFailure.h"
#include "platform/SettingsStore.h"

namespace {

TEST(TestHome, EveryFolderOfTheUserLiesInThisProgramsTemporaryHome) {
  const QString home = qEnvironmentVariable("HOME");
  ASSERT_FALSE(home.isEmpty());
  // root is HOME's parent folder, the temporary folder that must also hold every XDG folder
  // checked below.
  const QString root = QFileInfo(home).absolutePath();
  EXPECT_TRUE(QFileInfo(root).fileName().startsWith("orvane-test-home.")) << root.toStdString();
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString folder = qEnvironmentVariable(name);
    // Adding '/' stops a sibling folder whose name merely begins with root's name from passing as
    // being inside it.
    EXPECT_TRUE(folder.startsWith(root + '/')) << name << "=" << folder.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir()) << name;
  }
  // Not the account's own home, wherever the test was started from.
  if (const passwd* account = getpwuid(getuid()); account && account->pw_dir) {
    const QString real = QString::fromLocal8Bit(account->pw_dir);
    EXPECT_FALSE(home.startsWith(real + '/') || home == real);
  }
  // Qt's idea of the folders follows.
  EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(root));
  EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(root));
}

TEST(TestHome, ASettingsWriteLandsInTheTemporaryHome) {
  const QString path = SettingsStore::userFilePath(kSettingsOrganization, kMirrorSettingsApplication);
  {
    SettingsStore store(kSettingsOrganization, kMirrorSettingsApplication);
    store.writeString("Connection", "Test Pattern");
    // sync must succeed before the store is destroyed at the end of the block, so the file is on
    // disk for the checks below.
    ASSERT_TRUE(store.sync());
  }
  EXPECT_EQ(path, qEnvironmentVariable("XDG_CONFIG_HOME") + "/Veltrani/Orvane.conf");
  EXPECT_TRUE(QFile::exists(path));
  // Removing the file keeps the written value from reaching later tests in this program.
  QFile::remove(path);
}

TEST(SaveFailure, TheReasonIsKeptForTheNextStartAndToldOnce) {
  const QString app = QStringLiteral("SaveFailureTest");
  EXPECT_EQ(save_failure::markerPath(app), qEnvironmentVariable("XDG_STATE_HOME") + "/Veltrani/SaveFailureTest.save-failed");
  // take returns the reason and removes the marker, so a second take finds nothing and the reason
  // is told only once.
  EXPECT_FALSE(save_failure::take(app).has_value());
  save_failure::report(app, QStringLiteral("/x/y is not a folder"));
  EXPECT_TRUE(QFile::exists(save_failure::markerPath(app)));
  EXPECT_EQ(save_failure::take(app), QStringLiteral("/x/y is not a folder"));
  EXPECT_FALSE(save_failure::take(app).has_value());
  save_failure::report(app, QStringLiteral("again"));
  // clear removes a reported marker without reading it.
  save_failure::clear(app);
  EXPECT_FALSE(save_failure::take(app).has_value());
}

TEST(SaveFailure, AStateFolderThatCannotBeWrittenLosesOnlyTheMarker) {
  const QByteArray old = qgetenv("XDG_STATE_HOME");
  // blocked is a plain file, so no state folder below it can ever be created.
  const QString blocked = QDir::temp().filePath(QStringLiteral("orvane-state-%1").arg(getpid()));
  {
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  qputenv("XDG_STATE_HOME", (blocked + "/state").toUtf8());
  save_failure::report(QStringLiteral("Blocked"), QStringLiteral("disk full"));
  // report neither throws nor leaves a marker behind, so take finds nothing.
  EXPECT_FALSE(save_failure::take(QStringLiteral("Blocked")).has_value());
  qputenv("XDG_STATE_HOME", old);
  QFile::remove(blocked);
}

}  // namespace
