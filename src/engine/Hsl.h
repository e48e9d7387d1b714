// Hue-saturation-lightness conversions, both ways, in single precision.
// Shared by the colour pass of the transfer and the Hue, Saturation and
// Lightness blend modes. H, S and L are each 0..1.
#pragma once
#include "engine/Argb.h"

void rgbToHsl(Argb color, float& h, float& s, float& l);
// Alpha of the result is the given alpha (255 unless stated).
Argb hslToRgb(float h, float s, float l, uint32_t alpha = 255);
