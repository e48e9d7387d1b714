#include "model/FrameMotion.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {
// Every caller in the program measures with this pixel threshold.
constexpr int kPixelThreshold = 2;
}  // namespace

void FrameMotion::setWatchRect(const Rect& rect) {
  watchRect_ = rect;
  const int64_t area =
      std::llabs((static_cast<int64_t>(rect.bottom) - rect.top) * (static_cast<int64_t>(rect.right) - rect.left));
  changes_.area = static_cast<int32_t>(std::min<int64_t>(area, std::numeric_limits<int32_t>::max()));
  resetPeaks();
}

void FrameMotion::resetPeaks() {
  peakPixels_ = 0;
  peakMean_ = 0.0f;
  peakVector_ = 0.0f;
}

void FrameMotion::setReferenceInterval(int32_t interval) {
  referenceInterval_ = interval;
  countdown_ = interval;
}

void FrameMotion::measure(const Image& current, MeasureReuse* reuse) {
  measureFrameChanges(current, reference_, watchRect_, changes_, kPixelThreshold, false, reuse);
  updatePeaks(changes_, peakPixels_, peakMean_, peakVector_);
  // The reference is renewed after measuring, so a new reference is first used
  // by the next frame. A camera frame is borrowed from the capture pipeline,
  // so taking it as the reference shares its pixels instead of copying them.
  if (referenceInterval_ > 0) {
    --countdown_;
    if (countdown_ <= 0) {
      reference_ = current;
      countdown_ = referenceInterval_;
    }
  } else if (referenceInterval_ == 0) {
    if (reference_.empty()) takeReference_ = true;
    if (takeReference_) {
      reference_ = current;
      takeReference_ = false;
    }
  }
}
