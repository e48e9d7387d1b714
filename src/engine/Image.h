// Image: 0xAARRGGBB pixels, rows top to bottom with no padding, so a
// QImage::Format_ARGB32 can wrap it without copying. Every picture of the
// engine is one.
//
// An image either owns its pixels or borrows read-only pixels that someone
// else keeps alive (a camera frame straight from the capture pipeline, so the
// frame is never copied just to be read). Reading a borrowed image reads the
// borrowed pixels; the first write through a non-const accessor copies them
// into pixels of its own. Copies of a borrowed image borrow the same pixels.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Argb.h"
#include "engine/Geometry.h"

class Image {
 public:
  Image() = default;
  Image(int32_t width, int32_t height, Argb fill = 0);

  // Read-only pixels of `width` x `height`, rows without padding, kept alive
  // by `keeper` for as long as this image (or a copy of it) borrows them.
  static Image borrowing(const Argb* pixels, int32_t width, int32_t height, std::shared_ptr<const void> keeper);
  bool isBorrowed() const { return borrowed_ != nullptr; }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  Rect boundsRect() const { return Rect{0, 0, width_, height_}; }

  // Resizes; negative sizes count as 0. Pixels are zeroed when the size changes,
  // kept when it does not. Returns whether the size changed.
  bool setSize(int32_t width, int32_t height);
  void clear(Argb color);
  void assign(const Image& other) { *this = other; }

  Argb* bits() {
    detach();
    return own_.data();
  }
  const Argb* bits() const { return borrowed_ ? borrowed_ : own_.data(); }
  Argb* scanLine(int32_t y) { return bits() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  const Argb* scanLine(int32_t y) const { return bits() + static_cast<size_t>(y) * static_cast<size_t>(width_); }

  // Unchecked access for loops that have already clipped.
  Argb pixel(int32_t x, int32_t y) const { return scanLine(y)[x]; }
  void setPixel(int32_t x, int32_t y, Argb c) { scanLine(y)[x] = c; }
  // Checked access: outside reads 0, outside writes are dropped.
  bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Argb pixelS(int32_t x, int32_t y) const { return contains(x, y) ? pixel(x, y) : 0; }
  void setPixelS(int32_t x, int32_t y, Argb c) {
    if (contains(x, y)) setPixel(x, y, c);
  }

  // Solid fills, clipped to the image; right and bottom exclusive.
  void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, Argb c);
  void horzLine(int32_t x1, int32_t x2, int32_t y, Argb c);  // x1..x2 inclusive
  void vertLine(int32_t x, int32_t y1, int32_t y2, Argb c);  // y1..y2 inclusive

  friend bool operator==(const Image& a, const Image& b);

 private:
  // Borrowed pixels become pixels of its own before the first write.
  void detach();

  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<Argb> own_;
  const Argb* borrowed_ = nullptr;
  std::shared_ptr<const void> keeper_;
};
