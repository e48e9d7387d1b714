// The workspace on the real capture layer: GStreamer's test source behind the
// built-in "Test Pattern" device (RGB, YUY2 and I420 at 640x480, 320x240 and
// 1280x720, in that order), and a second test source with its own formats.
#include <gst/gst.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "WorkspaceTestSupport.h"
#include "capture/CapturePipeline.h"
#include "capture/DeviceList.h"
#include "common/TestClip.h"
#include "model/FramePipeline.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"

namespace {

// A "camera" made of videotestsrc with a short list of RGB sizes.
class SecondCamera : public DeviceEnumerator {
 public:
  std::vector<CaptureDevice> enumerate() override {
    CaptureDevice d;
    d.name = QStringLiteral("Second Camera");
    d.makeSource = [] {
      GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
      if (src) g_object_set(src, "is-live", TRUE, nullptr);
      return src;
    };
    d.caps = [] {
      return CapsRef::fromString(
          "video/x-raw, format=RGB, width=160, height=120, framerate=30/1; "
          "video/x-raw, format=RGB, width=176, height=144, framerate=30/1; "
          "video/x-raw, format=RGB, width=352, height=288, framerate=30/1");
    };
    // A camera that cannot start: its source fails when the pipeline runs.
    CaptureDevice broken;
    broken.name = QStringLiteral("Broken Camera");
    broken.makeSource = [] {
      GstElement* src = gst_element_factory_make("filesrc", nullptr);
      if (src) g_object_set(src, "location", "/nonexistent/orvane-camera", nullptr);
      return src;
    };
    broken.caps = [] { return CapsRef::fromString("video/x-raw, format=RGB, width=160, height=120"); };
    return {d, broken};
  }
};

struct FirstFrame {
  int32_t width;
  int32_t height;
  int32_t pictureWidth;  // the source picture as the handler sees it
  int32_t pictureHeight;
  bool pictureBlack;
};

class WorkspaceCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(WorkspaceWindow::storeFilePath());
    DeviceSources sources;
    sources.system = std::make_shared<SecondCamera>();
    window = std::make_unique<TestWorkspaceWindow>(std::move(sources));
    window->startUpTimer()->stop();
    QObject::connect(window.get(), &WorkspaceWindow::firstFrame, [this](const Image& frame) {
      const Image& picture = window->sourceView()->shownImage();
      bool black = !picture.empty();
      for (int y = 0; black && y < picture.height(); y += 7)
        for (int x = 0; black && x < picture.width(); x += 5) black = picture.pixel(x, y) == 0xFF000000u;
      firstFrames.push_back({frame.width(), frame.height(), picture.width(), picture.height(), black});
    });
  }
  void TearDown() override {
    window.reset();
    QFile::remove(WorkspaceWindow::storeFilePath());
  }
  bool waitFirstFrames(size_t n) { return waitUntil([&] { return firstFrames.size() >= n; }, 10000); }
  // A few more frames after the first, through the real grab thread.
  bool waitMoreSteps(int64_t n) {
    if (!window->pipeline()->isRunning()) return false;
    const int64_t target = window->pipeline()->steps() + n;
    return waitUntil([&] { return window->pipeline()->steps() >= target; }, 10000);
  }

  std::unique_ptr<TestWorkspaceWindow> window;
  std::vector<FirstFrame> firstFrames;
};

bool hasColour(const Image& picture) {
  for (int y = 0; y < picture.height(); y += 3)
    for (int x = 0; x < picture.width(); x += 3)
      if (picture.pixel(x, y) != 0xFF000000u) return true;
  return false;
}

