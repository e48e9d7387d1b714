// Takes: their names, and the recorder's files checked as a player sees
// them (streams, duration, rate, size) and frame by frame: each picture
// carries its number in a row of black and white blocks.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <optional>
#include <vector>

#include "capture/Recorder.h"
#include "capture/TakeNames.h"
#include "capture_test_support.h"
#include "common/TakeFrames.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kRate = 25;
// Twelve blocks can hold numbers 0 to 4095, far above the 75 pictures of the longest take here.
constexpr int kBits = 12;
// Blocks are 20 pixels square and start at x = 20, so the twelve of them span x 20 to 260 of the
// 320-pixel row.
constexpr int kBlock = 20;

// A colourful picture with its number in the top row of blocks.
Image numbered(int n) {
  // The background ramps with x and y, which gives the encoder detail to lose; psnr then measures
  // that loss.
  Image p(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      p.setPixel(x, y, color32(static_cast<uint32_t>(x * 255 / kWidth), static_cast<uint32_t>(y * 255 / kHeight), 128));
  // Bit b fills the block at x = 20 + 20b. For n = 5, the blocks of bits 0 and 2 are white and the
  // rest are black.
  for (int bit = 0; bit < kBits; ++bit) {
    const uint32_t v = (n >> bit) & 1 ? 255 : 0;
    p.fillRect(bit * kBlock + 20, 0, bit * kBlock + 20 + kBlock, kBlock, color32(v, v, v));
  }
  return p;
}

// Reads back what numbered() wrote, using the green value at each block's centre (x = 30 + 20b, y
// = 10). The 128 threshold leaves room for compression to blur the blocks.
int numberOf(const Image& p) {
  int n = 0;
  for (int bit = 0; bit < kBits; ++bit)
    if (greenOf(p.pixel(bit * kBlock + 20 + kBlock / 2, kBlock / 2)) > 128) n |= 1 << bit;
  return n;
}

// Peak signal-to-noise ratio in decibels over the three lowest bytes of each pixel, with the top
// byte ignored. b must be at least as large as a. An error of 65.025 per channel gives 10 *
// log10(65025 / 65.025) = 30 dB, the limit the first take test uses.
double psnr(const Image& a, const Image& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Argb p = a.pixel(x, y);
      const Argb q = b.pixel(x, y);
      for (int shift : {0, 8, 16}) {
        const double d = static_cast<double>((p >> shift) & 0xFF) - static_cast<double>((q >> shift) & 0xFF);
        sum += d * d;
      }
    }
  const double mse = sum / (3.0 * a.width() * a.height());
  // Identical pictures would take the log of infinity, so they score 99.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Hands numbered pictures to the recorder at the rate, in real time.
void feed(Recorder& recorder, int first, int count) {
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < count; ++i) {
    while (clock.elapsed() < i * 1000 / kRate) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    recorder.addPicture(numbered(first + i));
  }
}

// What discover() reports. The zeros stay when the file has no video stream, and rateDen starts at
// 1.
struct FileFacts {
  double seconds = 0;
  int width = 0;
  int height = 0;
  int rateNum = 0;
  int rateDen = 1;
  int audioStreams = 0;
};

// Returns nothing when the discoverer can't be made or the file doesn't read as OK within 10
// seconds. Only the first video stream is looked at. Once the discoverer exists, the stream lists,
// info, error and discoverer are released before returning.
std::optional<FileFacts> discover(const QString& file) {
  GError* error = nullptr;
  GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
  if (!discoverer) return std::nullopt;
  const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
  std::optional<FileFacts> facts;
  if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
    FileFacts f;
    f.seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
    GList* videos = gst_discoverer_info_get_video_streams(info);
    if (videos) {
      auto* v = GST_DISCOVERER_VIDEO_INFO(videos->data);
      f.width = static_cast<int>(gst_discoverer_video_info_get_width(v));
      f.height = static_cast<int>(gst_discoverer_video_info_get_height(v));
      f.rateNum = static_cast<int>(gst_discoverer_video_info_get_framerate_num(v));
      f.rateDen = static_cast<int>(gst_discoverer_video_info_get_framerate_denom(v));
    }
    gst_discoverer_stream_info_list_free(videos);
    GList* audios = gst_discoverer_info_get_audio_streams(info);
    f.audioStreams = static_cast<int>(g_list_length(audios));
    gst_discoverer_stream_info_list_free(audios);
    facts = f;
  }
  if (info) gst_discoverer_info_unref(info);
  if (error) g_error_free(error);
  g_object_unref(discoverer);
  return facts;
}

class RecorderTest : public ::testing::Test {
 protected:
  // testApp() runs before each test, and dir is a fresh temporary folder for each test.
  void SetUp() override { testApp(); }
  // Ends the take and waits until the file is saved.
  bool stopAndWait(Recorder& recorder) {
    bool saved = false;
    // Connected before stopTake() so that a saved signal sent at once is not lost. It is
    // disconnected afterwards because the lambda holds a reference to the local flag.
    auto connection = QObject::connect(&recorder, &Recorder::saved, [&saved](const QString&) { saved = true; });
    recorder.stopTake();
    // Gives up after 10 seconds, and then the result is false.
    const bool done = pumpUntil([&saved] { return saved; }, 10000);
    QObject::disconnect(connection);
    return done;
  }
  QTemporaryDir dir;
};

}  // namespace

