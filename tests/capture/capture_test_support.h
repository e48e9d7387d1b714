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

  std::vector<CaptureDevice> enumerate() override {
    ++enumerations;
    std::vector<CaptureDevice> list;
    for (const FakeDevice& f : devices) {
      CaptureDevice d;
      d.name = f.name;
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
