// Video files as sources: every codec GStreamer can decode here, with and
// without sound, plays at its size; a file that cannot play says why in one
// line. The files are written at test time with GStreamer's own encoders.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "capture_test_support.h"

namespace {

// One second of a moving ball at 10 frames per second, in raw I420 like a camera gives it.
QString picture(int width, int height, const char* pattern = "ball") {
  return QStringLiteral("videotestsrc num-buffers=10 pattern=%1 ! video/x-raw,format=I420,width=%2,height=%3,"
                        "framerate=10/1")
      .arg(QLatin1String(pattern))
      .arg(width)
      .arg(height);
}
// One second of stereo sound going to the muxer named "mux".
QString sound(const char* encoder) {
  return QStringLiteral(" audiotestsrc num-buffers=10 samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=2 ! "
                        "audioconvert ! audioresample ! %1 ! mux.")
      .arg(QLatin1String(encoder));
}

bool hasElement(const char* factory) {
  GstElementFactory* f = gst_element_factory_find(factory);
  if (f) gst_object_unref(f);
  return f != nullptr;
}

// Decoders for some caps taken out of autoplugging while it lives, as on a
// machine without the package that has them.
class HiddenDecoders {
 public:
  explicit HiddenDecoders(const char* caps) {
    GstCaps* wanted = gst_caps_from_string(caps);
    GList* factories = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_NONE);
    for (GList* l = factories; l; l = l->next) {
      auto* factory = GST_ELEMENT_FACTORY(l->data);
      if (!gst_element_factory_can_sink_any_caps(factory, wanted)) continue;
      hidden_.push_back({GST_PLUGIN_FEATURE(gst_object_ref(factory)), gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory))});
      gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
    }
    gst_plugin_feature_list_free(factories);
    gst_caps_unref(wanted);
  }
  ~HiddenDecoders() {
    for (auto& [feature, rank] : hidden_) {
      gst_plugin_feature_set_rank(feature, rank);
      gst_object_unref(feature);
    }
  }
  size_t count() const { return hidden_.size(); }

 private:
  std::vector<std::pair<GstPluginFeature*, guint>> hidden_;
};

class MediaFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testApp();
    dir = new QTemporaryDir;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override { fake = std::make_shared<FakeEnumerator>(); }

  static QString path(const QString& name) { return dir->filePath(name); }
  // Writes the file with a launch line ending in "filesink location=<file>".
  static void write(const QString& name, const QString& launch) {
    const QString line = launch.arg(QStringLiteral("filesink location=\"%1\"").arg(path(name)));
    const QString why = runToEnd(line);
    ASSERT_TRUE(why.isEmpty()) << name.toStdString() << ": " << why.toStdString() << "\n" << line.toStdString();
  }
  static void writeBytes(const QString& name, const QByteArray& bytes) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray read(const QString& name) {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Opens the file as the last device (after the Test Pattern) and starts it:
  // the first frame, or the status when it does not start.
  struct Outcome {
    bool frame = false;
    int width = 0;
    int height = 0;
    bool moving = false;
    QString status;
  };
  Outcome play(const QString& file) {
    Outcome out;
    CapturePipeline capture(nullptr, fakeSources(fake, file));
    if (!capture.openDevice(1)) return out;
    capture.applyFormat(0);
    try {
      capture.restart();
    } catch (const OrvaneError&) {
      out.status = capture.statusText();
      return out;
    }
    Image first;
    if (frameWithin(capture, first)) {
      out.frame = true;
      out.width = first.width();
      out.height = first.height();
      const Image kept = first;  // borrows its sample, which nothing writes
      // The ball moves: a later frame differs (the file really plays, not one still picture).
      pumpUntil([&] {
        Image later;
        return capture.readLatestSample(later) && later.width() == kept.width() && !(later == kept);
      }, 3000);
      Image later;
      out.moving = capture.readLatestSample(later) && !(later == kept);
    }
    if (out.status.isEmpty()) out.status = capture.statusText();
    return out;
  }

  static inline QTemporaryDir* dir = nullptr;
  std::shared_ptr<FakeEnumerator> fake;
};

