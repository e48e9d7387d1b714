// The capture pipeline run for real on the Test Pattern and on a small video
// file written by the test itself; failing sources through injected devices.
#include <gtest/gtest.h>

#include <utility>

#include <QTemporaryDir>

#include "capture_test_support.h"
#include "engine/OrvaneError.h"

namespace {

class CapturePipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApp();
    fake = std::make_shared<FakeEnumerator>();
  }
  std::shared_ptr<FakeEnumerator> fake;
};

// Polls like the grab step does, until a frame arrives or the time is up.
bool readWithin(CapturePipeline& capture, Image& picture, int timeoutMs = 8000) {
  return pumpUntil([&] { return capture.readLatestSample(picture); }, timeoutMs);
}

bool uniform(const Image& b) {
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.pixel(x, y) != b.pixel(0, 0)) return false;
  return true;
}

bool allOpaque(const Image& b) {
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (alphaOf(b.pixel(x, y)) != 255) return false;
  return true;
}

int testPatternPosition(const CapturePipeline& capture) {
  return static_cast<int>(capture.monikers()->names().indexOf("Test Pattern"));
}

TEST_F(CapturePipelineTest, TestPatternRunsAndDeliversOpaqueFramesOfTheChosenSize) {
  CapturePipeline capture(nullptr, fakeSources(fake));
  EXPECT_DOUBLE_EQ(capture.frameRate(), 30.0);
  ASSERT_EQ(testPatternPosition(capture), 0);

  capture.monikers()->device(0)->select();
  ASSERT_TRUE(capture.isOpen());
  EXPECT_EQ(capture.mediaFormats().size(), 9);
  EXPECT_EQ(capture.mediaTypes().size(), 9u);
  EXPECT_EQ(capture.mediaFormats()[0], "VideoInfo RGB 640X480, 24 bits");

  // Nothing rendered yet: no frame, and the target is left alone.
  Image picture(3, 2, 0x12345678u);
  EXPECT_FALSE(capture.readLatestSample(picture));
  EXPECT_EQ(picture, Image(3, 2, 0x12345678u));

  capture.setFrameRate(25);
  capture.applyFormat(0);
  int rateNum = 0;
  int rateDen = 0;
  ASSERT_TRUE(capture.appliedFormat());
  ASSERT_TRUE(gst_structure_get_fraction(capture.appliedFormat().structure(), "framerate", &rateNum, &rateDen));
  EXPECT_EQ(rateNum, 25);
  EXPECT_EQ(rateDen, 1);

  capture.restart();
  EXPECT_TRUE(capture.isRunning());
  EXPECT_FALSE(capture.graphCompleted());
  ASSERT_TRUE(readWithin(capture, picture));
  EXPECT_EQ(picture.width(), 640);
  EXPECT_EQ(picture.height(), 480);
  EXPECT_FALSE(uniform(picture));
  EXPECT_TRUE(allOpaque(picture));

  // The same sample can be read again: a slow camera leaves the last frame.
  Image again;
  EXPECT_TRUE(capture.readLatestSample(again));

  capture.stopGraph();
  EXPECT_FALSE(capture.isRunning());
  EXPECT_TRUE(capture.readLatestSample(again));  // stale, but still a frame
}

TEST_F(CapturePipelineTest, ReopeningWithAnotherFormatChangesThePictureSize) {
  CapturePipeline capture(nullptr, fakeSources(fake));
  struct Case {
    int format;
    int width;
    int height;
  };
  // RGB as is, YUY2 and I420 through the converter.
  const Case cases[] = {{4, 320, 240}, {8, 1280, 720}, {0, 640, 480}};
  for (const Case& c : cases) {
    ASSERT_TRUE(capture.openDevice(0));
    capture.applyFormat(c.format);
    capture.restart();
    Image picture;
    ASSERT_TRUE(readWithin(capture, picture)) << c.format;
    EXPECT_EQ(picture.width(), c.width) << c.format;
    EXPECT_EQ(picture.height(), c.height) << c.format;
    EXPECT_FALSE(uniform(picture)) << c.format;
  }
}

