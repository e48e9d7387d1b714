// Tone table, tone pass and hue-saturation-lightness pass.
//
// The HSL pass repeats, operation for operation, the double/float steps of
// RGBToHSL and HSLToRGB (Hsl.cpp), but written without branches over a block
// of pixels so the compiler can run it on vectors. No shortcut below is an
// approximation: each gives the same bytes as the per-pixel conversions, and
// the tests compare the two on every 24-bit colour.
#include "engine/ColourTone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__AVX512VBMI__) && defined(__AVX512BW__)
#include <immintrin.h>
#endif

#include "engine/Rounding.h"

float brightnessWorkingValue(int32_t brightness) { return static_cast<float>(brightness / 100.0); }
float contrastWorkingValue(int32_t contrast) { return static_cast<float>(contrast / 100.0); }
float gammaWorkingValue(int32_t gamma) { return static_cast<float>(std::pow(10.0, gamma / 100.0)); }

void buildToneTable(float b, float k, float g, uint8_t table[256]) {
  for (int i = 0; i < 256; ++i) {
    const float x = static_cast<float>(i / 255.0);
    float p;
    if (g == 0.0f)
      p = 1.0f;
    else if (x == 0.0f && g > 0.0f)
      p = 0.0f;
    else
      p = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(g)));
    float v = static_cast<float>((1.0 + k) * (static_cast<double>(p) - 0.5) + 0.5);
    v = static_cast<float>(static_cast<double>(v) + b);
    table[i] = static_cast<uint8_t>(std::clamp(roundHalfEven(v * 255.0), 0, 255));
  }
}

namespace {

inline Argb toneLookup(Argb c, const uint8_t table[256]) {
  return 0xFF000000u | (uint32_t{table[(c >> 16) & 0xFFu]} << 16) | (uint32_t{table[(c >> 8) & 0xFFu]} << 8) |
         uint32_t{table[c & 0xFFu]};
}

}  // namespace

void applyToneTable(Image& bitmap, const uint8_t table[256]) {
  Argb* p = bitmap.bits();
  const size_t n = static_cast<size_t>(bitmap.width()) * static_cast<size_t>(bitmap.height());
  size_t i = 0;
#if defined(__AVX512VBMI__) && defined(__AVX512BW__)
  // Sixteen pixels at a time: the 256-byte table sits in four registers, two
  // byte permutes look every byte up in its half and the top bit picks the
  // half. Alpha is looked up too, then overwritten with 255.
  const __m512i t0 = _mm512_loadu_si512(table);
  const __m512i t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128);
  const __m512i t3 = _mm512_loadu_si512(table + 192);
  const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 16 <= n; i += 16) {
    const __m512i v = _mm512_loadu_si512(p + i);
    const __m512i lo = _mm512_permutex2var_epi8(t0, v, t1);
    const __m512i hi = _mm512_permutex2var_epi8(t2, v, t3);
    const __m512i r = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi);
    _mm512_storeu_si512(p + i, _mm512_or_si512(r, alpha));
  }
#endif
  for (; i < n; ++i) p[i] = toneLookup(p[i], table);
}

void ToneSettings::setBrightness(int32_t value) {
  brightness_ = value;
  b_ = brightnessWorkingValue(value);
  rebuild();
}

void ToneSettings::setContrast(int32_t value) {
  contrast_ = value;
  k_ = contrastWorkingValue(value);
  rebuild();
}

void ToneSettings::setGamma(int32_t value) {
  gamma_ = value;
  g_ = gammaWorkingValue(value);
  rebuild();
}

