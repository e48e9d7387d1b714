// 32-bit pixels as 0xAARRGGBB and the intensity used by the motion measures,
// the mask step and the grey conversion of masks.
#pragma once
#include <cstdint>

using TColor32 = uint32_t;

constexpr uint32_t AlphaOf(TColor32 c) { return c >> 24; }
constexpr uint32_t RedOf(TColor32 c) { return (c >> 16) & 0xFFu; }
constexpr uint32_t GreenOf(TColor32 c) { return (c >> 8) & 0xFFu; }
constexpr uint32_t BlueOf(TColor32 c) { return c & 0xFFu; }

constexpr TColor32 Color32(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0xFF) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// (61·R + 174·G + 21·B) >> 8, an integer 0..255.
constexpr int32_t Intensity(TColor32 c) {
  return static_cast<int32_t>((61u * RedOf(c) + 174u * GreenOf(c) + 21u * BlueOf(c)) >> 8);
}

constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;
