#include "engine/PixelConvert.h"

#include <cstring>

namespace {

// Several pixels at a time: one load holds them (three bytes each, plus some
// that are not used), one byte shuffle puts each in place and the alpha is
// or-ed in. Plain byte loops vectorise less well for three-byte pixels.
#if defined(__AVX512VBMI__)
#define ORVANE_CONVERT_PIXELS 16  // one 64-byte permute across the whole register
#elif defined(__AVX2__)
#define ORVANE_CONVERT_PIXELS 8
#endif

#ifdef ORVANE_CONVERT_PIXELS
constexpr size_t kPixels = ORVANE_CONVERT_PIXELS;
using Bytes = uint8_t __attribute__((vector_size(ORVANE_CONVERT_PIXELS * 4)));

// Byte 4k..4k+3 of the output (blue, green, red, alpha) takes these input bytes.
template <Rgb24Order Order>
Bytes pixelShuffle() {
  Bytes m{};
  for (size_t k = 0; k < kPixels; ++k) {
    m[4 * k] = static_cast<uint8_t>(Order == Rgb24Order::RGB ? 3 * k + 2 : 3 * k);
    m[4 * k + 1] = static_cast<uint8_t>(3 * k + 1);
    m[4 * k + 2] = static_cast<uint8_t>(Order == Rgb24Order::RGB ? 3 * k : 3 * k + 2);
  }
  return m;
}

Bytes alphaBytes() {
  Bytes a{};
  for (size_t k = 0; k < kPixels; ++k) a[4 * k + 3] = 0xFF;
  return a;
}
#endif

// The first and third bytes of each triple go to red and blue (RGB) or to
// blue and red (BGR); the template keeps one tight loop per order.
template <Rgb24Order Order>
void convertRow(const uint8_t* __restrict in, Argb* __restrict out, size_t width) {
  size_t x = 0;
#ifdef ORVANE_CONVERT_PIXELS
  const Bytes shuffle = pixelShuffle<Order>(), alpha = alphaBytes();
  // Stop while the vector load still ends inside this row's pixels.
  for (; 3 * x + sizeof(Bytes) <= 3 * width; x += kPixels) {
    Bytes bytes;
    std::memcpy(&bytes, in + 3 * x, sizeof bytes);
    const Bytes pixels = __builtin_shuffle(bytes, shuffle) | alpha;
    std::memcpy(out + x, &pixels, sizeof pixels);
  }
#endif
  for (; x < width; ++x) {
    const uint32_t b0 = in[3 * x], b1 = in[3 * x + 1], b2 = in[3 * x + 2];
    if constexpr (Order == Rgb24Order::RGB)
      out[x] = 0xFF000000u | (b0 << 16) | (b1 << 8) | b2;
    else
      out[x] = 0xFF000000u | (b2 << 16) | (b1 << 8) | b0;
  }
}

template <Rgb24Order Order>
void convertRows(const uint8_t* data, int width, int height, size_t stride, bool bottomUp, Image& dst) {
  for (int y = 0; y < height; ++y) {
    const int memRow = bottomUp ? height - 1 - y : y;
    convertRow<Order>(data + static_cast<size_t>(memRow) * stride, dst.scanLine(y), static_cast<size_t>(width));
  }
}

}  // namespace

bool convertRgB24ToBitmap(const uint8_t* data, int width, int height, int strideBytes, bool bottomUp,
                          Image& dst, Rgb24Order order) {
  if (width <= 0 || height <= 0) {
    dst.setSize(0, 0);
    return true;
  }
  if (data == nullptr || static_cast<int64_t>(strideBytes) < 3 * static_cast<int64_t>(width)) return false;
  dst.setSize(width, height);
  const size_t stride = static_cast<size_t>(strideBytes);
  if (order == Rgb24Order::RGB)
    convertRows<Rgb24Order::RGB>(data, width, height, stride, bottomUp, dst);
  else
    convertRows<Rgb24Order::BGR>(data, width, height, stride, bottomUp, dst);
  return true;
}

bool convertRgB24ToBitmap(std::span<const uint8_t> buffer, int width, int height, int strideBytes, bool bottomUp,
                          Image& dst, Rgb24Order order) {
  if (width > 0 && height > 0 && strideBytes > 0) {
    const uint64_t needed =
        static_cast<uint64_t>(height - 1) * static_cast<uint64_t>(strideBytes) + 3 * static_cast<uint64_t>(width);
    if (buffer.size() < needed) return false;
  }
  return convertRgB24ToBitmap(buffer.data(), width, height, strideBytes, bottomUp, dst, order);
}
