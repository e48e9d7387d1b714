#include "engine/ScaledCopy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/OrvaneError.h"

namespace {

// Maps one axis: destination offset i (from the unclipped rectangle's start)
// to a source coordinate. Widths are 64-bit because a destination rectangle
// may span more than the 32-bit range even though its clipped part is small.
class AxisMap {
 public:
  AxisMap(int64_t srcLo, int64_t srcHi, int64_t dstLen)
      : lo_(srcLo), hi_(srcHi), dstLen_(dstLen), srcLen_(srcHi - srcLo),
        // The scale is a float; the position below is summed in double.
        scale_(static_cast<float>(static_cast<double>(srcHi - srcLo) / static_cast<double>(dstLen))) {}

  bool oneToOne() const { return srcLen_ == dstLen_; }

  int32_t operator()(int64_t i) const {
    if (dstLen_ == 1) return static_cast<int32_t>((lo_ + hi_ - 1) / 2);
    if (oneToOne()) return static_cast<int32_t>(lo_ + i);
    const double pos = static_cast<double>(lo_) + static_cast<double>(i) * static_cast<double>(scale_);
    // pos >= lo_ >= 0, so the cast truncates towards zero. Only destinations
    // wider than 2^24 pixels could round up to hi_; never read past it.
    return static_cast<int32_t>(std::min(static_cast<int64_t>(pos), hi_ - 1));
  }

 private:
  int64_t lo_, hi_, dstLen_, srcLen_;
  float scale_;
};

// Gathering one pixel per column is what limits a scaled row. Where a run of
// kLanes destination columns draws from fewer than 2·kLanes neighbouring
// source pixels (every upscale, downscales to more than half size), the run
// is two vector loads and one lane shuffle instead.
#if defined(__AVX512F__)
#define ORVANE_COPY_LANES 16
#elif defined(__AVX2__)
#define ORVANE_COPY_LANES 8
#endif

#ifdef ORVANE_COPY_LANES
constexpr size_t kLanes = ORVANE_COPY_LANES;
using Lanes = uint32_t __attribute__((vector_size(ORVANE_COPY_LANES * 4)));
#endif

// How to fill the columns of every row of one copy.
class ColumnPlan {
 public:
  ColumnPlan(const AxisMap& cols, int64_t firstI, size_t n, int32_t srcWidth) : table_(n) {
    for (size_t k = 0; k < n; ++k) table_[k] = cols(firstI + static_cast<int64_t>(k));
#ifdef ORVANE_COPY_LANES
    // The columns never decrease, so a run's span is its last minus its first.
    const int64_t window = 2 * static_cast<int64_t>(kLanes);
    for (size_t k = 0; k + kLanes <= n; k += kLanes) {
      const int64_t base = std::min<int64_t>(table_[k], srcWidth - window);
      Lanes idx{};
      const bool fits = base >= 0 && table_[k + kLanes - 1] - base < window;
      if (fits)
        for (size_t q = 0; q < kLanes; ++q) idx[q] = static_cast<uint32_t>(table_[k + q] - base);
      base_.push_back(fits ? static_cast<int32_t>(base) : -1);
      idx_.push_back(idx);
    }
#else
    (void)srcWidth;
#endif
  }

  // in: the source row from column 0; out: the first written destination pixel.
  void row(const Argb* in, Argb* out) const {
    const int32_t* table = table_.data();
    const size_t n = table_.size();
    size_t k = 0;
#ifdef ORVANE_COPY_LANES
    for (size_t b = 0; b < base_.size(); ++b, k += kLanes) {
      const int32_t base = base_[b];
      if (base >= 0) {
        Lanes lo, hi;
        std::memcpy(&lo, in + base, sizeof lo);
        std::memcpy(&hi, in + base + kLanes, sizeof hi);
        const Lanes picked = __builtin_shuffle(lo, hi, idx_[b]);
        std::memcpy(out + k, &picked, sizeof picked);
      } else {
        for (size_t q = k; q < k + kLanes; ++q) out[q] = in[table[q]];
      }
    }
#endif
    for (; k < n; ++k) out[k] = in[table[k]];
  }

 private:
  std::vector<int32_t> table_;
#ifdef ORVANE_COPY_LANES
  std::vector<int32_t> base_;  // first source column of each run's window; -1: run is gathered
  std::vector<Lanes> idx_;    // each run's columns relative to its window
#endif
};

}  // namespace

void scaledCopyNearest(Image& dst, const Rect& dstRect, const Image& src, const Rect& srcRect) {
  const int64_t SL = srcRect.left, ST = srcRect.top, SR = srcRect.right, SB = srcRect.bottom;
  if (SR - SL <= 0 || SB - ST <= 0) return;
  if (SL < 0 || ST < 0 || SR > src.width() || SB > src.height()) throw OrvaneError("Source rectangle is invalid");

  const int64_t DL = dstRect.left, DT = dstRect.top;
  const int64_t DW = static_cast<int64_t>(dstRect.right) - DL, DH = static_cast<int64_t>(dstRect.bottom) - DT;
  if (DW <= 0 || DH <= 0) return;

  // Only the part of the destination rectangle inside the picture is written.
  const int64_t x0 = std::max<int64_t>(DL, 0), x1 = std::min<int64_t>(DL + DW, dst.width());
  const int64_t y0 = std::max<int64_t>(DT, 0), y1 = std::min<int64_t>(DT + DH, dst.height());
  if (x0 >= x1 || y0 >= y1) return;

  if (&dst == &src) {
    // Reading while writing the same pixels would sample already copied ones.
    const Image copy(src);
    scaledCopyNearest(dst, dstRect, copy, srcRect);
    return;
  }

  const AxisMap cols(SL, SR, DW), rows(ST, SB, DH);
  const size_t n = static_cast<size_t>(x1 - x0);
  const size_t rowBytes = n * sizeof(Argb);

  // Columns are the same for every row: work them out once.
  const bool straightCols = cols.oneToOne();
  const int32_t firstCol = cols(x0 - DL);
  const ColumnPlan plan(cols, x0 - DL, straightCols ? 0 : n, src.width());

  int32_t prevRow = -1;
  const Argb* prevOut = nullptr;
  for (int64_t y = y0; y < y1; ++y) {
    const int32_t r = rows(y - DT);
    Argb* out = dst.scanLine(static_cast<int32_t>(y)) + x0;
    if (r == prevRow) {
      // Upscaled rows repeat: the previous destination row is already right.
      std::memcpy(out, prevOut, rowBytes);
    } else {
      const Argb* in = src.scanLine(r);
      if (straightCols)
        std::memcpy(out, in + firstCol, rowBytes);
      else
        plan.row(in, out);
    }
    prevRow = r;
    prevOut = out;
  }
}
