/*
 * Builds the mask-shape pictures on an opaque black square. The margin becomes an inset on each
 * side, and the chosen shape is filled inside the remaining rectangle in the clamped grey.
 * fillEllipse tests each pixel centre against the ellipse equation.
 */
#include "engine/MaskShapes.h"

#include <algorithm>

#include "engine/Rounding.h"

namespace {

// A filled ellipse inscribed in the rectangle: a pixel belongs to it when its
// centre lies inside.
void fillEllipse(Image& picture, const Rect& r, Argb color) {
  const double cx = (r.left + r.right) / 2.0;
  const double cy = (r.top + r.bottom) / 2.0;
  const double rx = r.width() / 2.0;
  const double ry = r.height() / 2.0;
  // A rectangle with no width or height draws nothing, which also avoids dividing by zero.
  if (rx <= 0 || ry <= 0) return;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const double dy = (y + 0.5 - cy) / ry;
    for (int32_t x = r.left; x < r.right; ++x) {
      const double dx = (x + 0.5 - cx) / rx;
      if (dx * dx + dy * dy <= 1.0) picture.setPixelS(x, y, color);
    }
  }
}

}  // namespace

Image drawMaskShape(int32_t size, MaskShape shape, int32_t marginPercent, int32_t level) {
  size = std::max(size, 0);
  Image picture(size, size, color32(0, 0, 0));
  const int32_t margin = std::clamp(marginPercent, 0, 100);
  const auto grey = static_cast<uint32_t>(std::clamp(level, 0, 255));
  const Argb color = color32(grey, grey, grey);
  // Half the margin on each side: size 200 with margin 25 gives inset 25, leaving a 150-pixel
  // square.
  const int32_t inset = roundHalfEven(size * margin / 200.0);
  Rect inner{inset, inset, size - inset, size - inset};
  // Size 100 with margin 100 gives inset 50 and an empty inner rectangle, so every shape stays
  // black.
  if (inner.isEmpty()) return picture;
  switch (shape) {
    case MaskShape::Black:
      break;
    case MaskShape::WhiteEllipse:
      fillEllipse(picture, inner, color);
      break;
    case MaskShape::WhiteRectangle:
      picture.fillRect(inner.left, inner.top, inner.right, inner.bottom, color);
      break;
    case MaskShape::HalfHorizontal:
      // Halves round down: an inner height of 5 fills 2 rows.
      picture.fillRect(inner.left, inner.top, inner.right, inner.top + inner.height() / 2, color);
      break;
    case MaskShape::HalfVertical:
      picture.fillRect(inner.left, inner.top, inner.left + inner.width() / 2, inner.bottom, color);
      break;
  }
  return picture;
}
