#include "engine/Flip.h"

#include <algorithm>
#include <cstddef>

void FlipHorz(TBitmap32& bmp) {
  const int32_t w = bmp.Width();
  const size_t half = static_cast<size_t>(w) / 2;
  for (int32_t y = 0; y < bmp.Height(); ++y) {
    TColor32* __restrict row = bmp.ScanLine(y);
    TColor32* __restrict back = row + w - 1;
    // The two halves never overlap (an odd width's middle pixel stays), which
    // lets the compiler swap them with vector loads and lane reversal.
    for (size_t i = 0; i < half; ++i) {
      const TColor32 a = row[i];
      row[i] = back[-static_cast<ptrdiff_t>(i)];
      back[-static_cast<ptrdiff_t>(i)] = a;
    }
  }
}

void FlipVert(TBitmap32& bmp) {
  const int32_t w = bmp.Width();
  for (int32_t top = 0, bottom = bmp.Height() - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(bmp.ScanLine(top), bmp.ScanLine(top) + w, bmp.ScanLine(bottom));
}
