#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "engine/Bitmap32.h"
#include "engine/ColourTone.h"
#include "engine/Hsl.h"

namespace {

TBitmap32 RandomPicture(int32_t w, int32_t h, uint32_t seed) {
  TBitmap32 bmp(w, h);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < w * h; ++i) bmp.Bits()[i] = rng();
  return bmp;
}

// Every 24-bit colour once, with assorted alpha values that the passes must drop.
TBitmap32 AllColours() {
  TBitmap32 bmp(4096, 4096);
  for (uint32_t c = 0; c < (1u << 24); ++c) bmp.Bits()[c] = c | ((c * 37u) << 24);
  return bmp;
}

// The pass written the plain way: the per-pixel conversions and the three
// scalings, each stored as a float.
TColor32 ReferenceHSL(TColor32 c, int32_t luma, int32_t saturation, int32_t hue) {
  float h, s, l;
  RGBToHSL(c, h, s, l);
  l = static_cast<float>(luma * static_cast<double>(l) / 100.0);
  s = static_cast<float>(saturation * static_cast<double>(s) / 100.0);
  h = static_cast<float>((hue / 180.0) * h);
  return HSLToRGB(h, s, l, 255);
}

// Counts mismatches and reports the first few, so a fault shows its colour.
void ExpectPassMatchesReference(const TBitmap32& before, const TBitmap32& after, int32_t luma, int32_t saturation,
                                int32_t hue) {
  ASSERT_EQ(before.Width(), after.Width());
  ASSERT_EQ(before.Height(), after.Height());
  size_t bad = 0;
  const size_t n = static_cast<size_t>(before.Width()) * static_cast<size_t>(before.Height());
  for (size_t i = 0; i < n; ++i) {
    const TColor32 want = ReferenceHSL(before.Bits()[i], luma, saturation, hue);
    if (after.Bits()[i] != want && ++bad <= 5)
      ADD_FAILURE() << std::hex << "colour " << before.Bits()[i] << " gave " << after.Bits()[i] << ", want " << want
                    << std::dec << " (luma " << luma << ", saturation " << saturation << ", hue " << hue << ")";
  }
  EXPECT_EQ(bad, 0u);
}

TToneState ResetTone(int32_t brightness, int32_t contrast, int32_t gamma) {
  TToneState t;  // the order ResetEffects uses
  t.SetBrightness(brightness);
  t.SetContrast(contrast);
  t.SetGamma(gamma);
  return t;
}

}  // namespace

// ---------------------------------------------------------------- tone table

TEST(ToneTable, DefaultsGiveIdentity) {
  const TToneState t = ResetTone(0, 0, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t.ToneTable()[i], i) << i;
}

TEST(ToneTable, UniformTables) {
  struct Case {
    int32_t brightness, contrast, gamma;
    int expected;
  };
  const Case cases[] = {
      {0, -100, 0, 128},    // 0.5 * 255 = 127.5, even neighbour 128
      {100, 0, 0, 255},     // a full range up
      {-100, 0, 0, 0},      // a full range down
      {0, -100, 100, 128},  // no contrast left: gamma no longer matters
  };
  for (const auto& c : cases) {
    const TToneState t = ResetTone(c.brightness, c.contrast, c.gamma);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(t.ToneTable()[i], c.expected)
          << "B " << c.brightness << " C " << c.contrast << " G " << c.gamma << " entry " << i;
  }
}

TEST(ToneTable, Figures) {
  struct Case {
    int32_t brightness, contrast, gamma;
    int index;
    int expected;
  };
  const Case cases[] = {
      {50, 0, 0, 0, 128},
      {50, 0, 0, 128, 255},
      {0, 0, 100, 128, 0},  // exponent 10
      {0, 0, 100, 192, 15},
      {0, 0, 100, 255, 255},
      {0, 0, -100, 1, 147},  // exponent 0.1: 146.516...
      {0, 0, -100, 0, 0},
      {0, 50, 0, 0, 0},  // contrast clamps both ends
      {0, 50, 0, 255, 255},
      {0, 50, 0, 128, 128},
      // Entries that hang on x, p and v being stored as floats. Kept in
      // double throughout, the steps give 0, 5, 130, 26; in exact arithmetic
      // they give 0, 4, 130, 26.
      {0, 100, 0, 64, 1},
      {0, 100, 0, 66, 5},
      {50, 0, 0, 2, 129},
      {10, 0, 0, 1, 27},
  };
  for (const auto& c : cases) {
    const TToneState t = ResetTone(c.brightness, c.contrast, c.gamma);
    EXPECT_EQ(t.ToneTable()[c.index], c.expected)
        << "B " << c.brightness << " C " << c.contrast << " G " << c.gamma << " entry " << c.index;
  }
}

