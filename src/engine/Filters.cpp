// Mask helpers: convolution, box blur, ellipse, inversion, initial mask.
#include "engine/Filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kBorder = 2;  // rows and columns on each side the 5x5 kernels leave alone

inline Argb opaque(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

}  // namespace

void convolve5x5(const Kernel5x5& kernel, uint16_t divisor, Image& bitmap) {
  const int32_t w = bitmap.width();
  const int32_t h = bitmap.height();
  if (w < 5 || h < 5 || divisor == 0) return;
  const Image copy = bitmap;
  const int64_t div = divisor;
  for (int32_t y = kBorder; y < h - kBorder; ++y) {
    Argb* out = bitmap.scanLine(y);
    for (int32_t x = kBorder; x < w - kBorder; ++x) {
      // 64-bit sums: 25 coefficients of any int32 value times 255 cannot overflow them.
      int64_t sr = 0, sg = 0, sb = 0;
      for (int32_t j = -2; j <= 2; ++j) {
        const Argb* row = copy.scanLine(y + j) + x;
        const int32_t* k = &kernel[static_cast<size_t>((j + 2) * 5 + 2)];
        for (int32_t i = -2; i <= 2; ++i) {
          const int64_t c = k[i];
          const Argb p = row[i];
          sr += c * static_cast<int64_t>(redOf(p));
          sg += c * static_cast<int64_t>(greenOf(p));
          sb += c * static_cast<int64_t>(blueOf(p));
        }
      }
      out[x] = opaque(static_cast<uint32_t>(clampByte(sr / div)), static_cast<uint32_t>(clampByte(sg / div)),
                      static_cast<uint32_t>(clampByte(sb / div)));
    }
  }
}

namespace {

// One 5x5 box pass. Column sums of five rows are kept per channel and moved
// down one row at a time; each output is the sum of five neighbouring column
// sums. All sums are at most 25 * 255, so 16 bits hold them, and the quotient
// by 25 never needs the clamp (it is 0..255 and clamp keeps those).
class BoxBlur {
 public:
  explicit BoxBlur(int32_t width)
      : w_(static_cast<size_t>(width)), colR_(w_), colG_(w_), colB_(w_), outRow_(w_), saved_(3 * w_) {}

  void pass(Image& bmp) {
    const int32_t h = bmp.height();
    std::fill(colR_.begin(), colR_.end(), uint16_t{0});
    std::fill(colG_.begin(), colG_.end(), uint16_t{0});
    std::fill(colB_.begin(), colB_.end(), uint16_t{0});
    for (int32_t r = 0; r < 5; ++r) addRow(bmp.scanLine(r));
    for (int32_t y = kBorder; y < h - kBorder; ++y) {
      Argb* row = bmp.scanLine(y);
      boxRow();
      // Rows already written are still needed as input for two more rows.
      std::memcpy(saved(y), row, w_ * sizeof(Argb));
      std::memcpy(row + kBorder, outRow_.data() + kBorder, (w_ - 2 * kBorder) * sizeof(Argb));
      if (y + 3 < h) moveDown(bmp.scanLine(y + 3), y - 2 < kBorder ? bmp.scanLine(y - 2) : saved(y - 2));
    }
  }

 private:
  Argb* saved(int32_t y) { return saved_.data() + static_cast<size_t>(y % 3) * w_; }

  void addRow(const Argb* __restrict p) {
    uint16_t* __restrict r = colR_.data();
    uint16_t* __restrict g = colG_.data();
    uint16_t* __restrict b = colB_.data();
    for (size_t x = 0; x < w_; ++x) {
      r[x] = static_cast<uint16_t>(r[x] + ((p[x] >> 16) & 0xFFu));
      g[x] = static_cast<uint16_t>(g[x] + ((p[x] >> 8) & 0xFFu));
      b[x] = static_cast<uint16_t>(b[x] + (p[x] & 0xFFu));
    }
  }

  // Sums wrap modulo 2^16 in between, which is harmless: the true sums fit.
  void moveDown(const Argb* __restrict add, const Argb* __restrict sub) {
    uint16_t* __restrict r = colR_.data();
    uint16_t* __restrict g = colG_.data();
    uint16_t* __restrict b = colB_.data();
    for (size_t x = 0; x < w_; ++x) {
      r[x] = static_cast<uint16_t>(r[x] + ((add[x] >> 16) & 0xFFu) - ((sub[x] >> 16) & 0xFFu));
      g[x] = static_cast<uint16_t>(g[x] + ((add[x] >> 8) & 0xFFu) - ((sub[x] >> 8) & 0xFFu));
      b[x] = static_cast<uint16_t>(b[x] + (add[x] & 0xFFu) - (sub[x] & 0xFFu));
    }
  }