namespace {

constexpr double kInv255 = 1.0 / 255.0;

// Multiplying by 1/255 instead of dividing by 255 gives the same float for
// every channel value; checked here for all 256 at compile time.
constexpr bool unitScaleIsExact() {
  for (int c = 0; c < 256; ++c)
    if (static_cast<float>(c * kInv255) != static_cast<float>(c / 255.0)) return false;
  return true;
}
static_assert(unitScaleIsExact());

// The HSL helpers below are compiled without trapping math: floating-point
// exceptions are never looked at, and it lets the compiler compute both sides
// of a select (the values are the same IEEE results either way).

// 2^52: adding and subtracting it rounds a double in 0..2^51 to the nearest
// integer, halves to even, under the default rounding mode, with plain
// vectorisable arithmetic.
constexpr double kRoundBias = 4503599627370496.0;

// One channel on the way back, as in HSLToRGB: clamping before rounding gives
// the same byte as rounding before clamping, and keeps the value in range.
[[gnu::optimize("no-trapping-math")]] inline uint32_t hslChannel(double h, double m1, double m2, double dm) {
  h = h - std::floor(h);
  // Every case is computed and then selected: floating-point work inside a
  // branch would keep the compiler from vectorising the loop.
  const double rising = m1 + dm * h * 6.0;
  const double falling = m1 + dm * (2.0 / 3.0 - h) * 6.0;
  double v = (3.0 * h < 2.0) ? falling : m1;
  v = (2.0 * h < 1.0) ? m2 : v;
  v = (6.0 * h < 1.0) ? rising : v;
  v = v * 255.0;
  v = v < 0.0 ? 0.0 : v;
  v = v > 255.0 ? 255.0 : v;
  return static_cast<uint32_t>((v + kRoundBias) - kRoundBias);
}

// What the pass derives from a pixel's largest and smallest channel alone:
// L and S scaled by the settings, and the M1, M2 the way back starts from.
// For grey pixels (max = min) d is 0 and the quotient is garbage; the select
// replaces it, as the early return of RGBToHSL does.
struct PairValues {
  float m1, m2;
};

[[gnu::optimize("no-trapping-math")]] inline PairValues pairValues(int32_t maxi, int32_t mini, double lumaD,
                                                                    double satD) {
  const double cmax = static_cast<float>(maxi * kInv255);
  const double cmin = static_cast<float>(mini * kInv255);
  const double sum = cmax + cmin;
  const float l = static_cast<float>(sum * 0.5);
  const double d = static_cast<float>(cmax - cmin);
  const double upper = 2.0 - cmax - cmin;
  const double den = (l < 0.5f) ? sum : upper;
  const float sc = static_cast<float>(d / den);
  const float s0 = (maxi == mini) ? 0.0f : sc;
  // The adjustment of L and S.
  const float l2 = static_cast<float>(lumaD * l / 100.0);
  const float s2 = static_cast<float>(satD * s0 / 100.0);
  // HSLToRGB. Its S = 0 branch needs no select: with S = 0, M1 = M2 = L and
  // every case of the channel formula yields exactly L.
  const double ld = l2;
  const double sd = s2;
  const float m2low = static_cast<float>(ld * (1.0 + sd));
  const float m2high = static_cast<float>(ld + sd - ld * sd);
  const float m2 = (l2 <= 0.5f) ? m2low : m2high;
  const float m1 = static_cast<float>(2.0 * ld - m2);
  return {m1, m2};
}

// H of RGBToHSL, scaled by the hue factor.
[[gnu::optimize("no-trapping-math")]] inline float scaledHue(int32_t ri, int32_t gi, int32_t bi, int32_t maxi,
                                                             int32_t mini, double hueFactor) {
  const double r = static_cast<float>(ri * kInv255);
  const double g = static_cast<float>(gi * kInv255);
  const double b = static_cast<float>(bi * kInv255);
  const double cmax = static_cast<float>(maxi * kInv255);
  const double cmin = static_cast<float>(mini * kInv255);
  const double d = static_cast<float>(cmax - cmin);
  // The red case has no offset: 0 + q is q for every q the division gives
  // here, since g - b is never -0.
  const double gb = g - b;
  const double br = b - r;
  const double rg = r - g;
  const double num = (maxi == ri) ? gb : (maxi == gi) ? br : rg;
  const double off = (maxi == ri) ? 0.0 : (maxi == gi) ? 2.0 : 4.0;
  float hh = static_cast<float>(off + num / d);
  hh = static_cast<float>(hh / 6.0);
  const float wrapped = static_cast<float>(hh + 1.0);
  hh = (hh < 0.0f) ? wrapped : hh;
  const float hc = (maxi == mini) ? 0.0f : hh;
  return static_cast<float>(hueFactor * hc);
}

[[gnu::optimize("no-trapping-math")]] inline Argb backToRgb(float h2, float m1, float m2) {
  const double m1d = m1;
  const double m2d = m2;
  const double dm = m2d - m1d;
  const double hd = h2;
  const uint32_t ro = hslChannel(hd + 1.0 / 3.0, m1d, m2d, dm);
  const uint32_t go = hslChannel(hd, m1d, m2d, dm);
  const uint32_t bo = hslChannel(hd - 1.0 / 3.0, m1d, m2d, dm);
  return 0xFF000000u | (ro << 16) | (go << 8) | bo;
}

struct Channels {
  int32_t r, g, b, max, min;
};

inline Channels split(Argb c) {
  const int32_t r = static_cast<int32_t>((c >> 16) & 0xFFu);
  const int32_t g = static_cast<int32_t>((c >> 8) & 0xFFu);
  const int32_t b = static_cast<int32_t>(c & 0xFFu);
  // Channel -> float is increasing, so the largest float is the float of the
  // largest byte, and "Cmax is r" is "the largest byte is red".
  return {r, g, b, std::max(r, std::max(g, b)), std::min(r, std::min(g, b))};
}

constexpr int kHslBlock = 256;

// Both block routines read and write distinct local buffers, so their loops
// have no aliasing to check and the compiler can vectorise them whole.

// Small pictures: everything per pixel.
[[gnu::optimize("no-trapping-math")]] void hslBlockDirect(const Argb* __restrict in, Argb* __restrict out,
                                                          int n, double lumaD, double satD, double hueFactor) {
  for (int j = 0; j < n; ++j) {
    const Channels c = split(in[j]);
    const PairValues pv = pairValues(c.max, c.min, lumaD, satD);
    out[j] = backToRgb(scaledHue(c.r, c.g, c.b, c.max, c.min, hueFactor), pv.m1, pv.m2);
  }
}

// Large pictures: M1 and M2 come from a table over all (max, min) pairs, built
// once per call with the very same steps, which saves three of the four double
// divisions per pixel.
constexpr size_t kPairCount = 256 * 257 / 2;
constexpr size_t kPairTableFrom = 4 * kPairCount;  // pixels from which building it pays

inline int32_t pairIndex(int32_t maxi, int32_t mini) { return maxi * (maxi + 1) / 2 + mini; }

[[gnu::optimize("no-trapping-math")]] void buildPairTable(PairValues* __restrict table, double lumaD, double satD) {
  for (int32_t maxi = 0; maxi < 256; ++maxi) {
    PairValues* row = table + pairIndex(maxi, 0);
    for (int32_t mini = 0; mini <= maxi; ++mini) row[mini] = pairValues(maxi, mini, lumaD, satD);
  }
}

[[gnu::optimize("no-trapping-math")]] void hslBlockTable(const Argb* __restrict in, Argb* __restrict out, int n,
                                                         const PairValues* __restrict table, double hueFactor) {
  int32_t index[kHslBlock];
  float h2[kHslBlock];
  float m1[kHslBlock];
  float m2[kHslBlock];
  for (int j = 0; j < n; ++j) {
    const Channels c = split(in[j]);
    index[j] = pairIndex(c.max, c.min);
    h2[j] = scaledHue(c.r, c.g, c.b, c.max, c.min, hueFactor);
  }
  for (int j = 0; j < n; ++j) {
    const PairValues pv = table[index[j]];
    m1[j] = pv.m1;
    m2[j] = pv.m2;
  }
  for (int j = 0; j < n; ++j) out[j] = backToRgb(h2[j], m1[j], m2[j]);
}

}  // namespace

