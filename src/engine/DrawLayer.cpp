// Per view row the covered span is solved exactly from the fixed-point
// mapping. At angle 0 blendRow takes the layer row as it is; at other angles
// the view is walked in tiles, each tile row's samples go into a small buffer
// (bilinear, or whole pixels at quarter turns) and blendRow combines them.
#include "engine/DrawLayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "engine/Blend.h"

namespace {

constexpr int kFrac = 24;                      // fraction bits of positions
constexpr int64_t kOne = int64_t{1} << kFrac;  // one pixel
constexpr int64_t kHalf = kOne / 2;

int64_t floorDiv64(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t ceilDiv64(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Narrows [lo, hi] to the integers i with 0 <= a + i*k < len.
void narrow(int64_t a, int64_t k, int64_t len, int64_t& lo, int64_t& hi) {
  if (k == 0) {
    if (a < 0 || a >= len) hi = lo - 1;
  } else if (k > 0) {
    lo = std::max(lo, ceilDiv64(-a, k));
    hi = std::min(hi, floorDiv64(len - 1 - a, k));
  } else {
    lo = std::max(lo, ceilDiv64(a - len + 1, -k));
    hi = std::min(hi, floorDiv64(a, -k));
  }
}

// cos a and sin a in units of 2^-23 (so that twice them is one pixel step in
// 2^-24 units). At whole quarter turns they are exact, so that those angles
// read whole pixels rather than pixels shifted by a rounding residue.
void coefficients(float angleDegrees, int64_t& cq, int64_t& sq) {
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

// Two channels per 32-bit word (red and blue, alpha and green): every partial
// sum stays below 2^16, so the channels never carry into each other.
inline uint32_t lerp(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t iw = 256 - w;
  const uint32_t rb = ((((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w) + 0x00800080u) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w) + 0x00800080u) >> 8) & 0x00FF00FFu;
  return rb | (ag << 8);
}

inline Argb bilerp(Argb p00, Argb p01, Argb p10, Argb p11, uint32_t wx, uint32_t wy) {
  return lerp(lerp(p00, p01, wx), lerp(p10, p11, wx), wy);
}

// Bilinear samples of one run of at most kTileCols view pixels, starting at
// the sample position (sx, sy) and stepping (kx, ky). Positions within the run
// are kept in 32 bits relative to the start, and pixel indices in Index, so
// that the loop becomes vector gathers; Index is int32_t whenever the layer
// has fewer than 2^31 pixels.
constexpr int kTileCols = 64;  // 64 steps of at most one pixel stay below 2^30

template <class Index>
void sampleBilinear(const Argb* bits, Index W, Index H, int64_t sx, int64_t sy, int32_t kx, int32_t ky,
                    int count, Argb* out) {
  const Index bx = static_cast<Index>(sx >> kFrac);
  const Index by = static_cast<Index>(sy >> kFrac);
  const int32_t fx = static_cast<int32_t>(sx & (kOne - 1));
  const int32_t fy = static_cast<int32_t>(sy & (kOne - 1));
  // Gathered reads need stores the compiler can tell apart from the layer: a local buffer.
  Argb buf[kTileCols];
  for (int n = 0; n < count; ++n) {
    const int32_t x = fx + n * kx;
    const int32_t y = fy + n * ky;
    // Inside the span the whole parts are -1..W-1 and -1..H-1; neighbours clamp to the edge.
    const Index ix = bx + static_cast<Index>(x >> kFrac);
    const Index iy = by + static_cast<Index>(y >> kFrac);
    const Index xa = std::max<Index>(ix, 0);
    const Index xb = std::min<Index>(ix + 1, W - 1);
    const Index ya = std::max<Index>(iy, 0) * W;
    const Index yb = std::min<Index>(iy + 1, H - 1) * W;
    const uint32_t wx = static_cast<uint32_t>(x >> (kFrac - 8)) & 0xFFu;
    const uint32_t wy = static_cast<uint32_t>(y >> (kFrac - 8)) & 0xFFu;
    buf[n] = bilerp(bits[ya + xa], bits[ya + xb], bits[yb + xa], bits[yb + xb], wx, wy);
  }
  std::copy(buf, buf + count, out);
}

// Quarter turns: whole layer pixels a fixed step apart.
template <class Index>
void sampleWhole(const Argb* src, Index step, int count, Argb* out) {
  Argb buf[kTileCols];
  for (int n = 0; n < count; ++n) buf[n] = src[static_cast<Index>(n) * step];
  std::copy(buf, buf + count, out);
}

// One view row's covered span [lo, hi] and its mapped positions a + i*k.
struct RowSpan {
  int64_t lo, hi, ax, ay;
};

}  // namespace
Argb bilinearMix(Argb p00, Argb p01, Argb p10, Argb p11, uint32_t wx, uint32_t wy) {
  return bilerp(p00, p01, p10, p11, wx, wy);
}

void drawLayer(Image& view, const Image& layer, int x0, int y0, float angleDegrees, int blendMode,
               uint8_t masterAlpha) {
  if (view.empty() || layer.empty() || blendMode < 0 || blendMode >= kBlendModeCount ||
      !std::isfinite(angleDegrees))
    return;
  const int64_t W = layer.width();
  const int64_t H = layer.height();
  const int64_t VW = view.width();
  const int64_t VH = view.height();
  const int64_t cx = W / 2;
  const int64_t cy = H / 2;
  int64_t cq, sq;
  coefficients(angleDegrees, cq, sq);

  // The centre of view pixel (i, j), relative to the turning point, is
  // (du/2, dv/2) with du = 2(i - x0 - cx) + 1, dv = 2(j - y0 - cy) + 1. It maps
  // back to the layer point xs = cx + u cos a - v sin a, ys = cy + u sin a + v cos a,
  // which along a row is a + i*k in 2^-24 units.
  const int64_t du0 = 1 - 2 * (static_cast<int64_t>(x0) + cx);
  const int64_t kx = 2 * cq;
  const int64_t ky = 2 * sq;
  auto spanOf = [&](int64_t j) {
    const int64_t dv = 2 * (j - y0 - cy) + 1;
    RowSpan s{0, VW - 1, cx * kOne + du0 * cq - dv * sq, cy * kOne + du0 * sq + dv * cq};
    narrow(s.ax, kx, W * kOne, s.lo, s.hi);
    narrow(s.ay, ky, H * kOne, s.lo, s.hi);
    return s;
  };
  const Argb* bits = layer.bits();

  if (cq == kHalf && sq == 0) {
    // Angle 0: view pixel i of the span shows layer pixel i - x0 of its row.
    for (int64_t j = 0; j < VH; ++j) {
      const RowSpan s = spanOf(j);
      if (s.lo > s.hi) continue;
      const int64_t px = (s.ax + s.lo * kx - kHalf) >> kFrac;
      const int64_t py = (s.ay - kHalf) >> kFrac;
      blendRow(blendMode, bits + py * W + px, view.scanLine(static_cast<int32_t>(j)) + s.lo,
               static_cast<int>(s.hi - s.lo + 1), masterAlpha);
    }
    return;
  }

  // Turned: a row of the view crosses many layer rows, so the view is walked
  // in tiles of kTileCols columns by bandRows rows, to keep the layer pixels a
  // tile reads in cache. Quarter turns read a layer column per view row and
  // gain from tall tiles; bilinear sampling measured fastest with short ones.
  constexpr int kMaxBandRows = 32;
  const bool wholePixels = (cq % kHalf == 0) && (sq % kHalf == 0);
  const int bandRows = wholePixels ? kMaxBandRows : 4;
  const bool smallLayer = W * H <= INT32_MAX;
  const int64_t step = (ky >> kFrac) * W + (kx >> kFrac);  // quarter turns only
  Argb samples[kTileCols];
  RowSpan spans[kMaxBandRows];
  for (int64_t j0 = 0; j0 < VH; j0 += bandRows) {
    const int rows = static_cast<int>(std::min<int64_t>(bandRows, VH - j0));
    int64_t bandLo = VW, bandHi = -1;
    for (int r = 0; r < rows; ++r) {
      spans[r] = spanOf(j0 + r);
      if (spans[r].lo <= spans[r].hi) {
        bandLo = std::min(bandLo, spans[r].lo);
        bandHi = std::max(bandHi, spans[r].hi);
      }
    }
    for (int64_t c0 = bandLo; c0 <= bandHi; c0 += kTileCols) {
      for (int r = 0; r < rows; ++r) {
        const RowSpan& s = spans[r];
        const int64_t lo = std::max(s.lo, c0);
        const int64_t hi = std::min(s.hi, c0 + kTileCols - 1);
        if (lo > hi) continue;
        const int count = static_cast<int>(hi - lo + 1);
        // Sample position (the mapped point minus half a pixel) at i = lo.
        const int64_t sx = s.ax + lo * kx - kHalf;
        const int64_t sy = s.ay + lo * ky - kHalf;
        if (wholePixels) {
          const Argb* src = bits + (sy >> kFrac) * W + (sx >> kFrac);
          if (smallLayer)
            sampleWhole<int32_t>(src, static_cast<int32_t>(step), count, samples);
          else
            sampleWhole<int64_t>(src, step, count, samples);
        } else if (smallLayer) {
          sampleBilinear<int32_t>(bits, static_cast<int32_t>(W), static_cast<int32_t>(H), sx, sy,
                                  static_cast<int32_t>(kx), static_cast<int32_t>(ky), count, samples);
        } else {
          sampleBilinear<int64_t>(bits, W, H, sx, sy, static_cast<int32_t>(kx), static_cast<int32_t>(ky), count,
                                  samples);
        }
        blendRow(blendMode, samples, view.scanLine(static_cast<int32_t>(j0 + r)) + lo, count, masterAlpha);
      }
    }
  }
}
