#include "engine/MotionMeasure.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/OrvaneError.h"

namespace {

// Differences are formed a chunk of a row at a time into a small byte buffer
// (a loop the compiler vectorises), then counted into several partial
// histograms so that runs of equal levels do not wait on one counter. The
// partials are 16-bit to stay small in the cache and are added into the
// totals before any of them could wrap.
constexpr int kChunk = 2048;
constexpr int kPartials = 8;
constexpr uint64_t kFlushEvery = 65535;  // no partial counts more points than this between flushes
static_assert(kChunk <= kFlushEvery);

struct HistogramCounter {
  alignas(64) uint16_t partial[kPartials][256] = {};
  uint64_t total[256] = {};
  uint64_t pending = 0;  // points counted into the partials since the last flush

  void flush() {
    for (int k = 0; k < 256; ++k) {
      uint64_t s = 0;
      for (int p = 0; p < kPartials; ++p) {
        s += partial[p][k];
        partial[p][k] = 0;
      }
      total[k] += s;
    }
    pending = 0;
  }

  void count(const uint8_t* __restrict d, int n) {
    if (pending + static_cast<uint64_t>(n) > kFlushEvery) flush();
    pending += static_cast<uint64_t>(n);
    int i = 0;
    for (; i + kPartials <= n; i += kPartials)
      for (int p = 0; p < kPartials; ++p) ++partial[p][d[i + p]];
    for (; i < n; ++i) ++partial[0][d[i]];
  }
};

// |I(a) - I(b)| for n pixel pairs, I = (61R + 174G + 21B) >> 8.
// Red and blue are weighed with one multiply: (R<<16 | B) * (21<<16 | 61)
// holds 61R + 21B in its upper half (61R + 21B < 2^16 and 61B < 2^16, so
// nothing carries across), which keeps the loop to 32-bit lanes.
void diffLevels(const Argb* __restrict a, const Argb* __restrict b, uint8_t* __restrict out, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t pa = a[i];
    const uint32_t pb = b[i];
    const uint32_t ia = ((((pa & 0x00FF00FFu) * 0x0015003Du) >> 16) + ((pa >> 8) & 0xFFu) * 174u) >> 8;
    const uint32_t ib = ((((pb & 0x00FF00FFu) * 0x0015003Du) >> 16) + ((pb >> 8) & 0xFFu) * 174u) >> 8;
    const int32_t d = static_cast<int32_t>(ia) - static_cast<int32_t>(ib);
    out[i] = static_cast<uint8_t>(d < 0 ? -d : d);
  }
}

// Area = |W * H| of the rectangle. Widths of rectangles whose corners lie far
// apart do not fit 32 bits: the product is formed in 64 bits and saturates.
int32_t areaOf(int64_t w, int64_t h) {
  const uint64_t a = static_cast<uint64_t>(w < 0 ? -w : w) * static_cast<uint64_t>(h < 0 ? -h : h);
  return a > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                          : static_cast<int32_t>(a);
}

}  // namespace

struct MeasureReuseAccess {
  static bool matches(const MeasureReuse& r, const Image& current, const Image& reference, int32_t x0, int32_t x1,
                      int32_t y0, int32_t y1) {
    return r.valid_ && r.current_ == current.bits() && r.reference_ == reference.bits() &&
           r.width_ == current.width() && r.height_ == current.height() && r.x0_ == x0 && r.x1_ == x1 &&
           r.y0_ == y0 && r.y1_ == y1;
  }
  static const std::array<uint64_t, 256>& totals(const MeasureReuse& r) { return r.totals_; }
  static void keep(MeasureReuse& r, const Image& current, const Image& reference, int32_t x0, int32_t x1, int32_t y0,
                   int32_t y1, const uint64_t* totals) {
    r.valid_ = true;
    r.current_ = current.bits();
    r.reference_ = reference.bits();
    r.width_ = current.width();
    r.height_ = current.height();
    r.x0_ = x0;
    r.x1_ = x1;
    r.y0_ = y0;
    r.y1_ = y1;
    std::copy(totals, totals + 256, r.totals_.begin());
  }
};

