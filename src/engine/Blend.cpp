// Each separable mode is a small struct whose X(f, b) is inlined into one row
// loop per mode, chosen by a switch before the loop. The loops are branch-free
// (selects instead of ifs, float division instead of integer division) so the
// compiler can vectorise them; the float quotients are exact here because
// every numerator is below 2^17 and every divisor at most 255, so the rounded
// quotient never crosses an integer.
#include "engine/Blend.h"

#include <algorithm>
#include <cmath>

#include "engine/Hsl.h"

namespace {

struct Tables {
  BlendTable sqrtTable{};
  BlendTable customMap{};
  Tables() {
    for (int i = 0; i < 65536; ++i) {
      // sqrt(i) is never exactly halfway between two integers, so the tie rule
      // does not matter. Entries past 255^2 (never indexed by b*f) reach 256.
      sqrtTable[static_cast<size_t>(i)] = static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(i))));
    }
    for (int f = 0; f < 256; ++f)
      for (int b = 0; b < 256; ++b) customMap[static_cast<size_t>(f * 256 + b)] = static_cast<uint32_t>(f);
  }
};

const Tables& getTables() {
  static const Tables tables;  // C++ guarantees a thread-safe one-time init
  return tables;
}

// A divisor of 0 becomes 1; the mode then overrides the quotient. Written as an
// add, not max(d, 1), so the compiler keeps the division unconditional and vectorises it.
inline int32_t nonZero(int32_t d) { return d + static_cast<int32_t>(d == 0); }

inline int32_t divTrunc(int32_t num, int32_t den) {
  // Exact for 0 <= num < 2^17 and 1 <= den <= 255 (see the top of the file).
  return static_cast<int32_t>(static_cast<float>(num) / static_cast<float>(den));
}

// The X column of the table, one struct per separable mode. Ch is the channel
// (2 red, 1 green, 0 blue) for the single-channel modes; the others ignore it.
struct Multiply {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return (b * f) >> 8; }
};
struct Screen {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return 255 - (((255 - b) * (255 - f)) >> 8); }
};
struct Overlay {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) {
    return b >= 128 ? 255 - (((255 - b) * (255 - f)) >> 7) : (b * f) >> 7;
  }
};
struct Reflect {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) {
    const int32_t q = std::min(255, divTrunc(b * b, nonZero(255 - f)));
    return std::max(q, static_cast<int32_t>(f == 255) * 255);
  }
};
struct SoftLight {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) {
    const int32_t m = (b * f) >> 8;
    const int32_t s = 255 - (((255 - b) * (255 - f)) >> 8);
    return m + (((s - m) * b) >> 8);
  }
};
struct BrightLight {
  static constexpr bool kUsesTable = true;
  const uint32_t* sqrtTable;
  template <int Ch> int32_t X(int32_t f, int32_t b) const { return sqrtTable[b * f]; }
};
struct HardLight {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) {
    return f >= 128 ? 255 - (((255 - f) * (255 - b)) >> 7) : (b * f) >> 7;
  }
};
struct ColorDodge {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) {
    const int32_t q = std::min(255, divTrunc(256 * b, nonZero(255 - f)));
    return std::max(q, static_cast<int32_t>(f == 255) * 255);
  }
};
struct ColorBurn {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) {
    const int32_t q = std::max(0, 255 - divTrunc(256 * (255 - b), nonZero(f)));
    return std::min(q, static_cast<int32_t>(f != 0) * 255);
  }
};
struct Lighten {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return std::max(f, b); }
};
struct Darken {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return std::min(f, b); }
};
struct Additive {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return std::min(255, f + b); }
};
struct Subtractive {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return std::max(0, f + b - 256); }
};
struct Average {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return (f + b) >> 1; }
};
struct Difference {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return std::abs(b - f); }
};
struct Exclusion {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return b + f - ((b * f) >> 7); }
};
struct Negation {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return 255 - std::abs(255 - b - f); }
};
struct Glow {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) {
    const int32_t q = std::min(255, divTrunc(f * f, nonZero(255 - b)));
    return std::max(q, static_cast<int32_t>(b == 255) * 255);
  }
};
struct Heat {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) {
    const int32_t q = 255 - std::min(255, divTrunc((255 - f) * (255 - f), nonZero(b)));
    return std::min(q, static_cast<int32_t>(b != 0) * 255);
  }
};
struct Freeze {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) {
    const int32_t q = 255 - std::min(255, divTrunc((255 - b) * (255 - b), nonZero(f)));
    return std::min(q, static_cast<int32_t>(f != 0) * 255);
  }
};
template <int Only>
struct OneChannel {
  static constexpr bool kUsesTable = false;
  template <int Ch> static int32_t X(int32_t f, int32_t b) { return Ch == Only ? f : b; }
};
struct CustomMap {
  static constexpr bool kUsesTable = true;
  const uint32_t* map;
  template <int Ch> int32_t X(int32_t f, int32_t b) const { return map[f * 256 + b]; }
};

