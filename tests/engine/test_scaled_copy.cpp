#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/OrvaneError.h"
#include "engine/ScaledCopy.h"

namespace {

// Every pixel names its own place, so a copied pixel tells where it came from.
constexpr Argb tag(int32_t x, int32_t y) {
  return 0x80000000u | (static_cast<uint32_t>(y) << 12) | static_cast<uint32_t>(x);
}
Image tagged(int32_t w, int32_t h) {
  Image b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.setPixel(x, y, tag(x, y));
  return b;
}

Image randomPicture(std::mt19937& rng, int32_t w, int32_t h) {
  Image b(w, h);
  for (int32_t i = 0; i < w * h; ++i) b.bits()[i] = rng();
  return b;
}

// The formula written out pixel by pixel, with no tables or row reuse.
void referenceCopy(Image& dst, const Rect& d, const Image& src, const Rect& s) {
  const int64_t SW = s.right - s.left, SH = s.bottom - s.top;
  const int64_t DW = int64_t{d.right} - d.left, DH = int64_t{d.bottom} - d.top;
  if (SW <= 0 || SH <= 0 || DW <= 0 || DH <= 0) return;
  const float sx = static_cast<float>(static_cast<double>(SW) / static_cast<double>(DW));
  const float sy = static_cast<float>(static_cast<double>(SH) / static_cast<double>(DH));
  for (int64_t j = 0; j < DH; ++j) {
    const int64_t y = d.top + j;
    if (y < 0 || y >= dst.height()) continue;
    int64_t sr;
    if (SW == DW && SH == DH)
      sr = s.top + j;
    else if (DH == 1)
      sr = (s.top + s.bottom - 1) / 2;
    else
      sr = static_cast<int64_t>(static_cast<double>(s.top) + static_cast<double>(j) * static_cast<double>(sy));
    // Only the columns inside the picture, so huge rectangles stay quick.
    for (int64_t i = std::max<int64_t>(0, -int64_t{d.left}); i < std::min<int64_t>(DW, dst.width() - int64_t{d.left}); ++i) {
      const int64_t x = d.left + i;
      int64_t sc;
      if (SW == DW && SH == DH)
        sc = s.left + i;
      else if (DW == 1)
        sc = (s.left + s.right - 1) / 2;
      else
        sc = static_cast<int64_t>(static_cast<double>(s.left) + static_cast<double>(i) * static_cast<double>(sx));
      dst.setPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                   src.pixel(static_cast<int32_t>(sc), static_cast<int32_t>(sr)));
    }
  }
}

struct AxisCase {
  int32_t lo, hi, dstLen;
  std::vector<int32_t> expected;  // source coordinate of each destination pixel
  const char* why;
};

// Figures worked out by hand; the float/double cases are the ones where a
// double scale would land exactly on the next integer instead.
const AxisCase kAxisCases[] = {
    {2, 6, 4, {2, 3, 4, 5}, "one to one keeps the offset"},
    {3, 10, 1, {6}, "1 pixel wide: (3+10-1) div 2"},
    {0, 4, 1, {1}, "1 pixel wide: (0+4-1) div 2 truncates 1.5"},
    {5, 6, 1, {5}, "1 to 1 pixel"},
    {0, 8, 4, {0, 2, 4, 6}, "halving"},
    {5, 7, 4, {5, 5, 6, 6}, "doubling"},
    {3, 6, 7, {3, 3, 3, 4, 4, 5, 5}, "uneven upscale"},
    // sx = 0.7f = 0.69999998...; i = 10 gives 6.9999998 -> 6 (a double 0.7 gives 7).
    {0, 14, 20, {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 11, 12, 13}, "upscale with float scale"},
    // sx = 1.6666666f; i = 3 gives 4.9999998 -> 4 (a double 5/3 gives 5).
    {0, 10, 6, {0, 1, 3, 4, 6, 8}, "downscale with float scale"},
    // sx = 1.4f; i = 5 gives 6.9999999 -> 6 (a double 1.4 gives 7).
    {0, 21, 15, {0, 1, 2, 4, 5, 6, 8, 9, 11, 12, 13, 15, 16, 18, 19}, "downscale 21 to 15"},
    // 1000 + 3·1.6666666f = 1004.9999998 in double -> 1004; a float sum would round to 1005.
    {1000, 1010, 6, {1000, 1001, 1003, 1004, 1006, 1008}, "offset summed in double"},
};

}  // namespace