namespace {

// Counts |I(current) - I(reference)| over the points x0..x1, y0..y1. With
// `relative` the reference is the rectangle's size (read at x - L, y - T),
// otherwise a whole picture read at x, y.
void countDifferences(const Image& current, const Image& reference, const Rect& rect, bool relative, int32_t x0,
                      int32_t x1, int32_t y0, int32_t y1, HistogramCounter& counter) {
  if (x0 >= x1 || y0 >= y1) return;
  alignas(64) uint8_t levels[kChunk];
  for (int32_t y = y0; y < y1; ++y) {
    const Argb* c = current.scanLine(y) + x0;
    const Argb* r = relative ? reference.scanLine(y - rect.top) + (static_cast<int64_t>(x0) - rect.left)
                             : reference.scanLine(y) + x0;
    for (int64_t x = x0; x < x1; x += kChunk) {
      const int n = static_cast<int>(std::min<int64_t>(kChunk, x1 - x));
      diffLevels(c, r, levels, n);
      counter.count(levels, n);
      c += n;
      r += n;
    }
  }
}

// The seven steps shared by both measures. `relative` says whether the
// reference is the rectangle's size (read at x - L, y - T) or a whole picture
// (read at x, y); the caller has already checked its size.
void measure(const Image& current, const Image& reference, const Rect& rect, int pixelThreshold,
             bool relative, bool halveVector, ChangeVector& changes, MeasureReuse* reuse = nullptr) {
  const int64_t w = static_cast<int64_t>(rect.right) - rect.left;
  const int64_t h = static_cast<int64_t>(rect.bottom) - rect.top;

  // Only the points of the rectangle that lie inside the current picture.
  const int32_t x0 = std::max<int32_t>(rect.left, 0);
  const int32_t x1 = std::min<int32_t>(rect.right, current.width());
  const int32_t y0 = std::max<int32_t>(rect.top, 0);
  const int32_t y1 = std::min<int32_t>(rect.bottom, current.height());

  HistogramCounter counter;
  if (reuse && !relative && MeasureReuseAccess::matches(*reuse, current, reference, x0, x1, y0, y1)) {
    const std::array<uint64_t, 256>& kept = MeasureReuseAccess::totals(*reuse);
    std::copy(kept.begin(), kept.end(), counter.total);
  } else {
    countDifferences(current, reference, rect, relative, x0, x1, y0, y1, counter);
    counter.flush();
    if (reuse && !relative) MeasureReuseAccess::keep(*reuse, current, reference, x0, x1, y0, y1, counter.total);
  }

  // Changed points come from the full counts; each bin then stops at 255,
  // which equals adding one at a time while the bin is below 255.
  uint64_t changed = 0;
  for (int k = std::max(pixelThreshold + 1, 0); k < 256; ++k) changed += counter.total[k];

  changes.changedPixels = static_cast<int32_t>(std::min<uint64_t>(changed, std::numeric_limits<int32_t>::max()));
  for (int k = 0; k < 256; ++k) changes.histogram[k] = static_cast<int32_t>(std::min<uint64_t>(counter.total[k], 255));
  changes.area = areaOf(w, h);

  // A rectangle without width or height makes Amount a division by zero: it is
  // raised as an error so that the caller's stage abandons this frame, as it
  // does for any failure. The fields written above keep their new values.
  if (changes.area == 0) throw OrvaneError("Division by zero");

  changes.amount = static_cast<float>(static_cast<double>(changes.changedPixels) / changes.area * 100.0);

  int32_t used = 0;
  float sum = 0.0f;  // exact: at most 256 * 255
  for (int k = 0; k < 256; ++k) {
    if (changes.histogram[k] > 0) ++used;
    sum += static_cast<float>(changes.histogram[k]);
  }
  changes.spreadCount = used;
  changes.mean = static_cast<float>(static_cast<double>(sum) / 256.0);
  changes.spread = static_cast<float>(static_cast<double>(used) / 255.0);
  const double v = static_cast<double>(changes.spread) * 100.0 + static_cast<double>(changes.mean);
  changes.vector = static_cast<float>(halveVector ? v / 2.0 : v);
}

bool sizeIs(const Image& b, int64_t w, int64_t h) { return b.width() == w && b.height() == h; }

}  // namespace

