#include "engine/MaskStep.h"

#include <cstddef>

void ApplyMaskAlpha(TBitmap32& layer, const TBitmap32& mask) {
  layer.SetSize(mask.Width(), mask.Height());
  const size_t count = static_cast<size_t>(mask.Width()) * static_cast<size_t>(mask.Height());
  TColor32* __restrict out = layer.Bits();
  const TColor32* __restrict m = mask.Bits();
  if (&layer == &mask) {
    // A layer masked by itself: the restrict promise below would not hold.
    TColor32* p = layer.Bits();
    for (size_t i = 0; i < count; ++i) p[i] = (p[i] & 0x00FFFFFFu) | (static_cast<TColor32>(Intensity(p[i])) << 24);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    out[i] = (out[i] & 0x00FFFFFFu) | (static_cast<TColor32>(Intensity(m[i])) << 24);
}
