/*
 * Wraps a one-shot coarse QTimer: enabling restarts the count from the full interval, and each
 * timeout calls onTimer if it is assigned.
 */
#include "platform/SuspendTimer.h"

QtSuspendTimer::QtSuspendTimer() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::CoarseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (onTimer) onTimer();
  });
}

// A negative interval is stored as 0.
void QtSuspendTimer::setInterval(int ms) { timer_.setInterval(ms < 0 ? 0 : ms); }

int QtSuspendTimer::interval() const { return timer_.interval(); }

void QtSuspendTimer::setEnabled(bool enabled) {
  if (enabled)
    timer_.start();
  else
    timer_.stop();
}

bool QtSuspendTimer::enabled() const { return timer_.isActive(); }
