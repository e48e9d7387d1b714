// A clip of the detection benchmark (a folder written by bench/make_clips.py)
// and its playback in real time, as a camera and GStreamer's streaming thread
// would deliver it: a thread of its own decodes each frame when its capture
// time has come and leaves it as the newest frame, dropping the older one.
// A frame whose time has passed before the thread got to it is never decoded
// (under load the "camera" falls behind like a real one).
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Scoring.h"
#include "engine/Geometry.h"

namespace detection {

struct Clip {
  QString name;
  int width = 0;
  int height = 0;
  int fps = 0;
  Rect rect;  // the watched rectangle, in picture pixels
  std::vector<double> times;
  std::vector<QByteArray> jpegs;
  std::vector<Episode> episodes;

  // Reads clip.txt, times.txt, truth.txt and every frame's file into memory.
  // Returns false with a message on anything missing or inconsistent.
  bool load(const QString& folder, QString& error);
  double duration() const { return times.empty() ? 0.0 : times.back() + 1.0 / fps; }
};

struct PlayedFrame {
  int index = 0;
  // 0xFFRRGGBB words without padding: the program's BGRA camera frame.
  QImage picture;
  // The watched rectangle in grey levels, for the plain differencing.
  std::vector<uint8_t> grey;
};

class ClipPlayer {
 public:
  explicit ClipPlayer(const Clip& clip);
  ~ClipPlayer();
  ClipPlayer(const ClipPlayer&) = delete;
  ClipPlayer& operator=(const ClipPlayer&) = delete;

  // Clip time 0 is now.
  void start();
  void stop();
  // The newest frame, or null before the first.
  std::shared_ptr<const PlayedFrame> latest() const;
  // Seconds since start.
  double clipTime() const;
  int decoded() const { return decoded_.load(); }
  int neverDecoded() const { return neverDecoded_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  void run();
  std::shared_ptr<PlayedFrame> decode(int index) const;

  const Clip& clip_;
  Clock::time_point origin_;
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::shared_ptr<const PlayedFrame> latest_;
  std::atomic<int> decoded_{0};
  std::atomic<int> neverDecoded_{0};
};

}  // namespace detection
