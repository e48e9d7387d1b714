// 32-bit pixels as 0xAARRGGBB and the intensity used by the motion measures,
// the mask step and the grey conversion of masks.
#pragma once
#include <cstdint>

using Argb = uint32_t;

constexpr uint32_t alphaOf(Argb c) { return c >> 24; }
constexpr uint32_t redOf(Argb c) { return (c >> 16) & 0xFFu; }
constexpr uint32_t greenOf(Argb c) { return (c >> 8) & 0xFFu; }
constexpr uint32_t blueOf(Argb c) { return c & 0xFFu; }

constexpr Argb color32(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0xFF) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// (61·R + 174·G + 21·B) >> 8, an integer 0..255.
constexpr int32_t intensity(Argb c) {
  return static_cast<int32_t>((61u * redOf(c) + 174u * greenOf(c) + 21u * blueOf(c)) >> 8);
}

constexpr Argb kOpaqueBlack = 0xFF000000u;
constexpr Argb kOpaqueWhite = 0xFFFFFFFFu;
