#include "capture/FrameClock.h"

#include <algorithm>

#include "engine/Rounding.h"

FrameClock::FrameClock(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &FrameClock::deadlineReached);
  setRate(25);
}

FrameClock::~FrameClock() { stop(); }

void FrameClock::setRate(int32_t rate) {
  rate_ = rate;
  const auto interval = static_cast<uint32_t>(roundHalfEven(1000.0 / std::max(rate, 1)));
  const bool changed = interval != interval_;
  interval_ = interval;
  if (changed && running_) start();  // deadlines from the new interval on
}

void FrameClock::start() {
  stop();
  running_ = true;
  ++generation_;
  origin_ = Clock::now();
  next_ = 1;
  armForNextDeadline();
}

void FrameClock::stop() {
  timer_.stop();
  if (running_) ++generation_;
  running_ = false;
}

void FrameClock::armForNextDeadline() {
  const Clock::time_point deadline = origin_ + next_ * std::chrono::milliseconds(interval_);
  // Whole milliseconds, rounded up: a tick never comes before its deadline.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  timer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

void FrameClock::deadlineReached() {
  if (!running_) return;
  const auto interval = std::chrono::milliseconds(interval_);
  // Reached a whole interval or more late: those deadlines are gone.
  const int64_t due = (Clock::now() - origin_) / interval;
  if (due > next_) {
    dropped_ += due - next_;
    next_ = due;
  }
  ++next_;
  ++ticks_;
  const uint64_t generation = generation_;
  emit tick();
  // A tick that stopped or restarted the clock has settled its timer itself.
  if (running_ && generation == generation_) armForNextDeadline();
}
