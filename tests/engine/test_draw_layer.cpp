#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <random>

#include "engine/Blend.h"
#include "engine/DrawLayer.h"

namespace {

Image randomBitmap(int w, int h, std::mt19937& rng) {
  Image b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel(x, y, rng());
  return b;
}

// One channel of the bilinear mix, as DrawLayer.h states it.
uint32_t mixChannel(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx, uint32_t wy) {
  const uint32_t top = (p00 * (256 - wx) + p01 * wx + 128) >> 8;
  const uint32_t bottom = (p10 * (256 - wx) + p11 * wx + 128) >> 8;
  return (top * (256 - wy) + bottom * wy + 128) >> 8;
}

Argb refBilinear(Argb p00, Argb p01, Argb p10, Argb p11, uint32_t wx, uint32_t wy) {
  Argb out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto ch = [shift](Argb p) { return (p >> shift) & 0xFFu; };
    out |= mixChannel(ch(p00), ch(p01), ch(p10), ch(p11), wx, wy) << shift;
  }
  return out;
}

// The plain per-pixel loop: map every view pixel's centre back into the layer
// with the stated fixed-point rules, test coverage, sample, blend.
void refDrawLayer(Image& view, const Image& layer, int x0, int y0, float deg, int mode, uint8_t M) {
  if (view.empty() || layer.empty() || mode < 0 || mode >= kBlendModeCount || !std::isfinite(deg)) return;
  const int64_t one = int64_t{1} << 24;
  int64_t cq, sq;  // cos and sin in 2^-23
  if (std::fmod(deg, 90.0f) == 0.0f) {
    const int q = ((static_cast<int>(std::fmod(deg / 90.0, 4.0)) % 4) + 4) % 4;
    cq = (q == 0 ? 1 : q == 2 ? -1 : 0) * one / 2;
    sq = (q == 1 ? 1 : q == 3 ? -1 : 0) * one / 2;
  } else {
    const float a = static_cast<float>(deg * std::numbers::pi / 180.0);
    cq = std::llround(std::cos(static_cast<double>(a)) * (one / 2));
    sq = std::llround(std::sin(static_cast<double>(a)) * (one / 2));
  }
  const int64_t W = layer.width(), H = layer.height(), cx = W / 2, cy = H / 2;
  for (int j = 0; j < view.height(); ++j)
    for (int i = 0; i < view.width(); ++i) {
      const int64_t du = 2 * (int64_t{i} - x0 - cx) + 1;
      const int64_t dv = 2 * (int64_t{j} - y0 - cy) + 1;
      const int64_t xs = cx * one + du * cq - dv * sq;
      const int64_t ys = cy * one + du * sq + dv * cq;
      if (xs < 0 || ys < 0 || xs >= W * one || ys >= H * one) continue;
      const int64_t sx = xs - one / 2, sy = ys - one / 2;
      const int64_t ix = sx >> 24, iy = sy >> 24;
      auto px = [&](int64_t x, int64_t y) {
        return layer.pixel(static_cast<int>(std::clamp<int64_t>(x, 0, W - 1)),
                           static_cast<int>(std::clamp<int64_t>(y, 0, H - 1)));
      };
      const auto wx = static_cast<uint32_t>((sx >> 16) & 255), wy = static_cast<uint32_t>((sy >> 16) & 255);
      const Argb F = refBilinear(px(ix, iy), px(ix + 1, iy), px(ix, iy + 1), px(ix + 1, iy + 1), wx, wy);
      view.setPixel(i, j, blendPixel(mode, F, view.pixel(i, j), M));
    }
}

Image mirrored(const Image& b) {
  Image out(b.width(), b.height());
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) out.setPixel(b.width() - 1 - x, b.height() - 1 - y, b.pixel(x, y));
  return out;
}

}  // namespace

