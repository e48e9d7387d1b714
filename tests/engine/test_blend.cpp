#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/Blend.h"
#include "engine/Hsl.h"

namespace {

// The table's X column written out plainly, one channel, integer division.
int refX(int mode, int f, int b) {
  switch (mode) {
    case 1: return (b * f) / 256;
    case 2: return 255 - ((255 - b) * (255 - f)) / 256;
    case 3: return b >= 128 ? 255 - ((255 - b) * (255 - f)) / 128 : (b * f) / 128;
    case 4: return f == 255 ? 255 : std::min(255, b * b / (255 - f));
    case 5: {
      const int m = (b * f) / 256;
      const int s = 255 - ((255 - b) * (255 - f)) / 256;
      return m + ((s - m) * b) / 256;  // s >= m, so truncation is the shift
    }
    case 6: return static_cast<int>(std::lround(std::sqrt(static_cast<double>(b * f))));
    case 7: return f >= 128 ? 255 - ((255 - f) * (255 - b)) / 128 : (b * f) / 128;
    case 8: return f == 255 ? 255 : std::min(255, 256 * b / (255 - f));
    case 9: return f == 0 ? 0 : std::max(0, 255 - 256 * (255 - b) / f);
    case 10: return std::max(f, b);
    case 11: return std::min(f, b);
    case 12: return std::min(255, f + b);
    case 13: return std::max(0, f + b - 256);
    case 14: return (f + b) / 2;
    case 15: return std::abs(b - f);
    case 16: return b + f - (b * f) / 128;
    case 17: return 255 - std::abs(255 - b - f);
    case 18: return b == 255 ? 255 : std::min(255, f * f / (255 - b));
    case 19: return b == 0 ? 0 : 255 - std::min(255, (255 - f) * (255 - f) / b);
    case 20: return f == 0 ? 0 : 255 - std::min(255, (255 - b) * (255 - b) / f);
    case 27: return f;
    default: ADD_FAILURE() << "no per-channel X for mode " << mode; return 0;
  }
}

int floorDivRef(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

int mix(int mode, int x, int f, int b, int c) {
  if (mode == 0) return (f * c + b * (256 - c)) / 256;
  if (mode == 18) return (x * c + b * (255 - c)) / 256;
  return b + floorDivRef((x - b) * c, 256);
}

Argb refBlend(int mode, Argb F, Argb B, uint8_t M) {
  const int c = static_cast<int>(alphaOf(F) * M / 256);
  if (c == 0 || mode < 0 || mode > 27) return B;
  int xr, xg, xb;
  const int fr = static_cast<int>(redOf(F)), fgc = static_cast<int>(greenOf(F)), fb = static_cast<int>(blueOf(F));
  const int br = static_cast<int>(redOf(B)), bgc = static_cast<int>(greenOf(B)), bb = static_cast<int>(blueOf(B));
  if (mode >= 24 && mode <= 26) {
    float fh, fs, fl, bh, bs, bl;
    rgbToHsl(F, fh, fs, fl);
    rgbToHsl(B, bh, bs, bl);
    const Argb X = mode == 24 ? hslToRgb(fh, bs, bl) : mode == 25 ? hslToRgb(bh, fs, bl) : hslToRgb(bh, bs, fl);
    xr = static_cast<int>(redOf(X)), xg = static_cast<int>(greenOf(X)), xb = static_cast<int>(blueOf(X));
  } else if (mode >= 21 && mode <= 23) {
    xr = mode == 21 ? fr : br;
    xg = mode == 22 ? fgc : bgc;
    xb = mode == 23 ? fb : bb;
  } else if (mode == 0) {
    xr = fr, xg = fgc, xb = fb;
  } else {
    xr = refX(mode, fr, br), xg = refX(mode, fgc, bgc), xb = refX(mode, fb, bb);
  }
  return (B & 0xFF000000u) | color32(static_cast<uint32_t>(mix(mode, xr, fr, br, c)),
                                     static_cast<uint32_t>(mix(mode, xg, fgc, bgc, c)),
                                     static_cast<uint32_t>(mix(mode, xb, fb, bb, c)), 0);
}

// Pixel k pairs f = k >> 8 with b = k & 255 in red, and other bijections of
// the same pair in green and blue, so each channel sees every (f, b) pair.
void everyPairRows(uint32_t fgAlpha, std::vector<Argb>& fg, std::vector<Argb>& bg) {
  fg.resize(65536);
  bg.resize(65536);
  for (uint32_t k = 0; k < 65536; ++k) {
    const uint32_t f = k >> 8, b = k & 255;
    fg[k] = color32(f, 255 - f, (f * 37 + 11) & 255, fgAlpha);
    bg[k] = color32(b, 255 - b, (b * 101 + 7) & 255, (k * 13) & 255);
  }
}

struct Weight {
  uint32_t fgAlpha;
  uint8_t master;
};
// c = 254, 128, 127, 60, 1 and two ways of getting 0.
const Weight kWeights[] = {{255, 255}, {255, 129}, {128, 255}, {200, 77}, {255, 2}, {1, 255}, {255, 0}};

}  // namespace

TEST(Blend, EveryModeMatchesThePlainFormulasOnEveryPair) {
  std::vector<Argb> fg, bg;
  for (const Weight& w : kWeights) {
    everyPairRows(w.fgAlpha, fg, bg);
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
      std::vector<Argb> out = bg;
      blendRow(mode, fg.data(), out.data(), static_cast<int>(out.size()), w.master);
      int bad = 0;
      for (size_t k = 0; k < out.size() && bad < 3; ++k) {
        const Argb want = refBlend(mode, fg[k], bg[k], w.master);
        if (out[k] != want) {
          ++bad;
          ADD_FAILURE() << "mode " << mode << " alpha " << w.fgAlpha << " M " << int(w.master) << std::hex
                        << " F " << fg[k] << " B " << bg[k] << " got " << out[k] << " want " << want;
        }
      }
    }
  }
}