TEST(ToneTable, WorkingValuesAreFloats) {
  EXPECT_EQ(BrightnessWorkingValue(50), 0.5f);
  EXPECT_EQ(ContrastWorkingValue(-100), -1.0f);
  EXPECT_EQ(ContrastWorkingValue(7), 0.07f);
  EXPECT_EQ(GammaWorkingValue(0), 1.0f);
  EXPECT_EQ(GammaWorkingValue(100), 10.0f);
  EXPECT_EQ(GammaWorkingValue(-100), 0.1f);
  EXPECT_EQ(GammaWorkingValue(INT32_MIN), 0.0f);  // underflows to 0: p is then 1
}

TEST(ToneTable, EachSetterRebuildsFromAllThreeWorkingValues) {
  TToneState t;
  EXPECT_EQ(t.BrightnessValue(), 0.0f);
  EXPECT_EQ(t.ContrastValue(), 0.0f);
  EXPECT_EQ(t.GammaValue(), 0.0f);
  // On a new state g is still 0, so every p is 1 and every entry 255 until
  // Gamma is set.
  t.SetBrightness(0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.ToneTable()[i], 255) << i;
  t.SetContrast(-100);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.ToneTable()[i], 128) << i;
  t.SetGamma(0);
  EXPECT_EQ(t.ToneTable()[10], 128);
  t.SetContrast(0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.ToneTable()[i], i) << i;
  t.SetBrightness(50);
  EXPECT_EQ(t.Brightness(), 50);
  EXPECT_EQ(t.BrightnessValue(), 0.5f);
  EXPECT_EQ(t.ToneTable()[0], 128);
  t.SetGamma(100);  // keeps the brightness
  EXPECT_EQ(t.Gamma(), 100);
  EXPECT_EQ(t.ToneTable()[0], 128);
  EXPECT_EQ(t.ToneTable()[255], 255);
}

TEST(ToneTable, ExtremeSettingsStayInRange) {
  struct Case {
    int32_t brightness, contrast, gamma;
    int index, expected;
  };
  const Case cases[] = {
      {INT32_MAX, 0, 0, 0, 255},   {INT32_MIN, 0, 0, 255, 0},   {0, INT32_MAX, 0, 0, 0},
      {0, INT32_MAX, 0, 255, 255}, {0, INT32_MIN, 0, 0, 255},   {0, INT32_MIN, 0, 255, 0},
      {0, 0, INT32_MAX, 254, 0},   {0, 0, INT32_MAX, 255, 255}, {0, 0, INT32_MIN, 0, 255},
  };
  for (const auto& c : cases) {
    const TToneState t = ResetTone(c.brightness, c.contrast, c.gamma);
    EXPECT_EQ(t.ToneTable()[c.index], c.expected)
        << "B " << c.brightness << " C " << c.contrast << " G " << c.gamma << " entry " << c.index;
  }
}

TEST(TonePass, LooksUpEachChannelAndMakesOpaque) {
  const TToneState t = ResetTone(20, 30, -40);
  for (const auto& size : {std::pair{1, 1}, std::pair{17, 3}, std::pair{64, 33}}) {
    const TBitmap32 before = RandomPicture(size.first, size.second, 7u);
    TBitmap32 bmp = before;
    ApplyToneTable(bmp, t.ToneTable().data());
    for (int32_t i = 0; i < size.first * size.second; ++i) {
      const TColor32 c = before.Bits()[i];
      ASSERT_EQ(bmp.Bits()[i], Color32(t.ToneTable()[RedOf(c)], t.ToneTable()[GreenOf(c)], t.ToneTable()[BlueOf(c)]))
          << i;
    }
  }
  TBitmap32 empty;
  ApplyToneTable(empty, t.ToneTable().data());  // nothing to do, nothing touched
  EXPECT_TRUE(empty.Empty());
}

// ---------------------------------------------------------------- HSL conversions

