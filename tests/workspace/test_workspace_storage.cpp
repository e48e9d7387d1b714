// The workspace's start step and its stored properties: restored on the
// first showing, saved when it closes, changed and missing values only.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QCheckBox>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "WorkspaceTestSupport.h"
#include "model/FramePipeline.h"
#include "platform/SaveFailure.h"
#include "platform/SettingsStore.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "ui/MovablePanel.h"
#include "workspace/CompositionPanel.h"
#include "workspace/MaskEditor.h"
#include "workspace/SensorPanel.h"
#include "workspace/SourcePanel.h"

namespace {

// The window is rebuilt so its start-up step can be watched from creation. The single-shot
// start-up timer is running and the pipeline is idle until the timer fires. The step runs even
// though the window is never shown, and it loads the picture named in the open dialog's state into
// the composition view.
TEST_F(WorkspaceWindowTest, StartUpRunsHalfASecondAfterCreationWhileHidden) {
  QTemporaryDir dir;
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(qRgb(1, 2, 3));
  ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("start.png"))));

  // Destroying the fixture's window before the new one is built keeps only one workspace alive
  // during the test.
  window.reset();
  window = std::make_unique<TestWorkspaceWindow>();
  // This is set right after construction and before the 500 ms timer fires, so the start-up step
  // finds this file. The 4 x 2 picture filled with qRgb(1, 2, 3) is checked at the end.
  window->openDialogState().fileName = dir.filePath(QStringLiteral("start.png"));
  EXPECT_TRUE(window->startUpTimer()->isActive());
  EXPECT_TRUE(window->startUpTimer()->isSingleShot());
  EXPECT_FALSE(window->pipeline()->isRunning());
  // Polls for up to 3000 ms, well past the timer's 500 ms interval.
  ASSERT_TRUE(waitUntil([&] { return !window->startUpTimer()->isActive(); }, 3000));
  EXPECT_FALSE(window->isVisible());
  // No device text: nothing opened, yet the clock runs at the edit's rate.
  ASSERT_TRUE(window->pipeline()->isRunning());
  EXPECT_EQ(window->pipeline()->clock().rate(), 25);
  EXPECT_EQ(window->grabRate(), 25);
  EXPECT_FALSE(window->capture()->isOpen());
  // 320x240 is the composition view's design size, which the label shows once start-up has laid
  // the view out.
  EXPECT_EQ(window->sourcePanel()->resolutionValue()->text(), QStringLiteral("320x240"));
  EXPECT_EQ(window->compositionView()->shownImage().width(), 4);
  EXPECT_EQ(window->compositionView()->shownImage().pixel(3, 1), color32(1, 2, 3));
  // Without a device the frame stays empty and so does the source picture.
  ASSERT_TRUE(waitUntil([&] { return window->pipeline()->steps() > 0; }, 2000));
  EXPECT_TRUE(window->sourceView()->shownImage().empty());
}

// These are the names the window writes into its store group, and each one is checked after a
// close. The next test pins the count at 42, so an entry added or dropped here fails that check
// first. The names stand exactly as the store spells them.
const char* const kStoredNames[] = {
    "openDlg.FileName", "openDlg.InitialDir", "SaveDlg.FileName", "SaveDlg.FilterIndex", "SaveDlg.InitialDir",
    "pnlDest.Left", "pnlDest.Top", "pnlDest.Width", "pnlDest.Height", "pnlSource.Top", "pnlSource.Left",
    "pnlSource.Width", "pnlSource.Height", "pnlMaskEditor.Left", "pnlMaskEditor.Top", "pnlMaskEditor.Width",
    "pnlMaskEditor.Height", "pnlMotionSensor.Left", "pnlMotionSensor.Top", "cbDevices.Text", "cbModes.Text",
    "capFileName.FileName", "capFileName.Text", "ScrCamera.CompressionQuality", "ScrCamera.KeyFramesEvery",
    "ScrCamera.PlayBack_FPS", "ScrCamera.Record_MSPF", "ScrCamera.SelectedCompressor", "ScrCamera.UseAudioRecord",
    "ScrCamera.UseColorAdjusting", "ScrCamera.UseContrast", "ScrCamera.UseNoise", "ScrCamera.UseSaturation",
    "ScrCamera.EffectBlueValue", "ScrCamera.EffectBrightness", "ScrCamera.EffectContrast",
    "ScrCamera.EffectGreenValue", "ScrCamera.EffectNoise", "ScrCamera.EffectRedValue", "ScrCamera.EffectSaturation",
    "ScrCamera.FilterColor", "ScrCamera.GrayScale"};

