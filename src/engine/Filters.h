// Small in-place picture routines for masks: byte clamp, 5x5 convolution with
// a divisor, box blur, ellipse mask, colour inversion and the workspace's
// initial mask. None keeps state; none raises Changed (the caller does, once
// it has finished editing the picture).
#pragma once
#include <array>
#include <cstdint>

#include "engine/Image.h"

// Coefficient (j + 2) * 5 + (i + 2) weighs the pixel at offset (i, j), both -2..2.
using Kernel5x5 = std::array<int32_t, 25>;

// 255 when v > 254, 0 when v < 1, else v.
constexpr int32_t clampByte(int64_t v) { return v > 254 ? 255 : v < 1 ? 0 : static_cast<int32_t>(v); }

// Reads from a copy of the bitmap; for rows 2..H-3 and columns 2..W-3 every
// channel becomes clampByte(sum div divisor) (division truncating towards
// zero) and alpha 255. The two outer rows and columns on each side keep their
// pixels; bitmaps under 5 pixels wide or high are left unchanged. A divisor of
// 0 has no quotient to give: the bitmap is then left unchanged as well.
void convolve5x5(const Kernel5x5& kernel, uint16_t divisor, Image& bitmap);

// The convolution with all coefficients 1 and divisor 25, `count` times
// (nothing when count <= 0). Runs on running box sums, with exactly the
// convolution's results.
void blur(Image& bitmap, int32_t count);

// Draws an ellipse inscribed in (inset, inset)-(W-inset, H-inset), right and
// bottom exclusive: a one-pixel opaque black outline around an opaque white
// fill, clipped to the bitmap; then blurs `blurCount` times.
void ellipseMask(int32_t inset, int32_t blurCount, Image& bitmap);

// Red, green and blue become 255 minus their value; alpha is kept.
void invertColors(Image& bitmap);

// Sizes the bitmap to width x height, fills it with opaque black and draws the
// soft white oval a new area fades out with (inset 3, blurred 7 times).
void makeInitialMask(Image& bitmap, int32_t width, int32_t height);