  void boxRow() {
    const uint16_t* __restrict r = colR_.data();
    const uint16_t* __restrict g = colG_.data();
    const uint16_t* __restrict b = colB_.data();
    Argb* __restrict out = outRow_.data();
    for (size_t x = kBorder; x + kBorder < w_; ++x) {
      const uint32_t sr = uint32_t{r[x - 2]} + r[x - 1] + r[x] + r[x + 1] + r[x + 2];
      const uint32_t sg = uint32_t{g[x - 2]} + g[x - 1] + g[x] + g[x + 1] + g[x + 2];
      const uint32_t sb = uint32_t{b[x - 2]} + b[x - 1] + b[x] + b[x + 1] + b[x + 2];
      out[x] = opaque(sr / 25u, sg / 25u, sb / 25u);
    }
  }

  size_t w_;
  std::vector<uint16_t> colR_, colG_, colB_;
  std::vector<Argb> outRow_;
  std::vector<Argb> saved_;  // the last three rows as they were before this pass
};

}  // namespace

void blur(Image& bitmap, int32_t count) {
  if (count <= 0 || bitmap.width() < 5 || bitmap.height() < 5) return;
  BoxBlur box(bitmap.width());
  for (int32_t i = 0; i < count; ++i) box.pass(bitmap);
}

namespace {

// The ellipse in doubled pixel-centre coordinates: X = 2x + 1 - (left + right)
// and Y likewise, so the centre is 0 and both halves are mirror images by
// construction. A pixel is inside when X²/W² + Y²/H² <= 1 (W, H the box size).
struct Ellipse {
  int64_t left, top, right, bottom;
  double w2, h2;  // squared box width and height

  bool inside(int64_t bigX, int64_t bigY) const {
    const double x = static_cast<double>(bigX);
    const double y = static_cast<double>(bigY);
    return x * x / w2 + y * y / h2 <= 1.0;
  }

  // Inclusive column span of row y; first > last when the row has no pixel.
  std::pair<int64_t, int64_t> span(int64_t y) const {
    if (y < top || y >= bottom) return {1, 0};
    const int64_t bigY = 2 * y + 1 - (top + bottom);
    const int64_t parity = (right - left + 1) & 1;  // X has the parity of W + 1
    const double room = w2 * (1.0 - static_cast<double>(bigY) * static_cast<double>(bigY) / h2);
    int64_t m = room > 0.0 ? static_cast<int64_t>(std::sqrt(room)) : 0;
    if ((m & 1) != parity) --m;
    if (m < parity) m = parity;
    // The square root only guesses; the inside test decides.
    while (inside(m + 2, bigY)) m += 2;
    while (m >= 0 && !inside(m, bigY)) m -= 2;
    if (m < 0) return {1, 0};
    return {(left + right - 1 - m) / 2, (left + right - 1 + m) / 2};
  }
};

void drawEllipse(Image& bmp, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  if (right <= left || bottom <= top) return;
  const double bw = static_cast<double>(right - left);
  const double bh = static_cast<double>(bottom - top);
  const Ellipse e{left, top, right, bottom, bw * bw, bh * bh};
  const int64_t w = bmp.width();
  const int64_t y0 = std::max<int64_t>(top, 0);
  const int64_t y1 = std::min<int64_t>(bottom, bmp.height());
  if (y0 >= y1) return;
  auto above = e.span(y0 - 1);
  auto here = e.span(y0);
  for (int64_t y = y0; y < y1; ++y) {
    const auto below = e.span(y + 1);
    const int64_t x0 = std::max<int64_t>(here.first, 0);
    const int64_t x1 = std::min<int64_t>(here.second, w - 1);
    Argb* row = bmp.scanLine(static_cast<int32_t>(y));
    for (int64_t x = x0; x <= x1; ++x) {
      // Outline: inside pixels with a left, right, upper or lower neighbour outside.
      const bool edge = x == here.first || x == here.second || x < above.first || x > above.second || x < below.first ||
                        x > below.second;
      row[x] = edge ? kOpaqueBlack : kOpaqueWhite;
    }
    above = here;
    here = below;
  }
}

}  // namespace

void ellipseMask(int32_t inset, int32_t blurCount, Image& bitmap) {
  const int64_t a = inset;
  drawEllipse(bitmap, a, a, bitmap.width() - a, bitmap.height() - a);
  blur(bitmap, blurCount);
}

void invertColors(Image& bitmap) {
  Argb* p = bitmap.bits();
  const size_t n = static_cast<size_t>(bitmap.width()) * static_cast<size_t>(bitmap.height());
  for (size_t i = 0; i < n; ++i) p[i] ^= 0x00FFFFFFu;
}

void makeInitialMask(Image& bitmap, int32_t width, int32_t height) {
  bitmap.setSize(width, height);
  bitmap.clear(kOpaqueBlack);
  ellipseMask(3, 7, bitmap);
}
