// When motion makes a take: the first motion starts one (the recorder adds
// the pre-roll before it), and it runs until postRoll seconds have passed
// without motion, or until it is maxLength seconds long. Motion after a take
// ended starts the next one. Times are seconds on any steady clock.
#pragma once

struct MotionTakeSettings {
  double preRoll = 3.0;
  double postRoll = 10.0;
  double maxLength = 300.0;
  // The bounds a stored value is kept within.
  static constexpr double kMinPreRoll = 0.0, kMaxPreRoll = 30.0;
  static constexpr double kMinPostRoll = 1.0, kMaxPostRoll = 300.0;
  static constexpr double kMinLength = 10.0, kMaxLength = 3600.0;
  MotionTakeSettings bounded() const;
};

class MotionTakes {
 public:
  enum class Action { None, Start, Stop };

  explicit MotionTakes(MotionTakeSettings settings = {}) : settings_(settings.bounded()) {}
  const MotionTakeSettings& settings() const { return settings_; }
  void setSettings(const MotionTakeSettings& settings) { settings_ = settings.bounded(); }

  // One frame: whether any watched area saw motion in it.
  Action step(double now, bool motion);
  bool running() const { return running_; }
  // Forgets a running take (the recorder ended it by itself).
  void reset() { running_ = false; }

 private:
  MotionTakeSettings settings_;
  bool running_ = false;
  double started_ = 0.0;
  double lastMotion_ = 0.0;
};