TEST(HslConversion, ToHslFigures) {
  struct Case {
    TColor32 colour;
    double h, s, l;
  };
  const Case cases[] = {
      {Color32(255, 0, 0), 0.0, 1.0, 0.5},
      {Color32(0, 255, 0), 1.0 / 3.0, 1.0, 0.5},
      {Color32(0, 0, 255), 2.0 / 3.0, 1.0, 0.5},
      {Color32(255, 255, 0), 1.0 / 6.0, 1.0, 0.5},  // red and green tie: red's formula
      {Color32(255, 0, 255), 5.0 / 6.0, 1.0, 0.5},  // negative hue wraps
      {Color32(0, 0, 0), 0.0, 0.0, 0.0},
      {Color32(255, 255, 255), 0.0, 0.0, 1.0},
      {Color32(128, 128, 128), 0.0, 0.0, 128.0 / 255.0},
      {Color32(200, 100, 50), 1.0 / 18.0, 0.6, 125.0 / 255.0},
      {Color32(128, 0, 0), 0.0, 1.0, 64.0 / 255.0},
      {Color32(255, 128, 128), 0.0, 1.0, 191.5 / 255.0},  // L above a half: the other divisor
      {Color32(50, 100, 200), 0.6111111111, 0.6, 125.0 / 255.0},
      {0x00FF0000u, 0.0, 1.0, 0.5},  // alpha is ignored
  };
  for (const auto& c : cases) {
    float h = -1, s = -1, l = -1;
    RGBToHSL(c.colour, h, s, l);
    EXPECT_NEAR(h, c.h, 1e-6) << std::hex << c.colour;
    EXPECT_NEAR(s, c.s, 1e-6) << std::hex << c.colour;
    EXPECT_NEAR(l, c.l, 1e-6) << std::hex << c.colour;
    EXPECT_GE(h, 0.0f);
    EXPECT_LT(h, 1.0f);
  }
}

TEST(HslConversion, ToRgbFigures) {
  struct Case {
    float h, s, l;
    TColor32 expected;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, Color32(255, 0, 0)},
      {1.0f / 3.0f, 1.0f, 0.5f, Color32(0, 255, 0)},
      {2.0f / 3.0f, 1.0f, 0.5f, Color32(0, 0, 255)},
      {0.5f, 1.0f, 0.5f, Color32(0, 255, 255)},
      {1.0f, 1.0f, 0.5f, Color32(255, 0, 0)},     // hue wraps at 1
      {-0.5f, 1.0f, 0.5f, Color32(0, 255, 255)},  // and below 0
      {2.5f, 1.0f, 0.5f, Color32(0, 255, 255)},
      {0.3f, 0.0f, 0.5f, Color32(128, 128, 128)},  // 127.5: even neighbour
      {0.0f, 0.0f, 0.25f, Color32(64, 64, 64)},
      {0.0f, 0.0f, 3.0f, Color32(255, 255, 255)},  // clamped
      {0.0f, 0.0f, -1.0f, Color32(0, 0, 0)},
      {0.0f, 1.0f, 0.25f, Color32(128, 0, 0)},      // L below a half
      {0.0f, 1.0f, 0.75f, Color32(255, 128, 128)},  // and above
      {0.0f, 5.0f, 0.5f, Color32(255, 0, 0)},       // oversaturated: clamped
  };
  for (const auto& c : cases) EXPECT_EQ(HSLToRGB(c.h, c.s, c.l), c.expected) << c.h << " " << c.s << " " << c.l;
  EXPECT_EQ(HSLToRGB(0.0f, 1.0f, 0.5f, 0x12), 0x12FF0000u);
}

TEST(HslConversion, RoundTripOfEveryColour) {
  size_t changed = 0;
  uint32_t worst = 0;
  for (uint32_t c = 0; c < (1u << 24); ++c) {
    const TColor32 in = c | 0xFF000000u;
    float h, s, l;
    RGBToHSL(in, h, s, l);
    const TColor32 out = HSLToRGB(h, s, l);
    if (out == in) continue;
    ++changed;
    const uint32_t d = std::max({static_cast<uint32_t>(std::abs(int(RedOf(out)) - int(RedOf(in)))),
                                 static_cast<uint32_t>(std::abs(int(GreenOf(out)) - int(GreenOf(in)))),
                                 static_cast<uint32_t>(std::abs(int(BlueOf(out)) - int(BlueOf(in))))});
    worst = std::max(worst, d);
  }
  RecordProperty("changed_colours", static_cast<int>(changed));
  RecordProperty("largest_step", static_cast<int>(worst));
  // Single precision carries enough bits that every colour comes back exactly.
  EXPECT_EQ(changed, 0u) << "largest change " << worst;
}

// ---------------------------------------------------------------- HSL pass

