// TBitmap32: a contiguous buffer of 0xAARRGGBB pixels, rows top to bottom with
// no padding, so a QImage::Format_ARGB32 can wrap it without copying.
// Every picture of the engine is one.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Color32.h"
#include "engine/Types.h"

enum class TDrawMode { dmOpaque, dmBlend };

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int32_t width, int32_t height, TColor32 fill = 0);

  // Copies pixels, size, draw mode and master alpha; viewers (OnChange) stay with their bitmap.
  TBitmap32(const TBitmap32& other);
  TBitmap32& operator=(const TBitmap32& other);
  TBitmap32(TBitmap32&& other) noexcept;
  TBitmap32& operator=(TBitmap32&& other) noexcept;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  TRect boundsRect() const { return TRect{0, 0, width_, height_}; }

  // Resizes; negative sizes count as 0. Pixels are zeroed when the size changes,
  // kept when it does not. Returns whether the size changed.
  bool setSize(int32_t width, int32_t height);
  void clear(TColor32 color);
  void assign(const TBitmap32& other) { *this = other; }

  TColor32* bits() { return pixels_.data(); }
  const TColor32* bits() const { return pixels_.data(); }
  TColor32* scanLine(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  const TColor32* scanLine(int32_t y) const {
    return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }

  // Unchecked access for loops that have already clipped.
  TColor32 pixel(int32_t x, int32_t y) const { return scanLine(y)[x]; }
  void setPixel(int32_t x, int32_t y, TColor32 c) { scanLine(y)[x] = c; }
  // Checked access: outside reads 0, outside writes are dropped.
  bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  TColor32 pixelS(int32_t x, int32_t y) const { return contains(x, y) ? pixel(x, y) : 0; }
  void setPixelS(int32_t x, int32_t y, TColor32 c) {
    if (contains(x, y)) setPixel(x, y, c);
  }

  // Solid fills, clipped to the bitmap; right and bottom exclusive.
  void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor32 c);
  void horzLine(int32_t x1, int32_t x2, int32_t y, TColor32 c);  // x1..x2 inclusive
  void vertLine(int32_t x, int32_t y1, int32_t y2, TColor32 c);  // y1..y2 inclusive

  TDrawMode drawMode() const { return drawMode_; }
  void setDrawMode(TDrawMode m) { drawMode_ = m; }
  uint8_t masterAlpha() const { return masterAlpha_; }
  void setMasterAlpha(uint8_t a) { masterAlpha_ = a; }

  // Change notification: tells the views showing this bitmap to repaint.
  std::function<void()> onChange;
  void changed() const {
    if (onChange) onChange();
  }

  friend bool operator==(const TBitmap32& a, const TBitmap32& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ && a.pixels_ == b.pixels_;
  }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<TColor32> pixels_;
  TDrawMode drawMode_ = TDrawMode::dmOpaque;
  uint8_t masterAlpha_ = 255;
};
