// Per view row: the covered span is solved exactly from the fixed-point
// mapping, the foreground samples of the span go into a row buffer (or, at
// angle 0, the layer row is used as it is), and BlendRow combines them.
#include "engine/DrawLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/Blend.h"

namespace {

constexpr int kFrac = 24;                      // fraction bits of positions
constexpr int64_t kOne = int64_t{1} << kFrac;  // one pixel
constexpr int64_t kHalf = kOne / 2;

int64_t FloorDiv64(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t CeilDiv64(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Narrows [lo, hi] to the integers i with 0 <= a + i*k < len.
void Narrow(int64_t a, int64_t k, int64_t len, int64_t& lo, int64_t& hi) {
  if (k == 0) {
    if (a < 0 || a >= len) hi = lo - 1;
  } else if (k > 0) {
    lo = std::max(lo, CeilDiv64(-a, k));
    hi = std::min(hi, FloorDiv64(len - 1 - a, k));
  } else {
    lo = std::max(lo, CeilDiv64(a - len + 1, -k));
    hi = std::min(hi, FloorDiv64(a, -k));
  }
}

// cos a and sin a in units of 2^-23 (so that twice them is one pixel step in
// 2^-24 units). At whole quarter turns they are exact, so that those angles
// read whole pixels rather than pixels shifted by a rounding residue.
void Coefficients(float angleDegrees, int64_t& cq, int64_t& sq) {
  const float rem = std::fmod(angleDegrees, 90.0f);
  if (rem == 0.0f) {
    const double turns = std::fmod(static_cast<double>(angleDegrees) / 90.0, 4.0);
    const int quarter = (static_cast<int>(turns) + 4) % 4;
    static constexpr int kCos[4] = {1, 0, -1, 0};
    static constexpr int kSin[4] = {0, 1, 0, -1};
    cq = kCos[quarter] * (kOne / 2);
    sq = kSin[quarter] * (kOne / 2);
    return;
  }
  const float a = static_cast<float>(static_cast<double>(angleDegrees) * std::numbers::pi / 180.0);
  cq = std::llround(std::cos(static_cast<double>(a)) * static_cast<double>(kOne / 2));
  sq = std::llround(std::sin(static_cast<double>(a)) * static_cast<double>(kOne / 2));
}

}  // namespace

TColor32 BilinearMix(TColor32 p00, TColor32 p01, TColor32 p10, TColor32 p11, uint32_t wx, uint32_t wy) {
  // Two channels per 32-bit word (red and blue, alpha and green): every
  // partial sum stays below 2^16, so the channels never carry into each other.
  auto lerp = [](uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t iw = 256 - w;
    const uint32_t rb = ((((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w) + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ag =
        (((((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w) + 0x00800080u) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
  };
  return lerp(lerp(p00, p01, wx), lerp(p10, p11, wx), wy);
}

void DrawLayer(TBitmap32& view, const TBitmap32& layer, int x0, int y0, float angleDegrees, int blendMode,
               uint8_t masterAlpha) {
  if (view.Empty() || layer.Empty() || blendMode < 0 || blendMode >= kBlendModeCount ||
      !std::isfinite(angleDegrees))
    return;
  const int64_t W = layer.Width();
  const int64_t H = layer.Height();
  const int64_t VW = view.Width();
  const int64_t VH = view.Height();
  const int64_t cx = W / 2;
  const int64_t cy = H / 2;
  int64_t cq, sq;
  Coefficients(angleDegrees, cq, sq);

  // The centre of view pixel (i, j), relative to the turning point, is
  // (du/2, dv/2) with du = 2(i - x0 - cx) + 1, dv = 2(j - y0 - cy) + 1. It maps
  // back to the layer point xs = cx + u cos a - v sin a, ys = cy + u sin a + v cos a,
  // which along a row is a + i*k in 2^-24 units.
  const int64_t du0 = 1 - 2 * (static_cast<int64_t>(x0) + cx);
  const int64_t kx = 2 * cq;
  const int64_t ky = 2 * sq;
  const bool wholePixels = (cq % kHalf == 0) && (sq % kHalf == 0);
  const bool plain = cq == kHalf && sq == 0;
  const TColor32* bits = layer.Bits();
  std::vector<TColor32> samples(plain ? 0 : static_cast<size_t>(VW));

  for (int64_t j = 0; j < VH; ++j) {
    const int64_t dv = 2 * (j - y0 - cy) + 1;
    const int64_t ax = cx * kOne + du0 * cq - dv * sq;
    const int64_t ay = cy * kOne + du0 * sq + dv * cq;
    int64_t lo = 0;
    int64_t hi = VW - 1;
    Narrow(ax, kx, W * kOne, lo, hi);
    Narrow(ay, ky, H * kOne, lo, hi);
    if (lo > hi) continue;
    const int count = static_cast<int>(hi - lo + 1);
    TColor32* dst = view.ScanLine(static_cast<int32_t>(j)) + lo;
    // Sample position (the mapped point minus half a pixel) at i = lo.
    const int64_t sx = ax + lo * kx - kHalf;
    const int64_t sy = ay + lo * ky - kHalf;

    if (wholePixels) {
      // Quarter turns: every sample is a whole layer pixel, reached by a fixed step.
      const int64_t px = sx >> kFrac;
      const int64_t py = sy >> kFrac;
      const TColor32* src = bits + py * W + px;
      if (plain) {
        BlendRow(blendMode, src, dst, count, masterAlpha);
        continue;
      }
      const int64_t step = (ky >> kFrac) * W + (kx >> kFrac);
      for (int n = 0; n < count; ++n) samples[static_cast<size_t>(n)] = src[static_cast<int64_t>(n) * step];
    } else {
      int64_t x = sx;
      int64_t y = sy;
      for (int n = 0; n < count; ++n, x += kx, y += ky) {
        // Inside the span x >> 24 is -1..W-1 and y >> 24 is -1..H-1.
        const int64_t ix = x >> kFrac;
        const int64_t iy = y >> kFrac;
        const int64_t xa = std::max<int64_t>(ix, 0);
        const int64_t xb = std::min<int64_t>(ix + 1, W - 1);
        const TColor32* rowA = bits + std::max<int64_t>(iy, 0) * W;
        const TColor32* rowB = bits + std::min<int64_t>(iy + 1, H - 1) * W;
        const uint32_t wx = static_cast<uint32_t>(x >> (kFrac - 8)) & 0xFFu;
        const uint32_t wy = static_cast<uint32_t>(y >> (kFrac - 8)) & 0xFFu;
        samples[static_cast<size_t>(n)] = BilinearMix(rowA[xa], rowA[xb], rowB[xa], rowB[xb], wx, wy);
      }
    }
    BlendRow(blendMode, samples.data(), dst, count, masterAlpha);
  }
}
