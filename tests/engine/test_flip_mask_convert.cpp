/*
 * Repeats the flip and mask-step checks and adds convertRgB24ToBitmap, which turns a frame of
 * 3-byte pixels with a row stride into opaque ARGB. The cases cover RGB and BGR byte order,
 * top-down and bottom-up rows, and padding that must be skipped. They also cover refused input,
 * which keeps the destination, and empty sizes, which empty it. A final test compares against a
 * plain loop on random frames that end exactly at the last row's last byte.
 */
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

#include "engine/Image.h"
#include "engine/Flip.h"
#include "engine/MaskStep.h"
#include "engine/PixelConvert.h"

namespace {

Image randomPicture(std::mt19937& rng, int32_t w, int32_t h) {
  Image b(w, h);
  // Raw 32-bit draws, so the alpha bits vary too.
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
    Image h = orig, v = orig, both = orig;
    flipHorz(h);
    flipVert(v);
    flipHorz(both);
    flipVert(both);
    for (int32_t y = 0; y < s.h; ++y)
      for (int32_t x = 0; x < s.w; ++x) {
        ASSERT_EQ(h.pixel(x, y), orig.pixel(s.w - 1 - x, y)) << x << "," << y;
        ASSERT_EQ(v.pixel(x, y), orig.pixel(x, s.h - 1 - y)) << x << "," << y;
        // With both flips applied, (x, y) reads (w - 1 - x, h - 1 - y).
        ASSERT_EQ(both.pixel(x, y), orig.pixel(s.w - 1 - x, s.h - 1 - y)) << x << "," << y;
      }
  }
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
  // The 10 x 10 layer becomes 4 x 3 of zeros, then takes alpha 255 from the white mask.
  applyMaskAlpha(layer, Image(4, 3, kOpaqueWhite));
  EXPECT_EQ(layer, Image(4, 3, 0xFF000000u));
  // An empty mask leaves an empty layer.
  applyMaskAlpha(layer, Image());
  EXPECT_TRUE(layer.empty());
  // Masked by itself: each pixel's alpha becomes its own intensity.
  Image self(2, 1, 0x00FFFFFFu);
  self.setPixel(1, 0, 0x12808080u);
  applyMaskAlpha(self, self);
  EXPECT_EQ(self.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(self.pixel(1, 0), 0x80808080u);
}

namespace {

// Three pixels a row, 9 bytes padded to a stride of 12 with junk that must not show.
constexpr int kStride = 12;
// Row 0 read as RGB gives 0xFF102030, 0xFF405060 and 0xFF708090; the 0xEE bytes never reach a
// pixel.
const uint8_t kFrame[] = {
    0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xEE, 0xEE, 0xEE,  // memory row 0
    0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x01, 0x02, 0x03, 0xEE, 0xEE, 0xEE,  // memory row 1
};

}  // namespace

TEST(ConvertRGB24ToBitmap, ByteOrderStrideAndRowOrder) {
  struct Case {
    Rgb24Order order;
    bool bottomUp;
    Argb expected[2][3];  // picture rows, top first
  };
  // Bottom-up puts memory row 1 on top. BGR swaps the first and third byte of each triple, so 10
  // 20 30 becomes 0xFF302010. Alpha is always 0xFF.
  const Case cases[] = {
      {Rgb24Order::RGB, false, {{0xFF102030u, 0xFF405060u, 0xFF708090u}, {0xFFA1B2C3u, 0xFFD4E5F6u, 0xFF010203u}}},
      {Rgb24Order::RGB, true, {{0xFFA1B2C3u, 0xFFD4E5F6u, 0xFF010203u}, {0xFF102030u, 0xFF405060u, 0xFF708090u}}},
      {Rgb24Order::BGR, false, {{0xFF302010u, 0xFF605040u, 0xFF908070u}, {0xFFC3B2A1u, 0xFFF6E5D4u, 0xFF030201u}}},
      {Rgb24Order::BGR, true, {{0xFFC3B2A1u, 0xFFF6E5D4u, 0xFF030201u}, {0xFF302010u, 0xFF605040u, 0xFF908070u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "BGR " << (c.order == Rgb24Order::BGR) << " bottomUp " << c.bottomUp);
    Image dst(50, 50, 0x11111111u);  // another size: resized
    ASSERT_TRUE(convertRgB24ToBitmap(kFrame, 3, 2, kStride, c.bottomUp, dst, c.order));
    ASSERT_EQ(dst.width(), 3);
    ASSERT_EQ(dst.height(), 2);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(dst.pixel(x, y), c.expected[y][x]) << x << "," << y;
  }
}

TEST(ConvertRGB24ToBitmap, BadFramesLeaveThePictureAsDocumented) {
  const Image previous(2, 2, 0xFF445566u);
  Image dst = previous;
  // Too short a stride, or no data: refused, previous picture kept.
  EXPECT_FALSE(convertRgB24ToBitmap(kFrame, 3, 2, 8, false, dst));
  // Three pixels need 9 bytes a row, so a stride of 8 is refused, and so is a negative one.
  EXPECT_FALSE(convertRgB24ToBitmap(kFrame, 3, 2, -12, false, dst));
  EXPECT_FALSE(convertRgB24ToBitmap(static_cast<const uint8_t*>(nullptr), 3, 2, kStride, false, dst));
  EXPECT_EQ(dst, previous);
  // A buffer too small for its rows: refused; the last row needs no padding.
  const std::span<const uint8_t> all(kFrame);
  // Two rows at stride 12 need 12 + 9 = 21 bytes, so 20 is one short. Three rows would need 33
  // bytes of the 24.
  EXPECT_FALSE(convertRgB24ToBitmap(all.first(kStride + 8), 3, 2, kStride, false, dst));
  EXPECT_FALSE(convertRgB24ToBitmap(all, 3, 3, kStride, false, dst));
  EXPECT_FALSE(convertRgB24ToBitmap(std::span<const uint8_t>(), 3, 2, kStride, false, dst));
  EXPECT_EQ(dst, previous);
  // Exactly 21 bytes suffice. Bottom-up, picture row 0 is memory row 1, whose third pixel is 01 02
  // 03.
  EXPECT_TRUE(convertRgB24ToBitmap(all.first(kStride + 9), 3, 2, kStride, true, dst));
  EXPECT_EQ(dst.pixel(2, 0), 0xFF010203u);
  // No pixels: an empty frame gives an empty picture.
  const int emptySizes[][2] = {{0, 2}, {3, 0}, {-1, 2}, {3, -5}};
  // Zero or negative width or height.
  for (const auto& s : emptySizes) {
    Image e = previous;
    EXPECT_TRUE(convertRgB24ToBitmap(kFrame, s[0], s[1], kStride, false, e));
    EXPECT_TRUE(e.empty());
    Image e2 = previous;
    // An empty frame is accepted even with no buffer at all.
    EXPECT_TRUE(convertRgB24ToBitmap(std::span<const uint8_t>(), s[0], s[1], kStride, false, e2));
    EXPECT_TRUE(e2.empty());
  }
}

TEST(ConvertRGB24ToBitmap, MatchesThePlainLoopOnRandomFrames) {
  std::mt19937 rng(3);
  for (const Size& s : kSizes) {
    for (const int pad : {0, 1, 3, 13}) {
      // Pad 0 packs the rows; other pads leave junk between them. The buffer holds h - 1 strides
      // plus one unpadded row: at 4 x 3 with pad 13, that is 2·25 + 12 = 62 bytes.
      const int stride = 3 * s.w + pad;
      // Exactly the bytes the rows need, so a read past the last row would be caught by ASan.
      std::vector<uint8_t> buf(static_cast<size_t>((s.h - 1) * stride + 3 * s.w));
      for (auto& b : buf) b = static_cast<uint8_t>(rng());
      for (const bool bottomUp : {false, true})
        for (const Rgb24Order order : {Rgb24Order::RGB, Rgb24Order::BGR}) {
          Image dst;
          ASSERT_TRUE(convertRgB24ToBitmap(std::span<const uint8_t>(buf), s.w, s.h, stride, bottomUp, dst, order));
          for (int32_t y = 0; y < s.h; ++y) {
            // The memory row behind picture row y, counted from the end when bottom-up.
            const uint8_t* p = buf.data() + static_cast<size_t>(bottomUp ? s.h - 1 - y : y) * static_cast<size_t>(stride);
            for (int32_t x = 0; x < s.w; ++x, p += 3) {
              // RGB takes red from the first byte of a triple and BGR from the third; green is
              // always the middle byte.
              const uint32_t r = order == Rgb24Order::RGB ? p[0] : p[2];
              const uint32_t b = order == Rgb24Order::RGB ? p[2] : p[0];
              ASSERT_EQ(dst.pixel(x, y), color32(r, p[1], b)) << s.w << "x" << s.h << " pad " << pad << " at " << x << "," << y;
            }
          }
        }
    }
  }
}
