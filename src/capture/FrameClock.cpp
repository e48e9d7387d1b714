#include "capture/FrameClock.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>

#include "engine/Rounding.h"

FrameClock::FrameClock(QObject* parent) : QObject(parent) { setRate(25); }

FrameClock::~FrameClock() { stop(); }

void FrameClock::setRate(int32_t rate) {
  rate_ = rate;
  const auto interval = static_cast<uint32_t>(roundHalfEven(1000.0 / std::max(rate, 1)));
  if (interval_.exchange(interval) != interval && running_) start();  // deadlines from the new interval on
}

void FrameClock::start() {
  stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
  }
  pending_ = false;
  running_ = true;
  const uint64_t generation = ++generation_;
  worker_ = std::thread([this, generation] { run(generation); });
}

void FrameClock::stop() {
  if (!worker_.joinable()) {
    running_ = false;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
  running_ = false;
  ++generation_;
}

void FrameClock::run(uint64_t generation) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point origin = Clock::now();
  int64_t k = 1;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    const auto interval = std::chrono::milliseconds(interval_.load());
    const Clock::time_point deadline = origin + k * interval;
    // A stop wakes the wait early instead of waiting out a long interval.
    if (wake_.wait_until(lock, deadline, [this] { return stop_; })) break;
    const Clock::time_point now = Clock::now();
    // Woken a whole interval or more late: those deadlines are gone.
    const int64_t due = (now - origin) / interval;
    if (due > k) {
      dropped_ += due - k;
      k = due;
    }
    ++k;
    if (pending_.exchange(true)) {
      ++dropped_;
      continue;
    }
    QMetaObject::invokeMethod(this, [this, generation] { deliver(generation); }, Qt::QueuedConnection);
  }
}

void FrameClock::deliver(uint64_t generation) {
  pending_ = false;
  if (!running_ || generation != generation_.load()) return;
  ++ticks_;
  emit tick();
}