// Values are set on the fixture's window and written by close(). They are then read back straight
// from the file and restored into a second window, whose restore must wait for its first showing.
TEST_F(WorkspaceWindowTest, StoredPropertiesAreSavedOnCloseAndRestoredOnFirstShow) {
  ASSERT_EQ(std::size(kStoredNames), 42u);
  window->compositionPanel()->setGeometry(340, 10, 350, 420);
  window->sourcePanel()->setGeometry(4, 8, 330, 440);
  window->maskEditor()->setGeometry(700, 12, 280, 400);
  window->sensorPanel()->move(20, 460);
  window->devicePicker()->setEditText(QStringLiteral("Test Pattern"));
  window->formatPicker()->setEditText(QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  window->sourcePanel()->recordingFileEdit()->setText(QStringLiteral("/tmp/take.avi"));
  window->openDialogState().fileName = QStringLiteral("/pictures/a.png");
  window->openDialogState().initialDir = QStringLiteral("/pictures");
  window->saveDialogState().filterIndex = 3;
  // applyRate(30) sets the recorder's key-frame spacing to 300, ten times the rate, and both the
  // play-back and record values to 30. All three are checked after the restore.
  window->applyRate(30);  // the recorder's rate values
  window->recorderSettings().grayScale = true;
  window->close();
  EXPECT_FALSE(window->pipeline()->isRunning()) << "closing stops the clock";

  // Every name in the workspace's own store, in its group; Booleans as TRUE/FALSE.
  const QString path = WorkspaceWindow::storeFilePath();
  EXPECT_TRUE(path.endsWith(QStringLiteral("/Veltrani/Corvina.conf")));
  {
    // Kept in its own block so this reader is gone before the second window reads and writes the
    // same file.
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("MainForm"));
    const QStringList keys = ini.childKeys();
    // Every expected name must be present, whether or not the test changed it, so untouched values
    // are written as well.
    for (const char* name : kStoredNames) EXPECT_TRUE(keys.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(ini.value(QStringLiteral("pnlDest.Left")).toString(), QStringLiteral("340"));
    // Booleans are stored as the upper-case strings TRUE and FALSE. UseNoise was never set, so its
    // FALSE shows that a value the test left alone is still written.
    EXPECT_EQ(ini.value(QStringLiteral("ScrCamera.GrayScale")).toString(), QStringLiteral("TRUE"));
    EXPECT_EQ(ini.value(QStringLiteral("ScrCamera.UseNoise")).toString(), QStringLiteral("FALSE"));
  }

  // A second window reads the same store. Stopping its start-up timer keeps the start-up step out
  // of the test, so only the restore on first show acts on it.
  auto second = std::make_unique<TestWorkspaceWindow>();
  second->startUpTimer()->stop();
  // Nothing is restored before the first showing.
  EXPECT_EQ(second->compositionPanel()->geometry(), QRect(336, 3, 330, 433));
  EXPECT_EQ(second->devicePicker()->currentText(), QString());
  second->show();
  // show() triggers the restore, and waiting for visibility lets it finish before the checks.
  ASSERT_TRUE(waitUntil([&] { return second->isVisible(); }));
  EXPECT_EQ(second->compositionPanel()->geometry(), QRect(340, 10, 350, 420));
  EXPECT_EQ(second->sourcePanel()->geometry(), QRect(4, 8, 330, 440));
  EXPECT_EQ(second->maskEditor()->geometry(), QRect(700, 12, 280, 400));
  EXPECT_EQ(second->sensorPanel()->pos(), QPoint(20, 460));
  EXPECT_EQ(second->devicePicker()->currentText(), QStringLiteral("Test Pattern"));
  EXPECT_EQ(second->formatPicker()->currentText(), QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  EXPECT_EQ(second->sourcePanel()->recordingFileEdit()->text(), QStringLiteral("/tmp/take.avi"));
  EXPECT_EQ(second->openDialogState().fileName, QStringLiteral("/pictures/a.png"));
  EXPECT_EQ(second->openDialogState().initialDir, QStringLiteral("/pictures"));
  EXPECT_EQ(second->saveDialogState().filterIndex, 3);
  EXPECT_EQ(second->recorderSettings().keyFramesEvery, 300);
  EXPECT_EQ(second->recorderSettings().playBackFps, 30);
  EXPECT_EQ(second->recorderSettings().recordMspf, 30);
  EXPECT_TRUE(second->recorderSettings().grayScale);
  EXPECT_TRUE(second->recorderSettings().useAudioRecord);
  EXPECT_EQ(second->recorderSettings().compressionQuality, 10000);
  // Restoring sets the texts without reopening anything.
  EXPECT_FALSE(second->capture()->isOpen());

  // Changed after the restore and never closed: saved when the window goes.
  second->compositionPanel()->move(350, 20);
  // The window is destroyed without close(), yet the moved panel's left edge of 350 reaches the
  // file, so destruction saves too.
  second.reset();
  QSettings ini(path, QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("MainForm/pnlDest.Left")).toInt(), 350);
}

// In embedded mode the window stays hidden, yet close() still writes the panel's left edge of 9.
TEST_F(WorkspaceWindowTest, AHiddenWindowStillSavesWhenClosed) {
  window->setEmbedded(true);
  window->sourcePanel()->move(9, 9);
  window->close();
  QSettings ini(WorkspaceWindow::storeFilePath(), QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("MainForm/pnlSource.Left")).toInt(), 9);
  // QSettings::value() of a missing key converts to an empty string, so this holds whether the
  // device text was left out or written empty.
  EXPECT_EQ(ini.value(QStringLiteral("MainForm/cbDevices.Text")).toString(), QString());
}

