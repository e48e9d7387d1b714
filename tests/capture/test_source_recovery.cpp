// Sources that go away and come back: a camera pulled out and plugged in
// again, a video file removed and replaced while it plays, network cameras
// (RTSP and HTTP MJPEG, served on 127.0.0.1 by the helpers in tests/e2e) that
// stop and start again. The status line, the one warning per cause and
// restarted() are what the callers see.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include "capture_test_support.h"

namespace {

// What the callers hear from the capture.
struct Listener {
  explicit Listener(CapturePipeline& capture) {
    QObject::connect(&capture, &CapturePipeline::statusChanged, [this](const QString& s) { statuses << s; });
    QObject::connect(&capture, &CapturePipeline::restarted, [this] { ++restarts; });
  }
  QStringList statuses;
  int restarts = 0;
};

const char* const kCameraCaps =
    "video/x-raw, format=RGB, width=640, height=480, framerate=30/1; "
    "video/x-raw, format=RGB, width=320, height=240, framerate=30/1";

TEST(SourceRecoveryTest, ALostCameraIsReopenedWhenItComesBackInItsFormat) {
  testApp();
  auto fake = std::make_shared<FakeEnumerator>();
  bool unplugged = false;
  GstElement* made = nullptr;
  // While unplugged the camera is still listed but its node is gone, so every reopening fails.
  auto garden = [&]() -> GstElement* {
    if (unplugged) {
      GstElement* e = gst_element_factory_make("v4l2src", nullptr);
      g_object_set(e, "device", "/dev/orvane-unplugged", nullptr);
      return e;
    }
    made = gst_element_factory_make("videotestsrc", "garden-camera");
    g_object_set(made, "is-live", TRUE, nullptr);
    return made;
  };
  fake->devices = {{"Garden Camera", kCameraCaps, "usb-garden", garden}};
  CapturePipeline capture(nullptr, fakeSources(fake));
  Listener heard(capture);
  ASSERT_TRUE(capture.openDevice(0));
  capture.applyFormat(1);
  capture.restart();
  Image frame;
  ASSERT_TRUE(frameWithin(capture, frame));
  ASSERT_EQ(frame.width(), 320);

  CaptureLog log;
  unplugged = true;
  GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Device went away");
  gst_element_post_message(made, gst_message_new_error(GST_OBJECT(made), error, "test"));
  g_error_free(error);
  const QString lost = "Camera 'Garden Camera' was disconnected - waiting for it";
  ASSERT_TRUE(pumpUntil([&] { return capture.statusText() == lost; }, 3000)) << capture.statusText().toStdString();
  EXPECT_TRUE(capture.isRecovering());
  EXPECT_EQ(fake->watchers, 1);  // the device monitor is listened to while waiting

  // Two polls that fail: nothing more is said, nothing restarts.
  pumpUntil([] { return false; }, 4500);
  EXPECT_EQ(heard.restarts, 0);
  EXPECT_EQ(heard.statuses, QStringList{lost});
  EXPECT_EQ(log.warningsWith("Garden Camera"), 1) << log.all().toStdString();
  EXPECT_TRUE(log.warnings().join('\n').contains("Device went away"));

  // Plugged in again, now after another camera: found by its id, and the
  // monitor's news reopens it without waiting for the next poll.
  unplugged = false;
  fake->devices.insert(fake->devices.begin(), FakeDevice{"Desk Camera", kCameraCaps, "usb-desk"});
  ASSERT_TRUE(fake->onChange);
  fake->onChange();
  EXPECT_TRUE(pumpUntil([&] { return heard.restarts == 1; }, 1800));
  EXPECT_EQ(capture.statusText(), "");
  EXPECT_EQ(heard.statuses, (QStringList{lost, ""}));
  EXPECT_FALSE(capture.isRecovering());
  EXPECT_EQ(fake->watchers, 0);
  EXPECT_EQ(capture.deviceName(), "Garden Camera");
  EXPECT_EQ(sourceName(capture), "garden-camera");
  ASSERT_TRUE(frameWithin(capture, frame));
  EXPECT_EQ(frame.width(), 320);  // the format chosen before
  EXPECT_EQ(frame.height(), 240);
  EXPECT_EQ(log.warningsWith("Garden Camera"), 1);
}

// A one-second clip of the garden camera's size, written beside its final
// place and moved over it, the way a recorder or a copy replaces a file.
void writeClip(const QString& path, int width, int height) {
  const QString part = path + ".part.mp4";
  const QString why = runToEnd(QStringLiteral("videotestsrc num-buffers=10 pattern=ball ! video/x-raw,format=I420,"
                                              "width=%1,height=%2,framerate=10/1 ! x264enc speed-preset=ultrafast "
                                              "key-int-max=5 ! h264parse ! mp4mux ! filesink location=\"%3\"")
                                   .arg(width)
                                   .arg(height)
                                   .arg(part));
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  ASSERT_EQ(::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()), 0);
}

