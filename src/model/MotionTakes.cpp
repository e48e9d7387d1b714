/*
 * Turns a per-frame motion flag into take starts and stops, keeping the settings within their
 * bounds; step() reads and updates running_, started_ and lastMotion_, while reset() clears only
 * running_.
 */
#include "model/MotionTakes.h"

#include <algorithm>

MotionTakeSettings MotionTakeSettings::bounded() const {
  MotionTakeSettings s;
  s.preRoll = std::clamp(preRoll, kMinPreRoll, kMaxPreRoll);
  s.postRoll = std::clamp(postRoll, kMinPostRoll, kMaxPostRoll);
  s.maxLength = std::clamp(maxLength, kMinLength, kMaxLength);
  return s;
}

MotionTakes::Action MotionTakes::step(double now, bool motion) {
  if (!running_) {
    if (!motion) return Action::None;
    running_ = true;
    started_ = now;
    lastMotion_ = now;
    return Action::Start;
  }
  if (motion) lastMotion_ = now;
  // A microsecond of slack: sums of frame times are not exact.
  constexpr double kSlack = 1e-6;
  // With postRoll 10 and the last motion at 5.0, a frame at 15.0 stops the take, and the slack
  // lets 14.9999995 stop it too.
  if (now - lastMotion_ + kSlack >= settings_.postRoll || now - started_ + kSlack >= settings_.maxLength) {
    running_ = false;
    return Action::Stop;
  }
  return Action::None;
}
