/*
 * Tests encodeExtended80 and decodeExtended80, which convert between double and a ten-byte
 * extended format. The format holds a 64-bit significand with an explicit integer bit in bytes 0
 * to 7, low byte first, then a 15-bit exponent biased by 0x3FFF and the sign bit in bytes 8 and 9.
 * Fixed tables check exact encodings, rounding and saturation on decode, and how malformed
 * encodings decode. Random draws check that every double round-trips and, where long double is the
 * x87 format, that both directions agree with the hardware.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/Extended80.h"

namespace {

// Results are compared as bit patterns so that -0.0 differs from 0.0 and a NaN's sign and payload
// are checked too.
uint64_t bitsOf(double d) { return std::bit_cast<uint64_t>(d); }

// Stores little-endian, with the sign as the top bit of byte 9; for example
// make(0x8000000000000000, 0x3FFF) gives the bytes of the "1" case below.
Extended80 make(uint64_t significand, uint16_t signAndExponent) {
  Extended80 b{};
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(significand >> (8 * i));
  b[8] = static_cast<uint8_t>(signAndExponent & 0xFF);
  b[9] = static_cast<uint8_t>(signAndExponent >> 8);
  return b;
}

// Prints bytes in storage order for failure messages; buf holds two hex digits, a space and the
// terminator.
std::string hex(const Extended80& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", x);
    s += buf;
  }
  return s;
}

}  // namespace

TEST(Extended80, EncodesKnownValuesAndDecodesThemBack) {
  struct Case {
    const char* name;
    double value;
    Extended80 bytes;
  };
  // Doubles that are subnormal become normal extended values. For example, 2^-1074 is stored with
  // its integer bit set and exponent 0x3FFF - 1074 = 0x3BCD.
  const Case cases[] = {
      {"100", 100.0, {0, 0, 0, 0, 0, 0, 0, 0xC8, 0x05, 0x40}},
      {"1", 1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {"-2.5", -2.5, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}},
      {"0", 0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"-0", -0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B}},
      {"largest subnormal", DBL_MIN - std::numeric_limits<double>::denorm_min(),
       {0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x3C}},
      {"DBL_MIN", DBL_MIN, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x3C}},
      {"DBL_MAX", DBL_MAX, {0, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x43}},
      {"+inf", std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
      {"-inf", -std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}},
      {"quiet NaN", std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Extended80 enc = encodeExtended80(c.value);
    EXPECT_EQ(enc, c.bytes) << hex(enc);
    EXPECT_EQ(bitsOf(decodeExtended80(c.bytes)), bitsOf(c.value));
  }
}

// Decoding drops the 11 low significand bits, so 0x400 is exactly half a unit in the last kept
// place. At 0x...400 the kept last bit is 0, so the tie goes down; at 0x...C00 it is 1, so the tie
// goes up by 2^-52 to 1 + 2^-51.
TEST(Extended80, DecodeRoundsToNearestEvenAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Extended80 bytes;
    double expected;
  };
  const Case cases[] = {
      {"2^16000 overflows", make(0x8000000000000000, 0x3FFF + 16000), inf},
      {"-2^16000 overflows", make(0x8000000000000000, 0x8000 | (0x3FFF + 16000)), -inf},
      {"2^-16000 underflows", make(0x8000000000000000, 0x3FFF - 16000), 0.0},
      {"-2^-16000 underflows to -0", make(0x8000000000000000, 0x8000 | (0x3FFF - 16000)), -0.0},
      {"1 + 2^-53 ties to even (down)", make(0x8000000000000400, 0x3FFF), 1.0},
      {"just above the tie rounds up", make(0x8000000000000401, 0x3FFF), std::nextafter(1.0, 2.0)},
      {"1 + 3*2^-53 ties to even (up)", make(0x8000000000000C00, 0x3FFF), 1.0 + std::ldexp(1.0, -51)},
      {"just below DBL_MAX's tie", make(0xFFFFFFFFFFFFFBFF, 0x43FE), DBL_MAX},
      {"DBL_MAX's tie rounds to inf", make(0xFFFFFFFFFFFFFC00, 0x43FE), inf},
      {"2^-1075 ties down to 0", make(0x8000000000000000, 0x3BCC), 0.0},
      {"above 2^-1075 rounds to the smallest subnormal", make(0x8000000000000001, 0x3BCC),
       std::numeric_limits<double>::denorm_min()},
      {"1.5 * 2^-1074 ties to 2 * 2^-1074", make(0xC000000000000000, 0x3BCD),
       2 * std::numeric_limits<double>::denorm_min()},
      {"subnormal rounding carries into DBL_MIN", make(0xFFFFFFFFFFFFF800, 0x3C00), DBL_MIN},
      {"extended denormal", make(0x0000000000000001, 0x0000), 0.0},
      {"pseudo-denormal keeps its sign", make(0x8000000000000000, 0x8000), -0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bitsOf(decodeExtended80(c.bytes)), bitsOf(c.expected)) << decodeExtended80(c.bytes);
  }
}

// These encodings have an integer bit that disagrees with the exponent, or are NaNs. Each must
// decode to a NaN with the quiet bit, bit 51, set and the sign of byte 9 kept.
TEST(Extended80, EncodingsTheX87RefusesDecodeToQuietNaN) {
  struct Case {
    const char* name;
    Extended80 bytes;
  };
  const Case cases[] = {
      {"unnormal", make(0x4000000000000000, 0x3FFF)},
      {"unnormal zero significand", make(0, 0x4000)},
      {"pseudo-infinity", make(0, 0x7FFF)},
      {"pseudo-NaN", make(0x4000000000000000, 0xFFFF)},
      {"signalling NaN with payload below double's reach", make(0x8000000000000001, 0x7FFF)},
      {"real indefinite", make(0xC000000000000000, 0xFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double d = decodeExtended80(c.bytes);
    EXPECT_TRUE(std::isnan(d));
    EXPECT_NE(bitsOf(d) & (uint64_t{1} << 51), 0u) << "quiet bit";
    EXPECT_EQ(std::signbit(d), (c.bytes[9] & 0x80) != 0);
  }
}

TEST(Extended80, EveryDoubleRoundTripsBitExactly) {
  std::mt19937_64 rng(20240601);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rng();
    // Bias a quarter of the draws to the subnormal, zero and special exponents.
    if (i % 4 == 1) bits &= 0x800FFFFFFFFFFFFFu;
    // A second quarter of the draws gets an all-ones exponent, giving infinities and NaNs. Their
    // payloads and signalling state must come back bit for bit.
    if (i % 4 == 2) bits |= 0x7FF0000000000000u;
    const double d = std::bit_cast<double>(bits);
    ASSERT_EQ(bitsOf(decodeExtended80(encodeExtended80(d))), bits) << std::hex << bits;
  }
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
// Where long double is the x87 format the hardware is an independent reference.
TEST(Extended80, AgreesWithTheX87LongDouble) {
  std::mt19937_64 rng(77);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rng();
    if (i % 4 == 1) bits &= 0x800FFFFFFFFFFFFFu;
    const double d = std::bit_cast<double>(bits);
    if (std::isnan(d)) continue;  // the FPU quiets signalling NaNs on load
    // Widening a double to long double is exact, and the copy takes only the ten value bytes of
    // the wider storage.
    const long double ld = d;
    Extended80 hw{};
    std::memcpy(hw.data(), &ld, hw.size());
    ASSERT_EQ(encodeExtended80(d), hw) << std::hex << bits;
  }
  for (int i = 0; i < 200000; ++i) {
    // Canonical finite encodings around double's range, integer bit set.
    const uint64_t sig = rng() | (uint64_t{1} << 63);
    // Exponents within 1200 of the bias span double's normal and subnormal range plus values that
    // overflow or underflow it, and the sign is drawn at random.
    const int spread = static_cast<int>(rng() % 2400) - 1200;
    const uint16_t exp = static_cast<uint16_t>((0x3FFF + spread) | ((rng() & 1) ? 0x8000 : 0));
    const Extended80 b = make(sig, exp);
    long double ld = 0;
    std::memcpy(&ld, b.data(), b.size());
    // The hardware narrowing rounds in the current rounding mode, which by default is round to
    // nearest even, the same rule the table above checks.
    const double hw = static_cast<double>(ld);
    ASSERT_EQ(bitsOf(decodeExtended80(b)), bitsOf(hw)) << hex(b);
  }
}
#endif
