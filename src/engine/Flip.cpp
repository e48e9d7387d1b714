#include "engine/Flip.h"

#include <algorithm>
#include <cstddef>

void flipHorz(Image& bmp) {
  const int32_t w = bmp.width();
  const size_t half = static_cast<size_t>(w) / 2;
  for (int32_t y = 0; y < bmp.height(); ++y) {
    Argb* __restrict row = bmp.scanLine(y);
    Argb* __restrict back = row + w - 1;
    // The two halves never overlap (an odd width's middle pixel stays), which
    // lets the compiler swap them with vector loads and lane reversal.
    for (size_t i = 0; i < half; ++i) {
      const Argb a = row[i];
      row[i] = back[-static_cast<ptrdiff_t>(i)];
      back[-static_cast<ptrdiff_t>(i)] = a;
    }
  }
}

void flipVert(Image& bmp) {
  const int32_t w = bmp.width();
  for (int32_t top = 0, bottom = bmp.height() - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(bmp.scanLine(top), bmp.scanLine(top) + w, bmp.scanLine(bottom));
}