TEST(SourceRecoveryTest, AFileRemovedWhilePlayingIsReportedAtTheEndOfItsLoop) {
  testApp();
  QTemporaryDir dir;
  const QString path = dir.filePath("clip.mp4");
  ASSERT_NO_FATAL_FAILURE(writeClip(path, 160, 120));
  auto fake = std::make_shared<FakeEnumerator>();
  CapturePipeline capture(nullptr, fakeSources(fake, path));
  Listener heard(capture);
  ASSERT_TRUE(capture.openDevice(1));
  capture.restart();

  // Round after round: the callers see frames, nothing else.
  Image frame;
  ASSERT_TRUE(pumpUntil([&] { return capture.readLatestSample(frame) && capture.newSamples() > 14; }, 6000));
  EXPECT_EQ(heard.restarts, 0);
  EXPECT_TRUE(heard.statuses.isEmpty()) << heard.statuses.join(" | ").toStdString();

  // Removed: noticed when its round ends (within a second).
  ASSERT_TRUE(QFile::remove(path));
  const QString removed = "Video file 'clip.mp4' was removed - waiting for it";
  EXPECT_TRUE(pumpUntil([&] { return capture.statusText() == removed; }, 2500)) << capture.statusText().toStdString();
  EXPECT_TRUE(capture.isRecovering());
  EXPECT_EQ(heard.restarts, 0);

  // Back, as another recording: a reopening the callers hear of, at the new size.
  ASSERT_NO_FATAL_FAILURE(writeClip(path, 320, 240));
  EXPECT_TRUE(pumpUntil([&] { return heard.restarts == 1; }, 4500));
  EXPECT_EQ(capture.statusText(), "");
  ASSERT_TRUE(frameWithin(capture, frame));
  EXPECT_EQ(frame.width(), 320);

  // Replaced while it plays: its next round is the new file, for the callers only new frames.
  ASSERT_NO_FATAL_FAILURE(writeClip(path, 176, 144));
  EXPECT_TRUE(pumpUntil([&] { return capture.readLatestSample(frame) && frame.width() == 176; }, 4000));
  EXPECT_EQ(frame.height(), 144);
  EXPECT_EQ(heard.restarts, 1);
  EXPECT_EQ(heard.statuses, (QStringList{removed, ""}));
}

// A port nobody listens on at the moment.
int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(s);
  return port;
}

// One of the camera helpers of tests/e2e, run with the system's Python (the one with python3-gi).
class CameraServer {
 public:
  CameraServer(const QString& script, QStringList arguments)
      : script_(QDir::cleanPath(QStringLiteral(ORVANE_TEST_DATA_DIR "/../../e2e/") + script)),
        arguments_(std::move(arguments)) {}
  ~CameraServer() { stop(); }

  // True once it says it listens.
  bool start() {
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    process_.start(python, QStringList{script_} + arguments_);
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000 && process_.state() != QProcess::NotRunning) {
      process_.waitForReadyRead(200);
      said += process_.readAllStandardOutput();
      if (said.contains("ready\n")) return true;
    }
    error_ = QString::fromUtf8(process_.readAllStandardError());
    return false;
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();  // a camera that drops off the network says goodbye to no one
    process_.waitForFinished(5000);
  }
  QString error() const { return error_; }
  // It could not start for want of python3-gi or GStreamer's RTSP server bindings.
  bool lacksBindings() const {
    return error_.contains("No module named 'gi'") || error_.contains("not available");
  }
  QString script() const { return script_; }

 private:
  QString script_;
  QStringList arguments_;
  QProcess process_;
  QString error_;
};

