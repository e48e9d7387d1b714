/*
 * Checks the flip routines and the mask step on seeded random pictures of awkward sizes. flipHorz
 * and flipVert each mirror one axis, and applied in turn they give a half turn. applyMaskAlpha
 * gives each layer pixel the mask pixel's intensity as its alpha, keeps the colour bits, and first
 * takes the mask's size.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/Image.h"
#include "engine/Flip.h"
#include "engine/MaskStep.h"

namespace {

Image randomPicture(std::mt19937& rng, int32_t w, int32_t h) {
  Image b(w, h);
  // A raw 32-bit draw per pixel, so alpha is random as well as the colours.
  for (int32_t i = 0; i < w * h; ++i) b.bits()[i] = rng();
  return b;
}

struct Size {
  int32_t w, h;
};
// Odd widths, widths below and around the vector lengths, and a frame-like size.
const Size kSizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 3}, {4, 3}, {7, 5},
                       {16, 2}, {17, 3}, {33, 9}, {65, 4}, {640, 3}};

}  // namespace

TEST(Flip, MirrorsEveryPixelAndBothTogetherTurnByHalf) {
  std::mt19937 rng(11);
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const Image orig = randomPicture(rng, s.w, s.h);
    // Three copies of the untouched original, so it stays the reference for every check.
    Image h = orig, v = orig, both = orig;
    flipHorz(h);
    flipVert(v);
    flipHorz(both);
    flipVert(both);
    for (int32_t y = 0; y < s.h; ++y)
      for (int32_t x = 0; x < s.w; ++x) {
        // Column x of the result holds column w - 1 - x of the original: at width 7, x = 0 reads x
        // = 6.
        ASSERT_EQ(h.pixel(x, y), orig.pixel(s.w - 1 - x, y)) << x << "," << y;
        ASSERT_EQ(v.pixel(x, y), orig.pixel(x, s.h - 1 - y)) << x << "," << y;
        ASSERT_EQ(both.pixel(x, y), orig.pixel(s.w - 1 - x, s.h - 1 - y)) << x << "," << y;
      }
  }
  // A default image has no pixels; both flips must accept it and leave it empty.
  Image empty;
  flipHorz(empty);
  flipVert(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(MaskStep, AlphaIsTheMaskIntensityAndColoursStay) {
  struct Case {
    Argb mask;
    uint32_t alpha;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, 255},  // white: opaque
      {0xFF000000u, 0},    // black: fully transparent
      {0x00FFFFFFu, 255},  // the mask's own alpha plays no part
      {0xFF808080u, 128},  // (61+174+21)·128 >> 8
      {0xFFFF0000u, 60},   // 61·255 >> 8
      {0xFF00FF00u, 173},  // 174·255 >> 8
      {0xFF0000FFu, 20},   // 21·255 >> 8
      {0xFF102030u, 29},   // (61·16 + 174·32 + 21·48) >> 8 = 7552 >> 8
  };
  for (const Case& c : cases) {
    Image mask(3, 2, c.mask);
    // The layer's alpha of 0x7F matches no expected alpha, so a step that kept it would fail.
    Image layer(3, 2, 0x7F123456u);
    applyMaskAlpha(layer, mask);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(layer.bits()[i], (c.alpha << 24) | 0x123456u) << std::hex << c.mask;
  }
}

TEST(MaskStep, LayerTakesTheMasksSizeAndMatchesThePlainLoop) {
  std::mt19937 rng(5);
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const Image mask = randomPicture(rng, s.w, s.h);
    Image layer = randomPicture(rng, s.w, s.h);
    const Image before = layer;
    applyMaskAlpha(layer, mask);
    for (int32_t i = 0; i < s.w * s.h; ++i)
      ASSERT_EQ(layer.bits()[i], (before.bits()[i] & 0xFFFFFFu) | (static_cast<Argb>(intensity(mask.bits()[i])) << 24));
  }
  // A layer of another size is resized (its pixels start at 0) before masking.
  Image layer(10, 10, 0xFFABCDEFu);
  applyMaskAlpha(layer, Image(4, 3, kOpaqueWhite));
  // The resized pixels are 0, so only the white mask's alpha of 255 shows.
  EXPECT_EQ(layer, Image(4, 3, 0xFF000000u));
  applyMaskAlpha(layer, Image());
  EXPECT_TRUE(layer.empty());
  // Masked by itself: each pixel's alpha becomes its own intensity.
  Image self(2, 1, 0x00FFFFFFu);
  self.setPixel(1, 0, 0x12808080u);
  // The same image serves as layer and mask. Alpha comes from each pixel's own colour, which the
  // step leaves unchanged.
  applyMaskAlpha(self, self);
  EXPECT_EQ(self.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(self.pixel(1, 0), 0x80808080u);
}
