// The workspace on the real capture layer: GStreamer's test source behind the
// built-in "Test Pattern" device (RGB, YUY2 and I420 at 640x480, 320x240 and
// 1280x720, in that order), and a second test source with its own formats.
#include <gst/gst.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "WorkspaceTestSupport.h"
#include "capture/GrabThread.h"
#include "workspace/DropDownComboBox.h"
#include "workspace/ImageView.h"

namespace {

// A "camera" made of videotestsrc with a short list of RGB sizes.
class TSecondCamera : public IDeviceEnumerator {
 public:
  std::vector<TDeviceDescription> Enumerate() override {
    TDeviceDescription d;
    d.Name = QStringLiteral("Second Camera");
    d.MakeSource = [] {
      GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
      if (src) g_object_set(src, "is-live", TRUE, nullptr);
      return src;
    };
    d.Caps = [] {
      return TCapsRef::FromString(
          "video/x-raw, format=RGB, width=160, height=120, framerate=30/1; "
          "video/x-raw, format=RGB, width=176, height=144, framerate=30/1; "
          "video/x-raw, format=RGB, width=352, height=288, framerate=30/1");
    };
    // A camera that cannot start: its source fails when the pipeline runs.
    TDeviceDescription broken;
    broken.Name = QStringLiteral("Broken Camera");
    broken.MakeSource = [] {
      GstElement* src = gst_element_factory_make("filesrc", nullptr);
      if (src) g_object_set(src, "location", "/nonexistent/orvane-camera", nullptr);
      return src;
    };
    broken.Caps = [] { return TCapsRef::FromString("video/x-raw, format=RGB, width=160, height=120"); };
    return {d, broken};
  }
};

struct TFirstFrame {
  int32_t width;
  int32_t height;
  int32_t pictureWidth;  // the source picture as the handler sees it
  int32_t pictureHeight;
  bool pictureBlack;
};

class WorkspaceCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(TCorvinaForm::StoreFilePath());
    TDeviceSources sources;
    sources.System = std::make_shared<TSecondCamera>();
    form = std::make_unique<TTestForm>(std::move(sources));
    form->StartUpTimer()->stop();
    form->OnFirstFrame = [this](const TBitmap32& frame) {
      const TBitmap32& picture = form->SrcView()->Bitmap();
      bool black = !picture.Empty();
      for (int y = 0; black && y < picture.Height(); y += 7)
        for (int x = 0; black && x < picture.Width(); x += 5) black = picture.Pixel(x, y) == 0xFF000000u;
      firstFrames.push_back({frame.Width(), frame.Height(), picture.Width(), picture.Height(), black});
    };
  }
  void TearDown() override {
    form.reset();
    QFile::remove(TCorvinaForm::StoreFilePath());
  }
  bool WaitFirstFrames(size_t n) { return WaitUntil([&] { return firstFrames.size() >= n; }, 10000); }
  // A few more frames after the first, through the real grab thread.
  bool WaitMoreSteps(int64_t n) {
    if (!GrabThread) return false;
    const int64_t target = GrabThread->StepsRun() + n;
    return WaitUntil([&] { return GrabThread && GrabThread->StepsRun() >= target; }, 10000);
  }

  std::unique_ptr<TTestForm> form;
  std::vector<TFirstFrame> firstFrames;
};

bool HasColour(const TBitmap32& picture) {
  for (int y = 0; y < picture.Height(); y += 3)
    for (int x = 0; x < picture.Width(); x += 3)
      if (picture.Pixel(x, y) != 0xFF000000u) return true;
  return false;
}

