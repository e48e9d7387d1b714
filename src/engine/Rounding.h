// Rounding to the nearest integer with halves to the even neighbour, the one
// rule the whole program uses (gauges, sliders, coordinates, frame durations,
// the script's MOTION value).
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

// Rounds half to even under the default rounding mode. Out-of-range and NaN
// inputs saturate instead of invoking undefined behaviour in the cast.
inline int32_t roundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Floor division for the blend formulas (rounds towards minus infinity).
inline int32_t floorDiv(int32_t a, int32_t b) {
  int32_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