TEST_F(MediaFileTest, EveryDecodableCodecPlaysAtItsSizeWithOrWithoutSound) {
  struct Case {
    const char* file;
    QString launch;  // %1: the file sink
    int width;
    int height;
    const char* needs = nullptr;  // an element without which the row is left out
  };
  const QString x264 = QStringLiteral(" ! x264enc speed-preset=ultrafast key-int-max=5 ! h264parse ! ");
  const QString mpeg4 = QStringLiteral(" ! avenc_mpeg4 ! ");
  const QString vp8 = QStringLiteral(" ! vp8enc deadline=1 ! ");
  const Case cases[] = {
      {"h264.mp4", picture(320, 240) + x264 + "mp4mux ! %1", 320, 240},
      {"h264 aac.mp4", picture(320, 240) + x264 + "mp4mux name=mux ! %1" + sound("avenc_aac ! aacparse"), 320, 240},
      {"h264 vorbis.mkv", picture(176, 144) + x264 + "matroskamux name=mux ! %1" + sound("vorbisenc"), 176, 144},
      {"h264 aac.ts", picture(192, 144) + x264 + "mpegtsmux name=mux ! %1" + sound("avenc_aac ! aacparse"), 192, 144},
      {"h265 opus.mkv",
       picture(208, 160) + " ! x265enc speed-preset=ultrafast ! h265parse ! matroskamux name=mux ! %1" + sound("opusenc"),
       208, 160},
      {"mpeg4.avi", picture(160, 120) + mpeg4 + "avimux ! %1", 160, 120},
      {"divx mp3.avi", picture(240, 176) + mpeg4 + "avimux name=mux ! %1" + sound("lamemp3enc ! mpegaudioparse"), 240,
       176},
      {"vp8.webm", picture(160, 120) + vp8 + "webmmux ! %1", 160, 120},
      {"vp8 vorbis.webm", picture(224, 160) + vp8 + "webmmux name=mux ! %1" + sound("vorbisenc"), 224, 160},
      {"vp9 opus.webm", picture(176, 144) + " ! vp9enc deadline=1 cpu-used=8 ! webmmux name=mux ! %1" + sound("opusenc"),
       176, 144},
      {"av1.mkv", picture(160, 96) + " ! av1enc cpu-used=8 ! av1parse ! matroskamux ! %1", 160, 96, "av1dec"},
      {"theora.ogv", picture(160, 120) + " ! theoraenc ! oggmux ! %1", 160, 120},
      {"theora vorbis.ogv", picture(192, 112) + " ! theoraenc ! oggmux name=mux ! %1" + sound("vorbisenc"), 192, 112},
      {"mjpeg.avi", picture(320, 176) + " ! jpegenc ! avimux ! %1", 320, 176},
      {"mjpeg pcm.avi", picture(160, 128) + " ! jpegenc ! avimux name=mux ! %1" + sound("audioconvert"), 160, 128},
  };
  for (const Case& c : cases) {
    if (c.needs && !hasElement(c.needs)) {
      std::printf("  (%s left out: no %s here)\n", c.file, c.needs);
      continue;
    }
    write(c.file, c.launch);
  }
  // avimux writes MPEG-4 part 2 as DivX; an Xvid file is the same under its own FourCC.
  QByteArray xvid = read("divx mp3.avi");
  ASSERT_GE(xvid.count("DIVX"), 1);
  xvid.replace("DIVX", "XVID");
  writeBytes("xvid mp3.avi", xvid);

  struct Played {
    const char* file;
    int width;
    int height;
  };
  std::vector<Played> files;
  for (const Case& c : cases)
    if (!c.needs || hasElement(c.needs)) files.push_back({c.file, c.width, c.height});
  files.push_back({"xvid mp3.avi", 240, 176});
  for (const Played& f : files) {
    SCOPED_TRACE(f.file);
    const Outcome out = play(path(f.file));
    EXPECT_TRUE(out.frame) << out.status.toStdString();
    EXPECT_EQ(out.width, f.width);
    EXPECT_EQ(out.height, f.height);
    EXPECT_TRUE(out.moving);
    EXPECT_EQ(out.status, "");
  }
}

