/*
 * Wraps a one-shot coarse QTimer: enabling starts the full interval anew, and each timeout runs
 * the assigned handler if one is set.
 */
#include "platform/ScriptTimer.h"

TQtScriptTimer::TQtScriptTimer() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::CoarseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (onTimer) onTimer();
  });
}

// A negative interval is stored as 0.
void TQtScriptTimer::setInterval(int ms) { timer_.setInterval(ms < 0 ? 0 : ms); }

int TQtScriptTimer::interval() const { return timer_.interval(); }

void TQtScriptTimer::setEnabled(bool enabled) {
  if (enabled)
    timer_.start();
  else
    timer_.stop();
}

bool TQtScriptTimer::enabled() const { return timer_.isActive(); }
