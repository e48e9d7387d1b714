#include "engine/Extended80.h"

#include <bit>

namespace {

constexpr int kExtBias = 16383;
constexpr int kDblBias = 1023;
constexpr uint64_t kIntegerBit = uint64_t{1} << 63;  // of the extended significand
constexpr uint64_t kDblSignBit = uint64_t{1} << 63;
constexpr uint64_t kDblFraction = (uint64_t{1} << 52) - 1;
constexpr uint64_t kDblQuietBit = uint64_t{1} << 51;
constexpr uint64_t kDblInfBits = uint64_t{0x7FF} << 52;

Extended80 pack(bool negative, uint16_t exponent, uint64_t significand) {
  Extended80 out{};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
  const uint16_t top = static_cast<uint16_t>(exponent | (negative ? 0x8000u : 0u));
  out[8] = static_cast<uint8_t>(top & 0xFF);
  out[9] = static_cast<uint8_t>(top >> 8);
  return out;
}

double fromBits(bool negative, uint64_t magnitudeBits) {
  return std::bit_cast<double>(magnitudeBits | (negative ? kDblSignBit : 0));
}

double quietNaN(bool negative) { return fromBits(negative, kDblInfBits | kDblQuietBit); }

// sig * 2^exp2 rounded to the nearest double (ties to even); sig is not zero.
double roundToDouble(bool negative, uint64_t sig, int exp2) {
  const int lz = std::countl_zero(sig);
  sig <<= lz;
  exp2 -= lz;
  // Now sig is in [2^63, 2^64): the value's binary exponent is exp2 + 63.
  const int top = exp2 + 63;
  if (top > kDblBias) return fromBits(negative, kDblInfBits);

  // Significant bits a double keeps at this magnitude: 53 when normal, fewer
  // in the subnormal range, none at all below half the smallest subnormal.
  const int keep = top >= 1 - kDblBias ? 53 : top + 1074 + 1;
  if (keep < 0) return fromBits(negative, 0);

  const int shift = 64 - keep;  // 11..64
  uint64_t mant;
  uint64_t rest;
  uint64_t half;
  if (shift == 64) {
    mant = 0;
    rest = sig;
    half = kIntegerBit;
  } else {
    mant = sig >> shift;
    rest = sig & ((uint64_t{1} << shift) - 1);
    half = uint64_t{1} << (shift - 1);
  }
  if (rest > half || (rest == half && (mant & 1) != 0)) ++mant;

  if (keep == 53) {
    int biased = top + kDblBias;
    if (mant == (uint64_t{1} << 53)) {  // rounding carried into the next binade
      mant >>= 1;
      ++biased;
    }
    if (biased >= 0x7FF) return fromBits(negative, kDblInfBits);
    return fromBits(negative, (static_cast<uint64_t>(biased) << 52) | (mant & kDblFraction));
  }
  // Subnormal: a carry up to 2^52 lands exactly on the smallest normal's bits.
  return fromBits(negative, mant);
}

}  // namespace

Extended80 encodeExtended80(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & kDblFraction;

  if (exponent == 0x7FF) {
    // Infinity has a bare integer bit; a NaN keeps its payload (and with it
    // the quiet bit) just below the integer bit.
    return pack(negative, 0x7FFF, kIntegerBit | (fraction << 11));
  }
  if (exponent == 0) {
    if (fraction == 0) return pack(negative, 0, 0);
    // Subnormal double: normalise, the extended exponent range has room.
    const int lz = std::countl_zero(fraction);
    const int unbiased = 63 - 1074 - lz;
    return pack(negative, static_cast<uint16_t>(unbiased + kExtBias), fraction << lz);
  }
  return pack(negative, static_cast<uint16_t>(exponent - kDblBias + kExtBias), kIntegerBit | (fraction << 11));
}

double decodeExtended80(const Extended80& bytes) {
  uint64_t sig = 0;
  for (int i = 0; i < 8; ++i) sig |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  const uint16_t top = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
  const bool negative = (top & 0x8000) != 0;
  const int exponent = top & 0x7FFF;
  const bool integerBit = (sig & kIntegerBit) != 0;

  if (exponent == 0x7FFF) {
    if (!integerBit) return quietNaN(negative);  // pseudo-infinity or pseudo-NaN
    const uint64_t fraction = sig & ~kIntegerBit;
    if (fraction == 0) return fromBits(negative, kDblInfBits);
    uint64_t payload = fraction >> 11;
    if (payload == 0) payload = kDblQuietBit;  // payload only in bits a double drops
    return fromBits(negative, kDblInfBits | payload);
  }
  if (exponent == 0) {
    // Denormal or pseudo-denormal: both mean sig * 2^(1 - bias - 63).
    if (sig == 0) return fromBits(negative, 0);
    return roundToDouble(negative, sig, 1 - kExtBias - 63);
  }
  if (!integerBit) return quietNaN(negative);  // unnormal
  return roundToDouble(negative, sig, exponent - kExtBias - 63);
}
