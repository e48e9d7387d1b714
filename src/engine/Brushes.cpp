#include "engine/Brushes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "engine/Blend.h"
#include "engine/Rounding.h"

namespace {

struct BrushProfile {
  int32_t size;
  // Alpha along the middle row from the left edge to the centre. When its
  // last two values are equal the dot is centred between the two middle
  // pixels (rows and columns), else on the pixel of the last value.
  std::span<const uint8_t> row;

  bool centredBetweenPixels() const { return row[row.size() - 1] == row[row.size() - 2]; }
  double centre() const { return centredBetweenPixels() ? (size - 1) / 2.0 : static_cast<double>(row.size() - 1); }
  // How far the middle row's pixel centres lie from the dot's centre line.
  double rowOffset() const { return centredBetweenPixels() ? 0.5 : 0.0; }
};

constexpr std::array<uint8_t, 9> kSmall{28, 52, 83, 118, 153, 184, 206, 217, 217};
constexpr std::array<uint8_t, 17> kMedium{24,  34,  46,  60,  75,  92,  109, 127, 145,
                                          162, 177, 191, 202, 210, 217, 220, 220};
constexpr std::array<uint8_t, 25> kLarge{26,  30,  36,  44,  53,  63,  73,  84,  94,  105, 118, 129, 141,
                                         152, 163, 173, 183, 191, 199, 206, 211, 215, 217, 218, 218};
constexpr std::array<uint8_t, 17> kSoft{14, 22, 31, 42, 54, 66, 78, 90, 100, 109, 117, 124, 130, 134, 137, 138, 139};

const BrushProfile kProfiles[kBrushPairs] = {{16, kSmall}, {32, kMedium}, {48, kLarge}, {32, kSoft}};

// The profile is radial: a pixel's alpha depends on its distance from the
// dot's centre. The middle row fixes it at the distances its pixels have;
// between them it is linear, beyond the row's edge it fades exponentially to
// 2 at the farthest corner.
double radialAlpha(const BrushProfile& p, double r) {
  const double c = p.centre();
  const double dy = p.rowOffset();
  const auto radiusAt = [c, dy](size_t k) { return std::hypot(c - static_cast<double>(k), dy); };
  // The innermost sample: the first centre pixel.
  const size_t last = p.centredBetweenPixels() ? p.row.size() - 2 : p.row.size() - 1;
  if (r <= radiusAt(last)) return p.row[last];
  const double edge = radiusAt(0);
  if (r >= edge) {
    const double farthest = std::max(std::hypot(c, c), std::hypot(p.size - 1 - c, p.size - 1 - c));
    const double rate = std::log(p.row[0] / 2.0) / (farthest - edge);
    return p.row[0] * std::exp(-rate * (r - edge));
  }
  // radiusAt falls with k: find k with radiusAt(k) >= r > radiusAt(k + 1).
  size_t k = 0;
  while (k + 1 < last && radiusAt(k + 1) >= r) ++k;
  const double r0 = radiusAt(k);
  const double r1 = radiusAt(k + 1);
  const double t = (r0 - r) / (r0 - r1);
  return p.row[k] + t * (p.row[k + 1] - p.row[k]);
}

}  // namespace

Image makeBrush(int pair, bool eraser) {
  if (pair < 0 || pair >= kBrushPairs) return Image{};
  const BrushProfile& p = kProfiles[pair];
  const uint32_t grey = eraser ? 0 : 255;
  Image brush(p.size, p.size);
  const double c = p.centre();
  for (int32_t y = 0; y < p.size; ++y) {
    for (int32_t x = 0; x < p.size; ++x) {
      const double r = std::hypot(x - c, y - c);
      const auto a = static_cast<uint32_t>(std::clamp(std::lround(radialAlpha(p, r)), 1L, 255L));
      brush.setPixel(x, y, color32(grey, grey, grey, a));
    }
  }
  return brush;
}

Point brushOrigin(int32_t x, int32_t y, int32_t maskWidth, int32_t maskHeight, int32_t viewWidth,
                  int32_t viewHeight, int32_t brushWidth, int32_t brushHeight) {
  const auto scaled = [](int32_t v, int32_t picture, int32_t view) {
    if (view <= 0) return v;
    return roundHalfEven(static_cast<double>(static_cast<int64_t>(v) * picture) / view);
  };
  return Point{scaled(x, maskWidth, viewWidth) - brushWidth / 2, scaled(y, maskHeight, viewHeight) - brushHeight / 2};
}

Rect brushPreviewRect(int32_t x, int32_t y, int32_t maskWidth, int32_t maskHeight, int32_t viewWidth,
                      int32_t viewHeight, int32_t brushWidth, int32_t brushHeight) {
  // Picture pixels per view pixel.
  const double sx = viewWidth > 0 && maskWidth > 0 ? static_cast<double>(maskWidth) / viewWidth : 1.0;
  const double sy = viewHeight > 0 && maskHeight > 0 ? static_cast<double>(maskHeight) / viewHeight : 1.0;
  const int32_t left = roundHalfEven(x - (brushWidth / 2) / sx);
  const int32_t top = roundHalfEven(y - (brushHeight / 2) / sy);
  return Rect{left, top, roundHalfEven(left + brushWidth / sx), roundHalfEven(top + brushHeight / sy)};
}

Rect stampBrush(Image& mask, const Image& brush, Point origin) {
  const int32_t left = std::max(origin.x, 0);
  const int32_t top = std::max(origin.y, 0);
  const int32_t right = std::min(origin.x + brush.width(), mask.width());
  const int32_t bottom = std::min(origin.y + brush.height(), mask.height());
  if (right <= left || bottom <= top) return Rect{};
  for (int32_t y = top; y < bottom; ++y) {
    const Argb* src = brush.scanLine(y - origin.y) + (left - origin.x);
    Argb* dst = mask.scanLine(y) + left;
    blendRow(0, src, dst, right - left, 255);
  }
  return Rect{left, top, right, bottom};
}
