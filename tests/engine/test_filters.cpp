#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <utility>

#include "engine/Image.h"
#include "engine/Filters.h"

namespace {

Image randomPicture(int32_t w, int32_t h, uint32_t seed) {
  Image bmp(w, h);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < w * h; ++i) bmp.bits()[i] = rng();
  return bmp;
}

Kernel5x5 box() {
  Kernel5x5 k;
  k.fill(1);
  return k;
}

// A kernel with one coefficient `value` at offset (i, j).
Kernel5x5 single(int32_t i, int32_t j, int32_t value) {
  Kernel5x5 k{};
  k[static_cast<size_t>((j + 2) * 5 + (i + 2))] = value;
  return k;
}

bool inInner(const Image& b, int32_t x, int32_t y) {
  return x >= 2 && y >= 2 && x < b.width() - 2 && y < b.height() - 2;
}

}  // namespace

TEST(Filters, ClampByte) {
  const std::pair<int64_t, int32_t> cases[] = {{-5, 0},    {0, 0},     {1, 1},         {128, 128},      {254, 254},
                                               {255, 255}, {300, 255}, {INT64_MIN, 0}, {INT64_MAX, 255}};
  for (const auto& [in, out] : cases) EXPECT_EQ(clampByte(in), out) << in;
}

// ---------------------------------------------------------------- convolution

TEST(Convolution, KernelOrientationAndReadsFromACopy) {
  // Every pixel distinct, so a wrong offset or a read of an already written
  // pixel shows.
  Image src(9, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 9; ++x) src.setPixel(x, y, color32(10 * x, 20 * y, 7 * x + 3 * y, 0x30));
  for (int32_t j = -2; j <= 2; ++j) {
    for (int32_t i = -2; i <= 2; ++i) {
      Image bmp = src;
      convolve5x5(single(i, j, 1), 1, bmp);
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 9; ++x) {
          const Argb want = inInner(bmp, x, y) ? (src.pixel(x + i, y + j) | 0xFF000000u) : src.pixel(x, y);
          ASSERT_EQ(bmp.pixel(x, y), want) << "offset " << i << "," << j << " at " << x << "," << y;
        }
    }
  }
}

TEST(Convolution, DivisionClampAndExtremeCoefficients) {
  struct Case {
    int32_t coefficient;
    uint16_t divisor;
    uint32_t channel;  // every channel of every pixel
    uint32_t centre;   // result with only the centre coefficient set
  };
  const Case cases[] = {
      {7, 2, 1, 3},      // 7 div 2 truncates
      {1, 3, 200, 66},   // 200 div 3
      {-1, 1, 100, 0},   // negative sums clamp to 0
      {-7, 2, 1, 0},     // -3 after truncation towards zero, then clamp
      {2, 1, 200, 255},  // 400 clamps to 255
      {1, 1, 255, 255},
      {1, 65535, 255, 0},
      {INT32_MAX, 1, 255, 255},  // no overflow with the largest coefficients
      {INT32_MIN, 1, 255, 0},
      {INT32_MAX, 65535, 1, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.coefficient << " / " << c.divisor << " on " << c.channel);
    const Argb fill = color32(c.channel, c.channel, c.channel, 0x11);
    Image bmp(6, 7, fill);
    convolve5x5(single(0, 0, c.coefficient), c.divisor, bmp);
    EXPECT_EQ(bmp.pixel(2, 2), color32(c.centre, c.centre, c.centre));
    EXPECT_EQ(bmp.pixel(1, 2), fill);  // border kept, alpha too

    // All 25 coefficients: 25 times the sum, which must not overflow either.
    Kernel5x5 k;
    k.fill(c.coefficient);
    Image all(6, 7, fill);
    convolve5x5(k, c.divisor, all);
    const int64_t s = 25 * int64_t{c.coefficient} * c.channel / c.divisor;
    const uint32_t v = static_cast<uint32_t>(s > 254 ? 255 : s < 1 ? 0 : s);
    EXPECT_EQ(all.pixel(3, 3), color32(v, v, v));
  }
}

TEST(Convolution, SmallBitmapsAndZeroDivisorAreLeftAlone) {
  for (const auto& size : {std::pair{4, 4}, std::pair{4, 9}, std::pair{9, 4}, std::pair{0, 0}}) {
    const Image before = randomPicture(size.first, size.second, 3u);
    Image bmp = before;
    convolve5x5(box(), 25, bmp);
    EXPECT_EQ(bmp, before) << size.first << "x" << size.second;
    blur(bmp, 3);
    EXPECT_EQ(bmp, before) << size.first << "x" << size.second;
  }
  const Image before = randomPicture(8, 8, 4u);
  Image bmp = before;
  convolve5x5(box(), 0, bmp);
  EXPECT_EQ(bmp, before);
}

// ---------------------------------------------------------------- blur

