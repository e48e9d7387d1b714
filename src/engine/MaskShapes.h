// The pictures the mask editor's shape dialog offers as a new mask.
#pragma once
#include <cstdint>

#include "engine/Image.h"

enum class MaskShape { Black, WhiteEllipse, WhiteRectangle, HalfHorizontal, HalfVertical };

// A size x size mask, opaque black outside the shape and opaque grey `level`
// (0..255) inside it. The shape keeps a border of marginPercent (0..100) of
// the picture free in all, half on each side:
//   WhiteEllipse    an ellipse filling the rectangle inside the border;
//   WhiteRectangle  that rectangle;
//   HalfHorizontal  its upper half (the picture divided by a horizontal line);
//   HalfVertical    its left half.
// Black is black whatever the margin and level.
Image drawMaskShape(int32_t size, MaskShape shape, int32_t marginPercent, int32_t level);
