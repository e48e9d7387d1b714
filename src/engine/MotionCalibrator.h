// The automatic threshold of an area's motion detector.
//
// One sample of the change vector says little: noise alone moves it by a
// third from frame to frame, and a sample taken while something moves makes a
// threshold that only that much motion can cross again. So the calibrator
// looks at a window of frames and judges each by its difference histogram,
// not only by its vector:
//  - a frame in which more than a small share of the points changed by far
//    more than the noise does is a frame with motion (noise and compression
//    alone almost never reach that far);
//  - a window is still when none of its frames has motion and its vectors
//    stay close together; only a still window sets the threshold, from the
//    noise it saw: the larger of a multiple of its mean and of its peak;
//  - a window with motion is dropped, and the calibrator waits for a still
//    one, for a bounded time; then it takes the quietest window it saw, and
//    never sets a threshold above everything that window measured.
// Afterwards it follows slow drift of the noise (light changing through the
// day): frames well below the threshold and without motion feed a slow mean
// and a slowly decaying peak, from which the threshold is derived again.
//
// A change that reaches almost every point of the rectangle at once (a light
// switched on, the camera bumped) is no motion in the rectangle:
// globalChange() tells it, from how many points still look as still as in
// quiet frames.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/MotionMeasure.h"

class MotionCalibrator {
 public:
  // Frames of a calibration window, and how many frames calibration may wait
  // for a still window before it settles for the quietest one.
  static constexpr int kWindow = 20;
  static constexpr int kPatience = 250;

  // Starts calibrating: the next frames are collected into windows.
  void start();
  bool calibrating() const { return calibrating_; }
  // Whether the threshold follows the noise's drift (after an automatic
  // calibration, until someone sets the threshold by hand).
  bool following() const { return following_; }
  void setFollowing(bool value) { following_ = value; }

  // One measured frame (a new picture, compared with the one just before it
  // or with the background). Returns the threshold to set, when calibration
  // ends with this frame or the drift moved it by more than a little.
  std::optional<float> observe(const ChangeVector& changes, float threshold);

  // The points the measure did not count as changed (difference within its
  // pixel threshold), as a share of the rectangle's points.
  float stillShare(const ChangeVector& changes) const;
  // A change over (almost) the whole rectangle: a light, a bump of the camera.
  // Only known once a still window has been seen.
  bool globalChange(const ChangeVector& changes) const;
  // Whether a frame shows motion by its histogram: enough points changed by
  // far more than noise does.
  static bool hasMotion(const ChangeVector& changes);

  // The noise as learnt so far (for tests and the overlay).
  float noiseMean() const { return noiseMean_; }
  float noisePeak() const { return noisePeak_; }

  // The threshold for noise of this mean and peak.
  static float thresholdFor(float mean, float peak);

 private:
  struct Window {
    float mean = 0.0f;
    float median = 0.0f;
    float peak = 0.0f;
    float stillShare = 0.0f;
  };
  std::optional<float> finish(const Window& w);
  std::optional<float> follow(const ChangeVector& changes, float vector, float threshold);

  bool calibrating_ = false;
  bool following_ = false;
  std::vector<float> window_;
  std::vector<float> windowStill_;
  bool windowMoved_ = false;
  int waited_ = 0;
  std::optional<Window> quietest_;
  float noiseMean_ = 0.0f;
  float noisePeak_ = 0.0f;
  float quietStillShare_ = 0.0f;
};
