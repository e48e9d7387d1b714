// The frame-level motion detector: the watched rectangle of each new picture
// measured against a reference picture, with running peaks. The mirror's
// three detection modes switch it (and with it the motion gauge); the LED and
// the script follow the watched area's own detector.
//
// Reference intervals: 0 keeps a fixed background (taken at the first
// measure, and again when takeReference is set); N > 0 renews the reference
// every N frames, after measuring, so a new reference is first used by the
// next frame; 1 therefore compares every frame with the one before. A
// negative interval keeps the reference whatever comes.
#pragma once
#include <cstdint>

#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/MotionMeasure.h"

class FrameMotion {
 public:
  const Rect& watchRect() const { return watchRect_; }
  // changes.area = |width x height|; resets the peaks.
  void setWatchRect(const Rect& rect);
  void resetPeaks();

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  int32_t referenceInterval() const { return referenceInterval_; }
  void setReferenceInterval(int32_t interval);
  bool takeReference() const { return takeReference_; }
  void setTakeReference(bool take) { takeReference_ = take; }
  const Image& reference() const { return reference_; }
  int32_t countdown() const { return countdown_; }

  const ChangeVector& changes() const { return changes_; }
  int32_t peakPixels() const { return peakPixels_; }
  float peakMean() const { return peakMean_; }
  float peakVector() const { return peakVector_; }
  // Written to the mirror's settings at every close; nothing reads it back.
  float frameThreshold() const { return frameThreshold_; }

  // One frame: `current` measured against the reference, the peaks, then the
  // upkeep of the reference.
  // `reuse` as for measureFrameChanges.
  void measure(const Image& current, MeasureReuse* reuse = nullptr);

 private:
  Rect watchRect_;
  bool enabled_ = false;
  int32_t referenceInterval_ = 0;
  bool takeReference_ = false;
  int32_t countdown_ = 0;
  Image reference_;
  ChangeVector changes_;
  int32_t peakPixels_ = 0;
  float peakMean_ = 0.0f;
  float peakVector_ = 0.0f;
  float frameThreshold_ = 100.0f;
};
