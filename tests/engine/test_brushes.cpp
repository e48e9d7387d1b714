#include <gtest/gtest.h>

#include <vector>

#include "engine/Brushes.h"
#include "engine/Filters.h"

namespace {

struct ProfileRow {
  int pair;
  int size;
  std::vector<uint32_t> middle;  // alpha from the left edge to the centre
};

const ProfileRow kProfiles[] = {
    {0, 16, {28, 52, 83, 118, 153, 184, 206, 217, 217}},
    {1, 32, {24, 34, 46, 60, 75, 92, 109, 127, 145, 162, 177, 191, 202, 210, 217, 220, 220}},
    {2, 48, {26, 30, 36, 44, 53, 63, 73, 84, 94, 105, 118, 129, 141, 152, 163, 173, 183, 191, 199, 206, 211, 215, 217,
             218, 218}},
    {3, 32, {14, 22, 31, 42, 54, 66, 78, 90, 100, 109, 117, 124, 130, 134, 137, 138, 139}},
};

}  // namespace

TEST(Brushes, EachPairIsASoftDotWithTheTabledMiddleRow) {
  for (const ProfileRow& row : kProfiles) {
    SCOPED_TRACE(row.pair);
    const Image paint = makeBrush(row.pair, false);
    const Image eraser = makeBrush(row.pair, true);
    ASSERT_EQ(paint.width(), row.size);
    ASSERT_EQ(paint.height(), row.size);
    ASSERT_EQ(eraser.width(), row.size);
    const int s = row.size;
    const int n = static_cast<int>(row.middle.size());
    // The first three dots are centred between the two middle pixels, the
    // faint one on pixel 16: its table ends in a single peak.
    const bool between = row.middle[n - 1] == row.middle[n - 2];
    const int mid = s / 2;
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(alphaOf(paint.pixel(k, mid)), row.middle[k]) << "x " << k;
      // Columns are the rows turned: the dot is round.
      EXPECT_EQ(alphaOf(paint.pixel(mid, k)), row.middle[k]) << "y " << k;
    }
    for (int k = 0; k < n; ++k) {
      const int mirrored = between ? s - 1 - k : 2 * mid - k;
      if (mirrored < s) EXPECT_EQ(alphaOf(paint.pixel(mirrored, mid)), row.middle[k]) << "mirrored x " << k;
    }
    if (between) EXPECT_EQ(alphaOf(paint.pixel(mid - 1, mid - 1)), row.middle.back());
    EXPECT_EQ(alphaOf(paint.pixel(mid, mid)), row.middle.back()) << "the peak";
    for (auto [x, y] : {std::pair{0, 0}, {s - 1, 0}, {0, s - 1}, {s - 1, s - 1}}) {
      const uint32_t corner = alphaOf(paint.pixel(x, y));
      EXPECT_GE(corner, 1u);
      EXPECT_LE(corner, 4u);
    }
    // Same alpha everywhere; white paint, black eraser.
    for (int y = 0; y < s; ++y) {
      for (int x = 0; x < s; ++x) {
        ASSERT_EQ(paint.pixel(x, y) & 0x00FFFFFFu, 0x00FFFFFFu);
        ASSERT_EQ(eraser.pixel(x, y) & 0x00FFFFFFu, 0u);
        ASSERT_EQ(alphaOf(paint.pixel(x, y)), alphaOf(eraser.pixel(x, y)));
      }
    }
  }
  EXPECT_TRUE(makeBrush(4, false).empty());
  EXPECT_TRUE(makeBrush(-1, true).empty());
}

TEST(Brushes, OriginAndPreviewScaleTheViewPointIntoTheMask) {
  struct Case {
    int x, y, maskW, maskH, viewW, viewH, brush;
    Point origin;
    Rect preview;
  };
  const Case cases[] = {
      // A 48 x 48 mask over 288 x 288 view pixels: 6 view pixels a mask pixel.
      {144, 144, 48, 48, 288, 288, 16, {16, 16}, {96, 96, 192, 192}},
      {0, 0, 48, 48, 288, 288, 16, {-8, -8}, {-48, -48, 48, 48}},
      // 3 x 48 / 288 = 0.5 rounds to the even 0; 9 x 48 / 288 = 1.5 to 2.
      {3, 9, 48, 48, 288, 288, 32, {-16, -14}, {-93, -87, 99, 105}},
      // A mask larger than the view: 2 mask pixels a view pixel.
      {50, 10, 200, 100, 100, 50, 48, {76, -4}, {38, -2, 62, 22}},
      // No view size: the point itself.
      {7, 5, 48, 48, 0, 0, 16, {-1, -3}, {-1, -3, 15, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " brush " << c.brush);
    EXPECT_EQ(brushOrigin(c.x, c.y, c.maskW, c.maskH, c.viewW, c.viewH, c.brush, c.brush), c.origin);
    EXPECT_EQ(brushPreviewRect(c.x, c.y, c.maskW, c.maskH, c.viewW, c.viewH, c.brush, c.brush), c.preview);
  }
}

TEST(Brushes, StampBlendsByTheBrushAlphaClippedToTheMask) {
  const Image brush = makeBrush(0, false);
  Image mask(48, 48, color32(0, 0, 0));
  const Rect touched = stampBrush(mask, brush, Point{16, 16});
  EXPECT_EQ(touched, (Rect{16, 16, 32, 32}));
  // White over black by the brush's alpha a: (255 * c) >> 8 with c = (a * 255) >> 8.
  const uint32_t a = alphaOf(brush.pixel(8, 8));
  const uint32_t c = (a * 255) >> 8;
  EXPECT_EQ(mask.pixel(24, 24), color32((255 * c) >> 8, (255 * c) >> 8, (255 * c) >> 8));
  EXPECT_EQ(mask.pixel(15, 24), color32(0, 0, 0));
  EXPECT_EQ(mask.pixel(32, 24), color32(0, 0, 0));

  // Half outside: only the inside part is drawn, and reported.
  Image corner(20, 20, color32(0, 0, 0));
  EXPECT_EQ(stampBrush(corner, brush, Point{-8, 12}), (Rect{0, 12, 8, 20}));
  EXPECT_NE(corner.pixel(0, 19), color32(0, 0, 0));
  EXPECT_EQ(corner.pixel(8, 19), color32(0, 0, 0));
  // Wholly outside: nothing.
  const Image before = corner;
  EXPECT_TRUE(stampBrush(corner, brush, Point{20, 0}).isEmpty());
  EXPECT_TRUE(stampBrush(corner, brush, Point{-16, -16}).isEmpty());
  EXPECT_EQ(corner, before);

  // The eraser takes white back towards black; the mask stays opaque.
  Image white(16, 16, color32(255, 255, 255));
  stampBrush(white, makeBrush(0, true), Point{0, 0});
  EXPECT_LT(redOf(white.pixel(8, 8)), 60u);
  EXPECT_EQ(alphaOf(white.pixel(8, 8)), 255u);
}
