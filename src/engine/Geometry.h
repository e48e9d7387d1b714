// Rectangles and points: Left, Top, Right, Bottom with right and bottom exclusive.
#pragma once
#include <cstdint>

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr int32_t width() const { return right - left; }
  constexpr int32_t height() const { return bottom - top; }
  constexpr bool isEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect makeRect(int32_t l, int32_t t, int32_t r, int32_t b) { return Rect{l, t, r, b}; }