TEST(HslPass, Figures) {
  struct Case {
    TColor32 in;
    int32_t luma, saturation, hue;
    TColor32 expected;
  };
  const Case cases[] = {
      {Color32(255, 0, 0), 100, 100, 180, Color32(255, 0, 0)},
      {Color32(255, 0, 0), 50, 100, 180, Color32(128, 0, 0)},
      {Color32(255, 0, 0), 100, 0, 180, Color32(128, 128, 128)},
      {Color32(255, 0, 0), 0, 100, 180, Color32(0, 0, 0)},
      {Color32(0, 255, 0), 100, 100, 0, Color32(255, 0, 0)},  // hue 0 turns colours red
      {Color32(0, 0, 255), 100, 100, 0, Color32(255, 0, 0)},
      {Color32(0, 255, 0), 100, 100, 360, Color32(0, 0, 255)},  // 1/3 doubled
      {Color32(0, 0, 255), 100, 100, 360, Color32(0, 255, 0)},  // 2/3 doubled wraps to 1/3
      {Color32(255, 255, 0), 100, 100, 360, Color32(0, 255, 0)},
      {Color32(90, 90, 90), 100, 100, 0, Color32(90, 90, 90)},  // grey has no hue to scale
      {Color32(90, 90, 90), 200, 100, 180, Color32(180, 180, 180)},
      {Color32(200, 200, 200), 200, 100, 180, Color32(255, 255, 255)},
      {0x00123456u, 100, 100, 180, 0xFF123456u},  // alpha becomes 255
  };
  for (const auto& c : cases) {
    TBitmap32 bmp(3, 2, c.in);
    ApplyHSL(bmp, bmp, c.luma, c.saturation, c.hue);
    for (int32_t i = 0; i < 6; ++i)
      ASSERT_EQ(bmp.Bits()[i], c.expected)
          << std::hex << c.in << std::dec << " luma " << c.luma << " saturation " << c.saturation << " hue " << c.hue;
  }
}

// The fast pass against the plain per-pixel conversions on every colour.
TEST(HslPass, EveryColourMatchesThePerPixelConversions) {
  const TBitmap32 all = AllColours();
  for (const auto& setting : {std::array{100, 100, 180}, std::array{63, 41, 97}}) {
    TBitmap32 bmp = all;
    ApplyHSL(bmp, bmp, setting[0], setting[1], setting[2]);
    ExpectPassMatchesReference(all, bmp, setting[0], setting[1], setting[2]);
    if (setting[0] == 100 && setting[1] == 100 && setting[2] == 180) {
      for (size_t i = 0; i < (1u << 24); ++i)
        ASSERT_EQ(bmp.Bits()[i], all.Bits()[i] | 0xFF000000u) << "defaults must keep every colour";
    }
  }
}

TEST(HslPass, RandomPicturesMatchThePerPixelConversions) {
  const int32_t settings[][3] = {
      {50, 100, 180},
      {100, 0, 180},
      {100, 100, 0},
      {100, 100, 360},
      {0, 0, 0},
      {100, 50, 90},
      {25, 75, 270},
      {150, 150, 200},
      {1000, 300, 720},
      {-50, -30, -90},
      {100, -100, 180},
      {INT32_MAX, INT32_MAX, INT32_MAX},
      {INT32_MIN, INT32_MIN, INT32_MIN},
  };
  // Small pictures are converted pixel by pixel, large ones through a table
  // of what the largest and smallest channel decide; sizes are not multiples
  // of any block.
  for (const auto& size : {std::pair{251, 67}, std::pair{641, 239}}) {
    const TBitmap32 before = RandomPicture(size.first, size.second, 12345u);
    for (const auto& s : settings) {
      TBitmap32 bmp = before;
      ApplyHSL(bmp, bmp, s[0], s[1], s[2]);
      ExpectPassMatchesReference(before, bmp, s[0], s[1], s[2]);
    }
  }
}

TEST(HslPass, SeparateDestinationAndSizeMismatch) {
  const TBitmap32 src = RandomPicture(19, 11, 99u);
  const TBitmap32 srcCopy = src;
  TBitmap32 dst(19, 11, 0x01020304u);
  ApplyHSL(src, dst, 70, 80, 150);
  EXPECT_EQ(src, srcCopy);
  ExpectPassMatchesReference(src, dst, 70, 80, 150);

  TBitmap32 inPlace = src;
  ApplyHSL(inPlace, inPlace, 70, 80, 150);
  EXPECT_EQ(inPlace, dst);

  for (const auto& size : {std::pair{18, 11}, std::pair{19, 12}, std::pair{0, 0}}) {
    TBitmap32 other(size.first, size.second, 0x01020304u);
    const TBitmap32 otherCopy = other;
    ApplyHSL(src, other, 70, 80, 150);
    EXPECT_EQ(other, otherCopy) << size.first << "x" << size.second;
  }
  TBitmap32 empty;
  ApplyHSL(empty, empty, 50, 50, 50);
  EXPECT_TRUE(empty.Empty());
}
