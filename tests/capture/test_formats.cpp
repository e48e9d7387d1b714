// Format lines, the expansion of a device's caps into formats, frame durations
// and the frame rate a format offers for a duration.
#include <gtest/gtest.h>

#include "capture_test_support.h"

namespace {

class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ensureGStreamer()); }
};

QString lineOf(const char* caps) { return formatLine(CapsRef::fromString(caps).structure()); }

QStringList linesOf(const std::vector<CapsRef>& formats) {
  QStringList lines;
  for (const CapsRef& f : formats) lines << formatLine(f.structure());
  return lines;
}

TEST_F(FormatTest, FormatLineNamesCompressionSizeAndBits) {
  struct Case {
    const char* caps;
    const char* line;
  };
  const Case cases[] = {
      {"video/x-raw, format=RGB, width=640, height=480", "VideoInfo RGB 640X480, 24 bits"},
      {"video/x-raw, format=BGR, width=640, height=480", "VideoInfo RGB 640X480, 24 bits"},
      {"video/x-raw, format=BGRx, width=320, height=240", "VideoInfo RGB 320X240, 32 bits"},
      {"video/x-raw, format=RGB16, width=160, height=120", "VideoInfo RGB 160X120, 16 bits"},
      {"video/x-raw, format=YUY2, width=640, height=480", "VideoInfo YUY2 640X480, 16 bits"},
      {"video/x-raw, format=UYVY, width=1280, height=720", "VideoInfo UYVY 1280X720, 16 bits"},
      {"video/x-raw, format=I420, width=1280, height=720", "VideoInfo I420 1280X720, 12 bits"},
      {"video/x-raw, format=NV12, width=1920, height=1080", "VideoInfo NV12 1920X1080, 12 bits"},
      {"video/x-raw, format=YV12, width=352, height=288", "VideoInfo YV12 352X288, 12 bits"},
      {"video/x-raw, format=GRAY8, width=640, height=480", "VideoInfo Y800 640X480, 8 bits"},
      // A top-down picture keeps its negative height.
      {"video/x-raw, format=YUY2, width=640, height=-480", "VideoInfo YUY2 640X-480, 16 bits"},
      {"image/jpeg, width=1280, height=720, framerate=30/1", "VideoInfo MJPG 1280X720, 24 bits"},
      {"video/x-h264, width=1920, height=1080", "VideoInfo H264 1920X1080, 24 bits"},
      // No single size (or no single pixel format): the format part stays bare.
      {"video/x-raw, format=YUY2", "VideoInfo "},
      {"video/x-raw, format=YUY2, width=[1, 640], height=480", "VideoInfo "},
      {"video/x-raw, width=640, height=480", "VideoInfo "},
      {"video/x-dv, systemstream=false", "DvInfo"},
      {"video/mpeg, mpegversion=2", "MPEGStreams"},
      {"audio/x-raw, format=S16LE", "Unknown"},
      {"application/x-rtp", "Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(lineOf(c.caps), c.line) << c.caps;
  EXPECT_EQ(formatLine(nullptr), "Unknown");
}

TEST_F(FormatTest, DeviceCapsBecomeOneFormatPerStructureInTheDevicesOrder) {
  // A webcam as v4l2 reports it; the first and last structures print alike.
  const CapsRef caps = CapsRef::fromString(
      "video/x-raw, format=YUY2, width=640, height=480, framerate={ 30/1, 15/1 }; "
      "image/jpeg, width=1280, height=720, framerate=30/1; "
      "video/x-raw, format=YUY2, width=640, height=480, framerate=5/1");
  const std::vector<CapsRef> formats = expandFormats(caps.get());
  EXPECT_EQ(linesOf(formats), (QStringList{"VideoInfo YUY2 640X480, 16 bits", "VideoInfo MJPG 1280X720, 24 bits",
                                           "VideoInfo YUY2 640X480, 16 bits"}));
  // Rates stay inside their format.
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(nearestFrameRate(formats[0].structure(), 666667), (Fraction{15, 1}));
}

TEST_F(FormatTest, ListsAndRangesExpandToFixedFormats) {
  struct Case {
    const char* caps;
    QStringList lines;
  };
  const Case cases[] = {
      {"video/x-raw, format={ RGB, I420 }, width=320, height=240",
       {"VideoInfo RGB 320X240, 24 bits", "VideoInfo I420 320X240, 12 bits"}},
      {"video/x-raw, format=YUY2, width=[ 100, 700 ], height=[ 100, 500 ]",
       {"VideoInfo YUY2 640X480, 16 bits", "VideoInfo YUY2 352X288, 16 bits", "VideoInfo YUY2 320X240, 16 bits",
        "VideoInfo YUY2 176X144, 16 bits", "VideoInfo YUY2 160X120, 16 bits"}},
      {"video/x-raw, format=NV12, width={ 640, 320 }, height={ 480, 240 }",
       {"VideoInfo NV12 640X480, 12 bits", "VideoInfo NV12 320X240, 12 bits"}},
      // Buffers in special memory need elements this pipeline does not have.
      {"video/x-raw(memory:DMABuf), format=NV12, width=640, height=480; video/x-raw, format=NV12, width=640, height=480",
       {"VideoInfo NV12 640X480, 12 bits"}},
      {"ANY", {}},
      {"EMPTY", {}},
  };
  for (const Case& c : cases) {
    const CapsRef caps = CapsRef::fromString(c.caps);
    ASSERT_TRUE(caps) << c.caps;
    EXPECT_EQ(linesOf(expandFormats(caps.get())), c.lines) << c.caps;
  }
  EXPECT_TRUE(expandFormats(nullptr).empty());
}

TEST_F(FormatTest, TestPatternOffersAShortFixedList) {
  const CaptureDevice pattern = testPatternDevice();
  EXPECT_EQ(pattern.name, "Test Pattern");
  EXPECT_EQ(linesOf(expandFormats(pattern.caps().get())),
            (QStringList{"VideoInfo RGB 640X480, 24 bits", "VideoInfo RGB 320X240, 24 bits",
                         "VideoInfo RGB 1280X720, 24 bits", "VideoInfo YUY2 640X480, 16 bits",
                         "VideoInfo YUY2 320X240, 16 bits", "VideoInfo YUY2 1280X720, 16 bits",
                         "VideoInfo I420 640X480, 12 bits", "VideoInfo I420 320X240, 12 bits",
                         "VideoInfo I420 1280X720, 12 bits"}));
}

TEST_F(FormatTest, FrameDurationIsTheRoundedPeriodIn100Nanoseconds) {
  struct Case {
    double rate;
    int64_t duration;
  };
  const Case cases[] = {{25, 400000},  {30, 333333}, {15, 666667},  {0.5, 333333}, {0, 333333},
                         {-5, 333333},  {1, 10000000}, {60, 166667}, {90, 111111}, {29.97, 333667},
                         {0.999, 333333}};
  for (const Case& c : cases) EXPECT_EQ(frameDuration(c.rate), c.duration) << c.rate;
  EXPECT_EQ(frameDuration(std::nan("")), 333333);
}

TEST_F(FormatTest, NearestFrameRateTheFormatOffers) {
  struct Case {
    const char* caps;
    int64_t duration;
    std::optional<Fraction> rate;
  };
  const char* list = "video/x-raw, framerate={ 30/1, 25/1, 15/1 }";
  const char* range = "video/x-raw, framerate=[ 1/1, 60/1 ]";
  const Case cases[] = {
      {list, 333333, Fraction{30, 1}},
      {list, 400000, Fraction{25, 1}},
      {list, 666667, Fraction{15, 1}},
      {list, 10000000, Fraction{15, 1}},  // 1 per second: the slowest offered
      {list, 111111, Fraction{30, 1}},    // 90 per second: the fastest offered
      {"video/x-raw, framerate={ 20/1, 30/1 }", 400000, Fraction{20, 1}},  // a tie keeps the first
      {"video/x-raw, framerate={ 30000/1001, 15/1 }", 333333, Fraction{30000, 1001}},
      {"video/x-raw, framerate=10/1", 333333, Fraction{10, 1}},
      {range, 400000, Fraction{25, 1}},
      {range, 333333, Fraction{10000000, 333333}},  // the exact rate asked for
      {range, 111111, Fraction{60, 1}},
      {"video/x-raw, framerate=[ 5/1, 30/1 ]", 10000000, Fraction{5, 1}},
      {"video/x-raw, width=640", 333333, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Fraction> r = nearestFrameRate(CapsRef::fromString(c.caps).structure(), c.duration);
    ASSERT_EQ(r.has_value(), c.rate.has_value()) << c.caps << " " << c.duration;
    if (r) {
      EXPECT_EQ(*r, *c.rate) << c.caps << " " << c.duration << " gave " << r->num << "/" << r->den;
    }
  }
}

}  // namespace