TEST_F(CapturePipelineTest, FramesKeepTheirRowsAndColoursWhateverTheRowPadding) {
  // 161 pixels make 483-byte rows, padded to 484 by GStreamer; 160 make 480 bytes, unpadded.
  for (int width : {161, 160}) {
    const QString caps = QStringLiteral("video/x-raw, format=RGB, width=%1, height=121, framerate=30/1").arg(width);
    fake->devices = {{"Bars", caps, "bars", [] {
                        GstElement* e = gst_element_factory_make("videotestsrc", nullptr);
                        g_object_set(e, "is-live", TRUE, nullptr);
                        gst_util_set_object_arg(G_OBJECT(e), "pattern", "smpte");
                        return e;
                      }}};
    CapturePipeline capture(nullptr, fakeSources(fake));
    ASSERT_TRUE(capture.openDevice(0));
    capture.applyFormat(0);
    capture.restart();
    Image picture;
    ASSERT_TRUE(readWithin(capture, picture)) << width;
    ASSERT_EQ(picture.width(), width);
    ASSERT_EQ(picture.height(), 121);
    // The upper bars run straight down: a row read at the wrong place would shift them.
    for (int y : {1, 20, 40, 60}) {
      for (int x = 0; x < width; ++x) ASSERT_EQ(picture.pixel(x, y), picture.pixel(x, 0)) << width << ": " << x << "," << y;
    }
    // White, then yellow (red and green full, no blue), then cyan: each channel in its place.
    EXPECT_EQ(picture.pixel(2, 0), 0xFFFFFFFFu) << std::hex << picture.pixel(2, 0);
    const int bar = width / 7;
    EXPECT_EQ(picture.pixel(bar + bar / 2, 0), 0xFFFFFF00u) << std::hex << picture.pixel(bar + bar / 2, 0);
    EXPECT_EQ(picture.pixel(2 * bar + bar / 2, 0), 0xFF00FFFFu) << std::hex << picture.pixel(2 * bar + bar / 2, 0);
  }
}

// A frame is the sample's own memory, borrowed, not a converted copy; asked
// again before a new sample comes, the same pixels; the sample stays alive
// while a picture borrows it, also after the pipeline is gone.
TEST_F(CapturePipelineTest, FramesAreBorrowedFromTheirSample) {
  Image first;
  {
    CapturePipeline capture(nullptr, fakeSources(fake));
    ASSERT_TRUE(capture.openDevice(0));
    capture.applyFormat(1);  // RGB 320x240
    capture.restart();
    ASSERT_TRUE(readWithin(capture, first));
    EXPECT_TRUE(first.isBorrowed());
    Image again;
    const int64_t samples = capture.newSamples();
    ASSERT_TRUE(capture.readLatestSample(again));
    if (capture.newSamples() == samples) {
      EXPECT_EQ(std::as_const(again).bits(), std::as_const(first).bits());
    }
  }
  EXPECT_EQ(first.width(), 320);
  EXPECT_FALSE(uniform(first));
}

TEST_F(CapturePipelineTest, AFormatOutsideTheListLeavesTheDevicesOwnChoice) {
  CapturePipeline capture(nullptr, fakeSources(fake));
  ASSERT_TRUE(capture.openDevice(0));
  for (int outside : {-1, 9, 100}) {
    capture.applyFormat(outside);
    EXPECT_FALSE(capture.appliedFormat()) << outside;
  }
  capture.restart();
  Image picture;
  ASSERT_TRUE(readWithin(capture, picture));
  EXPECT_FALSE(picture.empty());

  // Without an open device there is nothing to apply, render or run.
  CapturePipeline closed(nullptr, fakeSources(fake));
  closed.applyFormat(0);
  EXPECT_FALSE(closed.appliedFormat());
  EXPECT_NO_THROW(closed.restart());
  EXPECT_FALSE(closed.isRunning());
}

TEST_F(CapturePipelineTest, ASourceThatCannotStartRaisesGStreamersMessageWithACode) {
  fake->devices = {{"Missing Camera", "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1", "missing",
                    [] {
                      GstElement* e = gst_element_factory_make("v4l2src", nullptr);
                      g_object_set(e, "device", "/dev/orvane-no-such-camera", nullptr);
                      return e;
                    }}};
  CapturePipeline capture(nullptr, fakeSources(fake));
  ASSERT_TRUE(capture.openDevice(0));
  capture.applyFormat(0);
  std::string message;
  try {
    capture.restart();
  } catch (const OrvaneError& e) {
    message = e.what();
  }
  ASSERT_FALSE(message.empty()) << "Restart did not raise";
  EXPECT_NE(message.find("/dev/orvane-no-such-camera"), std::string::npos) << message;
  // "<text> ($<hex code>)."
  const size_t code = message.rfind(" ($");
  ASSERT_NE(code, std::string::npos) << message;
  EXPECT_EQ(message.substr(message.size() - 2), ").");
  EXPECT_GT(code, 0u);
  for (size_t i = code + 3; i + 2 < message.size(); ++i) EXPECT_TRUE(std::isxdigit(message[i])) << message;
  EXPECT_FALSE(capture.isRunning());
  EXPECT_FALSE(capture.lastError().isEmpty());
}

QStringList gCaptureLog;
void collectCaptureLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (context.category && QByteArray(context.category) == "orvane.capture") gCaptureLog << text;
}