void measureChanges(const Image& current, const Image& background, int pixelThreshold,
                    ChangeVector& changes, const Rect& rect) {
  if (current.empty() || background.empty()) return;
  if (!sizeIs(background, static_cast<int64_t>(rect.right) - rect.left, static_cast<int64_t>(rect.bottom) - rect.top))
    return;
  measure(current, background, rect, pixelThreshold, true, true, changes);
}

void measureChangesAgainstFrame(const Image& current, const Image& frame, int pixelThreshold,
                                ChangeVector& changes, const Rect& rect, MeasureReuse* reuse) {
  if (current.empty() || frame.empty() || !sizeIs(frame, current.width(), current.height())) return;
  measure(current, frame, rect, pixelThreshold, false, true, changes, reuse);
}

void measureFrameChanges(const Image& current, const Image& reference, const Rect& rect,
                         ChangeVector& changes, int pixelThreshold, bool cropped, MeasureReuse* reuse) {
  if (current.empty() || reference.empty()) return;
  if (cropped) {
    if (!sizeIs(reference, static_cast<int64_t>(rect.right) - rect.left, static_cast<int64_t>(rect.bottom) - rect.top))
      return;
  } else if (!sizeIs(reference, current.width(), current.height())) {
    return;
  }
  measure(current, reference, rect, pixelThreshold, cropped, false, changes, cropped ? nullptr : reuse);
}

void takeBackgroundCopy(const Image& picture, const Rect& bitmapRect, Image& background) {
  const int64_t w = static_cast<int64_t>(bitmapRect.right) - bitmapRect.left;
  const int64_t h = static_cast<int64_t>(bitmapRect.bottom) - bitmapRect.top;
  if (w <= 0 || h <= 0) {
    background.setSize(0, 0);
    return;
  }
  if (w > std::numeric_limits<int32_t>::max() || h > std::numeric_limits<int32_t>::max())
    throw OrvaneError("Background rectangle too large");
  const bool resized = background.setSize(static_cast<int32_t>(w), static_cast<int32_t>(h));

  const int32_t x0 = std::max<int32_t>(bitmapRect.left, 0);
  const int32_t x1 = std::min<int32_t>(bitmapRect.right, picture.width());
  const int32_t y0 = std::max<int32_t>(bitmapRect.top, 0);
  const int32_t y1 = std::min<int32_t>(bitmapRect.bottom, picture.height());
  const bool inside = x0 == bitmapRect.left && x1 == bitmapRect.right && y0 == bitmapRect.top && y1 == bitmapRect.bottom;
  if (!resized && !inside) background.clear(0);  // a resize has zeroed it already
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t y = y0; y < y1; ++y) {
    const Argb* src = picture.scanLine(y) + x0;
    Argb* dst = background.scanLine(y - bitmapRect.top) + (static_cast<int64_t>(x0) - bitmapRect.left);
    std::copy(src, src + (x1 - x0), dst);
  }
}

void updatePeaks(ChangeVector& changes, int32_t& peakPixels, float& peakMean, float& peakVector) {
  if (changes.changedPixels > peakPixels) {
    peakPixels = changes.changedPixels;
    changes.maxChangedPixels = changes.changedPixels;
  }
  if (changes.mean > peakMean) {
    peakMean = changes.mean;
    changes.maxMean = changes.mean;
  }
  if (changes.vector > peakVector) {
    peakVector = changes.vector;
    changes.maxVector = changes.vector;
  }
}
