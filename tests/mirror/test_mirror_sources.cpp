// The mirror with its sources: a whole run on the Test Pattern (first frame,
// restart timer, reopening), the session's changes outliving a reopening, and
// a stored source that is gone at start.
#include <QTemporaryDir>

#include "MirrorTestSupport.h"
#include "capture/CapturePipeline.h"
#include "capture/DeviceList.h"
#include "common/TestClip.h"

namespace {

// A stored source that is gone: the settings window opens, its source view
// and the mirror picture say why, and one balloon tells it, not one per try.
TEST_F(Mirror, AStoredSourceThatIsGoneOpensTheSettingsWindowWithTheReason) {
  initial = {{"Connection", QStringLiteral("USB Camera")}, {"ModeId", 0}};
  make();
  mirror->show();
  mirror->startUp();
  const QString reason = QStringLiteral("Camera 'USB Camera' is not connected");
  EXPECT_FALSE(mirror->workspace()->pipeline()->isRunning());
  EXPECT_TRUE(mirror->settingsWindow()->isVisible());
  EXPECT_EQ(mirror->workspace()->devicePicker()->currentText(), QStringLiteral("USB Camera"));
  EXPECT_EQ(mirror->workspace()->sourceView()->notice(), reason);
  EXPECT_EQ(mirror->mirrorView()->notice(), reason);
  mirror->startUp();
  EXPECT_EQ(balloons, QStringList{"Orvane|" + reason + "|5000"});
  // Choosing a source that runs clears it.
  mirror->workspace()->selectSource(QStringLiteral("Test Pattern"), 0, QStringLiteral("25"));
  EXPECT_TRUE(mirror->workspace()->pipeline()->isRunning());
  EXPECT_EQ(mirror->mirrorView()->notice(), QString());
}

// A first start (nothing stored) with a video named on the command line opens
// it instead of asking for a source, and the close keeps it as the source;
// with a source stored, the stored one is opened.
TEST_F(Mirror, AFirstStartOpensTheVideoNamedOnTheCommandLine) {
  QTemporaryDir dir;
  const QString clip = dir.filePath(QStringLiteral("garden.avi"));
  ASSERT_TRUE(writeTestClip(clip));
  DeviceSources sources;
  sources.videoFile = clip;
  make(sources);
  mirror->show();
  mirror->startUp();
  const QString name = mirror->workspace()->capture()->monikers()->videoArgumentName();
  ASSERT_FALSE(name.isEmpty());
  EXPECT_EQ(mirror->workspace()->devicePicker()->currentText(), name);
  EXPECT_TRUE(mirror->workspace()->pipeline()->isRunning());
  EXPECT_FALSE(mirror->settingsWindow()->isVisible());  // no prompt
  ASSERT_TRUE(waitUntil([&] { return mirror->watchedArea() != nullptr; }, 10000));
  mirror->close();
  EXPECT_EQ(store->values["Connection"].toString(), name);

  mirror.reset();
  initial = {{"Connection", QStringLiteral("Test Pattern")}, {"ModeId", 0}};
  make(sources);
  mirror->show();
  mirror->startUp();
  EXPECT_EQ(mirror->workspace()->devicePicker()->currentText(), QStringLiteral("Test Pattern"));
  EXPECT_TRUE(mirror->workspace()->pipeline()->isRunning());
}

// A whole run on the Test Pattern: the first frame builds the watched area,
// the restart timer arms it once per opening, and a reopening drops it
// without anything touching it before the next first frame.
TEST_F(Mirror, RunOnTheTestPattern) {
  initial = {{"Connection", QStringLiteral("Test Pattern")}, {"ModeId", 1}, {"Fps", QStringLiteral("30")},
             {"DetectionMode", 2}, {"OSD", true}, {"Flip", true},
             {"root_script", QStringLiteral("Suspend 5\r\n")}};
  make();
  mirror->show();
  store->log.clear();
  mirror->startUp();
  EXPECT_FALSE(mirror->settingsWindow()->isVisible());  // no prompt
  EXPECT_EQ(mirror->workspace()->formatPicker()->currentIndex(), 1);
  ASSERT_TRUE(waitUntil([&] { return mirror->watchedArea() != nullptr; }, 10000));
  TransferArea* area = mirror->watchedArea();
  EXPECT_EQ(store->names("R "),
            (QStringList{"Fps", "Connection", "ModeId", "RecordOnMotion", "RecordOnMotion.PreRollSeconds",
                         "RecordOnMotion.PostRollSeconds", "RecordOnMotion.LongestTakeSeconds", "root_script",
                         "DetectionMode", "OSD"}));
  // Format 1 is 320 x 240: (0, 76, 353, 156) in the 353 x 233 view is (0, 78, 320, 161) in the picture.
  EXPECT_EQ(area->source()->bitmapRect(), makeRect(0, 78, 320, 161));
  EXPECT_TRUE(area->dest()->flipH());
  EXPECT_EQ(area->dest()->alpha(), 192);
  EXPECT_TRUE(area->dest()->locked());
  AreaFrames* frames = mirror->workspace()->frames();
  EXPECT_FALSE(frames->selectionVisible(area->dest()));
  EXPECT_FALSE(frames->frame(area->dest())->isVisibleTo(mirror->mirrorView()));
  EXPECT_FALSE(frames->labelVisible(area->source()));
  EXPECT_FALSE(frames->labelVisible(area->dest()));
  EXPECT_TRUE(area->source()->scriptSuspended());
  EXPECT_EQ(area->source()->optimizeLevel(), 2);
  EXPECT_EQ(area->source()->script(), "Suspend 5\r\n");
  EXPECT_EQ(area->source()->scriptEngine()->trayIcon(), mirror->tray());
  EXPECT_EQ(mirror->detectionMode(), 2);
  EXPECT_TRUE(mirror->tray()->actions().againstLastFrame->isChecked());
  EXPECT_TRUE(mirror->showsVectors());
  EXPECT_TRUE(mirror->tray()->actions().showVectors->isChecked());
  ASSERT_TRUE(mirror->workspace()->pipeline()->isRunning());
  const FrameMotion& frameMotion = mirror->workspace()->pipeline()->frameMotion();
  EXPECT_TRUE(frameMotion.enabled());
  EXPECT_EQ(frameMotion.referenceInterval(), 1);
  EXPECT_EQ(frameMotion.watchRect(), area->source()->bitmapRect());
  // The calibration window and its pages now live in the settings window.
  EXPECT_EQ(mirror->calibrationPanel()->parentWidget(), mirror->settingsWindow());
  EXPECT_EQ(mirror->calibrationPanel()->geometry(), QRect(368, 9, 289, 380));
  EXPECT_EQ(mirror->calibrationPanel()->pages()->parentWidget(), mirror->settingsWindow());
  EXPECT_EQ(mirror->calibrationPanel()->pages()->geometry(), QRect(8, 392, 649, 181));
  EXPECT_TRUE(balloons.isEmpty());

  // The restart timer: the script is armed, the balloon shows once, the blink runs.
  ASSERT_TRUE(waitUntil([&] { return !balloons.isEmpty(); }, 3000));
  EXPECT_EQ(balloons, QStringList{"Orvane|Detection Started!|3000"});
  EXPECT_FALSE(area->source()->scriptSuspended());
  EXPECT_TRUE(mirror->blinkTimer()->isActive());
  // Becoming current again did not switch on the histogram behind a hidden settings window.
  EXPECT_FALSE(area->source()->displayMotion());
  // The settings window's visibility switches the histogram drawing.
  mirror->settingsWindow()->show();
  EXPECT_TRUE(area->source()->displayMotion());
  mirror->settingsWindow()->hide();
  EXPECT_FALSE(area->source()->displayMotion());
  // Flip follows the box at once.
  mirror->settingsWindow()->flipBox()->setChecked(false);
  EXPECT_FALSE(area->dest()->flipH());

  // Reopening drops the area; until the next first frame nothing may touch it.
  mirror->workspace()->selectSource(QStringLiteral("Test Pattern"), 0, QStringLiteral("30"));
  EXPECT_EQ(mirror->watchedArea(), nullptr);
  mirror->settingsWindow()->flipBox()->setChecked(true);
  mirror->watched()->takeGeometry();
  mirror->settingsWindow()->show();
  mirror->settingsWindow()->hide();
  store->log.clear();
  mirror->saveSettings();
  // No stale area is written: the rectangles and the script are the ones
  // kept from the dropped area, first written here as they were missing.
  EXPECT_TRUE(store->names("W ").contains("src_left"));
  EXPECT_EQ(store->values["src_top"].toInt(), 76);
  EXPECT_FALSE(store->names("W ").contains("root_script"));
  EXPECT_TRUE(store->names("W ").contains("Threshold"));

  ASSERT_TRUE(waitUntil([&] { return mirror->watchedArea() != nullptr; }, 10000));
  EXPECT_EQ(mirror->workspace()->areas()->count(), 1);
  EXPECT_TRUE(mirror->watchedArea()->dest()->flipH());
  ASSERT_TRUE(waitUntil([&] { return balloons.size() >= 2; }, 3000));
  EXPECT_EQ(balloons.size(), 2);
  EXPECT_EQ(balloons.back(), QStringLiteral("Orvane|Detection Started!|3000"));

  // Closing writes what changed or is missing: besides window places only the
  // threshold, written at every close. The flip box went back to its stored
  // state, and the reopening above was the program's, not a choice in the
  // pickers.
  store->log.clear();
  mirror->close();
  EXPECT_EQ(withoutPlaces(store->names("W ")), QStringList{"Threshold"});
  EXPECT_EQ(store->values["Connection"].toString(), QStringLiteral("Test Pattern"));
  EXPECT_EQ(store->values["ModeId"].toInt(), 1);
  EXPECT_EQ(store->values["Flip"].toBool(), true);
  EXPECT_EQ(store->values["root_script"].toString(), QStringLiteral("Suspend 5\r\n"));
  EXPECT_EQ(store->values["src_top"].toInt(), 76);
  EXPECT_EQ(store->values["dest_right"].toInt(), 378);
  EXPECT_EQ(store->values["Threshold"].toDouble(), 100.0);
}

// What the user changes in a session outlives a reopening: the next first
// frame still reads the store, but the user's rectangle, script and mode win,
// and they are what the close writes. An editor the user never touched does
// not overwrite the script the area got after the editor was filled.
TEST_F(Mirror, TheSessionsChangesOutliveAReopening) {
  initial = {{"Connection", QStringLiteral("Test Pattern")}, {"ModeId", 1}, {"Fps", QStringLiteral("30")},
             {"DetectionMode", 2}, {"OSD", true}, {"Flip", false}, {"root_script", QStringLiteral("Suspend 5\r\n")}};
  make();
  mirror->startUp();
  ASSERT_TRUE(waitUntil([&] { return mirror->watchedArea() != nullptr; }, 10000));
  CopyArea* source = mirror->watchedArea()->source();
  CalibrationPanel* wizard = mirror->calibrationPanel();
  EXPECT_EQ(wizard->script()->lines(), std::vector<std::string>{"Suspend 5"});
  wizard->commitScript();  // untouched: nothing is handed over
  EXPECT_EQ(source->script(), "Suspend 5\r\n");

  // The user drags the watched rectangle, picks a mode and edits the script.
  SelectionFrame* frame = mirror->workspace()->frames()->frame(source);
  ASSERT_NE(frame, nullptr);
  frame->setGeometry(40, 30, 120, 50);
  frame->onMoved(frame);
  frame->onSized(frame);
  const Rect dragged = source->frameBounds();
  EXPECT_EQ(dragged, makeRect(40, 30, 160, 80));
  mirror->tray()->actions().noDetection->trigger();
  wizard->script()->setPlainText(QStringLiteral("Suspend 7"));
  wizard->commitScript();

  mirror->workspace()->selectSource(QStringLiteral("Test Pattern"), 1, QStringLiteral("30"));
  store->log.clear();
  ASSERT_TRUE(waitUntil([&] { return mirror->watchedArea() != nullptr; }, 10000));
  EXPECT_EQ(store->names("R "), (QStringList{"root_script", "DetectionMode", "OSD"}));
  source = mirror->watchedArea()->source();
  EXPECT_EQ(source->frameBounds(), dragged);
  EXPECT_EQ(source->script(), "Suspend 7\r\n");
  EXPECT_EQ(wizard->script()->lines(), std::vector<std::string>{"Suspend 7"});
  EXPECT_EQ(mirror->detectionMode(), 0);
  EXPECT_TRUE(mirror->tray()->actions().noDetection->isChecked());

  store->log.clear();
  mirror->close();
  QStringList written = withoutPlaces(store->names("W "));
  // The record-on-motion keys are missing from this store, so they are written too.
  EXPECT_EQ(written, (QStringList{"src_left", "src_right", "src_top", "src_bottom", "dest_left", "dest_right",
                                  "dest_top", "dest_bottom", "root_script", "DetectionMode", "RecordOnMotion",
                                  "RecordOnMotion.PreRollSeconds", "RecordOnMotion.PostRollSeconds",
                                  "RecordOnMotion.LongestTakeSeconds", "Threshold"}));
  EXPECT_EQ(store->values["src_left"].toInt(), 40);
  EXPECT_EQ(store->values["src_bottom"].toInt(), 80);
  EXPECT_EQ(store->values["root_script"].toString(), QStringLiteral("Suspend 7\r\n"));
  EXPECT_EQ(store->values["DetectionMode"].toInt(), 0);
  EXPECT_EQ(store->values["ModeId"].toInt(), 1);
}

}  // namespace