// b + floor((X - b) * c / 256); >> on a negative int rounds towards minus infinity.
// With c == 0 it gives b back, so it needs no test for c.
struct LinearMix {
  static constexpr bool kKeepWhenZero = false;
  static int32_t mix(int32_t x, int32_t b, int32_t c) { return b + (((x - b) * c) >> 8); }
};
// (X*c + b*(255 - c)) >> 8 would darken b at c == 0, so c == 0 is tested.
struct GlowMix {
  static constexpr bool kKeepWhenZero = true;
  static int32_t mix(int32_t x, int32_t b, int32_t c) { return (x * c + b * (255 - c)) >> 8; }
};

// Reads fg and bgIn, writes out (which may be bgIn itself).
template <class Op, class MixRule>
void separableSpan(const Op op, const Argb* fg, const Argb* bgIn, Argb* out, int count, uint32_t m) {
  for (int i = 0; i < count; ++i) {
    const uint32_t F = fg[i];
    const uint32_t B = bgIn[i];
    const int32_t c = static_cast<int32_t>(((F >> 24) * m) >> 8);
    const int32_t fr = static_cast<int32_t>((F >> 16) & 0xFFu);
    const int32_t fgc = static_cast<int32_t>((F >> 8) & 0xFFu);
    const int32_t fb = static_cast<int32_t>(F & 0xFFu);
    const int32_t br = static_cast<int32_t>((B >> 16) & 0xFFu);
    const int32_t bgc = static_cast<int32_t>((B >> 8) & 0xFFu);
    const int32_t bb = static_cast<int32_t>(B & 0xFFu);
    const int32_t r = MixRule::mix(op.template X<2>(fr, br), br, c);
    const int32_t g = MixRule::mix(op.template X<1>(fgc, bgc), bgc, c);
    const int32_t b = MixRule::mix(op.template X<0>(fb, bb), bb, c);
    const uint32_t res = (B & 0xFF000000u) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
                         static_cast<uint32_t>(b);
    if constexpr (MixRule::kKeepWhenZero)
      out[i] = c == 0 ? B : res;
    else
      out[i] = res;
  }
}

template <class Op, class MixRule>
void separableRow(const Op op, const Argb* fg, Argb* bg, int count, uint32_t m) {
  if constexpr (Op::kUsesTable) {
    // The compiler cannot prove that writing bg leaves the table alone, which
    // rules out gathered table reads; writing to a local chunk first lifts that.
    constexpr int kChunk = 256;
    Argb buf[kChunk];
    for (int k = 0; k < count; k += kChunk) {
      const int n = std::min(kChunk, count - k);
      separableSpan<Op, MixRule>(op, fg + k, bg + k, buf, n, m);
      std::copy(buf, buf + n, bg + k);
    }
  } else {
    separableSpan<Op, MixRule>(op, fg, bg, bg, count, m);
  }
}

void normalRow(const Argb* fg, Argb* bg, int count, uint32_t m) {
  for (int i = 0; i < count; ++i) {
    const uint32_t F = fg[i];
    const uint32_t B = bg[i];
    const uint32_t c = ((F >> 24) * m) >> 8;
    const uint32_t k = 256 - c;
    const uint32_t r = (((F >> 16) & 0xFFu) * c + ((B >> 16) & 0xFFu) * k) >> 8;
    const uint32_t g = (((F >> 8) & 0xFFu) * c + ((B >> 8) & 0xFFu) * k) >> 8;
    const uint32_t b = ((F & 0xFFu) * c + (B & 0xFFu) * k) >> 8;
    // With c == 0 the formula gives B back exactly, so no select is needed.
    bg[i] = (B & 0xFF000000u) | (r << 16) | (g << 8) | b;
  }
}