// A save writes what changed since the restore and what is missing; a value
// that another program changed in the file meanwhile is not overwritten with
// the one restored earlier.
TEST_F(WorkspaceWindowTest, ASaveWritesOnlyChangedAndMissingValues) {
  const QString path = WorkspaceWindow::storeFilePath();
  {
    QSettings ini(path, QSettings::IniFormat);
    // Seeds the store so that show() restores a source-panel left edge of 4 and a
    // composition-panel left edge of 336. A later save compares against these two values.
    ini.setValue("MainForm/pnlSource.Left", 4);
    ini.setValue("MainForm/pnlDest.Left", 336);
  }
  window->show();
  ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
  {
    // A second writer changes the source panel's left edge while the window is open; the window
    // itself never moves that panel.
    QSettings other(path, QSettings::IniFormat);
    other.setValue("MainForm/pnlSource.Left", 55);
  }
  // Only the composition panel changes after the restore: its left edge goes from 336 to 350.
  window->compositionPanel()->move(350, 20);
  window->close();
  QSettings ini(path, QSettings::IniFormat);
  // The source panel still holds its restored 4, so it is not written and the other writer's 55
  // survives. pnlDest.Left moved from 336 to 350, so it is written.
  EXPECT_EQ(ini.value("MainForm/pnlSource.Left").toInt(), 55);
  EXPECT_EQ(ini.value("MainForm/pnlDest.Left").toInt(), 350);
  EXPECT_TRUE(ini.contains("MainForm/ScrCamera.GrayScale")) << "a missing value is written";
}

// The mirror's hidden workspace: nothing in it is the user's, so it writes only
// what is missing, and never the source choice or the rate's recorder values,
// which the mirror sets on it and keeps in its own settings.
TEST_F(WorkspaceWindowTest, TheHiddenWorkspaceLeavesTheWorkspaceProgramsValuesAlone) {
  const QString path = WorkspaceWindow::storeFilePath();
  {
    // Seeds three values the embedded window must leave alone: a panel position, the device text
    // and the play-back rate.
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue("MainForm/pnlSource.Left", 77);
    ini.setValue("MainForm/cbDevices.Text", "Workspace Camera");
    ini.setValue("MainForm/ScrCamera.PlayBack_FPS", 7);
  }
  // Embedded mode is set first and the restore is then called directly without showing, so the
  // restore runs in embedded mode.
  window->setEmbedded(true);
  window->restoreStoredProperties();
  // The window changes all three seeded values: the device text, the rate (play-back 30 instead of
  // 7) and the source panel, moved to 9, 9.
  window->devicePicker()->setEditText(QStringLiteral("Test Pattern"));
  window->applyRate(30);
  window->sourcePanel()->move(9, 9);
  window->close();
  QSettings ini(path, QSettings::IniFormat);
  // None of these changes reaches the file, because embedded mode writes no changed value at all.
  EXPECT_EQ(ini.value("MainForm/pnlSource.Left").toInt(), 77);
  EXPECT_EQ(ini.value("MainForm/cbDevices.Text").toString(), QStringLiteral("Workspace Camera"));
  EXPECT_EQ(ini.value("MainForm/ScrCamera.PlayBack_FPS").toInt(), 7);
  // These keys were missing from the seeded file, yet embedded mode skips them as well. The mode
  // choice and the rate's recorder values are never written from the hidden workspace, even when
  // missing.
  for (const char* owned : {"cbModes.Text", "ScrCamera.KeyFramesEvery", "ScrCamera.Record_MSPF"})
    EXPECT_FALSE(ini.contains(QStringLiteral("MainForm/") + owned)) << owned;
  EXPECT_TRUE(ini.contains("MainForm/pnlDest.Left")) << "a missing value is written";
}

