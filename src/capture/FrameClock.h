// The frame clock paces the frame pipeline: it ticks on the UI thread at fixed
// deadlines (start + k x interval), so the step that runs there needs no lock
// and nothing is handed between threads each frame.
//
// The ticks come from a precise single-shot timer armed for the next deadline
// rather than from a worker thread: a thread that woke each frame only to post
// an event cost an extra wake-up on both threads, which for the mirror was a
// visible share of its CPU. A tick that comes a whole interval or more late
// (a slow step, a busy machine) drops the deadlines it missed; the clock
// keeps its phase instead of drifting, and ticks never overlap. Stopping is
// immediate, also from inside a tick.
#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>

class FrameClock : public QObject {
  Q_OBJECT
 public:
  explicit FrameClock(QObject* parent = nullptr);
  ~FrameClock() override;

  // Interval = 1000 / rate milliseconds, rounded half to even; rates below 1 count as 1.
  void setRate(int32_t rate);
  int32_t rate() const { return rate_; }
  uint32_t interval() const { return interval_; }

  void start();
  void stop();
  bool isRunning() const { return running_; }

  // Ticks delivered, and deadlines dropped because they had passed by a whole
  // interval or more, since the clock was made.
  int64_t ticks() const { return ticks_; }
  int64_t dropped() const { return dropped_; }

 signals:
  // On the UI thread, one deadline at a time.
  void tick();

 private:
  using Clock = std::chrono::steady_clock;
  void armForNextDeadline();
  void deadlineReached();

  int32_t rate_ = 0;
  uint32_t interval_ = 0;
  bool running_ = false;
  QTimer timer_;
  Clock::time_point origin_;
  int64_t next_ = 1;  // the number k of the next deadline
  // A stop and start from inside a tick must not be followed by the old run's re-arming.
  uint64_t generation_ = 0;
  int64_t ticks_ = 0;
  int64_t dropped_ = 0;
};