TEST(NetworkStreamTest, CamerasOnTheNetworkPlayWithoutShowingTheirCredentialsAndComeBackAfterADrop) {
  testApp();
  // Debug lines too (GStreamer's own details): none may quote the credentials.
  QLoggingCategory::setFilterRules(QStringLiteral("orvane.capture.debug=true"));
  struct ResetRules {
    ~ResetRules() { QLoggingCategory::setFilterRules(QString()); }
  } resetRules;
  struct Case {
    const char* script;
    const char* scheme;
    const char* path;
  };
  const Case cases[] = {
      {"rtsp_server.py", "rtsp", "/test"},
      {"mjpeg_server.py", "http", "/video.mjpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    const int port = freePort();
    ASSERT_GT(port, 0);
    const QStringList serverArguments = {QString::number(port), "garden", "s3cr3t-Pw", "--size", "320x240"};
    auto server = std::make_unique<CameraServer>(c.script, serverArguments);
    ASSERT_TRUE(QFileInfo::exists(server->script())) << server->script().toStdString();
    if (!server->start()) {
      if (server->lacksBindings()) GTEST_SKIP() << "python3-gi or gir1.2-gst-rtsp-server-1.0 is missing";
      FAIL() << c.script << " did not start: " << server->error().toStdString();
    }

    const QString shown = QStringLiteral("%1://127.0.0.1:%2%3").arg(c.scheme).arg(port).arg(c.path);
    const QString url = QStringLiteral("%1://garden:s3cr3t-Pw@127.0.0.1:%2%3").arg(c.scheme).arg(port).arg(c.path);
    CaptureLog log;
    auto fake = std::make_shared<FakeEnumerator>();
    CapturePipeline capture(nullptr, fakeSources(fake, url));
    Listener heard(capture);
    EXPECT_EQ(capture.monikers()->names().last(), shown);
    ASSERT_TRUE(capture.openDevice(1));
    EXPECT_EQ(capture.deviceName(), shown);
    capture.restart();  // connects in the background
    Image frame;
    ASSERT_TRUE(frameWithin(capture, frame, 15000)) << capture.statusText().toStdString() << "\n"
                                                    << log.all().toStdString();
    EXPECT_EQ(frame.width(), 320);
    EXPECT_EQ(frame.height(), 240);
    EXPECT_EQ(capture.statusText(), "");

    // The camera drops off the network.
    server->stop();
    const QString stopped = QStringLiteral("Stream '%1' stopped - reconnecting").arg(shown);
    EXPECT_TRUE(pumpUntil([&] { return capture.statusText() == stopped; }, 12000))
        << capture.statusText().toStdString();
    pumpUntil([] { return false; }, 2500);  // a failed reconnection or two
    EXPECT_EQ(log.warningsWith(stopped), 1) << log.all().toStdString();
    EXPECT_EQ(heard.restarts, 0);

    // And comes back.
    server = std::make_unique<CameraServer>(c.script, serverArguments);
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return heard.restarts == 1; }, 15000)) << capture.statusText().toStdString();
    EXPECT_EQ(capture.statusText(), "");
    EXPECT_TRUE(frameWithin(capture, frame, 5000));
    EXPECT_EQ(heard.statuses, (QStringList{stopped, ""}));

    // Nothing the capture said or keeps as a name holds the credentials.
    EXPECT_FALSE(log.all().contains("s3cr3t")) << log.all().toStdString();
    EXPECT_FALSE(log.all().contains("garden:")) << log.all().toStdString();
    EXPECT_FALSE(capture.monikers()->names().join(' ').contains("s3cr3t"));

    // A wrong password is said as such, and not tried again and again.
    const QString wrong = QStringLiteral("%1://garden:wrong@127.0.0.1:%2%3").arg(c.scheme).arg(port).arg(c.path);
    CapturePipeline refused(nullptr, fakeSources(fake, wrong));
    ASSERT_TRUE(refused.openDevice(1));
    refused.restart();
    const QString refusal = QStringLiteral("Stream '%1' refused the user name or password").arg(shown);
    EXPECT_TRUE(pumpUntil([&] { return refused.statusText() == refusal; }, 8000)) << refused.statusText().toStdString();
    EXPECT_FALSE(refused.isRecovering());
  }
}

}  // namespace
