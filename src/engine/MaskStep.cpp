/*
 * Writes each mask pixel's intensity into the alpha byte of the layer pixel at the same index. The
 * layer is first sized to the mask, which zeroes the layer when its size changed.
 */
#include "engine/MaskStep.h"

#include <cstddef>

void applyMaskAlpha(Image& layer, const Image& mask) {
  // Resized first, so both pictures hold count pixels.
  layer.setSize(mask.width(), mask.height());
  const size_t count = static_cast<size_t>(mask.width()) * static_cast<size_t>(mask.height());
  Argb* __restrict out = layer.bits();
  const Argb* __restrict m = mask.bits();
  if (&layer == &mask) {
    // A layer masked by itself: the restrict promise below would not hold.
    Argb* p = layer.bits();
    for (size_t i = 0; i < count; ++i) p[i] = (p[i] & 0x00FFFFFFu) | (static_cast<Argb>(intensity(p[i])) << 24);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    out[i] = (out[i] & 0x00FFFFFFu) | (static_cast<Argb>(intensity(m[i])) << 24);
}
