// Shared helpers of the capture tests: one application object for the whole
// program (the frame clock and the bus watch need its event loop),
// bounded waits, a watchdog for tests that would otherwise hang on a deadlock,
// and a device enumerator that stands in for the cameras this machine lacks.
#pragma once
#include <gst/gst.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "capture/CapturePipeline.h"
#include "engine/OrvaneError.h"

// Readable QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }
QT_END_NAMESPACE

inline QCoreApplication& testApp() {
  // A test program with an application of its own keeps it.
  if (QCoreApplication* existing = QCoreApplication::instance()) {
    ensureGStreamer();
    return *existing;
  }
  static int argc = 1;
  static char arg0[] = "capture_tests";
  static char* argv[] = {arg0, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  ensureGStreamer();
  return *app;
}

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 8000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Aborts the test program when a block does not end in time: a deadlock then
// fails the run instead of hanging it.
class Watchdog {
 public:
  Watchdog(int seconds, const char* what)
      : thread_([this, seconds, what] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "Watchdog: %s did not finish within %d s\n", what, seconds);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// Cameras as descriptions: a live videotestsrc named after the entry's id (so a
// test can tell two devices of the same name apart), with the caps given as text.
struct FakeDevice {
  FakeDevice(QString n, QString c, QString i, std::function<GstElement*()> m = {})
      : name(std::move(n)), caps(std::move(c)), id(std::move(i)), make(std::move(m)) {}
  QString name;
  QString caps;
  QString id;
  std::function<GstElement*()> make;  // replaces the default source when set
};

class FakeEnumerator : public DeviceEnumerator {
 public:
  std::vector<FakeDevice> devices;
  int enumerations = 0;
  // The device monitor's news, told by hand: "a device came or went".
  std::function<void()> onChange;
  int watchers = 0;

  std::shared_ptr<void> watch(std::function<void()> changed) override {
    onChange = std::move(changed);
    ++watchers;
    return std::shared_ptr<void>(nullptr, [this](void*) {
      --watchers;
      onChange = nullptr;
    });
  }

  std::vector<CaptureDevice> enumerate() override {
    ++enumerations;
    std::vector<CaptureDevice> list;
    for (const FakeDevice& f : devices) {
      CaptureDevice d;
      d.name = f.name;
      d.id = f.id;
      const QByteArray id = f.id.toUtf8();
      d.makeSource = f.make ? f.make : std::function<GstElement*()>([id] {
        GstElement* e = gst_element_factory_make("videotestsrc", id.constData());
        g_object_set(e, "is-live", TRUE, nullptr);
        return e;
      });
      const QByteArray caps = f.caps.toUtf8();
      d.caps = [caps] { return CapsRef::fromString(caps.constData()); };
      list.push_back(std::move(d));
    }
    return list;
  }
};

inline DeviceSources fakeSources(std::shared_ptr<FakeEnumerator> fake, QString videoFile = {}) {
  DeviceSources s;
  s.system = std::move(fake);
  s.videoFile = std::move(videoFile);
  return s;
}

inline QString sourceName(const CapturePipeline& capture) {
  if (!capture.source()) return {};
  gchar* n = gst_object_get_name(GST_OBJECT(capture.source()));
  QString r = QString::fromUtf8(n);
  g_free(n);
  return r;
}

// Runs a gst-launch line to its end (a file writer); empty on success, else why not.
inline QString runToEnd(const QString& launch, int timeoutSeconds = 60) {
  GError* error = nullptr;
  GstElement* writer = gst_parse_launch(launch.toUtf8().constData(), &error);
  if (!writer) {
    QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("does not parse");
    g_clear_error(&error);
    return why;
  }
  g_clear_error(&error);  // a missing optional property still gives a pipeline
  gst_element_set_state(writer, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(writer);
  GstMessage* end = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(timeoutSeconds) * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  QString why;
  if (!end) {
    why = QStringLiteral("did not end");
  } else if (GST_MESSAGE_TYPE(end) == GST_MESSAGE_ERROR) {
    gst_message_parse_error(end, &error, nullptr);
    why = error ? QString::fromUtf8(error->message) : QStringLiteral("error");
    g_clear_error(&error);
  }
  if (end) gst_message_unref(end);
  gst_object_unref(bus);
  gst_element_set_state(writer, GST_STATE_NULL);
  gst_object_unref(writer);
  return why;
}

// Polls like the frame step does, until a frame arrives or the time is up.
inline bool frameWithin(CapturePipeline& capture, Image& picture, int timeoutMs = 8000) {
  return pumpUntil([&] { return capture.readLatestSample(picture); }, timeoutMs);
}

// Collects what the capture layer logs, while it lives.
class CaptureLog {
 public:
  CaptureLog() {
    clear();
    previous_ = qInstallMessageHandler(&CaptureLog::collect);
  }
  ~CaptureLog() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }
  static QStringList& warnings() {
    static QStringList l;
    return l;
  }
  QString all() const { return lines().join('\n'); }
  // Warnings containing the text.
  int warningsWith(const QString& text) const {
    int n = 0;
    for (const QString& w : warnings()) n += w.contains(text) ? 1 : 0;
    return n;
  }
  void clear() {
    lines().clear();
    warnings().clear();
  }

 private:
  static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!context.category || QByteArray(context.category) != "orvane.capture") return;
    lines() << text;
    if (type == QtWarningMsg) warnings() << text;
  }
  QtMessageHandler previous_ = nullptr;
};