TEST(DrawLayer, BilinearMixMatchesTheChannelFormula) {
  struct Case {
    Argb p00, p01, p10, p11;
    uint32_t wx, wy;
    Argb want;
  };
  const Case cases[] = {
      {0x11223344u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0x11223344u},  // zero weights: the pixel itself
      {0x00000000u, 0xFFFFFFFFu, 0x00000000u, 0xFFFFFFFFu, 128, 0, 0x80808080u},  // (255*128 + 128) >> 8
      {0x00000000u, 0x00000000u, 0xFF00FF00u, 0xFF00FF00u, 0, 64, 0x40004000u},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 255, 255, 0xFFFFFFFFu},  // flat stays flat
  };
  for (const Case& c : cases) EXPECT_EQ(bilinearMix(c.p00, c.p01, c.p10, c.p11, c.wx, c.wy), c.want);
  // The packed two-channels-per-word arithmetic against the plain channel formula.
  std::mt19937 rng(11);
  for (int n = 0; n < 20000; ++n) {
    const Argb p[4] = {static_cast<Argb>(rng()), static_cast<Argb>(rng()), static_cast<Argb>(rng()),
                          static_cast<Argb>(rng())};
    const uint32_t wx = rng() & 255, wy = rng() & 255;
    ASSERT_EQ(bilinearMix(p[0], p[1], p[2], p[3], wx, wy), refBilinear(p[0], p[1], p[2], p[3], wx, wy));
  }
}

TEST(DrawLayer, AngleZeroBlendsTheOverlapOnlyAndClips) {
  std::mt19937 rng(5);
  const Image layer = randomBitmap(7, 5, rng);
  const Image base = randomBitmap(20, 16, rng);
  struct Pos {
    int x0, y0;
  };
  const Pos positions[] = {{3, 4},   {0, 0},   {13, 11}, {-3, 2},  {15, -2}, {-6, -4}, {19, 15},
                           {-7, 0},  {20, 3},  {2, -5},  {4, 16},  {INT_MAX, 0}, {INT_MIN, INT_MIN},
                           {0, INT_MAX - 2}, {INT_MIN + 1, 3}};
  for (const Pos& p : positions)
    for (int mode : {0, 1, 24}) {
      Image got = base;
      drawLayer(got, layer, p.x0, p.y0, 0.0f, mode, 200);
      // Expected: blendRow of each overlapping layer row segment into the view.
      Image want = base;
      for (int y = 0; y < layer.height(); ++y) {
        const int64_t vy = int64_t{p.y0} + y;
        if (vy < 0 || vy >= want.height()) continue;
        const int64_t lo = std::max<int64_t>(0, p.x0), hi = std::min<int64_t>(want.width(), int64_t{p.x0} + layer.width());
        if (lo >= hi) continue;
        blendRow(mode, layer.scanLine(y) + (lo - p.x0), want.scanLine(static_cast<int>(vy)) + lo,
                 static_cast<int>(hi - lo), 200);
      }
      EXPECT_TRUE(got == want) << "at " << p.x0 << "," << p.y0 << " mode " << mode;
    }
}

TEST(DrawLayer, QuarterTurnIsCounterClockwiseAboutTheCentre) {
  // 6 x 4 layer, centre (3, 2), at (10, 10). A quarter turn counter-clockwise
  // takes layer pixel (x, y) to view pixel (10 + 3 - 2 + y, 10 + 2 + 3 - 1 - x):
  // the top-right corner (5, 0) goes to the top-left of the turned picture (11, 9),
  // the bottom-left (0, 3) to its bottom-right (14, 14).
  Image layer(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) layer.setPixel(x, y, color32(static_cast<uint32_t>(x * 40), static_cast<uint32_t>(y * 60), 7));
  const Argb bg = 0xFF000000u;
  Image view(30, 30, bg);
  drawLayer(view, layer, 10, 10, 90.0f, 0, 255);
  Image want(30, 30, bg);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) want.setPixel(11 + y, 14 - x, blendPixel(0, layer.pixel(x, y), bg, 255));
  EXPECT_TRUE(view == want);
  EXPECT_EQ(view.pixel(11, 9), blendPixel(0, layer.pixel(5, 0), bg, 255));
  EXPECT_EQ(view.pixel(14, 14), blendPixel(0, layer.pixel(0, 3), bg, 255));
  // -90 and 270 are the same turn the other way.
  Image a(30, 30, bg), b(30, 30, bg);
  drawLayer(a, layer, 10, 10, -90.0f, 0, 255);
  drawLayer(b, layer, 10, 10, 270.0f, 0, 255);
  EXPECT_TRUE(a == b);
  // Clockwise, the top-right corner (5, 0) goes to the bottom-right (14, 14).
  EXPECT_EQ(a.pixel(14, 14), blendPixel(0, layer.pixel(5, 0), bg, 255));
}

