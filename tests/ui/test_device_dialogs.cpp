// The device's dialogs: its own controls, changed live, and its format list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include "capture/capture_test_support.h"
#include "common/QtAppEnvironment.h"
#include "ui/CameraSettingsDialog.h"
#include "ui/DeviceDialogs.h"
#include "ui/FormatDialog.h"

namespace {

// Each test gets a fresh FakeEnumerator, and testApp() is called before any widget is built; every
// CapturePipeline here is built from fakeSources(fake).
class DeviceDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApp();
    fake = std::make_shared<FakeEnumerator>();
  }
  std::shared_ptr<FakeEnumerator> fake;
};

TEST_F(DeviceDialogsTest, CameraSettingsDialogOffersTheTestPatternsControlsAndChangesThemLive) {
  CapturePipeline capture(nullptr, fakeSources(fake));
  DeviceDialogs dialogs(&capture);
  // Before openDevice succeeds there is no dialog, so the tests open, apply a format and restart
  // before asking for a real one.
  EXPECT_EQ(dialogs.createCameraSettingsDialog(nullptr), nullptr);  // no device open
  ASSERT_TRUE(capture.openDevice(0));
  capture.applyFormat(1);
  capture.restart();

  std::unique_ptr<CameraSettingsDialog> dialog = dialogs.createCameraSettingsDialog(nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Test Pattern");
  const QStringList names = dialog->controlNames();
  // Each control name is also the objectName of its widget, which the findChild lookup below
  // relies on.
  EXPECT_EQ(names, (QStringList{"pattern", "motion", "flip"}));

  auto* pattern = dialog->findChild<QComboBox*>("pattern");
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->currentText(), "ball");
  EXPECT_GE(pattern->findText("snow"), 0);
  pattern->setCurrentIndex(pattern->findText("snow"));
  gint value = -1;
  // Reads the property straight from the GStreamer element, so the test sees that selecting an
  // index alone pushed the item's data to the source, with no apply step.
  g_object_get(capture.source(), "pattern", &value, nullptr);
  EXPECT_EQ(value, pattern->currentData().toInt());
  EXPECT_TRUE(capture.isRunning());  // the settings change while the device runs
}

// Answers the format dialog like a user who picks one line.
class PickingDialogs : public DeviceDialogs {
 public:
  explicit PickingDialogs(CapturePipeline* capture) : DeviceDialogs(capture), capture_(capture) {}
  int pick = -1;
  bool accept = true;
  bool runningWhileShown = true;
  // Text of each list line as shown while the dialog ran; it stays empty when no dialog ran, which
  // the no-device call checks.
  QStringList shownLines;

 protected:
  // Replaces the modal run: it records whether capture was running while the dialog was up, copies
  // every list line, selects pick and returns Accepted or Rejected according to accept. The
  // static_cast assumes every dialog run through here is a FormatDialog, as it is in these tests.
  int execDialog(QDialog& dialog) override {
    runningWhileShown = capture_->isRunning();
    auto& formats = static_cast<FormatDialog&>(dialog);
    for (int i = 0; i < formats.list()->count(); ++i) shownLines << formats.list()->item(i)->text();
    formats.setSelectedFormat(pick);
    return accept ? QDialog::Accepted : QDialog::Rejected;
  }

 private:
  CapturePipeline* capture_;
};

TEST_F(DeviceDialogsTest, FormatSettingsStopChooseAndRestartWithoutTouchingTheFormatList) {
  CapturePipeline capture(nullptr, fakeSources(fake));
  PickingDialogs dialogs(&capture);
  dialogs.showFormatSettings();  // no device: nothing happens
  EXPECT_TRUE(dialogs.shownLines.isEmpty());

  ASSERT_TRUE(capture.openDevice(0));
  capture.applyFormat(1);  // RGB 320x240
  capture.restart();
  // Taken before the dialog runs so that it can be compared both with the lines the dialog showed
  // and with the list afterwards.
  const QStringList before = capture.mediaFormats();

  std::unique_ptr<FormatDialog> plain = dialogs.createFormatDialog(nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->selectedFormat(), 1);  // the current one is marked

  dialogs.pick = 5;  // YUY2 1280x720
  dialogs.showFormatSettings();
  // False here means the pipeline was stopped before the dialog ran; the isRunning check below
  // shows that it was started again afterwards.
  EXPECT_FALSE(dialogs.runningWhileShown);
  EXPECT_EQ(dialogs.shownLines, before);
  EXPECT_EQ(capture.mediaFormats(), before);
  EXPECT_TRUE(capture.isRunning());
  Image picture;
  // Keeps the event loop turning until a 1280-wide sample arrives, because frames in the new
  // format only come after the restart has taken effect.
  ASSERT_TRUE(pumpUntil([&] { return capture.readLatestSample(picture) && picture.width() == 1280; }));
  EXPECT_EQ(picture.height(), 720);

  // Cancelled: the pipeline comes back with the format it had.
  dialogs.pick = 0;
  dialogs.accept = false;
  dialogs.showFormatSettings();
  EXPECT_TRUE(capture.isRunning());
  int width = 0;
  // After the cancel, the applied format still has the width of format 5 (1280), not that of the
  // ignored pick 0.
  gst_structure_get_int(capture.appliedFormat().structure(), "width", &width);
  EXPECT_EQ(width, 1280);
}

}  // namespace