TEST(TakeNames, StampAndTakeNames) {
  // The stamp orders month, day, hour, minute, second and year, each number zero-padded.
  EXPECT_EQ(recordStamp(QDateTime(QDate(2027, 3, 2), QTime(9, 5, 3))), QStringLiteral("03_02_09_05_03_2027"));
  const QDateTime when(QDate(2026, 12, 14), QTime(15, 20, 5));
  // A given extension becomes .avi and a name without one gets .avi. A dot in a folder name is not
  // an extension, and a relative name stays relative. A name already called take still gets the
  // _take_ part.
  const struct {
    const char* given;
    const char* take;
  } cases[] = {
      {"/home/ana/Videos/corvina.avi", "/home/ana/Videos/corvina_take_12_14_15_20_05_2026.avi"},
      {"/home/ana/video/take.avi", "/home/ana/video/take_take_12_14_15_20_05_2026.avi"},
      {"/home/ana/video/clip", "/home/ana/video/clip_take_12_14_15_20_05_2026.avi"},
      {"/home/ana/my.videos/clip", "/home/ana/my.videos/clip_take_12_14_15_20_05_2026.avi"},
      {"clip.mov", "clip_take_12_14_15_20_05_2026.avi"},
  };
  for (const auto& c : cases) EXPECT_EQ(takeFileName(QString::fromUtf8(c.given), when), QString::fromUtf8(c.take));
  // Two takes in one second: the second gets a name of its own.
  const QString first = QStringLiteral("/v/a_take_12_14_15_20_05_2026.avi");
  // The plain name and its -2 variant are both in use, so the next free one is -3.
  const auto taken = [&first](const QString& name) {
    return name == first || name == QStringLiteral("/v/a_take_12_14_15_20_05_2026-2.avi");
  };
  EXPECT_EQ(takeFileName(QStringLiteral("/v/a.avi"), when, taken), QStringLiteral("/v/a_take_12_14_15_20_05_2026-3.avi"));
}

TEST_F(RecorderTest, ATakeHoldsEveryPictureInOrderAtTheRateWithSound) {
  Recorder recorder(Recorder::Sound::Test);
  ASSERT_TRUE(recorder.startEncoding({kWidth, kHeight, kRate}));
  EXPECT_TRUE(recorder.hasSound());
  const QString file = dir.filePath(QStringLiteral("take.avi"));
  ASSERT_TRUE(recorder.startTake(file));
  // Three seconds of pictures, numbered 0 to 74.
  feed(recorder, 0, 3 * kRate);
  ASSERT_TRUE(stopAndWait(recorder));
  recorder.stopEncoding();

  const std::optional<FileFacts> facts = discover(file);
  ASSERT_TRUE(facts) << "not a file a player reads";
  EXPECT_NEAR(facts->seconds, 3.0, 0.5);
  EXPECT_EQ(facts->width, kWidth);
  EXPECT_EQ(facts->height, kHeight);
  EXPECT_EQ(facts->rateNum, kRate);
  EXPECT_EQ(facts->rateDen, 1);
  EXPECT_EQ(facts->audioStreams, 1);

  const std::vector<Image> pictures = decodeTakeFrames(file, kWidth, kHeight);
  // At least 65 of the 75 pictures must decode.
  ASSERT_GE(pictures.size(), static_cast<size_t>(3 * kRate - 10));
  int last = -1;
  int missing = 0;
  for (const Image& p : pictures) {
    const int n = numberOf(p);
    ASSERT_GE(n, last) << "pictures out of order";
    // A jump from 10 to 13 counts pictures 11 and 12 as skipped.
    if (last >= 0 && n > last + 1) missing += n - last - 1;
    last = n;
  }
  EXPECT_LE(missing, 5);
  // The last number must be 72 or later, so the end of the take is not cut off.
  EXPECT_GE(last, 3 * kRate - 3);
  const Image& middle = pictures[pictures.size() / 2];
  // The middle picture is compared with a fresh copy of the picture whose number it carries, so
  // the check holds whichever picture lands there.
  EXPECT_GT(psnr(middle, numbered(numberOf(middle))), 30.0);
  EXPECT_EQ(recorder.droppedPictures(), 0);
}

TEST_F(RecorderTest, WithoutASoundSourceATakeHasPicturesOnly) {
  Recorder recorder(Recorder::Sound::None);
  ASSERT_TRUE(recorder.startEncoding({kWidth, kHeight, kRate}));
  EXPECT_FALSE(recorder.hasSound());
  const QString file = dir.filePath(QStringLiteral("silent.avi"));
  ASSERT_TRUE(recorder.startTake(file));
  feed(recorder, 0, kRate);
  ASSERT_TRUE(stopAndWait(recorder));
  const std::optional<FileFacts> facts = discover(file);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->audioStreams, 0);
  EXPECT_NEAR(facts->seconds, 1.0, 0.5);
}