TEST(ScaledCopyNearest, ColumnAndRowMappingFollowTheFormula) {
  for (const AxisCase& c : kAxisCases) {
    SCOPED_TRACE(c.why);
    const size_t n = static_cast<size_t>(c.dstLen);
    {  // along x
      const Image src = tagged(c.hi, 1);
      Image dst(c.dstLen, 1, 0);
      scaledCopyNearest(dst, dst.boundsRect(), src, makeRect(c.lo, 0, c.hi, 1));
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(dst.pixel(static_cast<int32_t>(i), 0), tag(c.expected[i], 0)) << "x " << i;
    }
    {  // along y
      const Image src = tagged(1, c.hi);
      Image dst(1, c.dstLen, 0);
      scaledCopyNearest(dst, dst.boundsRect(), src, makeRect(0, c.lo, 1, c.hi));
      for (size_t j = 0; j < n; ++j) EXPECT_EQ(dst.pixel(0, static_cast<int32_t>(j)), tag(0, c.expected[j])) << "y " << j;
    }
  }
}

TEST(ScaledCopyNearest, ReplacesAlphaAndLeavesTheRestOfTheDestination) {
  Image src(4, 4, 0x12345678u);  // a see-through source pixel replaces, it does not blend
  Image dst(6, 6, 0xFFFFFFFFu);
  scaledCopyNearest(dst, makeRect(1, 2, 3, 4), src, makeRect(0, 0, 4, 4));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 3 && y >= 2 && y < 4;
      EXPECT_EQ(dst.pixel(x, y), inside ? 0x12345678u : 0xFFFFFFFFu) << x << "," << y;
    }
}

TEST(ScaledCopyNearest, SourceOutsideThePictureFails) {
  const Image src = tagged(8, 6);
  const Rect bad[] = {
      makeRect(-1, 0, 4, 4), makeRect(0, -1, 4, 4), makeRect(0, 0, 9, 4), makeRect(0, 0, 4, 7),
      makeRect(-5, -5, 20, 20),
  };
  for (const Rect& r : bad) {
    Image dst(5, 5, 0xFF00FF00u);
    const Image before = dst;
    try {
      scaledCopyNearest(dst, dst.boundsRect(), src, r);
      ADD_FAILURE() << "no failure for " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    } catch (const OrvaneError& e) {
      EXPECT_EQ(std::string(e.what()), "Source rectangle is invalid");
    }
    EXPECT_EQ(dst, before);
  }
  // Touching the edges is allowed.
  Image dst(8, 6, 0);
  EXPECT_NO_THROW(scaledCopyNearest(dst, dst.boundsRect(), src, src.boundsRect()));
  EXPECT_EQ(dst, src);
}

