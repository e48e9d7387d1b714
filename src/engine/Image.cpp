#include "engine/Image.h"

#include <algorithm>
#include <utility>

Image::Image(int32_t width, int32_t height, Argb fill) {
  setSize(width, height);
  clear(fill);
}

Image::Image(const Image& other)
    : width_(other.width_),
      height_(other.height_),
      pixels_(other.pixels_),
      drawMode_(other.drawMode_),
      masterAlpha_(other.masterAlpha_) {}

Image& Image::operator=(const Image& other) {
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
    drawMode_ = other.drawMode_;
    masterAlpha_ = other.masterAlpha_;
  }
  return *this;
}

Image::Image(Image&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      pixels_(std::move(other.pixels_)),
      drawMode_(other.drawMode_),
      masterAlpha_(other.masterAlpha_) {
  other.pixels_.clear();
}

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    pixels_ = std::move(other.pixels_);
    other.pixels_.clear();
    drawMode_ = other.drawMode_;
    masterAlpha_ = other.masterAlpha_;
  }
  return *this;
}

bool Image::setSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == 0 || height == 0) width = height = 0;
  if (width == width_ && height == height_) return false;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return true;
}

void Image::clear(Argb color) { std::fill(pixels_.begin(), pixels_.end(), color); }

void Image::fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, Argb c) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  if (left >= right || top >= bottom) return;
  for (int32_t y = top; y < bottom; ++y) std::fill(scanLine(y) + left, scanLine(y) + right, c);
}

void Image::horzLine(int32_t x1, int32_t x2, int32_t y, Argb c) {
  if (x1 > x2) std::swap(x1, x2);
  if (x2 == INT32_MAX) --x2;
  fillRect(x1, y, x2 + 1, y == INT32_MAX ? y : y + 1, c);
}

void Image::vertLine(int32_t x, int32_t y1, int32_t y2, Argb c) {
  if (y1 > y2) std::swap(y1, y2);
  if (y2 == INT32_MAX) --y2;
  fillRect(x, y1, x == INT32_MAX ? x : x + 1, y2 + 1, c);
}