// Hue (24), Saturation (25), Lightness (26): one HSL round trip per pixel, not vectorised.
template <int Mode>
void hslRow(const Argb* fg, Argb* bg, int count, uint32_t m) {
  for (int i = 0; i < count; ++i) {
    const uint32_t F = fg[i];
    const uint32_t B = bg[i];
    const int32_t c = static_cast<int32_t>(((F >> 24) * m) >> 8);
    if (c == 0) continue;
    float fh, fs, fl, bh, bs, bl;
    rgbToHsl(F, fh, fs, fl);
    rgbToHsl(B, bh, bs, bl);
    Argb X;
    if constexpr (Mode == 24)
      X = hslToRgb(fh, bs, bl);
    else if constexpr (Mode == 25)
      X = hslToRgb(bh, fs, bl);
    else
      X = hslToRgb(bh, bs, fl);
    const int32_t r = LinearMix::mix(static_cast<int32_t>(redOf(X)), static_cast<int32_t>(redOf(B)), c);
    const int32_t g = LinearMix::mix(static_cast<int32_t>(greenOf(X)), static_cast<int32_t>(greenOf(B)), c);
    const int32_t b = LinearMix::mix(static_cast<int32_t>(blueOf(X)), static_cast<int32_t>(blueOf(B)), c);
    bg[i] = (B & 0xFF000000u) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
            static_cast<uint32_t>(b);
  }
}

template <class Op>
void linear(const Op op, const Argb* fg, Argb* bg, int count, uint32_t m) {
  separableRow<Op, LinearMix>(op, fg, bg, count, m);
}

}  // namespace

const BlendTable& blendSqrtTable() { return getTables().sqrtTable; }
const BlendTable& customBlendMap() { return getTables().customMap; }

void blendRow(int mode, const Argb* fg, Argb* bg, int count, uint8_t masterAlpha) {
  if (count <= 0 || fg == nullptr || bg == nullptr) return;
  const uint32_t m = masterAlpha;
  switch (mode) {
    case 0: normalRow(fg, bg, count, m); break;
    case 1: linear(Multiply{}, fg, bg, count, m); break;
    case 2: linear(Screen{}, fg, bg, count, m); break;
    case 3: linear(Overlay{}, fg, bg, count, m); break;
    case 4: linear(Reflect{}, fg, bg, count, m); break;
    case 5: linear(SoftLight{}, fg, bg, count, m); break;
    case 6: linear(BrightLight{getTables().sqrtTable.data()}, fg, bg, count, m); break;
    case 7: linear(HardLight{}, fg, bg, count, m); break;
    case 8: linear(ColorDodge{}, fg, bg, count, m); break;
    case 9: linear(ColorBurn{}, fg, bg, count, m); break;
    case 10: linear(Lighten{}, fg, bg, count, m); break;
    case 11: linear(Darken{}, fg, bg, count, m); break;
    case 12: linear(Additive{}, fg, bg, count, m); break;
    case 13: linear(Subtractive{}, fg, bg, count, m); break;
    case 14: linear(Average{}, fg, bg, count, m); break;
    case 15: linear(Difference{}, fg, bg, count, m); break;
    case 16: linear(Exclusion{}, fg, bg, count, m); break;
    case 17: linear(Negation{}, fg, bg, count, m); break;
    case 18: separableRow<Glow, GlowMix>(Glow{}, fg, bg, count, m); break;
    case 19: linear(Heat{}, fg, bg, count, m); break;
    case 20: linear(Freeze{}, fg, bg, count, m); break;
    case 21: linear(OneChannel<2>{}, fg, bg, count, m); break;
    case 22: linear(OneChannel<1>{}, fg, bg, count, m); break;
    case 23: linear(OneChannel<0>{}, fg, bg, count, m); break;
    case 24: hslRow<24>(fg, bg, count, m); break;
    case 25: hslRow<25>(fg, bg, count, m); break;
    case 26: hslRow<26>(fg, bg, count, m); break;
    case 27: linear(CustomMap{getTables().customMap.data()}, fg, bg, count, m); break;
    default: break;  // not a blend mode: the background stays as it is
  }
}

Argb blendPixel(int mode, Argb fg, Argb bg, uint8_t masterAlpha) {
  blendRow(mode, &fg, &bg, 1, masterAlpha);
  return bg;
}