TEST(Blend, RowsOfAnyLengthAndOffsetMatchPixelByPixel) {
  // Vectorised loops have a body and a tail: lengths around the vector widths,
  // starting off a vector boundary, on random pixels with random alphas.
  std::mt19937 rng(7);
  std::vector<Argb> fg(1100), bg(1100);
  for (auto& p : fg) p = rng();
  for (auto& p : bg) p = rng();
  const int lengths[] = {1, 3, 7, 15, 16, 17, 31, 33, 63, 64, 65, 255, 256, 257, 1000};
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    for (int len : lengths) {
      const uint8_t M = static_cast<uint8_t>(rng());
      std::vector<Argb> out = bg;
      blendRow(mode, fg.data() + 3, out.data() + 1, len, M);
      EXPECT_EQ(out[0], bg[0]) << "mode " << mode << " wrote before the row";
      EXPECT_EQ(out[static_cast<size_t>(len) + 1], bg[static_cast<size_t>(len) + 1]) << "mode " << mode
                                                                                     << " wrote past the row";
      for (int i = 0; i < len; ++i) {
        const size_t k = static_cast<size_t>(i);
        ASSERT_EQ(out[k + 1], refBlend(mode, fg[k + 3], bg[k + 1], M)) << "mode " << mode << " len " << len << " i " << i;
      }
    }
  }
}

