// The mask editor's brushes and the arithmetic of painting with them.
//
// Four pairs of soft round brushes: pair p's paint brush is white, its eraser
// twin black, both with the same alpha (a dot, highest at the centre, falling
// to 1..4 at the corners). Pair 0 is 16 x 16, pair 1 32 x 32, pair 2 48 x 48,
// pair 3 a fainter 32 x 32.
#pragma once
#include <cstdint>

#include "engine/Geometry.h"
#include "engine/Image.h"

constexpr int kBrushPairs = 4;
constexpr int kBrushCount = 2 * kBrushPairs;

// Brush 2 * pair is the paint brush, 2 * pair + 1 its eraser. Out-of-range
// pairs give an empty picture.
Image makeBrush(int pair, bool eraser);

// Where a brush stamped at view point (x, y) has its top-left corner in a
// mask of maskWidth x maskHeight shown stretched over a view rectangle of
// viewWidth x viewHeight: the point scaled into the mask (rounded, halves to
// even) less half the brush (truncated). A view without size gives the
// unscaled point.
Point brushOrigin(int32_t x, int32_t y, int32_t maskWidth, int32_t maskHeight, int32_t viewWidth,
                  int32_t viewHeight, int32_t brushWidth, int32_t brushHeight);

// The view rectangle over which the brush preview shows the brush at the size
// it will paint, centred on the pointer at (x, y).
Rect brushPreviewRect(int32_t x, int32_t y, int32_t maskWidth, int32_t maskHeight, int32_t viewWidth,
                      int32_t viewHeight, int32_t brushWidth, int32_t brushHeight);

// Blends the brush over the mask with its top-left corner at origin, by the
// brush's own alpha, clipped to the mask. Returns the mask pixels it touched
// (empty when none).
Rect stampBrush(Image& mask, const Image& brush, Point origin);
