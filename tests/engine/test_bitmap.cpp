/*
 * Checks the engine's rounding helpers and 32-bit bitmap: half-to-even rounding that saturates,
 * floor division, sizing with clipped drawing, copies that leave change callbacks behind, and the
 * intensity weights.
 */
#include <gtest/gtest.h>

#include "engine/Bitmap32.h"
#include "engine/Rounding.h"

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double in;
    int32_t out;
  };
  // Ties go to the even integer on both signs, while values only just off a tie, such as 0.49999
  // or 2.5000001, round to the nearer one.
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {127.5, 128},
                        {126.5, 126}, {0.49999, 0}, {2.5000001, 3}, {-2.6, -3}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

TEST(Rounding, SaturatesInsteadOfOverflowing) {
  EXPECT_EQ(RoundHalfEven(1e12), INT32_MAX);
  EXPECT_EQ(RoundHalfEven(-1e12), INT32_MIN);
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
}

TEST(Rounding, FloorDivRoundsTowardsMinusInfinity) {
  // C++ division truncates, so -1 / 256 would give 0; FloorDiv gives -1, and -257 / 256 gives -2
  // rather than -1.
  EXPECT_EQ(FloorDiv(-1, 256), -1);
  EXPECT_EQ(FloorDiv(-256, 256), -1);
  EXPECT_EQ(FloorDiv(-257, 256), -2);
  EXPECT_EQ(FloorDiv(255, 256), 0);
  EXPECT_EQ(FloorDiv(512, 256), 2);
}

TEST(Bitmap32, SizeFillAndClippedDrawing) {
  TBitmap32 b(4, 3, clBlack32);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_FALSE(b.SetSize(4, 3));  // same size keeps pixels
  EXPECT_EQ(b.Pixel(3, 2), clBlack32);
  b.FillRect(-10, -10, 2, 2, clWhite32);
  EXPECT_EQ(b.Pixel(1, 1), clWhite32);
  EXPECT_EQ(b.Pixel(2, 1), clBlack32);
  b.HorzLine(3, 100, 2, 0xFF00FF00u);
  EXPECT_EQ(b.Pixel(3, 2), 0xFF00FF00u);
  b.VertLine(-1, 0, 2, 0xFF0000FFu);  // entirely outside: nothing
  EXPECT_EQ(b.PixelS(-1, 0), 0u);
  b.SetPixelS(99, 99, 1);  // dropped, not written
  EXPECT_TRUE(b.SetSize(0, 5));
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
}

TEST(Bitmap32, CopyKeepsPixelsButNotViewers) {
  TBitmap32 a(2, 2, 0xFF102030u);
  int notified = 0;
  a.OnChange = [&] { ++notified; };
  // The copy keeps the pixels but not OnChange, so Changed on b reaches no callback while a still
  // fires its own.
  TBitmap32 b = a;
  EXPECT_EQ(a, b);
  b.Changed();
  EXPECT_EQ(notified, 0);
  a.Changed();
  EXPECT_EQ(notified, 1);
}

TEST(Color32, IntensityWeights) {
  EXPECT_EQ(Intensity(Color32(255, 255, 255)), 255);
  EXPECT_EQ(Intensity(Color32(0, 0, 0)), 0);
  // The weights 61, 174 and 21 sum to 256, so white gives (256 × 255) >> 8 = 255 exactly.
  EXPECT_EQ(Intensity(Color32(255, 0, 0)), (61 * 255) >> 8);
  EXPECT_EQ(Intensity(Color32(0, 255, 0)), (174 * 255) >> 8);
  EXPECT_EQ(Intensity(Color32(0, 0, 255)), (21 * 255) >> 8);
  EXPECT_EQ(Intensity(0x00FFFFFFu), 255);  // alpha is ignored
}
