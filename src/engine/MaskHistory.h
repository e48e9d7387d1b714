// Undo and redo of mask edits. Each step keeps only the part of the picture
// it changed (the bounding rectangle of the pixels that differ), or the whole
// picture when its size changed, so a brush stroke on a large mask costs
// little. The oldest steps go once there are more than maxSteps, or once they
// hold more than maxBytes (the newest step is always kept).
#pragma once
#include <cstddef>
#include <deque>

#include "engine/Geometry.h"
#include "engine/Image.h"

class MaskHistory {
 public:
  explicit MaskHistory(size_t maxSteps = 30, size_t maxBytes = size_t{256} << 20);

  // One edit: the picture before and after it. An edit that changed nothing
  // is no step. A new step drops whatever could have been redone.
  void record(const Image& before, const Image& after);
  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < steps_.size(); }
  // Puts the picture back as it was before the last step (after the next
  // undone one). False, with the picture unchanged, when there is none.
  bool undo(Image& picture);
  bool redo(Image& picture);
  void clear();
  size_t stepCount() const { return steps_.size(); }
  size_t bytes() const { return bytes_; }

 private:
  struct Step {
    bool whole = false;  // before and after are whole pictures
    Rect region;         // else: where these parts go
    Image before;
    Image after;
    size_t bytes() const;
  };
  void trim();

  size_t maxSteps_;
  size_t maxBytes_;
  std::deque<Step> steps_;
  size_t done_ = 0;  // steps_[0..done_) are applied
  size_t bytes_ = 0;
};