TEST_F(RecorderTest, ATakeStartsWithThePreRoll) {
  Recorder recorder(Recorder::Sound::Test);
  // One second of pre-roll at 25 a second keeps about 25 pictures from before the take starts.
  recorder.setPreRollSeconds(1.0);
  ASSERT_TRUE(recorder.startEncoding({kWidth, kHeight, kRate}));
  // Pictures 0 to 49 go in before the take and 50 to 74 during it.
  feed(recorder, 0, 2 * kRate);
  const QString file = dir.filePath(QStringLiteral("preroll.avi"));
  ASSERT_TRUE(recorder.startTake(file));
  feed(recorder, 2 * kRate, kRate);
  ASSERT_TRUE(stopAndWait(recorder));
  const std::vector<Image> pictures = decodeTakeFrames(file, kWidth, kHeight);
  ASSERT_FALSE(pictures.empty());
  // About one second before the take was asked for: picture 25 of 0..49.
  EXPECT_NEAR(numberOf(pictures.front()), kRate, 4);
  EXPECT_GE(numberOf(pictures.back()), 3 * kRate - 3);
  const std::optional<FileFacts> facts = discover(file);
  ASSERT_TRUE(facts);
  // One second of pre-roll plus one second of take.
  EXPECT_NEAR(facts->seconds, 2.0, 0.5);
  EXPECT_EQ(facts->audioStreams, 1);
}

TEST_F(RecorderTest, AFileThatCannotBeWrittenIsReportedAndNothingRuns) {
  // An empty plain file, so a path beneath it cannot be created.
  QFile plain(dir.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const struct {
    QString file;
    const char* says;
  } cases[] = {
      {plain.fileName() + QStringLiteral("/take.avi"), "could not be written"},
      {dir.path(), "it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    // A fresh recorder for each case, so errors from one case don't count for the next.
    Recorder recorder(Recorder::Sound::None);
    QStringList errors;
    QObject::connect(&recorder, &Recorder::error, [&errors](const QString& m) { errors << m; });
    ASSERT_TRUE(recorder.startEncoding({kWidth, kHeight, kRate}));
    EXPECT_FALSE(recorder.startTake(c.file));
    // The error may arrive queued, so events run for up to 2 seconds before the errors are
    // counted.
    pumpUntil([&errors] { return !errors.isEmpty(); }, 2000);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QString::fromLatin1(c.says))) << errors.first().toStdString();
    EXPECT_FALSE(recorder.takeRunning());
    recorder.stopTake();  // nothing to stop: nothing happens
    EXPECT_EQ(errors.size(), 1);
  }
}

TEST_F(RecorderTest, AFullDiskEndsTheTakeWithAnError) {
  Recorder recorder(Recorder::Sound::None);
  QStringList errors;
  QObject::connect(&recorder, &Recorder::error, [&errors](const QString& m) { errors << m; });
  ASSERT_TRUE(recorder.startEncoding({kWidth, kHeight, kRate}));
  // Every write to /dev/full fails as on a full disk.
  ASSERT_TRUE(recorder.startTake(QStringLiteral("/dev/full")));
  QElapsedTimer clock;
  clock.start();
  int n = 0;
  // Pictures go in every 40 ms until the first error arrives or 5 seconds pass.
  while (errors.isEmpty() && clock.elapsed() < 5000) {
    if (clock.elapsed() >= n * 40) recorder.addPicture(numbered(n++));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.first().startsWith(QStringLiteral("The recording could not be written to '/dev/full'")))
      << errors.first().toStdString();
  EXPECT_FALSE(recorder.takeRunning());
  // Neither the take nor its saving goes on after the write failure.
  EXPECT_FALSE(recorder.saving());
  // The encoder goes on: the next take can be written elsewhere.
  const QString file = dir.filePath(QStringLiteral("after.avi"));
  // The same encoder, still started, accepts the next take.
  ASSERT_TRUE(recorder.startTake(file));
  feed(recorder, 0, kRate / 2);
  ASSERT_TRUE(stopAndWait(recorder));
  EXPECT_TRUE(discover(file).has_value());
}

TEST_F(RecorderTest, DestroyingTheRecorderFinishesTheTake) {
  const QString file = dir.filePath(QStringLiteral("quit.avi"));
  {
    Recorder recorder(Recorder::Sound::Test);
    ASSERT_TRUE(recorder.startEncoding({kWidth, kHeight, kRate}));
    ASSERT_TRUE(recorder.startTake(file));
    feed(recorder, 0, kRate);
  }
  // The recorder left scope without stopTake(). A file that discovers at all was finished by the
  // destructor.
  const std::optional<FileFacts> facts = discover(file);
  ASSERT_TRUE(facts) << "the file has no index";
  EXPECT_NEAR(facts->seconds, 1.0, 0.5);
  // At least 20 of the 25 pictures must decode.
  EXPECT_EQ(decodeTakeFrames(file, kWidth, kHeight).size() >= static_cast<size_t>(kRate - 5), true);
}
