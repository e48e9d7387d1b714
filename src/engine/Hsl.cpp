// Each working value is a float; the expression producing it runs in double
// and is rounded to float when stored, which is what the reference figures
// (e.g. pure red at half lightness giving 128) assume.
#include "engine/Hsl.h"

#include <algorithm>
#include <cmath>

#include "engine/Rounding.h"

void rgbToHsl(Argb color, float& h, float& s, float& l) {
  const float r = static_cast<float>(redOf(color) / 255.0);
  const float g = static_cast<float>(greenOf(color) / 255.0);
  const float b = static_cast<float>(blueOf(color) / 255.0);
  const float cmax = std::max(r, std::max(g, b));
  const float cmin = std::min(r, std::min(g, b));
  l = static_cast<float>((static_cast<double>(cmax) + cmin) / 2.0);
  if (cmax == cmin) {
    h = 0.0f;
    s = 0.0f;
    return;
  }
  const float d = static_cast<float>(static_cast<double>(cmax) - cmin);
  if (l < 0.5f)
    s = static_cast<float>(d / (static_cast<double>(cmax) + cmin));
  else
    s = static_cast<float>(d / (2.0 - cmax - cmin));
  float hh;
  if (cmax == r)
    hh = static_cast<float>((static_cast<double>(g) - b) / d);
  else if (cmax == g)
    hh = static_cast<float>(2.0 + (static_cast<double>(b) - r) / d);
  else
    hh = static_cast<float>(4.0 + (static_cast<double>(r) - g) / d);
  hh = static_cast<float>(hh / 6.0);
  if (hh < 0.0f) hh = static_cast<float>(hh + 1.0);
  h = hh;
}

namespace {
// One channel of the way back, already scaled to 0..255 and rounded.
inline uint32_t hslPart(double h, double m1, double m2) {
  h = h - std::floor(h);
  double v;
  if (6.0 * h < 1.0)
    v = m1 + (m2 - m1) * h * 6.0;
  else if (2.0 * h < 1.0)
    v = m2;
  else if (3.0 * h < 2.0)
    v = m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
  else
    v = m1;
  return static_cast<uint32_t>(std::clamp(roundHalfEven(v * 255.0), 0, 255));
}
}  // namespace

Argb hslToRgb(float h, float s, float l, uint32_t alpha) {
  if (s == 0.0f) {
    const uint32_t v = static_cast<uint32_t>(std::clamp(roundHalfEven(255.0 * l), 0, 255));
    return color32(v, v, v, alpha);
  }
  const float m2 = (l <= 0.5f) ? static_cast<float>(static_cast<double>(l) * (1.0 + s))
                               : static_cast<float>(static_cast<double>(l) + s - static_cast<double>(l) * s);
  const float m1 = static_cast<float>(2.0 * l - m2);
  return color32(hslPart(h + 1.0 / 3.0, m1, m2), hslPart(h, m1, m2), hslPart(h - 1.0 / 3.0, m1, m2), alpha);
}
