#include "engine/ScaledCopy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Exceptions.h"

namespace {

// Maps one axis: destination offset i (from the unclipped rectangle's start)
// to a source coordinate. Widths are 64-bit because a destination rectangle
// may span more than the 32-bit range even though its clipped part is small.
class TAxisMap {
 public:
  TAxisMap(int64_t srcLo, int64_t srcHi, int64_t dstLen)
      : lo_(srcLo), hi_(srcHi), dstLen_(dstLen), srcLen_(srcHi - srcLo),
        // The scale is a float; the position below is summed in double.
        scale_(static_cast<float>(static_cast<double>(srcHi - srcLo) / static_cast<double>(dstLen))) {}

  bool OneToOne() const { return srcLen_ == dstLen_; }

  int32_t operator()(int64_t i) const {
    if (dstLen_ == 1) return static_cast<int32_t>((lo_ + hi_ - 1) / 2);
    if (OneToOne()) return static_cast<int32_t>(lo_ + i);
    const double pos = static_cast<double>(lo_) + static_cast<double>(i) * static_cast<double>(scale_);
    // pos >= lo_ >= 0, so the cast truncates towards zero. Only destinations
    // wider than 2^24 pixels could round up to hi_; never read past it.
    return static_cast<int32_t>(std::min(static_cast<int64_t>(pos), hi_ - 1));
  }

 private:
  int64_t lo_, hi_, dstLen_, srcLen_;
  float scale_;
};

}  // namespace

void ScaledCopyNearest(TBitmap32& dst, const TRect& dstRect, const TBitmap32& src, const TRect& srcRect) {
  const int64_t SL = srcRect.Left, ST = srcRect.Top, SR = srcRect.Right, SB = srcRect.Bottom;
  if (SR - SL <= 0 || SB - ST <= 0) return;
  if (SL < 0 || ST < 0 || SR > src.Width() || SB > src.Height()) throw EOrvaneError("Source rectangle is invalid");

  const int64_t DL = dstRect.Left, DT = dstRect.Top;
  const int64_t DW = static_cast<int64_t>(dstRect.Right) - DL, DH = static_cast<int64_t>(dstRect.Bottom) - DT;
  if (DW <= 0 || DH <= 0) return;

  // Only the part of the destination rectangle inside the picture is written.
  const int64_t x0 = std::max<int64_t>(DL, 0), x1 = std::min<int64_t>(DL + DW, dst.Width());
  const int64_t y0 = std::max<int64_t>(DT, 0), y1 = std::min<int64_t>(DT + DH, dst.Height());
  if (x0 >= x1 || y0 >= y1) return;

  if (&dst == &src) {
    // Reading while writing the same pixels would sample already copied ones.
    const TBitmap32 copy(src);
    ScaledCopyNearest(dst, dstRect, copy, srcRect);
    return;
  }

  const TAxisMap cols(SL, SR, DW), rows(ST, SB, DH);
  const size_t n = static_cast<size_t>(x1 - x0);
  const size_t rowBytes = n * sizeof(TColor32);

  // Columns are the same for every row: look them up once.
  std::vector<int32_t> colTable;
  const bool straightCols = cols.OneToOne() && DW != 1;
  const int32_t firstCol = cols(x0 - DL);
  if (!straightCols) {
    colTable.resize(n);
    for (size_t k = 0; k < n; ++k) colTable[k] = cols(x0 - DL + static_cast<int64_t>(k));
  }
  const int32_t* table = colTable.data();

  int32_t prevRow = -1;
  const TColor32* prevOut = nullptr;
  for (int64_t y = y0; y < y1; ++y) {
    const int32_t r = rows(y - DT);
    TColor32* out = dst.ScanLine(static_cast<int32_t>(y)) + x0;
    if (r == prevRow) {
      // Upscaled rows repeat: the previous destination row is already right.
      std::memcpy(out, prevOut, rowBytes);
    } else {
      const TColor32* in = src.ScanLine(r);
      if (straightCols) {
        std::memcpy(out, in + firstCol, rowBytes);
      } else {
        for (size_t k = 0; k < n; ++k) out[k] = in[table[k]];
      }
    }
    prevRow = r;
    prevOut = out;
  }
}