TEST_F(CapturePipelineTest, ErrorsWhileRunningAreLoggedWithTheDeviceNameAndStopThePipeline) {
  GstElement* made = nullptr;
  fake->devices = {{"Garden Camera", "video/x-raw, format=RGB, width=320, height=240, framerate=30/1", "garden",
                    [&made] {
                      made = gst_element_factory_make("videotestsrc", nullptr);
                      g_object_set(made, "is-live", TRUE, nullptr);
                      return made;
                    }}};
  CapturePipeline capture(nullptr, fakeSources(fake));
  ASSERT_TRUE(capture.openDevice(0));
  capture.applyFormat(0);
  capture.restart();
  Image picture;
  ASSERT_TRUE(readWithin(capture, picture));

  gCaptureLog.clear();
  QtMessageHandler previous = qInstallMessageHandler(collectCaptureLog);
  // The camera is pulled out while it streams.
  GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Camera unplugged");
  gst_element_post_message(made, gst_message_new_error(GST_OBJECT(made), error, "test"));
  g_error_free(error);
  const bool stopped = pumpUntil([&] { return !capture.isRunning(); });
  qInstallMessageHandler(previous);

  EXPECT_TRUE(stopped);
  EXPECT_EQ(capture.lastError(), "Camera unplugged");
  ASSERT_FALSE(gCaptureLog.isEmpty());
  EXPECT_TRUE(gCaptureLog.join('\n').contains("Garden Camera")) << gCaptureLog.join('\n').toStdString();
  EXPECT_TRUE(gCaptureLog.join('\n').contains("Camera unplugged"));

  // The controller is still usable: the same device starts again.
  capture.restart();
  EXPECT_TRUE(capture.isRunning());
}

TEST_F(CapturePipelineTest, TheEndOfAStreamCompletesTheGraph) {
  fake->devices = {{"Short Camera", "video/x-raw, format=RGB, width=160, height=120, framerate=30/1", "short", [] {
                      GstElement* e = gst_element_factory_make("videotestsrc", nullptr);
                      g_object_set(e, "is-live", TRUE, "num-buffers", 3, nullptr);
                      return e;
                    }}};
  CapturePipeline capture(nullptr, fakeSources(fake));
  ASSERT_TRUE(capture.openDevice(0));
  capture.applyFormat(0);
  capture.restart();
  EXPECT_TRUE(pumpUntil([&] { return capture.graphCompleted(); }));
  // Every Restart clears it again.
  capture.restart();
  EXPECT_FALSE(capture.graphCompleted());
}

// A one-second clip of 10 frames, written once for the tests that play files.
class VideoFileTest : public CapturePipelineTest {
 protected:
  static void SetUpTestSuite() {
    testApp();
    dir = new QTemporaryDir;
    path = dir->filePath("garden clip.avi");
    const QString launch = QStringLiteral(
                               "videotestsrc num-buffers=10 pattern=ball ! video/x-raw,width=160,height=120,"
                               "framerate=10/1 ! jpegenc ! avimux ! filesink location=\"%1\"")
                               .arg(path);
    GError* error = nullptr;
    GstElement* writer = gst_parse_launch(launch.toUtf8().constData(), &error);
    ASSERT_NE(writer, nullptr) << (error ? error->message : "");
    gst_element_set_state(writer, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(writer);
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
    gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(writer, GST_STATE_NULL);
    gst_object_unref(writer);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static inline QTemporaryDir* dir = nullptr;
  static inline QString path;
};

TEST_F(VideoFileTest, AVideoFileIsTheLastDeviceAndPlaysInALoop) {
  CapturePipeline capture(nullptr, fakeSources(fake, path));
  const QStringList names = capture.monikers()->names();
  ASSERT_EQ(names, (QStringList{"Test Pattern", "garden clip.avi"}));

  ASSERT_TRUE(capture.openDevice(1));
  ASSERT_EQ(capture.mediaFormats().size(), 1);
  EXPECT_TRUE(capture.mediaFormats()[0].startsWith("VideoInfo ")) << capture.mediaFormats()[0].toStdString();
  EXPECT_TRUE(capture.mediaFormats()[0].contains(" 160X120, ")) << capture.mediaFormats()[0].toStdString();

  capture.setFrameRate(25);
  capture.applyFormat(0);
  int num = 0;
  int den = 0;
  ASSERT_TRUE(gst_structure_get_fraction(capture.appliedFormat().structure(), "framerate", &num, &den));
  EXPECT_EQ(num * 1.0 / den, 10.0);  // the file's own rate, the only one it offers

  capture.restart();
  Image picture;
  ASSERT_TRUE(readWithin(capture, picture));
  EXPECT_EQ(picture.width(), 160);
  EXPECT_EQ(picture.height(), 120);
  EXPECT_TRUE(allOpaque(picture));
  // More distinct frames than the file holds: it went round at least once, like a live source.
  EXPECT_TRUE(pumpUntil([&] { return capture.readLatestSample(picture) && capture.newSamples() > 14; }, 15000))
      << capture.newSamples() << " frames";
  EXPECT_FALSE(capture.graphCompleted());
  EXPECT_TRUE(capture.isRunning());
}

TEST_F(VideoFileTest, AFileThatCannotBeDecodedIsListedButDoesNotStart) {
  CapturePipeline capture(nullptr, fakeSources(fake, dir->filePath("missing.avi")));
  ASSERT_EQ(capture.monikers()->names().last(), "missing.avi");
  ASSERT_TRUE(capture.openDevice(1));
  EXPECT_TRUE(capture.mediaFormats().isEmpty());
  EXPECT_THROW(capture.restart(), OrvaneError);
  EXPECT_FALSE(capture.isRunning());
}

}  // namespace
