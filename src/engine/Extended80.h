// The 10-byte extended float the stored "Threshold" keeps: little-endian, bytes
// 0..7 the 64-bit significand with its integer bit at the top, bytes 8..9 the
// 15-bit exponent biased by 16383 with the sign in the top bit (100.0 is
// 00 00 00 00 00 00 00 C8 05 40).
//
// Encoding a double is exact (every double, subnormals included, is an extended
// value); infinities and NaNs get the x87 encodings, NaN payloads kept.
// Decoding rounds to nearest, ties to even, and saturates to +-inf or +-0
// outside double's range. Encodings the x87 itself refuses as operands
// (unnormals, pseudo-infinities, pseudo-NaNs) decode to a quiet NaN;
// pseudo-denormals are read by their value, as the x87 does.
#pragma once
#include <array>
#include <cstdint>

using Extended80 = std::array<uint8_t, 10>;

Extended80 encodeExtended80(double value);
double decodeExtended80(const Extended80& bytes);
