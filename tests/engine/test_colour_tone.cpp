/*
 * Tests the tone table built from brightness, contrast and gamma, the pass that looks each channel
 * up in it, the RGB and HSL conversions, and the HSL pass that scales lightness, saturation and
 * hue. Expected results come from plain code: referenceHsl repeats the conversion per pixel with
 * float scalings, and expectPassMatchesReference compares a whole picture against it. Tone cases
 * are built through resetTone, because each setter rebuilds the table from all three working
 * values. Several tests sweep all 2^24 colours, held in one 4096 x 4096 image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "engine/Image.h"
#include "engine/ColourTone.h"
#include "engine/Hsl.h"

namespace {

// Every pixel, alpha included, is an mt19937 word, so a given seed yields the same picture on
// every run.
Image randomPicture(int32_t w, int32_t h, uint32_t seed) {
  Image bmp(w, h);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < w * h; ++i) bmp.bits()[i] = rng();
  return bmp;
}

// Every 24-bit colour once, with assorted alpha values that the passes must drop.
Image allColours() {
  // 4096 × 4096 is exactly 2^24 pixels, so pixel c holds colour c and each 24-bit colour appears
  // once.
  Image bmp(4096, 4096);
  // The top byte is the low byte of c × 37, so alpha varies from colour to colour; for example, c
  // = 1 gets alpha 37.
  for (uint32_t c = 0; c < (1u << 24); ++c) bmp.bits()[c] = c | ((c * 37u) << 24);
  return bmp;
}

// The pass written the plain way: the per-pixel conversions and the three
// scalings, each stored as a float.
Argb referenceHsl(Argb c, int32_t luma, int32_t saturation, int32_t hue) {
  float h, s, l;
  rgbToHsl(c, h, s, l);
  // Each scaling is computed in double and then stored as a float, so the pass has to reproduce
  // that single-precision rounding bit for bit.
  l = static_cast<float>(luma * static_cast<double>(l) / 100.0);
  s = static_cast<float>(saturation * static_cast<double>(s) / 100.0);
  // Hue 180 leaves the hue unchanged, 360 doubles it, and 0 sets it to 0, which is red.
  h = static_cast<float>((hue / 180.0) * h);
  // The reference always passes alpha 255, so every expected pixel is opaque whatever alpha the
  // input had.
  return hslToRgb(h, s, l, 255);
}

// Counts mismatches and reports the first few, so a fault shows its colour.
void expectPassMatchesReference(const Image& before, const Image& after, int32_t luma, int32_t saturation,
                                int32_t hue) {
  ASSERT_EQ(before.width(), after.width());
  ASSERT_EQ(before.height(), after.height());
  size_t bad = 0;
  const size_t n = static_cast<size_t>(before.width()) * static_cast<size_t>(before.height());
  for (size_t i = 0; i < n; ++i) {
    const Argb want = referenceHsl(before.bits()[i], luma, saturation, hue);
    // ++bad runs only on a mismatch. Reports stop after five, but counting goes on for the final
    // check.
    if (after.bits()[i] != want && ++bad <= 5)
      ADD_FAILURE() << std::hex << "colour " << before.bits()[i] << " gave " << after.bits()[i] << ", want " << want
                    << std::dec << " (luma " << luma << ", saturation " << saturation << ", hue " << hue << ")";
  }
  EXPECT_EQ(bad, 0u);
}

// A fresh ToneSettings starts with a gamma working value of 0, which makes every entry 255. The
// table only means something once all three setters have run.
ToneSettings resetTone(int32_t brightness, int32_t contrast, int32_t gamma) {
  ToneSettings t;  // the order resetEffects uses
  t.setBrightness(brightness);
  t.setContrast(contrast);
  t.setGamma(gamma);
  return t;
}

}  // namespace

// ---------------------------------------------------------------- tone table

TEST(ToneTable, DefaultsGiveIdentity) {
  const ToneSettings t = resetTone(0, 0, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t.toneTable()[i], i) << i;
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
  // Each of these settings flattens the curve, so all 256 entries must equal the one expected
  // value.
  for (const auto& c : cases) {
    const ToneSettings t = resetTone(c.brightness, c.contrast, c.gamma);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(t.toneTable()[i], c.expected)
          << "B " << c.brightness << " C " << c.contrast << " G " << c.gamma << " entry " << i;
  }
}

TEST(ToneTable, Figures) {
  struct Case {
    int32_t brightness, contrast, gamma;
    int index;
    int expected;
  };
  // The gamma figures fit 255 × (i/255)^exponent: entry 192 at exponent 10 is about 14.9, which
  // rounds to 15, and entry 128 falls below a half, which gives 0.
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
    const ToneSettings t = resetTone(c.brightness, c.contrast, c.gamma);
    EXPECT_EQ(t.toneTable()[c.index], c.expected)
        << "B " << c.brightness << " C " << c.contrast << " G " << c.gamma << " entry " << c.index;
  }
}

TEST(ToneTable, WorkingValuesAreFloats) {
  // Brightness and contrast are divided by 100, and gamma becomes 10 raised to setting/100, so 0,
  // 100 and -100 give 1, 10 and 0.1.
  EXPECT_EQ(brightnessWorkingValue(50), 0.5f);
  EXPECT_EQ(contrastWorkingValue(-100), -1.0f);
  EXPECT_EQ(contrastWorkingValue(7), 0.07f);
  EXPECT_EQ(gammaWorkingValue(0), 1.0f);
  EXPECT_EQ(gammaWorkingValue(100), 10.0f);
  EXPECT_EQ(gammaWorkingValue(-100), 0.1f);
  EXPECT_EQ(gammaWorkingValue(INT32_MIN), 0.0f);  // underflows to 0: p is then 1
}

TEST(ToneTable, EachSetterRebuildsFromAllThreeWorkingValues) {
  ToneSettings t;
  EXPECT_EQ(t.brightnessValue(), 0.0f);
  EXPECT_EQ(t.contrastValue(), 0.0f);
  EXPECT_EQ(t.gammaValue(), 0.0f);
  // On a new state g is still 0, so every p is 1 and every entry 255 until
  // Gamma is set.
  t.setBrightness(0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.toneTable()[i], 255) << i;
  // Contrast -100 flattens every entry to 128, so the zero gamma no longer shows.
  t.setContrast(-100);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.toneTable()[i], 128) << i;
  t.setGamma(0);
  // The table stays flat at 128 because contrast is still -100.
  EXPECT_EQ(t.toneTable()[10], 128);
  t.setContrast(0);
  // With brightness 0, contrast 0 and exponent 1, the table is the identity again.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.toneTable()[i], i) << i;
  t.setBrightness(50);
  EXPECT_EQ(t.brightness(), 50);
  EXPECT_EQ(t.brightnessValue(), 0.5f);
  EXPECT_EQ(t.toneTable()[0], 128);
  t.setGamma(100);  // keeps the brightness
  EXPECT_EQ(t.gamma(), 100);
  // Brightness 50 survives the gamma change: entry 0 is still lifted to 128, and the top entry
  // stays at 255.
  EXPECT_EQ(t.toneTable()[0], 128);
  EXPECT_EQ(t.toneTable()[255], 255);
}

TEST(ToneTable, ExtremeSettingsStayInRange) {
  struct Case {
    int32_t brightness, contrast, gamma;
    int index, expected;
  };
  // The int32 extremes must not overflow the working values. Each checked entry lands on an end of
  // the range. A gamma of INT32_MIN underflows to a working value of 0, so entry 0 reads 255, just
  // as on a fresh state.
  const Case cases[] = {
      {INT32_MAX, 0, 0, 0, 255},   {INT32_MIN, 0, 0, 255, 0},   {0, INT32_MAX, 0, 0, 0},
      {0, INT32_MAX, 0, 255, 255}, {0, INT32_MIN, 0, 0, 255},   {0, INT32_MIN, 0, 255, 0},
      {0, 0, INT32_MAX, 254, 0},   {0, 0, INT32_MAX, 255, 255}, {0, 0, INT32_MIN, 0, 255},
  };
  for (const auto& c : cases) {
    const ToneSettings t = resetTone(c.brightness, c.contrast, c.gamma);
    EXPECT_EQ(t.toneTable()[c.index], c.expected)
        << "B " << c.brightness << " C " << c.contrast << " G " << c.gamma << " entry " << c.index;
  }
}

TEST(TonePass, LooksUpEachChannelAndMakesOpaque) {
  // Random pictures from one pixel up to 64 x 33 carry random alphas. The expected color32 has
  // alpha 255, so the pass must make every pixel opaque as well as look up each channel.
  const ToneSettings t = resetTone(20, 30, -40);
  for (const auto& size : {std::pair{1, 1}, std::pair{17, 3}, std::pair{64, 33}}) {
    const Image before = randomPicture(size.first, size.second, 7u);
    Image bmp = before;
    applyToneTable(bmp, t.toneTable().data());
    for (int32_t i = 0; i < size.first * size.second; ++i) {
      const Argb c = before.bits()[i];
      ASSERT_EQ(bmp.bits()[i], color32(t.toneTable()[redOf(c)], t.toneTable()[greenOf(c)], t.toneTable()[blueOf(c)]))
          << i;
    }
  }
  Image empty;
  applyToneTable(empty, t.toneTable().data());  // nothing to do, nothing touched
  EXPECT_TRUE(empty.empty());
}

// ---------------------------------------------------------------- HSL conversions

TEST(HslConversion, ToHslFigures) {
  struct Case {
    Argb colour;
    double h, s, l;
  };
  // Hue is a fraction of a turn. For (200, 100, 50): max 200 and min 50 give L = 250/510 =
  // 125/255. Since L is under a half, S = 150 / 250 = 0.6. With red the largest channel, hue =
  // (100 − 50) / 150 / 6 = 1/18.
  const Case cases[] = {
      {color32(255, 0, 0), 0.0, 1.0, 0.5},
      {color32(0, 255, 0), 1.0 / 3.0, 1.0, 0.5},
      {color32(0, 0, 255), 2.0 / 3.0, 1.0, 0.5},
      {color32(255, 255, 0), 1.0 / 6.0, 1.0, 0.5},  // red and green tie: red's formula
      {color32(255, 0, 255), 5.0 / 6.0, 1.0, 0.5},  // negative hue wraps
      {color32(0, 0, 0), 0.0, 0.0, 0.0},
      {color32(255, 255, 255), 0.0, 0.0, 1.0},
      {color32(128, 128, 128), 0.0, 0.0, 128.0 / 255.0},
      {color32(200, 100, 50), 1.0 / 18.0, 0.6, 125.0 / 255.0},
      {color32(128, 0, 0), 0.0, 1.0, 64.0 / 255.0},
      {color32(255, 128, 128), 0.0, 1.0, 191.5 / 255.0},  // L above a half: the other divisor
      {color32(50, 100, 200), 0.6111111111, 0.6, 125.0 / 255.0},
      {0x00FF0000u, 0.0, 1.0, 0.5},  // alpha is ignored
  };
  for (const auto& c : cases) {
    // Starting at -1 shows that each output is actually written.
    float h = -1, s = -1, l = -1;
    rgbToHsl(c.colour, h, s, l);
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
    Argb expected;
  };
  // Hue wraps modulo 1 in both directions, and S and L are clamped. At S = 1 and L = 0.25, red is
  // 2 × 0.25 × 255 = 127.5, which rounds to the even 128. At L = 0.75 the other two channels get
  // the same 127.5.
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, color32(255, 0, 0)},
      {1.0f / 3.0f, 1.0f, 0.5f, color32(0, 255, 0)},
      {2.0f / 3.0f, 1.0f, 0.5f, color32(0, 0, 255)},
      {0.5f, 1.0f, 0.5f, color32(0, 255, 255)},
      {1.0f, 1.0f, 0.5f, color32(255, 0, 0)},     // hue wraps at 1
      {-0.5f, 1.0f, 0.5f, color32(0, 255, 255)},  // and below 0
      {2.5f, 1.0f, 0.5f, color32(0, 255, 255)},
      {0.3f, 0.0f, 0.5f, color32(128, 128, 128)},  // 127.5: even neighbour
      {0.0f, 0.0f, 0.25f, color32(64, 64, 64)},
      {0.0f, 0.0f, 3.0f, color32(255, 255, 255)},  // clamped
      {0.0f, 0.0f, -1.0f, color32(0, 0, 0)},
      {0.0f, 1.0f, 0.25f, color32(128, 0, 0)},      // L below a half
      {0.0f, 1.0f, 0.75f, color32(255, 128, 128)},  // and above
      {0.0f, 5.0f, 0.5f, color32(255, 0, 0)},       // oversaturated: clamped
  };
  for (const auto& c : cases) EXPECT_EQ(hslToRgb(c.h, c.s, c.l), c.expected) << c.h << " " << c.s << " " << c.l;
  // The fourth argument becomes the alpha byte; the cases above use the default and expect 255.
  EXPECT_EQ(hslToRgb(0.0f, 1.0f, 0.5f, 0x12), 0x12FF0000u);
}

TEST(HslConversion, RoundTripOfEveryColour) {
  size_t changed = 0;
  uint32_t worst = 0;
  // Sweeps all 2^24 opaque colours, keeping the largest per-channel step in case any colour
  // changes.
  for (uint32_t c = 0; c < (1u << 24); ++c) {
    const Argb in = c | 0xFF000000u;
    float h, s, l;
    rgbToHsl(in, h, s, l);
    const Argb out = hslToRgb(h, s, l);
    if (out == in) continue;
    ++changed;
    const uint32_t d = std::max({static_cast<uint32_t>(std::abs(int(redOf(out)) - int(redOf(in)))),
                                 static_cast<uint32_t>(std::abs(int(greenOf(out)) - int(greenOf(in)))),
                                 static_cast<uint32_t>(std::abs(int(blueOf(out)) - int(blueOf(in))))});
    worst = std::max(worst, d);
  }
  // RecordProperty writes these figures into the test's XML output, so they appear even when the
  // check passes.
  RecordProperty("changed_colours", static_cast<int>(changed));
  RecordProperty("largest_step", static_cast<int>(worst));
  // Single precision carries enough bits that every colour comes back exactly.
  EXPECT_EQ(changed, 0u) << "largest change " << worst;
}

// ---------------------------------------------------------------- HSL pass

TEST(HslPass, Figures) {
  struct Case {
    Argb in;
    int32_t luma, saturation, hue;
    Argb expected;
  };
  // Luma 50 halves L to 0.25, giving red 128. Saturation 0 leaves a grey at L = 0.5, so 127.5
  // rounds to 128. Hue 360 turns green's 1/3 into 2/3, which is blue, and blue's 2/3 into 4/3,
  // which wraps to green. Luma 200 doubles a grey's L, and for grey 200 the result passes 1 and
  // clamps to white.
  const Case cases[] = {
      {color32(255, 0, 0), 100, 100, 180, color32(255, 0, 0)},
      {color32(255, 0, 0), 50, 100, 180, color32(128, 0, 0)},
      {color32(255, 0, 0), 100, 0, 180, color32(128, 128, 128)},
      {color32(255, 0, 0), 0, 100, 180, color32(0, 0, 0)},
      {color32(0, 255, 0), 100, 100, 0, color32(255, 0, 0)},  // hue 0 turns colours red
      {color32(0, 0, 255), 100, 100, 0, color32(255, 0, 0)},
      {color32(0, 255, 0), 100, 100, 360, color32(0, 0, 255)},  // 1/3 doubled
      {color32(0, 0, 255), 100, 100, 360, color32(0, 255, 0)},  // 2/3 doubled wraps to 1/3
      {color32(255, 255, 0), 100, 100, 360, color32(0, 255, 0)},
      {color32(90, 90, 90), 100, 100, 0, color32(90, 90, 90)},  // grey has no hue to scale
      {color32(90, 90, 90), 200, 100, 180, color32(180, 180, 180)},
      {color32(200, 200, 200), 200, 100, 180, color32(255, 255, 255)},
      {0x00123456u, 100, 100, 180, 0xFF123456u},  // alpha becomes 255
  };
  for (const auto& c : cases) {
    // Each case converts a 3 x 2 picture of one colour in place, with source and destination the
    // same image.
    Image bmp(3, 2, c.in);
    applyHsl(bmp, bmp, c.luma, c.saturation, c.hue);
    for (int32_t i = 0; i < 6; ++i)
      ASSERT_EQ(bmp.bits()[i], c.expected)
          << std::hex << c.in << std::dec << " luma " << c.luma << " saturation " << c.saturation << " hue " << c.hue;
  }
}

// The fast pass against the plain per-pixel conversions on every colour.
TEST(HslPass, EveryColourMatchesThePerPixelConversions) {
  const Image all = allColours();
  // Both the default setting and an uneven one must match the reference on every colour.
  for (const auto& setting : {std::array{100, 100, 180}, std::array{63, 41, 97}}) {
    Image bmp = all;
    applyHsl(bmp, bmp, setting[0], setting[1], setting[2]);
    expectPassMatchesReference(all, bmp, setting[0], setting[1], setting[2]);
    // With the defaults the pass must also be an exact identity on RGB, forcing only alpha to 255.
    if (setting[0] == 100 && setting[1] == 100 && setting[2] == 180) {
      for (size_t i = 0; i < (1u << 24); ++i)
        ASSERT_EQ(bmp.bits()[i], all.bits()[i] | 0xFF000000u) << "defaults must keep every colour";
    }
  }
}

TEST(HslPass, RandomPicturesMatchThePerPixelConversions) {
  // Negative, oversized and int32-extreme scalings must still give exactly the reference's float
  // results.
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
    const Image before = randomPicture(size.first, size.second, 12345u);
    for (const auto& s : settings) {
      Image bmp = before;
      applyHsl(bmp, bmp, s[0], s[1], s[2]);
      expectPassMatchesReference(before, bmp, s[0], s[1], s[2]);
    }
  }
}

TEST(HslPass, SeparateDestinationAndSizeMismatch) {
  const Image src = randomPicture(19, 11, 99u);
  const Image srcCopy = src;
  // The destination starts with alpha 1, and the reference is opaque, so the match shows every
  // pixel was overwritten.
  Image dst(19, 11, 0x01020304u);
  applyHsl(src, dst, 70, 80, 150);
  EXPECT_EQ(src, srcCopy);
  expectPassMatchesReference(src, dst, 70, 80, 150);

  // Converting in place must give the same pixels as writing to a separate destination.
  Image inPlace = src;
  applyHsl(inPlace, inPlace, 70, 80, 150);
  EXPECT_EQ(inPlace, dst);

  // A destination that is one column short, one row longer or empty must come back unchanged.
  for (const auto& size : {std::pair{18, 11}, std::pair{19, 12}, std::pair{0, 0}}) {
    Image other(size.first, size.second, 0x01020304u);
    const Image otherCopy = other;
    applyHsl(src, other, 70, 80, 150);
    EXPECT_EQ(other, otherCopy) << size.first << "x" << size.second;
  }
  Image empty;
  // An empty source with an empty destination is a no-op.
  applyHsl(empty, empty, 50, 50, 50);
  EXPECT_TRUE(empty.empty());
}
