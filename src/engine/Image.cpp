/*
 * Switches images between owned and borrowed pixels. borrowing only records the pointer and its
 * keeper. detach, reached through the writing bits() and scanLine() and through setSize, copies
 * the pixels into own_ and drops the keeper. A size change always gives zeroed owned pixels.
 */
#include "engine/Image.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

Image::Image(int32_t width, int32_t height, Argb fill) {
  setSize(width, height);
  clear(fill);
}

Image Image::borrowing(const Argb* pixels, int32_t width, int32_t height, std::shared_ptr<const void> keeper) {
  Image image;
  // Null pixels or a non-positive size give an empty image that borrows nothing.
  if (!pixels || width <= 0 || height <= 0) return image;
  image.width_ = width;
  image.height_ = height;
  image.borrowed_ = pixels;
  image.keeper_ = std::move(keeper);
  return image;
}

void Image::detach() {
  if (!borrowed_) return;
  // Copies exactly width x height pixels, so the borrowed rows must have no padding; releasing the
  // keeper afterwards may free the source.
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  own_.assign(borrowed_, borrowed_ + count);
  borrowed_ = nullptr;
  keeper_.reset();
}

bool Image::setSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // A zero side makes both sides zero, so asking an empty image for 0 x 5 reports no change.
  if (width == 0 || height == 0) width = height = 0;
  if (width == width_ && height == height_) {
    // Same size: the pixels stay, but a borrowed image still detaches, so the caller can write
    // afterwards.
    detach();
    return false;
  }
  borrowed_ = nullptr;
  keeper_.reset();
  width_ = width;
  height_ = height;
  own_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return true;
}

void Image::clear(Argb color) {
  if (borrowed_) {
    borrowed_ = nullptr;
    keeper_.reset();
    own_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  }
  std::fill(own_.begin(), own_.end(), color);
}

bool operator==(const Image& a, const Image& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return false;
  const size_t count = static_cast<size_t>(a.width_) * static_cast<size_t>(a.height_);
  // With zero pixels memcmp is skipped, since an empty vector's data() may be null.
  return count == 0 || std::memcmp(a.bits(), b.bits(), count * sizeof(Argb)) == 0;
}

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
  // Pulling x2 back from INT32_MAX keeps x2 + 1 from overflowing; for y == INT32_MAX the span is
  // made empty instead.
  if (x2 == INT32_MAX) --x2;
  fillRect(x1, y, x2 + 1, y == INT32_MAX ? y : y + 1, c);
}

void Image::vertLine(int32_t x, int32_t y1, int32_t y2, Argb c) {
  if (y1 > y2) std::swap(y1, y2);
  if (y2 == INT32_MAX) --y2;
  fillRect(x, y1, x == INT32_MAX ? x : x + 1, y2 + 1, c);
}
