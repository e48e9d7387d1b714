// Camera frames to pictures: 24-bit rows (three bytes a pixel, each row
// starting strideBytes after the previous one, as GStreamer pads rows to a
// multiple of 4 bytes) become opaque 0xFFRRGGBB pixels of a Image.
//
// With bottomUp the first row in memory is the picture's bottom row; the
// picture always comes out top row first, as the camera sees it.
//
// A width or height of 0 or less makes dst empty (an empty frame) and returns
// true. A null buffer or a stride shorter than a row (3·width bytes) leaves
// dst untouched and returns false. dst is resized only when its size differs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/Image.h"

// Byte order of the three bytes of a pixel in memory.
enum class Rgb24Order { RGB, BGR };

// The caller promises that data holds (height-1)·strideBytes + 3·width bytes.
bool convertRgB24ToBitmap(const uint8_t* data, int width, int height, int strideBytes, bool bottomUp,
                          Image& dst, Rgb24Order order = Rgb24Order::RGB);

// The same for a buffer of known size: one too small for the rows also leaves
// dst untouched and returns false.
bool convertRgB24ToBitmap(std::span<const uint8_t> buffer, int width, int height, int strideBytes, bool bottomUp,
                          Image& dst, Rgb24Order order = Rgb24Order::RGB);