TEST(DrawLayer, HalfTurnEqualsBothFlips) {
  // For even sizes the half turn maps the frame onto itself; for odd sizes the
  // turning point W div 2 sits half a pixel left of (and above) the middle, so
  // the flipped picture lands one pixel further left and up.
  std::mt19937 rng(9);
  struct Case {
    int w, h, shift;
  };
  const Case cases[] = {{8, 6, 0}, {2, 2, 0}, {7, 5, 1}, {1, 1, 1}};
  for (const Case& c : cases) {
    const Image layer = randomBitmap(c.w, c.h, rng);
    const Image base = randomBitmap(16, 16, rng);
    Image turned = base, flipped = base;
    drawLayer(turned, layer, 4, 5, 180.0f, 1, 230);
    drawLayer(flipped, mirrored(layer), 4 - c.shift, 5 - c.shift, 0.0f, 1, 230);
    EXPECT_TRUE(turned == flipped) << c.w << "x" << c.h;
  }
}

TEST(DrawLayer, EveryPathMatchesThePlainPerPixelLoop) {
  // Quarter turns take whole-pixel paths, other angles the bilinear one; all
  // must give exactly what the per-pixel loop gives, including at the edges.
  std::mt19937 rng(1234);
  const float angles[] = {0.0f, 90.0f, 180.0f, 270.0f, -90.0f, 360.0f, 450.0f, -720.0f,
                          30.0f, -45.0f, 12.5f, 179.9f, 0.001f, 1e-9f, 3600.5f, -1e6f};
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{7, 5}, {8, 6}, {1, 1}, {1, 9}, {13, 2}};
  struct Pos {
    int x0, y0;
  };
  const Pos positions[] = {{5, 4}, {-4, 3}, {14, 13}, {-20, -20}};
  for (float deg : angles)
    for (const Size& s : sizes)
      for (const Pos& p : positions) {
        const Image layer = randomBitmap(s.w, s.h, rng);
        const Image base = randomBitmap(19, 17, rng);
        const int mode = static_cast<int>(rng() % kBlendModeCount);
        const auto M = static_cast<uint8_t>(rng());
        Image got = base, want = base;
        drawLayer(got, layer, p.x0, p.y0, deg, mode, M);
        refDrawLayer(want, layer, p.x0, p.y0, deg, mode, M);
        EXPECT_TRUE(got == want) << deg << " deg, " << s.w << "x" << s.h << " at " << p.x0 << "," << p.y0
                                 << " mode " << mode;
      }
}

TEST(DrawLayer, PicturesSpanningManyTilesMatchThePlainLoop) {
  // Turned layers are drawn tile by tile; pictures much larger than a tile,
  // placed off the origin and partly outside, must still match pixel for pixel.
  std::mt19937 rng(77);
  const float angles[] = {30.0f, 90.0f, 270.0f, 180.0f, -135.25f, 7.0f};
  for (float deg : angles) {
    const Image layer = randomBitmap(181, 97, rng);
    const Image base = randomBitmap(230, 150, rng);
    Image got = base, want = base;
    drawLayer(got, layer, 41, -13, deg, 1, 201);
    refDrawLayer(want, layer, 41, -13, deg, 1, 201);
    EXPECT_TRUE(got == want) << deg;
  }
}

