// Rectangles and points: Left, Top, Right, Bottom with right and bottom exclusive.
#pragma once
#include <cstdint>

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  // Edges are exclusive, so makeRect(10, 20, 30, 25) is 20 wide and 5 high; right below left gives
  // a negative width.
  constexpr int32_t width() const { return right - left; }
  constexpr int32_t height() const { return bottom - top; }
  // A zero or negative width or height counts as empty.
  constexpr bool isEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect makeRect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }
