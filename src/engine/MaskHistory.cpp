/*
 * Records each edit as a Step. Equal-sized pictures store crops of the rectangle where they
 * differ; pictures of different sizes store both whole. done_ splits steps_ into applied and
 * redoable steps, and record drops the redoable tail before appending. trim then drops the oldest
 * steps, keeping bytes_ equal to the kept steps' sizes.
 */
#include "engine/MaskHistory.h"

#include <algorithm>
#include <cstring>

namespace {

Image crop(const Image& picture, const Rect& r) {
  Image part(r.width(), r.height());
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(part.scanLine(y - r.top), picture.scanLine(y) + r.left, static_cast<size_t>(r.width()) * sizeof(Argb));
  return part;
}

void paste(Image& picture, const Image& part, const Rect& r) {
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(picture.scanLine(y) + r.left, part.scanLine(y - r.top), static_cast<size_t>(r.width()) * sizeof(Argb));
}

// The smallest rectangle holding every pixel that differs; empty for none.
Rect differingRegion(const Image& a, const Image& b) {
  // Starts inverted, with left at the width and top at the height, so the first differing row sets
  // the bounds; bottom ends as the last differing row.
  Rect r{a.width(), a.height(), 0, 0};
  for (int32_t y = 0; y < a.height(); ++y) {
    const Argb* pa = a.scanLine(y);
    const Argb* pb = b.scanLine(y);
    if (std::memcmp(pa, pb, static_cast<size_t>(a.width()) * sizeof(Argb)) == 0) continue;
    int32_t first = 0;
    while (pa[first] == pb[first]) ++first;
    int32_t last = a.width() - 1;
    while (pa[last] == pb[last]) --last;
    r.left = std::min(r.left, first);
    r.right = std::max(r.right, last + 1);
    r.top = std::min(r.top, y);
    r.bottom = y + 1;
  }
  // With no difference r stays inverted and becomes Rect{}; differences only at (3,2) and (5,4)
  // give left 3, top 2, right 6, bottom 5.
  return r.isEmpty() ? Rect{} : r;
}

}  // namespace

// A maxSteps of 0 still keeps one step.
MaskHistory::MaskHistory(size_t maxSteps, size_t maxBytes) : maxSteps_(std::max<size_t>(maxSteps, 1)), maxBytes_(maxBytes) {}

size_t MaskHistory::Step::bytes() const {
  const auto size = [](const Image& i) { return static_cast<size_t>(i.width()) * static_cast<size_t>(i.height()) * sizeof(Argb); };
  return size(before) + size(after);
}

void MaskHistory::record(const Image& before, const Image& after) {
  Step step;
  if (before.width() != after.width() || before.height() != after.height()) {
    step.whole = true;
    step.before = before;
    step.after = after;
  } else {
    step.region = differingRegion(before, after);
    if (step.region.isEmpty()) return;
    step.before = crop(before, step.region);
    step.after = crop(after, step.region);
  }
  while (steps_.size() > done_) {
    bytes_ -= steps_.back().bytes();
    steps_.pop_back();
  }
  bytes_ += step.bytes();
  steps_.push_back(std::move(step));
  done_ = steps_.size();
  trim();
}

void MaskHistory::trim() {
  // The newest step survives even if it alone exceeds maxBytes_.
  while (steps_.size() > 1 && (steps_.size() > maxSteps_ || bytes_ > maxBytes_)) {
    bytes_ -= steps_.front().bytes();
    steps_.pop_front();
    // done_ counts from the front, so dropping an applied step shifts it down.
    if (done_ > 0) --done_;
  }
}

bool MaskHistory::undo(Image& picture) {
  if (!canUndo()) return false;
  const Step& step = steps_[done_ - 1];
  if (step.whole) {
    picture = step.before;
  } else {
    // A picture too small for the region is left untouched, and the step stays undoable.
    if (picture.width() < step.region.right || picture.height() < step.region.bottom) return false;
    paste(picture, step.before, step.region);
  }
  --done_;
  return true;
}

bool MaskHistory::redo(Image& picture) {
  if (!canRedo()) return false;
  const Step& step = steps_[done_];
  if (step.whole) {
    picture = step.after;
  } else {
    if (picture.width() < step.region.right || picture.height() < step.region.bottom) return false;
    paste(picture, step.after, step.region);
  }
  ++done_;
  return true;
}

void MaskHistory::clear() {
  steps_.clear();
  done_ = 0;
  bytes_ = 0;
}