TEST(Blend, StatedFigures) {
  struct Case {
    const char* what;
    int mode;
    Argb f, b;
    uint8_t m;
    Argb want;
  };
  const Case cases[] = {
      // c = (255 * 129) >> 8 = 128: (200*128 + 100*128) >> 8 = 150.
      {"normal at c=128", 0, color32(200, 200, 200), color32(100, 100, 100), 129, color32(150, 150, 150)},
      // Alpha 192 on an opaque pixel gives c = 191 (not 192): 255*191 >> 8 = 190, 255*65 >> 8 = 64.
      {"alpha 192 gives c=191", 0, color32(255, 0, 255), color32(0, 255, 0), 192, color32(190, 64, 190)},
      // Subtractive: X = 0 and X = 44; at c = 254 the floor lands exactly on X.
      {"subtractive 100+100", 13, color32(100, 100, 100), color32(100, 100, 100), 255, color32(0, 0, 0)},
      {"subtractive 200+100", 13, color32(200, 200, 200), color32(100, 100, 100), 255, color32(44, 44, 44)},
      // Negative differences round towards minus infinity: at c = 1 (M = 2) -1/256 -> -1;
      // at c = 254, -255*254/256 -> -254.
      {"floor of a tiny negative step", 11, color32(99, 99, 99), color32(100, 100, 100), 2, color32(99, 99, 99)},
      {"floor of a large negative step", 11, color32(0, 0, 0), color32(255, 255, 255), 255, color32(1, 1, 1)},
      // Positive differences still truncate: 1*1/256 -> 0.
      {"small positive step does nothing", 10, color32(101, 101, 101), color32(100, 100, 100), 2,
       color32(100, 100, 100)},
      // Glow: X = min(255, 40000 div 155) = 255, (255*254 + 100*1) >> 8 = 253; at b = 255 the
      // second formula gives 255*255 >> 8 = 254, so Glow darkens a white background slightly.
      {"glow formula", 18, color32(200, 200, 200), color32(100, 100, 100), 255, color32(253, 253, 253)},
      {"glow on white", 18, color32(10, 10, 10), color32(255, 255, 255), 255, color32(254, 254, 254)},
      // Single-channel modes touch only their channel.
      {"red", 21, color32(255, 255, 255), color32(0, 0, 0), 255, color32(253, 0, 0)},
      {"green", 22, color32(255, 255, 255), color32(0, 0, 0), 255, color32(0, 253, 0)},
      {"blue", 23, color32(255, 255, 255), color32(0, 0, 0), 255, color32(0, 0, 253)},
      // HSL modes, worked by hand at c = 254:
      // green's hue on red's saturation and lightness is pure green -> (1, 253, 0);
      {"hue", 24, color32(0, 255, 0), color32(255, 0, 0), 255, color32(1, 253, 0)},
      // grey's saturation 0 on red's hue and lightness 0.5 is grey 128 -> (128, 127, 127);
      {"saturation", 25, color32(128, 128, 128), color32(255, 0, 0), 255, color32(128, 127, 127)},
      // white's lightness 1 on red is white -> (255, 253, 253).
      {"lightness", 26, color32(255, 255, 255), color32(255, 0, 0), 255, color32(255, 253, 253)},
  };
  for (const Case& k : cases) EXPECT_EQ(blendPixel(k.mode, k.f, k.b, k.m), k.want) << k.what;
}

TEST(Blend, ZeroWeightAndUnknownModesLeaveTheBackground) {
  // c == 0 from a transparent sample or from master alpha 0 and 1 (255*1 >> 8 = 0);
  // Glow is the mode whose formula would otherwise change b at c == 0.
  const Argb B = 0x7F4080C0u;
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    EXPECT_EQ(blendPixel(mode, 0x00FFFFFFu, B, 255), B) << mode;
    EXPECT_EQ(blendPixel(mode, 0xFF123456u, B, 0), B) << mode;
    EXPECT_EQ(blendPixel(mode, 0xFF123456u, B, 1), B) << mode;
  }
  for (int mode : {-1, 28, 1000}) EXPECT_EQ(blendPixel(mode, 0xFF123456u, B, 255), B) << mode;
  blendRow(0, nullptr, nullptr, 5, 255);  // nothing to read or write
}

TEST(Blend, BackgroundAlphaNeverChanges) {
  std::mt19937 rng(3);
  for (int mode = 0; mode < kBlendModeCount; ++mode)
    for (int n = 0; n < 200; ++n) {
      const Argb B = rng();
      EXPECT_EQ(alphaOf(blendPixel(mode, rng() | 0xFF000000u, B, 255)), alphaOf(B)) << mode;
    }
}

TEST(Blend, TablesAndNames) {
  const BlendTable& sq = blendSqrtTable();
  for (int i = 0; i < 65536; ++i) {
    const double r = std::sqrt(static_cast<double>(i));
    ASSERT_EQ(sq[static_cast<size_t>(i)], static_cast<uint32_t>(std::floor(r + 0.5))) << i;
  }
  const BlendTable& map = customBlendMap();
  for (uint32_t f = 0; f < 256; ++f)
    for (uint32_t b = 0; b < 256; ++b) ASSERT_EQ(map[f * 256 + b], f) << f << "," << b;

  const char* const names[] = {"Normal",      "Multiply",    "Screen",       "Overlay",    "Reflect",
                               "Soft Light",  "Bright Light", "Hard Light",  "Color Dodge", "Color Burn",
                               "Lighten",     "Darken",      "Additive",     "Subtractive", "Average",
                               "Difference",  "Exclusion",   "Negation",     "Glow",       "Heat",
                               "Freeze",      "Red",         "Green",        "Blue",       "Hue",
                               "Saturation",  "Lightness",   "Custom BlendMap"};
  ASSERT_EQ(BlendModeNames.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(BlendModeNames[i], names[i]) << i;
}
