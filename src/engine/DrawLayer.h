// Draws a layer bitmap into a view picture, turned about its centre, sampled
// bilinearly and combined with each view pixel by a blend operation (Blend.h)
// at a master alpha.
//
// With W x H the layer size, Cx = W div 2 and Cy = H div 2, the layer point
// (x, y) lands at
//   x' = x0 + Cx + (x - Cx) cos a + (y - Cy) sin a
//   y' = y0 + Cy - (x - Cx) sin a + (y - Cy) cos a
// so a positive angle turns the picture counter-clockwise on screen.
//
// Coordinates are continuous: layer pixel (x, y) is the unit square with its
// top-left corner at (x, y), so at angle 0 it lands exactly on view pixel
// (x0 + x, y0 + y), and a quarter turn of an even-sized layer maps the layer's
// square onto itself.
//
// Covered pixels: a view pixel is drawn when its centre maps back into the
// layer's rectangle [0, W) x [0, H). Border sampling: the bilinear sample at
// the mapped point (minus half a pixel) reads its neighbours clamped to the
// layer's edge, so edge pixels keep their colour and no transparent fringe is
// blended in.
//
// Mapping precision: the inverse mapping runs in 64-bit fixed point with 24
// fraction bits (cos and sin rounded to 2^-23), stepped exactly, so every
// pixel's position is an exact integer function of its coordinates. Exact
// multiples of 90 degrees use exact cosines and sines and read whole layer
// pixels, angle 0 blends layer rows straight into the view.
//
// Nothing happens for an empty view or layer, a blend mode outside 0..27 or
// an angle that is not finite. Everything is clipped to the view. The layer
// must be a different bitmap from the view.
#pragma once
#include <cstdint>

#include "engine/Image.h"

void drawLayer(Image& view, const Image& layer, int x0, int y0, float angleDegrees, int blendMode,
               uint8_t masterAlpha);

// The bilinear weights are 8-bit: wx and wy are 0..255 (fraction of a pixel
// times 256, truncated). One channel mixes as
//   top = (p00*(256 - wx) + p01*wx + 128) >> 8, bottom likewise from p10, p11,
//   value = (top*(256 - wy) + bottom*wy + 128) >> 8,
// alpha included.
Argb bilinearMix(Argb p00, Argb p01, Argb p10, Argb p11, uint32_t wx, uint32_t wy);
