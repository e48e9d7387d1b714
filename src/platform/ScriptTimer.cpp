#include "platform/ScriptTimer.h"

TQtScriptTimer::TQtScriptTimer() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::CoarseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (OnTimer) OnTimer();
  });
}

void TQtScriptTimer::SetInterval(int ms) { timer_.setInterval(ms < 0 ? 0 : ms); }

int TQtScriptTimer::Interval() const { return timer_.interval(); }

void TQtScriptTimer::SetEnabled(bool enabled) {
  if (enabled)
    timer_.start();
  else
    timer_.stop();
}

bool TQtScriptTimer::Enabled() const { return timer_.isActive(); }
