// Image: a contiguous buffer of 0xAARRGGBB pixels, rows top to bottom with
// no padding, so a QImage::Format_ARGB32 can wrap it without copying.
// Every picture of the engine is one.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Argb.h"
#include "engine/Geometry.h"

enum class DrawMode { Opaque, Blend };

class Image {
 public:
  Image() = default;
  Image(int32_t width, int32_t height, Argb fill = 0);

  // Copies pixels, size, draw mode and master alpha; viewers (OnChange) stay with their bitmap.
  Image(const Image& other);
  Image& operator=(const Image& other);
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  Rect boundsRect() const { return Rect{0, 0, width_, height_}; }

  // Resizes; negative sizes count as 0. Pixels are zeroed when the size changes,
  // kept when it does not. Returns whether the size changed.
  bool setSize(int32_t width, int32_t height);
  void clear(Argb color);
  void assign(const Image& other) { *this = other; }

  Argb* bits() { return pixels_.data(); }
  const Argb* bits() const { return pixels_.data(); }
  Argb* scanLine(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  const Argb* scanLine(int32_t y) const {
    return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }

  // Unchecked access for loops that have already clipped.
  Argb pixel(int32_t x, int32_t y) const { return scanLine(y)[x]; }
  void setPixel(int32_t x, int32_t y, Argb c) { scanLine(y)[x] = c; }
  // Checked access: outside reads 0, outside writes are dropped.
  bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Argb pixelS(int32_t x, int32_t y) const { return contains(x, y) ? pixel(x, y) : 0; }
  void setPixelS(int32_t x, int32_t y, Argb c) {
    if (contains(x, y)) setPixel(x, y, c);
  }

  // Solid fills, clipped to the bitmap; right and bottom exclusive.
  void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, Argb c);
  void horzLine(int32_t x1, int32_t x2, int32_t y, Argb c);  // x1..x2 inclusive
  void vertLine(int32_t x, int32_t y1, int32_t y2, Argb c);  // y1..y2 inclusive

  DrawMode drawMode() const { return drawMode_; }
  void setDrawMode(DrawMode m) { drawMode_ = m; }
  uint8_t masterAlpha() const { return masterAlpha_; }
  void setMasterAlpha(uint8_t a) { masterAlpha_ = a; }

  // Change notification: tells the views showing this bitmap to repaint.
  std::function<void()> onChange;
  void changed() const {
    if (onChange) onChange();
  }

  friend bool operator==(const Image& a, const Image& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ && a.pixels_ == b.pixels_;
  }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<Argb> pixels_;
  DrawMode drawMode_ = DrawMode::Opaque;
  uint8_t masterAlpha_ = 255;
};