TEST(ScaledCopyNearest, EmptyRectanglesCopyNothing) {
  const Image src = tagged(8, 6);
  struct Case {
    Rect s, d;
    const char* why;
  };
  const Case cases[] = {
      {makeRect(2, 2, 2, 5), makeRect(0, 0, 4, 4), "zero-width source"},
      {makeRect(2, 3, 5, 3), makeRect(0, 0, 4, 4), "zero-height source"},
      {makeRect(5, 5, 2, 2), makeRect(0, 0, 4, 4), "inverted source"},
      {makeRect(-9, -9, -9, 3), makeRect(0, 0, 4, 4), "empty source outside the picture"},
      {makeRect(0, 0, 4, 4), makeRect(2, 2, 2, 4), "zero-width destination"},
      {makeRect(0, 0, 4, 4), makeRect(3, 3, 1, 1), "inverted destination"},
      {makeRect(0, 0, 4, 4), makeRect(10, 0, 14, 4), "destination right of the picture"},
      {makeRect(0, 0, 4, 4), makeRect(-4, -4, 0, 0), "destination above and left of the picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Image dst(5, 5, 0xFF00FF00u);
    const Image before = dst;
    EXPECT_NO_THROW(scaledCopyNearest(dst, c.d, src, c.s));
    EXPECT_EQ(dst, before);
  }
  Image empty;  // a 0 x 0 destination picture
  EXPECT_NO_THROW(scaledCopyNearest(empty, makeRect(0, 0, 3, 3), src, src.boundsRect()));
  EXPECT_TRUE(empty.empty());
}

TEST(ScaledCopyNearest, ClippedDestinationKeepsTheWholeRectanglesMapping) {
  // 10 source columns onto 6 destination columns starting at x = -3: the
  // visible pixels are i = 3, 4, 5 of the full mapping {0,1,3,4,6,8}.
  const Image src = tagged(10, 10);
  Image dst(4, 4, 0);
  scaledCopyNearest(dst, makeRect(-3, -3, 3, 3), src, makeRect(0, 0, 10, 10));
  const int32_t visible[] = {4, 6, 8};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(dst.pixel(x, y), x < 3 && y < 3 ? tag(visible[x], visible[y]) : 0u) << x << "," << y;

  // A destination rectangle far larger than the 32-bit range would allow as a width.
  Image big(3, 2, 0);
  Image ref = big;
  const Rect huge = makeRect(INT32_MIN, -1, INT32_MAX, 2);
  scaledCopyNearest(big, huge, src, makeRect(2, 1, 9, 8));
  referenceCopy(ref, huge, src, makeRect(2, 1, 9, 8));
  EXPECT_EQ(big, ref);
}

TEST(ScaledCopyNearest, MatchesThePlainLoopOnRandomPictures) {
  std::mt19937 rng(20240611);
  auto between = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  for (int round = 0; round < 400; ++round) {
    const Image src = randomPicture(rng, between(1, 90), between(1, 60));
    const int32_t sl = between(0, src.width() - 1), st = between(0, src.height() - 1);
    const Rect s = makeRect(sl, st, between(sl + 1, src.width()), between(st + 1, src.height()));
    Image dst = randomPicture(rng, between(1, 80), between(1, 50));
    // Mostly inside, sometimes hanging over an edge, sometimes the same size.
    Rect d;
    if (round % 5 == 0) {
      d = makeRect(between(-5, 10), between(-5, 10), 0, 0);
      d.right = d.left + s.width();
      d.bottom = d.top + s.height();
    } else {
      d = makeRect(between(-20, dst.width()), between(-20, dst.height()), 0, 0);
      d.right = d.left + between(1, 120);
      d.bottom = d.top + between(1, 90);
    }
    Image ref = dst;
    scaledCopyNearest(dst, d, src, s);
    referenceCopy(ref, d, src, s);
    ASSERT_EQ(dst, ref) << "round " << round;
  }
}

TEST(ScaledCopyNearest, MatchesThePlainLoopAtFrameSizes) {
  // Wide rows, where runs of columns are copied as blocks: upscales, mild
  // downscales, steep ones (gathered pixel by pixel) and sources narrower
  // than a block's window.
  struct Case {
    int32_t sw, sh, dw, dh;
  };
  const Case cases[] = {{640, 48, 480, 36}, {640, 48, 378, 86}, {1920, 20, 378, 9}, {320, 24, 378, 86},
                        {100, 10, 33, 7},   {64, 8, 40, 8},     {31, 5, 97, 3},     {33, 4, 17, 4},
                        {300, 3, 299, 5},   {50, 6, 51, 6},     {640, 4, 300, 3}, {640, 4, 320, 2}};
  std::mt19937 rng(99);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    const Image src = randomPicture(rng, c.sw + 7, c.sh + 2);
    const Rect s = makeRect(3, 1, 3 + c.sw, 1 + c.sh);  // away from the picture's left edge
    Image dst = randomPicture(rng, c.dw, c.dh);
    Image ref = dst;
    scaledCopyNearest(dst, dst.boundsRect(), src, s);
    referenceCopy(ref, ref.boundsRect(), src, s);
    EXPECT_EQ(dst, ref);
    // The same rectangle from the picture's right edge, so a block window cannot reach past it.
    const Rect right = makeRect(src.width() - c.sw, 0, src.width(), c.sh);
    scaledCopyNearest(dst, dst.boundsRect(), src, right);
    referenceCopy(ref, ref.boundsRect(), src, right);
    EXPECT_EQ(dst, ref);
  }
}

TEST(ScaledCopyNearest, SourceAndDestinationMayBeTheSamePicture) {
  std::mt19937 rng(7);
  Image pic = randomPicture(rng, 20, 16);
  const Image original = pic;
  Image ref = pic;
  // Overlapping, upscaled: reading while writing in place would smear pixels.
  scaledCopyNearest(pic, makeRect(2, 1, 19, 15), pic, makeRect(0, 0, 10, 8));
  referenceCopy(ref, makeRect(2, 1, 19, 15), original, makeRect(0, 0, 10, 8));
  EXPECT_EQ(pic, ref);
}