// Record on motion belongs to corvina: it comes back at the next start, out-of-range
// seconds brought within bounds, and the mirror's hidden workspace neither
// takes it up nor writes it (missing keys included).
TEST_F(WorkspaceWindowTest, RecordOnMotionIsKeptByCorvinaAloneAndWithinBounds) {
  const QString path = WorkspaceWindow::storeFilePath();
  {
    // PreRollSeconds 500 is out of range and comes back clamped to kMaxPreRoll. LongestTakeSeconds
    // is left out, so its default applies.
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue("MainForm/RecordOnMotion", true);
    ini.setValue("MainForm/RecordOnMotion.PreRollSeconds", 500);
    ini.setValue("MainForm/RecordOnMotion.PostRollSeconds", 4);
  }
  window->restoreStoredProperties();
  EXPECT_TRUE(window->recordOnMotionBox()->isChecked());
  EXPECT_EQ(window->motionTakeSettings().preRoll, MotionTakeSettings::kMaxPreRoll);
  EXPECT_EQ(window->motionTakeSettings().postRoll, 4.0);
  // With no stored LongestTakeSeconds the longest take is 300 seconds, the same value later
  // written for the missing key.
  EXPECT_EQ(window->motionTakeSettings().maxLength, 300.0);
  // Unchecking counts as a change since the restore, so close() writes false.
  window->recordOnMotionBox()->setChecked(false);
  window->close();
  {
    QSettings ini(path, QSettings::IniFormat);
    EXPECT_FALSE(ini.value("MainForm/RecordOnMotion").toBool());
    EXPECT_EQ(ini.value("MainForm/RecordOnMotion.LongestTakeSeconds").toInt(), 300) << "a missing value is written";
  }

  // Removing the file starts the second part from a store that holds only RecordOnMotion.
  QFile::remove(path);
  {
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue("MainForm/RecordOnMotion", true);
  }
  auto hidden = std::make_unique<TestWorkspaceWindow>();
  // The start-up timer is stopped and embedded mode is set before the direct restore, as in the
  // hidden-workspace test above.
  hidden->startUpTimer()->stop();
  hidden->setEmbedded(true);
  hidden->restoreStoredProperties();
  EXPECT_FALSE(hidden->recordOnMotionBox()->isChecked()) << "the mirror does not take it up";
  hidden->close();
  hidden.reset();
  QSettings ini(path, QSettings::IniFormat);
  // The stored true survives because the embedded window neither read nor wrote the setting. The
  // three seconds keys stay absent even though they are missing, unlike other missing values.
  EXPECT_TRUE(ini.value("MainForm/RecordOnMotion").toBool());
  for (const char* key : {"RecordOnMotion.PreRollSeconds", "RecordOnMotion.PostRollSeconds",
                          "RecordOnMotion.LongestTakeSeconds"})
    EXPECT_FALSE(ini.contains(QStringLiteral("MainForm/") + key)) << key;
}

// A save that failed when corvina last closed is shown in the status bar at
// the next start, once.
TEST_F(WorkspaceWindowTest, AnEarlierFailedSaveIsShownInTheStatusBar) {
  // Records a failed save under the workspace's application name before the window is shown.
  save_failure::report(QString::fromLatin1(kWorkspaceSettingsApplication), QStringLiteral("/x is not a folder"));
  window->show();
  ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QStringLiteral("The settings could not be saved when Corvina last closed: /x is not a folder"));
  // The marker file is gone once the message has been shown, so the next start has nothing to
  // report.
  EXPECT_FALSE(QFile::exists(save_failure::markerPath(QString::fromLatin1(kWorkspaceSettingsApplication))));
}

}  // namespace