void applyHsl(const Image& src, Image& dst, int32_t luma, int32_t saturation, int32_t hue) {
  if (src.width() != dst.width() || src.height() != dst.height()) return;
  const size_t n = static_cast<size_t>(src.width()) * static_cast<size_t>(src.height());
  const Argb* s = src.bits();
  Argb* d = dst.bits();
  if (luma == 100 && saturation == 100 && hue == 180) {
    // At the defaults the two conversions give every 24-bit colour back
    // unchanged (the tests check all of them), so only alpha changes.
    if (s == d) {
      for (size_t i = 0; i < n; ++i) d[i] |= 0xFF000000u;
    } else {
      for (size_t i = 0; i < n; ++i) d[i] = s[i] | 0xFF000000u;
    }
    return;
  }
  const double lumaD = luma;
  const double satD = saturation;
  const double hueFactor = hue / 180.0;
  // Scratch space for the pair table, kept per thread only to spare the
  // allocation; its contents are rebuilt on every call.
  static thread_local std::vector<PairValues> scratch;
  const PairValues* table = nullptr;
  if (n >= kPairTableFrom) {
    scratch.resize(kPairCount);
    buildPairTable(scratch.data(), lumaD, satD);
    table = scratch.data();
  }
  Argb in[kHslBlock];
  Argb out[kHslBlock];
  for (size_t i = 0; i < n; i += kHslBlock) {
    const int m = static_cast<int>(std::min<size_t>(kHslBlock, n - i));
    std::memcpy(in, s + i, static_cast<size_t>(m) * sizeof(Argb));
    if (table == nullptr)
      hslBlockDirect(in, out, m, lumaD, satD, hueFactor);
    else
      hslBlockTable(in, out, m, table, hueFactor);
    std::memcpy(d + i, out, static_cast<size_t>(m) * sizeof(Argb));
  }
}
