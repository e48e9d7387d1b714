// The frame clock paces the frame pipeline. A worker thread wakes at fixed
// deadlines (start + k x interval) and hands each tick to the UI thread
// without waiting for it: the step runs there, so nothing it touches needs a
// lock, and the worker never blocks on the UI thread.
//
// A tick that has not been handled when the next deadline comes is not handed
// over again (a slow step never piles up ticks), and a deadline the worker
// wakes too late for by a whole interval or more is dropped; the clock keeps
// its phase instead of drifting. Stopping is immediate, also from inside a
// tick: a tick already handed over is not run.
#pragma once
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class FrameClock : public QObject {
  Q_OBJECT
 public:
  explicit FrameClock(QObject* parent = nullptr);
  ~FrameClock() override;

  // Interval = 1000 / rate milliseconds, rounded half to even; rates below 1 count as 1.
  void setRate(int32_t rate);
  int32_t rate() const { return rate_; }
  uint32_t interval() const { return interval_.load(); }

  void start();
  void stop();
  bool isRunning() const { return running_; }

  // Ticks handed to the UI thread, and deadlines dropped (late, or while a
  // tick was still waiting), since the clock was made.
  int64_t ticks() const { return ticks_.load(); }
  int64_t dropped() const { return dropped_.load(); }

 signals:
  // On the UI thread, one deadline at a time.
  void tick();

 private:
  void run(uint64_t generation);
  void deliver(uint64_t generation);

  int32_t rate_ = 0;
  std::atomic<uint32_t> interval_{0};
  bool running_ = false;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  // Ticks of an earlier start that arrive after a stop are ignored.
  std::atomic<uint64_t> generation_{0};
  std::atomic<bool> pending_{false};
  std::atomic<int64_t> ticks_{0};
  std::atomic<int64_t> dropped_{0};
};
