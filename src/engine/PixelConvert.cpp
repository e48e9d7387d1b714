#include "engine/PixelConvert.h"

namespace {

// The first and third bytes of each triple go to red and blue (RGB) or to
// blue and red (BGR); the template keeps one tight loop per order.
template <TRgb24Order Order>
void ConvertRow(const uint8_t* __restrict in, TColor32* __restrict out, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    const uint32_t b0 = in[3 * x], b1 = in[3 * x + 1], b2 = in[3 * x + 2];
    if constexpr (Order == TRgb24Order::RGB)
      out[x] = 0xFF000000u | (b0 << 16) | (b1 << 8) | b2;
    else
      out[x] = 0xFF000000u | (b2 << 16) | (b1 << 8) | b0;
  }
}

template <TRgb24Order Order>
void ConvertRows(const uint8_t* data, int width, int height, size_t stride, bool bottomUp, TBitmap32& dst) {
  for (int y = 0; y < height; ++y) {
    const int memRow = bottomUp ? height - 1 - y : y;
    ConvertRow<Order>(data + static_cast<size_t>(memRow) * stride, dst.ScanLine(y), static_cast<size_t>(width));
  }
}

}  // namespace

bool ConvertRGB24ToBitmap(const uint8_t* data, int width, int height, int strideBytes, bool bottomUp,
                          TBitmap32& dst, TRgb24Order order) {
  if (width <= 0 || height <= 0) {
    dst.SetSize(0, 0);
    return true;
  }
  if (data == nullptr || static_cast<int64_t>(strideBytes) < 3 * static_cast<int64_t>(width)) return false;
  dst.SetSize(width, height);
  const size_t stride = static_cast<size_t>(strideBytes);
  if (order == TRgb24Order::RGB)
    ConvertRows<TRgb24Order::RGB>(data, width, height, stride, bottomUp, dst);
  else
    ConvertRows<TRgb24Order::BGR>(data, width, height, stride, bottomUp, dst);
  return true;
}

bool ConvertRGB24ToBitmap(std::span<const uint8_t> buffer, int width, int height, int strideBytes, bool bottomUp,
                          TBitmap32& dst, TRgb24Order order) {
  if (width > 0 && height > 0 && strideBytes > 0) {
    const uint64_t needed =
        static_cast<uint64_t>(height - 1) * static_cast<uint64_t>(strideBytes) + 3 * static_cast<uint64_t>(width);
    if (buffer.size() < needed) return false;
  }
  return ConvertRGB24ToBitmap(buffer.data(), width, height, strideBytes, bottomUp, dst, order);
}
