// Colour and tone of a destination copy area: the brightness/contrast/gamma
// table applied to red, green and blue, and the hue-saturation-lightness pass.
//
// Working values are floats (b = Brightness/100, k = Contrast/100,
// g = 10^(Gamma/100)); each is computed in double and rounded to float when
// stored, and so are x, p and v while the table is built. The table's figures
// (e.g. Contrast 100 giving entry 64 = 1) depend on that storage.
#pragma once
#include <array>
#include <cstdint>

#include "engine/Image.h"

using ToneCurve = std::array<uint8_t, 256>;

float brightnessWorkingValue(int32_t brightness);
float contrastWorkingValue(int32_t contrast);
float gammaWorkingValue(int32_t gamma);

// For i = 0..255: x = i/255, p = x^g (0 when x is 0 and g > 0, 1 when g is 0),
// v = (1+k)(p-0.5)+0.5 then v + b, entry = v*255 rounded half to even, clamped.
void buildToneTable(float b, float k, float g, uint8_t table[256]);

// Red, green and blue through the table; alpha becomes 255.
void applyToneTable(Image& bitmap, const uint8_t table[256]);

// The three tone settings of a copy area with their working values and table.
// A new state has working values 0, 0, 0 and an all-zero table, like a fresh
// copy area before its resetEffects; every setter stores the value, recomputes
// its own working value and rebuilds the table from all three.
class ToneSettings {
 public:
  int32_t brightness() const { return brightness_; }
  int32_t contrast() const { return contrast_; }
  int32_t gamma() const { return gamma_; }
  void setBrightness(int32_t value);
  void setContrast(int32_t value);
  void setGamma(int32_t value);

  float brightnessValue() const { return b_; }
  float contrastValue() const { return k_; }
  float gammaValue() const { return g_; }

  const ToneCurve& toneTable() const { return table_; }

 private:
  void rebuild() { buildToneTable(b_, k_, g_, table_.data()); }

  int32_t brightness_ = 0;
  int32_t contrast_ = 0;
  int32_t gamma_ = 0;
  float b_ = 0.0f;
  float k_ = 0.0f;
  float g_ = 0.0f;
  ToneCurve table_{};
};

// Per pixel: RGBToHSL, then L := luma*L/100, S := saturation*S/100,
// H := (hue/180)*H (each stored as float), then HSLToRGB with alpha 255.
// src and dst may be the same bitmap; bitmaps of different sizes are left alone.
// The result is exactly that of calling the conversions of Hsl.h per pixel.
void applyHsl(const Image& src, Image& dst, int32_t luma, int32_t saturation, int32_t hue);