TEST(Blur, UniformBitmapKeepsColoursAndMakesInnerOpaque) {
  Image bmp(9, 7, 0x40123456u);
  blur(bmp, 2);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 9; ++x)
      ASSERT_EQ(bmp.pixel(x, y), inInner(bmp, x, y) ? 0xFF123456u : 0x40123456u) << x << "," << y;
}

TEST(Blur, SingleWhitePixelBecomesASquareOfTen) {
  Image bmp(11, 11, kOpaqueBlack);
  bmp.setPixel(5, 5, kOpaqueWhite);
  blur(bmp, 1);
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 11; ++x) {
      const bool square = x >= 3 && x <= 7 && y >= 3 && y <= 7;
      ASSERT_EQ(bmp.pixel(x, y), square ? color32(10, 10, 10) : kOpaqueBlack) << x << "," << y;
    }
}

TEST(Blur, CountZeroOrLessDoesNothing) {
  const Image before = randomPicture(12, 10, 5u);
  for (int32_t count : {0, -1, INT32_MIN}) {
    Image bmp = before;
    blur(bmp, count);
    EXPECT_EQ(bmp, before) << count;
  }
}

// The running-sum blur against the general convolution it stands for.
TEST(Blur, EqualsTheBoxConvolutionOnRandomPictures) {
  const std::pair<int32_t, int32_t> sizes[] = {{5, 5}, {5, 12}, {12, 5}, {6, 9}, {37, 23}, {64, 64}, {131, 17}};
  uint32_t seed = 100;
  for (const auto& [w, h] : sizes) {
    for (int32_t count : {1, 2, 5}) {
      const Image before = randomPicture(w, h, ++seed);
      Image fast = before;
      Image general = before;
      blur(fast, count);
      for (int32_t i = 0; i < count; ++i) convolve5x5(box(), 25, general);
      ASSERT_EQ(fast, general) << w << "x" << h << " blurred " << count << " times";
    }
  }
}

// ---------------------------------------------------------------- invert

TEST(Invert, FlipsColourKeepsAlpha) {
  const std::pair<Argb, Argb> cases[] = {
      {kOpaqueBlack, kOpaqueWhite}, {kOpaqueWhite, kOpaqueBlack}, {0x12345678u, 0x12CBA987u}, {0x00000000u, 0x00FFFFFFu}};
  for (const auto& [in, out] : cases) {
    Image bmp(3, 1, in);
    invertColors(bmp);
    EXPECT_EQ(bmp.pixel(2, 0), out) << std::hex << in;
  }
  const Image before = randomPicture(33, 7, 6u);
  Image bmp = before;
  invertColors(bmp);
  EXPECT_NE(bmp, before);
  invertColors(bmp);
  EXPECT_EQ(bmp, before);
}

// ---------------------------------------------------------------- ellipse

namespace {

constexpr Argb kGrey = 0xFF808080u;

struct DrawnBox {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;  // inclusive
};

DrawnBox drawnBox(const Image& b) {
  DrawnBox d;
  for (int32_t y = 0; y < b.height(); ++y)
    for (int32_t x = 0; x < b.width(); ++x)
      if (b.pixel(x, y) != kGrey) {
        d.left = std::min(d.left, x);
        d.right = std::max(d.right, x);
        d.top = std::min(d.top, y);
        d.bottom = std::max(d.bottom, y);
      }
  return d;
}

}  // namespace

// Drawn on grey so the black outline can be told from the background.
TEST(EllipseMask, FillsItsBoxWithAnOutlinedSymmetricOval) {
  struct Case {
    int32_t w, h, inset;
  };
  const Case cases[] = {{20, 12, 0}, {21, 13, 0}, {48, 48, 3}, {40, 9, 2}, {7, 30, 1}, {3, 3, 1}, {64, 40, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " inset " << c.inset);
    Image b(c.w, c.h, kGrey);
    ellipseMask(c.inset, 0, b);
    // Touches every side of its box and nothing outside it.
    const DrawnBox d = drawnBox(b);
    EXPECT_EQ(d.left, c.inset);
    EXPECT_EQ(d.top, c.inset);
    EXPECT_EQ(d.right, c.w - c.inset - 1);
    EXPECT_EQ(d.bottom, c.h - c.inset - 1);
    int64_t drawn = 0;
    for (int32_t y = 0; y < c.h; ++y) {
      int32_t first = -1, last = -1;
      for (int32_t x = 0; x < c.w; ++x) {
        const Argb p = b.pixel(x, y);
        ASSERT_TRUE(p == kGrey || p == kOpaqueBlack || p == kOpaqueWhite) << x << "," << y;
        // Mirror images left-right and top-bottom.
        ASSERT_EQ(p, b.pixel(c.w - 1 - x, y)) << x << "," << y;
        ASSERT_EQ(p, b.pixel(x, c.h - 1 - y)) << x << "," << y;
        if (p == kGrey) continue;
        ++drawn;
        if (first < 0) first = x;
        ASSERT_TRUE(last < 0 || last == x - 1) << "row " << y << " has a gap";
        last = x;
        // White is enclosed: no background next to it. Black is the outline:
        // background or the box's side next to it.
        const bool nextToOutside = x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1 || b.pixel(x - 1, y) == kGrey ||
                                   b.pixel(x + 1, y) == kGrey || b.pixel(x, y - 1) == kGrey ||
                                   b.pixel(x, y + 1) == kGrey;
        ASSERT_EQ(p == kOpaqueBlack, nextToOutside) << x << "," << y;
      }
    }
    // Close to the area of the ideal ellipse (pi/4 of the box).
    const double box = double(c.w - 2 * c.inset) * double(c.h - 2 * c.inset);
    if (c.w - 2 * c.inset >= 8 && c.h - 2 * c.inset >= 8) {
      EXPECT_NEAR(drawn / box, 3.14159265 / 4.0, 0.08);
    }
    // Centre is white once the oval is big enough to have an inside.
    if (c.w - 2 * c.inset > 4 && c.h - 2 * c.inset > 4) {
      EXPECT_EQ(b.pixel(c.w / 2, c.h / 2), kOpaqueWhite);
    }
  }
}