TEST(DrawLayer, RotatedFlatSquareCoversTheTurnedShape) {
  // A flat opaque 20 x 20 square at 45 degrees is a diamond about (x0+10, y0+10)
  // with half-diagonal 14.14: pixels whose centres lie inside take the colour,
  // pixels outside stay. A flat picture samples flat, whatever the weights.
  // Centre distances |dx| + |dy| are whole numbers here, so "inside" is
  // distance <= 14, and 4 * (14 + 13 + ... + 1) = 420 centres qualify.
  const Argb colour = 0xFF3070B0u, bg = 0xFF000000u;
  const Image layer(20, 20, colour);
  Image view(40, 40, bg);
  drawLayer(view, layer, 10, 10, 45.0f, 0, 255);
  const Argb drawn = blendPixel(0, colour, bg, 255);
  int covered = 0;
  for (int j = 0; j < 40; ++j)
    for (int i = 0; i < 40; ++i) {
      const Argb p = view.pixel(i, j);
      ASSERT_TRUE(p == drawn || p == bg) << i << "," << j;
      covered += p == drawn;
      const double dist = std::abs(i + 0.5 - 20.0) + std::abs(j + 0.5 - 20.0);
      EXPECT_EQ(p, dist <= 14.0 ? drawn : bg) << i << "," << j;
    }
  EXPECT_EQ(covered, 420);
  EXPECT_EQ(view.pixel(10, 10), bg) << "the frame's corner is outside the turned square";
  EXPECT_EQ(view.pixel(20, 7), drawn) << "the turned square reaches above the frame";
}

TEST(DrawLayer, DegenerateInputsDrawNothing) {
  std::mt19937 rng(2);
  const Image layer = randomBitmap(5, 5, rng);
  const Image base = randomBitmap(8, 8, rng);
  struct Case {
    const char* what;
    float deg;
    int mode;
  };
  const Case cases[] = {{"mode -1", 0.0f, -1},   {"mode 28", 30.0f, 28},     {"NaN angle", NAN, 0},
                        {"infinite angle", INFINITY, 0}, {"-infinite angle", -INFINITY, 1}};
  for (const Case& c : cases) {
    Image view = base;
    drawLayer(view, layer, 1, 1, c.deg, c.mode, 255);
    EXPECT_TRUE(view == base) << c.what;
  }
  Image view = base;
  drawLayer(view, Image(), 0, 0, 0.0f, 0, 255);
  drawLayer(view, Image(0, 7), 0, 0, 30.0f, 0, 255);
  EXPECT_TRUE(view == base);
  Image empty;
  drawLayer(empty, layer, 0, 0, 30.0f, 0, 255);
  EXPECT_TRUE(empty.empty());
}

TEST(DrawLayer, FarAwayAndLongLayersStayInBounds) {
  // Huge offsets and a layer far longer than the view, at angles that send it
  // across or beside the view: only the view's own pixels may be touched
  // (the sanitizer build checks the accesses), and the result is the per-pixel one.
  std::mt19937 rng(8);
  const Image longLayer = randomBitmap(3000, 3, rng);
  const Image base = randomBitmap(32, 24, rng);
  struct Case {
    int x0, y0;
    float deg;
  };
  const Case cases[] = {{-1500, 10, 0.0f},  {-1500, 10, 90.0f},  {-1500, 10, 33.0f}, {-1490, 0, 179.0f},
                        {INT_MAX, INT_MAX, 30.0f}, {INT_MIN, INT_MIN, 210.0f}, {INT_MIN, 0, 90.0f},
                        {INT_MAX - 10, -5, 270.0f}};
  for (const Case& c : cases) {
    Image got = base, want = base;
    drawLayer(got, longLayer, c.x0, c.y0, c.deg, 0, 255);
    refDrawLayer(want, longLayer, c.x0, c.y0, c.deg, 0, 255);
    EXPECT_TRUE(got == want) << c.x0 << "," << c.y0 << " " << c.deg;
  }
}