TEST_F(WorkspaceCapture, FirstFrameSizesTheSourcePictureAndIsRaisedOncePerOpening) {
  ASSERT_EQ(form->cbDevices()->count(), 3);
  EXPECT_EQ(form->cbDevices()->itemText(2), QStringLiteral("Test Pattern"));

  form->SelectSource(QStringLiteral("Test Pattern"), 0, QStringLiteral("30"));
  EXPECT_TRUE(form->FrameSizePending());
  ASSERT_NE(GrabThread, nullptr);
  EXPECT_EQ(GrabThread->Rate(), 30);
  ASSERT_EQ(form->cbModes()->count(), 9);
  EXPECT_EQ(form->cbModes()->currentIndex(), 0);
  EXPECT_EQ(form->cbModes()->currentText(), QStringLiteral("VideoInfo RGB 640X480, 24 bits"));

  ASSERT_TRUE(WaitFirstFrames(1));
  EXPECT_FALSE(form->FrameSizePending());
  // The handler saw the picture at the frame's size, still opaque black.
  EXPECT_EQ(firstFrames[0].width, 640);
  EXPECT_EQ(firstFrames[0].height, 480);
  EXPECT_EQ(firstFrames[0].pictureWidth, 640);
  EXPECT_EQ(firstFrames[0].pictureHeight, 480);
  EXPECT_TRUE(firstFrames[0].pictureBlack);
  EXPECT_EQ(form->SourceScaleX(), 2.0);
  EXPECT_EQ(form->StatusText(), QStringLiteral(" 640x480 Aspect : 1.00 - "));

  ASSERT_TRUE(WaitMoreSteps(5));
  EXPECT_EQ(firstFrames.size(), 1u);
  EXPECT_EQ(form->SrcView()->Bitmap().Width(), 640);
  EXPECT_TRUE(HasColour(form->SrcView()->Bitmap())) << "the pattern reached the source view";
  EXPECT_EQ(form->SrcView()->UpdateCount(), 0) << "every step resumes the views";
  EXPECT_EQ(form->DestView()->UpdateCount(), 0);

  // Another format reopens the source: a new first frame of the new size.
  form->cbModes()->setEditText(QStringLiteral("videoinfo rgb 320x240, 24 bits"));
  emit form->cbModes()->lineEdit()->textEdited(form->cbModes()->currentText());
  EXPECT_EQ(form->cbModes()->currentText(), QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  ASSERT_TRUE(WaitFirstFrames(2));
  EXPECT_EQ(firstFrames[1].width, 320);
  EXPECT_EQ(firstFrames[1].pictureWidth, 320);
  EXPECT_EQ(firstFrames[1].pictureHeight, 240);
  ASSERT_TRUE(WaitMoreSteps(3));
  EXPECT_EQ(firstFrames.size(), 2u);
  EXPECT_EQ(form->SourceScaleX(), 1.0);

  // A new rate restarts the thread only: no first frame, the size stays.
  form->cbFramerate()->setText(QStringLiteral("10"));
  ASSERT_NE(GrabThread, nullptr);
  EXPECT_EQ(GrabThread->Rate(), 10);
  ASSERT_TRUE(WaitMoreSteps(2));
  EXPECT_EQ(firstFrames.size(), 2u);
  EXPECT_EQ(form->SrcView()->Bitmap().Width(), 320);
}

TEST_F(WorkspaceCapture, SelectSourceOpensTheFormatAtItsPosition) {
  form->SelectSource(QStringLiteral("test pattern"), 2, QStringLiteral("abc"));
  EXPECT_EQ(form->cbModes()->currentIndex(), 2);
  EXPECT_EQ(form->cbModes()->currentText(), QStringLiteral("VideoInfo RGB 1280X720, 24 bits"));
  // An unreadable rate becomes 15, for the text and for the thread.
  EXPECT_EQ(form->cbFramerate()->text(), QStringLiteral("15"));
  ASSERT_NE(GrabThread, nullptr);
  EXPECT_EQ(GrabThread->Rate(), 15);
  ASSERT_TRUE(WaitFirstFrames(1));
  EXPECT_EQ(firstFrames[0].width, 1280);
  EXPECT_EQ(firstFrames[0].height, 720);
  EXPECT_FALSE(form->ChangingSource());

  // A name in no list opens nothing and keeps what runs.
  TGrabThread* running = GrabThread;
  form->SelectSource(QStringLiteral("No Such Camera"), -1, QStringLiteral("15"));
  EXPECT_EQ(GrabThread, running);
  EXPECT_EQ(form->Capture()->DeviceName(), QStringLiteral("Test Pattern"));
  // -1 leaves no format selected.
  EXPECT_EQ(form->cbModes()->currentIndex(), -1);
}

TEST_F(WorkspaceCapture, ADeviceChangeKeepsTheFormatPosition) {
  form->SelectSource(QStringLiteral("Test Pattern"), 1, QStringLiteral("25"));
  ASSERT_TRUE(WaitFirstFrames(1));
  EXPECT_EQ(firstFrames[0].width, 320);

  // The user picks the other camera: the format at position 1 of its list.
  form->cbDevices()->setCurrentIndex(0);
  emit form->cbDevices()->activated(0);
  EXPECT_EQ(form->Capture()->DeviceName(), QStringLiteral("Second Camera"));
  ASSERT_TRUE(WaitFirstFrames(2));
  EXPECT_EQ(firstFrames[1].width, 176);
  EXPECT_EQ(firstFrames[1].height, 144);
  // The picker keeps the old text until it drops down again.
  EXPECT_EQ(form->cbModes()->currentText(), QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  emit form->cbModes()->DropDown();
  EXPECT_EQ(form->cbModes()->count(), 3);
  EXPECT_EQ(form->cbModes()->currentText(), QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
}

TEST_F(WorkspaceCapture, ADeviceThatDoesNotStartLeavesNoGrabThread) {
  form->SelectSource(QStringLiteral("Test Pattern"), 1, QStringLiteral("25"));
  ASSERT_TRUE(WaitFirstFrames(1));
  ASSERT_NE(GrabThread, nullptr);

  form->cbDevices()->setCurrentIndex(1);
  emit form->cbDevices()->activated(1);
  EXPECT_EQ(form->Capture()->DeviceName(), QStringLiteral("Broken Camera"));
  EXPECT_EQ(GrabThread, nullptr) << "the old thread stopped, no new one";
  EXPECT_FALSE(form->FrameSizePending());
  EXPECT_FALSE(form->Capture()->LastError().isEmpty());

  // The form goes on: the next good device runs again.
  form->cbDevices()->setCurrentIndex(2);
  emit form->cbDevices()->activated(2);
  ASSERT_NE(GrabThread, nullptr);
  ASSERT_TRUE(WaitFirstFrames(2));
  EXPECT_EQ(firstFrames[1].width, 320);
}

TEST_F(WorkspaceCapture, ClosingStopsTheGrabThread) {
  form->SelectSource(QStringLiteral("Test Pattern"), 1, QStringLiteral("30"));
  ASSERT_TRUE(WaitFirstFrames(1));
  ASSERT_NE(GrabThread, nullptr);
  const int64_t steps = GrabThread->StepsRun();
  EXPECT_GT(steps, 0);
  form->close();
  EXPECT_EQ(GrabThread, nullptr);
  // No step reaches the closed form any more.
  const TBitmap32 before = form->SrcView()->Bitmap();
  Pump(200);
  EXPECT_TRUE(form->SrcView()->Bitmap() == before);
  EXPECT_EQ(firstFrames.size(), 1u);
  EXPECT_TRUE(QFile::exists(TCorvinaForm::StoreFilePath()));
}

}  // namespace