TEST(EllipseMask, ClipsToTheBitmapAndIgnoresEmptyBoxes) {
  {
    Image b(10, 10, kGrey);  // box larger than the bitmap: only the inside shows
    ellipseMask(-20, 0, b);
    for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(b.bits()[i], kOpaqueWhite) << i;
  }
  {
    // A box running off every side: the same as cutting the middle out of a
    // bitmap the box fits.
    Image small(10, 6, kGrey);
    ellipseMask(-3, 0, small);
    Image big(16, 12, kGrey);
    ellipseMask(0, 0, big);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(small.pixel(x, y), big.pixel(x + 3, y + 3)) << x << "," << y;
  }
  for (int32_t inset : {5, 6, 100, INT32_MAX, INT32_MIN, INT32_MIN + 1, -1000000}) {
    Image b(10, 10, kGrey);
    ellipseMask(inset, 1, b);  // must stay inside the bitmap whatever the inset
    if (inset >= 5) {
      Image untouched(10, 10, kGrey);
      blur(untouched, 1);
      EXPECT_EQ(b, untouched) << inset;
    }
  }
}

TEST(EllipseMask, BlursAfterDrawing) {
  Image drawnThenBlurred(30, 20, kOpaqueBlack);
  ellipseMask(2, 0, drawnThenBlurred);
  blur(drawnThenBlurred, 3);
  Image b(30, 20, kOpaqueBlack);
  ellipseMask(2, 3, b);
  EXPECT_EQ(b, drawnThenBlurred);
}

TEST(InitialMask, WhiteCentreBlackCornersSoftSymmetricEdges) {
  Image m(5, 5, 0x12345678u);
  makeInitialMask(m, 48, 48);
  ASSERT_EQ(m.width(), 48);
  ASSERT_EQ(m.height(), 48);
  // Seven truncating passes take one step off the middle too: once black is
  // within their reach, every average falls just short of 255.
  EXPECT_EQ(m.pixel(23, 23), color32(254, 254, 254));
  uint32_t brightest = 0;
  for (int32_t i = 0; i < 48 * 48; ++i) brightest = std::max(brightest, redOf(m.bits()[i]));
  EXPECT_EQ(brightest, 254u);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{47, 0}, std::pair{0, 47}, std::pair{47, 47}, std::pair{2, 2}})
    EXPECT_EQ(m.pixel(x, y), kOpaqueBlack) << x << "," << y;
  EXPECT_LT(redOf(m.pixel(4, 4)), 8u);
  for (int32_t i = 0; i < 48; ++i) {  // the two outer rings keep the fill
    EXPECT_EQ(m.pixel(i, 0), kOpaqueBlack);
    EXPECT_EQ(m.pixel(i, 1), kOpaqueBlack);
    EXPECT_EQ(m.pixel(0, i), kOpaqueBlack);
    EXPECT_EQ(m.pixel(47, i), kOpaqueBlack);
  }
  bool soft = false;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      const Argb p = m.pixel(x, y);
      ASSERT_EQ(alphaOf(p), 0xFFu);
      ASSERT_TRUE(redOf(p) == greenOf(p) && greenOf(p) == blueOf(p)) << x << "," << y;
      ASSERT_EQ(p, m.pixel(47 - x, y));
      ASSERT_EQ(p, m.pixel(x, 47 - y));
      ASSERT_EQ(p, m.pixel(y, x));
      if (redOf(p) > 0 && redOf(p) < 255) soft = true;
    }
  EXPECT_TRUE(soft);
  // Fades outwards along the middle row.
  for (int32_t x = 24; x < 47; ++x) EXPECT_GE(redOf(m.pixel(x, 24)), redOf(m.pixel(x + 1, 24))) << x;
}
