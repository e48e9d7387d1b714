// The 28 blend operations that combine a foreground sample F with a background
// pixel B at a master alpha M.
//
// c = (alpha(F) * (M & 255)) >> 8, 0..254. c == 0 leaves B alone. Otherwise each
// of red, green and blue gets a blended value X from (f, b) and becomes
//   mode 0:       (f*c + b*(256 - c)) >> 8
//   mode 18:      (X*c + b*(255 - c)) >> 8
//   other modes:  b + floor((X - b)*c / 256)
// B's alpha never changes. Modes 24..26 mix hue, saturation and lightness of
// F and B and take X from the mixed colour. A mode outside 0..27 changes nothing.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/Argb.h"

constexpr int kBlendModeCount = 28;

// Display names in mode order: the list position is the mode.
inline constexpr std::array<std::string_view, kBlendModeCount> BlendModeNames{
    "Normal",     "Multiply",   "Screen",     "Overlay",    "Reflect",      "Soft Light",
    "Bright Light", "Hard Light", "Color Dodge", "Color Burn", "Lighten",     "Darken",
    "Additive",   "Subtractive", "Average",    "Difference", "Exclusion",    "Negation",
    "Glow",       "Heat",       "Freeze",     "Red",        "Green",        "Blue",
    "Hue",        "Saturation", "Lightness",  "Custom BlendMap"};

// Blends count foreground pixels into count background pixels in place.
// fg and bg must not overlap unless they are the same row.
void blendRow(int mode, const Argb* fg, Argb* bg, int count, uint8_t masterAlpha);

// One pixel of blendRow: the new background pixel.
Argb blendPixel(int mode, Argb fg, Argb bg, uint8_t masterAlpha);

// Tables filled once on first use (thread-safe): round(sqrt(i)) for the
// 65 536 products b*f of "Bright Light", and the custom map indexed
// [f * 256 + b] of "Custom BlendMap", which holds f for every b. Entries are
// 0..255 but held in 32 bits, the width the vector gather instructions read.
using BlendTable = std::array<uint32_t, 65536>;
const BlendTable& blendSqrtTable();
const BlendTable& customBlendMap();
