// A picture placed over a canvas: where (view pixels, top-left corner), turned
// by how much (degrees, counter-clockwise about its centre), and how it is
// combined with what lies below (one of the 28 blend modes at an opacity).
// A destination side of a transfer area writes its picture here every frame;
// the frame pipeline blends it into the composition.
#pragma once
#include <cstdint>

#include "engine/Geometry.h"
#include "engine/Image.h"

struct ImageLayer {
  Image image;
  Point position;
  float angle = 0.0f;
  uint8_t opacity = 255;
  int blendMode = 0;  // 0..27, see engine/Blend.h
  bool visible = true;

  // Whether blending it can change a pixel at all (opacity 0 makes every
  // blend weight 0).
  bool draws() const { return visible && !image.empty() && opacity != 0; }
};
