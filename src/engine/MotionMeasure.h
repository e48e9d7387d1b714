// Motion measures: how much a rectangle of the current picture differs from a
// reference picture, summarised from a 256-bin histogram of intensity
// differences. Both detectors (per area and per frame) call these.
//
// d = |I(current) - I(reference)| per point, I = (61R + 174G + 21B) >> 8.
// ChangedPixels counts d > pixelThreshold; bin k counts d == k and stops at 255.
// Amount = ChangedPixels / Area * 100, Mean = sum of bins / 256,
// Spread = SpreadCount / 255 (bins above 0), Vector = Spread * 100 + Mean,
// halved for the per-area measure. The float fields are computed in double and
// rounded once when stored.
#pragma once
#include <array>
#include <cstdint>

#include "engine/Image.h"
#include "engine/Geometry.h"

struct ChangeVector {
  int32_t changedPixels = 0;
  float amount = 0.0f;
  int32_t maxChangedPixels = 0;  // kept by the caller's stage
  float mean = 0.0f;
  float maxMean = 0.0f;  // kept by the caller's stage
  int32_t area = 0;
  float threshold = 0.0f;  // a copy of the area's threshold, for the overlay
  float vector = 0.0f;
  float maxVector = 0.0f;  // kept by the caller's stage
  int32_t spreadCount = 0;
  float spread = 0.0f;
  std::array<int32_t, 256> histogram{};
};

// The point counts of one measure against a whole picture, kept for the rest
// of a frame step: another measure of the same rectangle of the same two
// pictures (the frame watch and an area watching that rectangle, both against
// the last frame) takes them instead of counting every point again. Pictures
// are known by their pixel memory, so the counts hold only while neither
// picture changes: the frame pipeline clears them before and after each step's
// measures.
class MeasureReuse {
 public:
  void clear() { valid_ = false; }
  bool holds() const { return valid_; }

 private:
  friend struct MeasureReuseAccess;
  bool valid_ = false;
  const Argb* current_ = nullptr;
  const Argb* reference_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  int32_t x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0;
  std::array<uint64_t, 256> totals_{};
};

// Per-area measure: `background` must be exactly the rectangle's size and is
// read relative to the rectangle. Empty pictures or a background of another
// size leave `changes` untouched. Points of the rectangle outside `current` are
// skipped. An Area of 0 throws OrvaneError (see the .cpp).
void measureChanges(const Image& current, const Image& background, int pixelThreshold,
                    ChangeVector& changes, const Rect& rect);

// Per-area measure against a whole frame of current's size, read at the same
// coordinates (the last frame, kept without cutting the rectangle out of it).
// Empty pictures or a frame of another size leave `changes` untouched.
// With `reuse`, counts kept there for the same pictures and rectangle are
// taken, and otherwise this measure's counts are kept there.
void measureChangesAgainstFrame(const Image& current, const Image& frame, int pixelThreshold,
                                ChangeVector& changes, const Rect& rect, MeasureReuse* reuse = nullptr);

// Frame-level measure, Vector not halved. With `cropped` false the reference is
// a whole picture of current's size read at the same coordinates; with
// `cropped` true it is the rectangle's size, as for measureChanges. `reuse` as
// for measureChangesAgainstFrame; a cropped reference never shares counts.
void measureFrameChanges(const Image& current, const Image& reference, const Rect& rect,
                         ChangeVector& changes, int pixelThreshold, bool cropped, MeasureReuse* reuse = nullptr);

// takeBackground's copy: `background` becomes the rectangle's size (resized
// only when its size differs) and receives the rectangle's part of `picture`
// pixel for pixel. Points of the rectangle outside `picture` become 0
// (transparent black), so nothing stale from an earlier background survives.
// A rectangle with no width or height leaves an empty background.
void takeBackgroundCopy(const Image& picture, const Rect& bitmapRect, Image& background);

// Running peaks kept by both detectors: a new maximum of ChangedPixels, Mean or
// Vector is kept in the detector's own peak and copied into the vector's Max field.
void updatePeaks(ChangeVector& changes, int32_t& peakPixels, float& peakMean, float& peakVector);