TEST_F(MediaFileTest, AFileThatDoesNotPlaySaysWhyInOneLine) {
  write("clip.mp4", picture(320, 240) + " ! x264enc speed-preset=ultrafast ! h264parse ! mp4mux ! %1");
  write("clip.mkv", picture(176, 144) + " ! x264enc speed-preset=ultrafast key-int-max=2 ! h264parse ! matroskamux ! %1");
  write("song.ogg", QStringLiteral("audiotestsrc num-buffers=10 samplesperbuffer=4410 ! vorbisenc ! oggmux ! %1"));
  write("hevc.mkv", picture(176, 144) + " ! x265enc speed-preset=ultrafast ! h265parse ! matroskamux ! %1");
  writeBytes("empty.mp4", {});
  std::mt19937 noise(7);
  QByteArray bytes(100000, '\0');
  for (char& b : bytes) b = static_cast<char>(noise());
  writeBytes("random.mp4", bytes);
  QByteArray text;
  for (int i = 0; i < 200; ++i) text += "Take " + QByteArray::number(i) + ": the garden at dusk, camera two.\n";
  writeBytes("notes.txt", text);
  // A download cut short: an MP4 keeps its index at the end, a Matroska file plays what it got.
  const QByteArray mp4 = read("clip.mp4");
  writeBytes("truncated.mp4", mp4.left(mp4.size() * 2 / 5));
  const QByteArray mkv = read("clip.mkv");
  writeBytes("truncated.mkv", mkv.left(mkv.size() * 3 / 5));

  struct Case {
    const char* file;
    const char* status;  // empty: it plays
  };
  const Case cases[] = {
      {"missing.mp4", "Video file 'missing.mp4' was not found"},
      {"empty.mp4", "Video file 'empty.mp4' is empty"},
      {"random.mp4", "Video file 'random.mp4' is not a video file"},
      {"notes.txt", "Video file 'notes.txt' is not a video file"},
      {"truncated.mp4", "Video file 'truncated.mp4' could not be decoded"},
      {"song.ogg", "Video file 'song.ogg' has no video"},
      {"truncated.mkv", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CaptureLog log;
    const Outcome out = play(path(c.file));
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.frame, *c.status == '\0');
    if (out.frame) {
      EXPECT_EQ(out.width, 176);
    }
    // Told once as a warning, not only as a debug line.
    if (*c.status) {
      EXPECT_EQ(log.warningsWith(c.status), 1) << log.all().toStdString();
    }
  }

  // On a machine without an H.265 decoder the line names the codec and the package.
  HiddenDecoders hidden("video/x-h265");
  ASSERT_GT(hidden.count(), 0u);
  const Outcome out = play(path("hevc.mkv"));
  EXPECT_FALSE(out.frame);
  EXPECT_EQ(out.status, "No decoder for H.265 video: install gstreamer1.0-libav");
}

// A recording whose picture size changes halfway (two broadcasts cut together):
// frames of the second size follow those of the first, without a reopening.
TEST_F(MediaFileTest, APictureSizeThatChangesWhilePlayingIsFollowed) {
  const QString x264 = QStringLiteral(" ! x264enc speed-preset=ultrafast key-int-max=5 ! h264parse ! mpegtsmux ! %1");
  write("wide.ts", picture(320, 240) + x264);
  write("small.ts", picture(160, 120, "smpte") + x264);
  writeBytes("cut.ts", read("wide.ts") + read("small.ts"));

  CapturePipeline capture(nullptr, fakeSources(fake, path("cut.ts")));
  int restarts = 0;
  QObject::connect(&capture, &CapturePipeline::restarted, [&] { ++restarts; });
  ASSERT_TRUE(capture.openDevice(1));
  capture.restart();
  std::vector<std::pair<int, int>> sizes;
  pumpUntil([&] {
    Image frame;
    if (capture.readLatestSample(frame) && (sizes.empty() || sizes.back() != std::pair(frame.width(), frame.height())))
      sizes.emplace_back(frame.width(), frame.height());
    return sizes.size() >= 3;  // and back to the first at the next round
  }, 10000);
  ASSERT_GE(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], std::pair(320, 240));
  EXPECT_EQ(sizes[1], std::pair(160, 120));
  if (sizes.size() > 2) {
    EXPECT_EQ(sizes[2], std::pair(320, 240));
  }
  EXPECT_EQ(capture.statusText(), "");
  EXPECT_EQ(restarts, 0);
}

}  // namespace