TEST_F(WorkspaceCapture, FirstFrameSizesTheSourcePictureAndIsRaisedOncePerOpening) {
  ASSERT_EQ(window->devicePicker()->count(), 3);
  EXPECT_EQ(window->devicePicker()->itemText(2), QStringLiteral("Test Pattern"));

  window->selectSource(QStringLiteral("Test Pattern"), 0, QStringLiteral("30"));
  EXPECT_TRUE(window->firstFramePending());
  ASSERT_TRUE(window->pipeline()->isRunning());
  EXPECT_EQ(window->pipeline()->clock().rate(), 30);
  ASSERT_EQ(window->formatPicker()->count(), 9);
  EXPECT_EQ(window->formatPicker()->currentIndex(), 0);
  EXPECT_EQ(window->formatPicker()->currentText(), QStringLiteral("VideoInfo RGB 640X480, 24 bits"));

  ASSERT_TRUE(waitFirstFrames(1));
  EXPECT_FALSE(window->firstFramePending());
  // The handler saw the picture at the frame's size, still opaque black.
  EXPECT_EQ(firstFrames[0].width, 640);
  EXPECT_EQ(firstFrames[0].height, 480);
  EXPECT_EQ(firstFrames[0].pictureWidth, 640);
  EXPECT_EQ(firstFrames[0].pictureHeight, 480);
  EXPECT_TRUE(firstFrames[0].pictureBlack);
  EXPECT_EQ(window->sourceScaleX(), 2.0);
  EXPECT_EQ(window->statusText(), QStringLiteral(" 640x480 Aspect : 1.00 - "));

  ASSERT_TRUE(waitMoreSteps(5));
  EXPECT_EQ(firstFrames.size(), 1u);
  EXPECT_EQ(window->sourceView()->shownImage().width(), 640);
  EXPECT_TRUE(hasColour(window->sourceView()->shownImage())) << "the pattern reached the source view";
  // The views show the pipeline's pictures themselves.
  EXPECT_EQ(&window->sourceView()->shownImage(), &window->pipeline()->source().picture());
  EXPECT_EQ(&window->compositionView()->shownImage(), &window->pipeline()->composed());

  // Another format reopens the source: a new first frame of the new size.
  window->formatPicker()->setEditText(QStringLiteral("videoinfo rgb 320x240, 24 bits"));
  emit window->formatPicker()->lineEdit()->textEdited(window->formatPicker()->currentText());
  EXPECT_EQ(window->formatPicker()->currentText(), QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  ASSERT_TRUE(waitFirstFrames(2));
  EXPECT_EQ(firstFrames[1].width, 320);
  EXPECT_EQ(firstFrames[1].pictureWidth, 320);
  EXPECT_EQ(firstFrames[1].pictureHeight, 240);
  ASSERT_TRUE(waitMoreSteps(3));
  EXPECT_EQ(firstFrames.size(), 2u);
  EXPECT_EQ(window->sourceScaleX(), 1.0);

  // A new rate restarts the thread only: no first frame, the size stays.
  window->rateEdit()->setText(QStringLiteral("10"));
  ASSERT_TRUE(window->pipeline()->isRunning());
  EXPECT_EQ(window->pipeline()->clock().rate(), 10);
  ASSERT_TRUE(waitMoreSteps(2));
  EXPECT_EQ(firstFrames.size(), 2u);
  EXPECT_EQ(window->sourceView()->shownImage().width(), 320);
}

TEST_F(WorkspaceCapture, SelectSourceOpensTheFormatAtItsPosition) {
  window->selectSource(QStringLiteral("test pattern"), 2, QStringLiteral("abc"));
  EXPECT_EQ(window->formatPicker()->currentIndex(), 2);
  EXPECT_EQ(window->formatPicker()->currentText(), QStringLiteral("VideoInfo RGB 1280X720, 24 bits"));
  // An unreadable rate becomes 15, for the text and for the thread.
  EXPECT_EQ(window->rateEdit()->text(), QStringLiteral("15"));
  ASSERT_TRUE(window->pipeline()->isRunning());
  EXPECT_EQ(window->pipeline()->clock().rate(), 15);
  ASSERT_TRUE(waitFirstFrames(1));
  EXPECT_EQ(firstFrames[0].width, 1280);
  EXPECT_EQ(firstFrames[0].height, 720);
  EXPECT_FALSE(window->changingSource());

  // A name in no list opens nothing and keeps what runs.
  const int64_t stepsBefore = window->pipeline()->steps();
  window->selectSource(QStringLiteral("No Such Camera"), -1, QStringLiteral("15"));
  EXPECT_TRUE(window->pipeline()->isRunning());
  EXPECT_TRUE(waitMoreSteps(1));
  EXPECT_GT(window->pipeline()->steps(), stepsBefore);
  EXPECT_EQ(window->capture()->deviceName(), QStringLiteral("Test Pattern"));
  // -1 leaves no format selected.
  EXPECT_EQ(window->formatPicker()->currentIndex(), -1);
}

TEST_F(WorkspaceCapture, ADeviceChangeKeepsTheFormatPosition) {
  window->selectSource(QStringLiteral("Test Pattern"), 1, QStringLiteral("25"));
  ASSERT_TRUE(waitFirstFrames(1));
  EXPECT_EQ(firstFrames[0].width, 320);

  // The user picks the other camera: the format at position 1 of its list.
  window->devicePicker()->setCurrentIndex(0);
  emit window->devicePicker()->activated(0);
  EXPECT_EQ(window->capture()->deviceName(), QStringLiteral("Second Camera"));
  ASSERT_TRUE(waitFirstFrames(2));
  EXPECT_EQ(firstFrames[1].width, 176);
  EXPECT_EQ(firstFrames[1].height, 144);
  // The picker keeps the old text until it drops down again.
  EXPECT_EQ(window->formatPicker()->currentText(), QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  emit window->formatPicker()->dropDown();
  EXPECT_EQ(window->formatPicker()->count(), 3);
  EXPECT_EQ(window->formatPicker()->currentText(), QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
}

TEST_F(WorkspaceCapture, ADeviceThatDoesNotStartLeavesTheClockStopped) {
  window->selectSource(QStringLiteral("Test Pattern"), 1, QStringLiteral("25"));
  ASSERT_TRUE(waitFirstFrames(1));
  ASSERT_TRUE(window->pipeline()->isRunning());

  window->devicePicker()->setCurrentIndex(1);
  emit window->devicePicker()->activated(1);
  EXPECT_EQ(window->capture()->deviceName(), QStringLiteral("Broken Camera"));
  EXPECT_FALSE(window->pipeline()->isRunning()) << "the clock stopped and was not started again";
  EXPECT_FALSE(window->firstFramePending());
  EXPECT_FALSE(window->capture()->lastError().isEmpty());

  // The window goes on: the next good device runs again.
  window->devicePicker()->setCurrentIndex(2);
  emit window->devicePicker()->activated(2);
  ASSERT_TRUE(window->pipeline()->isRunning());
  ASSERT_TRUE(waitFirstFrames(2));
  EXPECT_EQ(firstFrames[1].width, 320);
}

TEST_F(WorkspaceCapture, ClosingStopsTheClock) {
  window->selectSource(QStringLiteral("Test Pattern"), 1, QStringLiteral("30"));
  ASSERT_TRUE(waitFirstFrames(1));
  ASSERT_TRUE(window->pipeline()->isRunning());
  EXPECT_GT(window->pipeline()->steps(), 0);
  window->close();
  EXPECT_FALSE(window->pipeline()->isRunning());
  // No step reaches the closed window any more.
  const int64_t steps = window->pipeline()->steps();
  const Image before = window->sourceView()->shownImage();
  pump(200);
  EXPECT_EQ(window->pipeline()->steps(), steps);
  EXPECT_TRUE(window->sourceView()->shownImage() == before);
  EXPECT_EQ(firstFrames.size(), 1u);
  EXPECT_TRUE(QFile::exists(WorkspaceWindow::storeFilePath()));
}

// A first start (no source stored) with a video named on the command line
// opens it; a stored source wins over it.
TEST(WorkspaceCommandLineVideo, AFirstStartOpensItAndAStoredSourceWins) {
  QFile::remove(WorkspaceWindow::storeFilePath());
  QTemporaryDir dir;
  const QString clip = dir.filePath(QStringLiteral("garden.avi"));
  ASSERT_TRUE(writeTestClip(clip));
  auto start = [&] {
    DeviceSources sources;
    sources.videoFile = clip;
    auto window = std::make_unique<TestWorkspaceWindow>(std::move(sources));
    window->startUpTimer()->stop();
    window->show();
    window->startUp();
    return window;
  };
  {
    auto window = start();
    const QString name = window->capture()->monikers()->videoArgumentName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(window->devicePicker()->currentText(), name);
    EXPECT_TRUE(window->pipeline()->isRunning());
    EXPECT_TRUE(waitUntil([&] { return window->sourcePicture().width() == 160; }, 10000));
  }
  {
    QSettings stored(WorkspaceWindow::storeFilePath(), QSettings::IniFormat);
    stored.setValue(QStringLiteral("MainForm/cbDevices.Text"), QStringLiteral("Test Pattern"));
  }
  {
    auto window = start();
    EXPECT_EQ(window->devicePicker()->currentText(), QStringLiteral("Test Pattern"));
    EXPECT_TRUE(window->pipeline()->isRunning());
  }
  QFile::remove(WorkspaceWindow::storeFilePath());
}

}  // namespace
