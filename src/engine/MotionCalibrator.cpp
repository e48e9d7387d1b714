#include "engine/MotionCalibrator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// A difference this large is beyond sensor noise and compression (their
// differences stay within a few levels, rarely over 20). The histogram's bins
// hold at most 255 points each, so in a large rectangle this asks for a few
// such levels each filled, in a small one for that many points.
constexpr int kMotionLevel = 36;
constexpr double kMotionShare = 0.003;
// A change that leaves fewer than this share of the usually still points
// still reaches the whole rectangle.
constexpr float kGlobalShare = 0.5f;
// A still window's vectors stay within this of their median.
constexpr float kStillSpread = 1.6f;
constexpr float kStillSlack = 2.0f;
// How fast the noise is followed after calibration, per frame: the mean
// over some 50 frames, the peak halving in some 350 frames.
constexpr float kMeanRate = 0.02f;
constexpr float kPeakDecay = 0.998f;
// Frames near the threshold are not taken for noise.
constexpr float kQuietBelow = 0.8f;
// The threshold moves only by more than this share.
constexpr float kFollowStep = 0.03f;

int64_t pointsAbove(const ChangeVector& c, int level) {
  int64_t n = 0;
  for (int k = level + 1; k < 256; ++k) n += c.histogram[static_cast<size_t>(k)];
  return n;
}

}  // namespace

float MotionCalibrator::thresholdFor(float mean, float peak) {
  return std::max({1.8f * mean, 1.3f * peak, mean + 3.0f});
}

bool MotionCalibrator::hasMotion(const ChangeVector& c) {
  if (c.area <= 0) return false;
  return static_cast<double>(pointsAbove(c, kMotionLevel)) > kMotionShare * c.area;
}

float MotionCalibrator::stillShare(const ChangeVector& c) const {
  // The measure counts every point changed by more than its pixel threshold
  // (the histogram's bins hold at most 255 points each and cannot say it).
  if (c.area <= 0) return 1.0f;
  return 1.0f - static_cast<float>(c.changedPixels) / static_cast<float>(c.area);
}

bool MotionCalibrator::globalChange(const ChangeVector& c) const {
  // Hardly a point as still as usual: the whole rectangle changed.
  return quietStillShare_ > 0.0f && stillShare(c) < kGlobalShare * quietStillShare_;
}

void MotionCalibrator::start() {
  calibrating_ = true;
  window_.clear();
  windowStill_.clear();
  windowMoved_ = false;
  waited_ = 0;
  quietest_.reset();
}

std::optional<float> MotionCalibrator::observe(const ChangeVector& c, float threshold) {
  const float v = c.vector;
  if (!calibrating_) return following_ ? follow(c, v, threshold) : std::nullopt;

  ++waited_;
  window_.push_back(v);
  windowStill_.push_back(stillShare(c));
  windowMoved_ = windowMoved_ || hasMotion(c);
  if (static_cast<int>(window_.size()) < kWindow) return std::nullopt;

  Window w;
  std::vector<float> sorted = window_;
  std::sort(sorted.begin(), sorted.end());
  w.median = sorted[sorted.size() / 2];
  w.peak = sorted.back();
  w.mean = std::accumulate(sorted.begin(), sorted.end(), 0.0f) / static_cast<float>(sorted.size());
  w.stillShare = std::accumulate(windowStill_.begin(), windowStill_.end(), 0.0f) /
                 static_cast<float>(windowStill_.size());

  const bool still = !windowMoved_ && w.peak <= kStillSpread * w.median + kStillSlack;
  window_.clear();
  windowStill_.clear();
  windowMoved_ = false;

  if (still) return finish(w);
  // Something moved: wait for a still moment, keeping the quietest window seen.
  if (!quietest_ || w.median < quietest_->median) quietest_ = w;
  if (waited_ < kPatience) return std::nullopt;
  // Never a threshold above everything the window measured: that could not fire.
  Window q = *quietest_;
  const float t = std::min(thresholdFor(q.mean, q.peak), q.peak);
  calibrating_ = false;
  following_ = true;
  noiseMean_ = q.mean;
  noisePeak_ = q.peak;
  quietStillShare_ = q.stillShare;
  return t;
}

std::optional<float> MotionCalibrator::finish(const Window& w) {
  calibrating_ = false;
  following_ = true;
  noiseMean_ = w.mean;
  noisePeak_ = w.peak;
  quietStillShare_ = w.stillShare;
  return thresholdFor(w.mean, w.peak);
}

std::optional<float> MotionCalibrator::follow(const ChangeVector& c, float v, float threshold) {
  if (v >= kQuietBelow * threshold || hasMotion(c) || globalChange(c)) return std::nullopt;
  noiseMean_ += kMeanRate * (v - noiseMean_);
  noisePeak_ = std::max(noisePeak_ * kPeakDecay, v);
  quietStillShare_ += kMeanRate * (stillShare(c) - quietStillShare_);
  const float t = thresholdFor(noiseMean_, noisePeak_);
  if (std::fabs(t - threshold) <= kFollowStep * threshold) return std::nullopt;
  return t;
}
