#include "model/CopyArea.h"

#include <optional>

#include <algorithm>

#include "engine/ColourTone.h"
#include "engine/Flip.h"
#include "engine/MaskStep.h"
#include "engine/OrvaneError.h"
#include "engine/Rounding.h"
#include "engine/ScaledCopy.h"
#include "model/AreaList.h"
#include "model/Canvas.h"
#include "model/ImageLayer.h"
#include "model/MotionOverlay.h"
#include "model/ScriptEngine.h"

namespace {

constexpr Argb kInitialMaskPixel = 0x00FFFFFF;  // white, so opaque once used as a mask
constexpr int32_t kInitialMaskSize = 64;
// Every caller measures with the same level above which a pixel counts as changed.
constexpr int kPixelThreshold = 2;

int32_t clampToInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

CopyArea::CopyArea(Side side, Canvas* canvas, const Rect& frameBounds, const QString& name)
    : side_(side), canvas_(canvas) {
  // Checked before anything is placed on the canvas, so a refused side leaves
  // nothing behind.
  if (!canvas) throw OrvaneError("Copy area needs a view");
  if (!canvas->hasView()) throw OrvaneError("View has no client area");

  mask_.setSize(kInitialMaskSize, kInitialMaskSize);
  mask_.clear(kInitialMaskPixel);

  if (side_ == Side::Dest) layer_ = canvas->addLayer();

  scaleX_ = static_cast<double>(canvas->picture().width()) / canvas->viewWidth();
  scaleY_ = static_cast<double>(canvas->picture().height()) / canvas->viewHeight();

  clampToView(frameBounds);
  placeLayer();
  sizeLayerImage();
  rescaleMask();

  name_ = name;
  setDetectionMode(-1);
  scriptEngine_ = std::make_unique<ScriptEngine>();
  resetEffects();
}

CopyArea::~CopyArea() {
  if (transferParty_ && transferParty_->transferParty_ == this) transferParty_->transferParty_ = nullptr;
  if (layer_) canvas_->removeLayer(layer_.get());
}

void CopyArea::setName(const QString& value) {
  name_ = value;
  emit nameChanged();
}

void CopyArea::setLocked(bool value) {
  locked_ = value;
  emit lockedChanged();
}

// ---- geometry ----

void CopyArea::clampToView(const Rect& bounds) {
  int64_t left = bounds.left;
  int64_t top = bounds.top;
  int64_t width = int64_t{bounds.right} - bounds.left;
  int64_t height = int64_t{bounds.bottom} - bounds.top;
  // Past the left or top edge the frame moves back; past the right or bottom
  // edge it is narrowed to the view.
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (left + width > canvas_->viewWidth()) width = canvas_->viewWidth() - left;
  if (top + height > canvas_->viewHeight()) height = canvas_->viewHeight() - top;
  frameBounds_ = Rect{clampToInt(left), clampToInt(top), clampToInt(left + width), clampToInt(top + height)};
  bitmapRect_.left = roundHalfEven(frameBounds_.left * scaleX_);
  bitmapRect_.top = roundHalfEven(frameBounds_.top * scaleY_);
  bitmapRect_.right = roundHalfEven(frameBounds_.right * scaleX_);
  bitmapRect_.bottom = roundHalfEven(frameBounds_.bottom * scaleY_);
}

void CopyArea::setFrameBounds(const Rect& bounds) {
  if (locked_) return;
  const bool sized = bounds.width() != frameBounds_.width() || bounds.height() != frameBounds_.height();
  clampToView(bounds);
  if (sized) sizeLayerImage();
  placeLayer();
  if (sized) rescaleMask();
  emit geometryChanged();
}

void CopyArea::rescale(double scaleX, double scaleY) {
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  clampToView(frameBounds_);
  sizeLayerImage();
  placeLayer();
  rescaleMask();
  emit geometryChanged();
}

void CopyArea::placeLayer() {
  if (!layer_) return;
  ensureLayerOnCanvas();
  layer_->position = Point{frameBounds_.left, frameBounds_.top};
  layerChanged();
}

void CopyArea::sizeLayerImage() {
  if (layer_) layer_->image.setSize(frameBounds_.width(), frameBounds_.height());
}

void CopyArea::rescaleMask() {
  scaledMask_.setSize(frameBounds_.width(), frameBounds_.height());
  refreshScaledMask();
}

void CopyArea::ensureLayerOnCanvas() {
  // The canvas dropped its layers (a new picture size). The side stays usable:
  // its layer goes back on top of the canvas's list.
  if (layer_ && !canvas_->hasLayer(layer_.get())) canvas_->addLayer(layer_);
}

void CopyArea::layerChanged() { canvas_->changed(); }

// ---- the layer ----

void CopyArea::setAngle(double value) {
  angle_ = value;
  if (layer_) layer_->angle = static_cast<float>(value);
  layerChanged();
}

void CopyArea::setAlpha(int32_t value) {
  alpha_ = value;
  // The blend formulas use the low byte of the opacity.
  if (layer_) layer_->opacity = static_cast<uint8_t>(value & 255);
  layerChanged();
}

void CopyArea::setBlendMode(int32_t value) {
  blendMode_ = value;
  if (layer_) layer_->blendMode = value;
  layerChanged();
}

// ---- mask, detection, effects ----

void CopyArea::setMask(const Image& value) {
  if (&value != &mask_) mask_.assign(value);
}

void CopyArea::refreshScaledMask() {
  scaledCopyNearest(scaledMask_, scaledMask_.boundsRect(), mask_, mask_.boundsRect());
}

void CopyArea::setDetectionMode(int32_t value) {
  // Another mode goes on from the background mode 1 had, as a copy of its own.
  background();
  lastFrame_ = Image();
  detectionMode_ = value;
  refreshCountdown_ = value;
}

const Image& CopyArea::background() const {
  if (backgroundStale_) {
    takeBackgroundCopy(lastFrame_, lastFrameRect_, background_);
    backgroundStale_ = false;
  }
  return background_;
}

void CopyArea::setMotionThreshold(double value) {
  motionThreshold_ = static_cast<float>(value);
  changes_.threshold = motionThreshold_;
}

void CopyArea::resetEffects() {
  setAlpha(255);
  setAngle(0);
  setBlendMode(0);
  setHue(180);
  setSaturation(100);
  setLuma(100);
  setBrightness(0);
  setContrast(0);
  setGamma(0);
  emit effectsReset();
}

void CopyArea::copyEffectsFrom(const CopyArea* other) {
  if (!other) return;
  setAlpha(other->alpha());
  setAngle(other->angle());
  setBlendMode(other->blendMode());
  setHue(other->hue());
  setSaturation(other->saturation());
  setLuma(other->luma());
  setBrightness(other->brightness());
  setContrast(other->contrast());
  setGamma(other->gamma());
}

void CopyArea::resetPeaks() {
  peakChangedPixels_ = 0;
  peakMean_ = 0.0f;
  peakVector_ = 0.0f;
}

void CopyArea::takeBackground() {
  backgroundStale_ = false;
  takeBackgroundCopy(canvas_->picture(), bitmapRect_, background_);
}

// ---- the frame's work ----

// The source side copies its rectangle, scaled, onto the party's whole layer;
// the colour passes run when the source asks for them or the destination's
// values are not the neutral ones (the values are the destination's); then flips and the mask as the layer's alpha; then the
// source's detection. Any failure ends this pair's frame where it happens:
// the layer keeps what the completed steps left, the next frame starts afresh.
void CopyArea::transferTo(CopyArea* party) {
  if (markForDeletion_) return;
  if (!party || !party->layer_) return;

  transferParty_ = party;
  party->transferParty_ = this;

  try {
    party->ensureLayerOnCanvas();
    Image& layer = party->layer_->image;
    const Image& picture = canvas_->picture();
    const Rect target{0, 0, party->frameBounds_.width(), party->frameBounds_.height()};
    const Rect source = optimizedTransfer_ ? picture.boundsRect() : bitmapRect_;
    scaledCopyNearest(layer, target, picture, source);

    // Optimized transfers skip the colour passes while the destination's
    // values leave the picture as it is; once the user sets them, they act.
    if (optimizeLevel_ < 1 || party->hslAdjusted())
      applyHsl(layer, layer, party->luma_, party->saturation_, party->hue_);
    if (optimizeLevel_ < 1 || party->toneAdjusted()) applyToneTable(layer, party->toneTable().data());
    if (party->flipH_) flipHorz(layer);
    if (party->flipV_) flipVert(layer);
    applyMaskAlpha(layer, party->scaledMask_);
    party->layerChanged();

    detectionStage();
  } catch (...) {
  }
}

bool CopyArea::motionSeen() const {
  if (changes_.vector <= motionThreshold_) return false;
  // A first calibration has no threshold yet: nothing counts until it has one.
  if (calibrator_.calibrating() && motionThreshold_ == 0.0f) return false;
  // A light switched on or the camera bumped changes the whole rectangle at once.
  return !calibrator_.globalChange(changes_);
}

void CopyArea::startCalibration() {
  calibrator_.start();
  emit calibrationStarted();
}

void CopyArea::detectionStage() {
  const Image& picture = canvas_->picture();
  const FrameNews news = areaList_ ? areaList_->frameNews() : FrameNews{};
  // The camera sent nothing new: the same picture again is no still frame.
  if (!news.isNew) return;
  bool measured = false;
  if (detectionMode_ == 1) {
    // Unmeasured, as against a background of another size, until there is a
    // last frame with a rectangle of this size; and across a gap in the
    // frames, which would compare pictures further apart than one interval.
    if (!news.afterGap && lastFrameRect_.width() == bitmapRect_.width() &&
        lastFrameRect_.height() == bitmapRect_.height()) {
      measureChangesAgainstFrame(picture, lastFrame_, kPixelThreshold, changes_, bitmapRect_,
                                 areaList_ ? areaList_->measureReuse() : nullptr);
      measured = true;
    }
  } else if (detectionMode_ >= 0) {
    measureChanges(picture, background_, kPixelThreshold, changes_, bitmapRect_);
    measured = true;
  }
  if (detectionMode_ >= 0) {
    // Drawn before the peaks are updated: the overlay shows earlier frames' peaks.
    if (displayMotion_ && histogramImage_) drawMotionInfo(*histogramImage_, changes_);
    updatePeaks(changes_, peakChangedPixels_, peakMean_, peakVector_);
    if (measured) {
      if (const std::optional<float> t = calibrator_.observe(changes_, motionThreshold_)) {
        setMotionThreshold(*t);
        emit thresholdCalibrated(*t);
      }
    }
    // An unmeasured frame judges by the last measure, as it always has; but
    // not right after lost frames, where that measure is stale.
    if ((measured || !news.afterGap) && motionSeen()) {
      ++motionEvents_;
      if (onMotionDetected) onMotionDetected(this, changes_, picture);
      // Pacing (suspensions) is the script engine's business.
      if (scriptEngine_ && !scriptSuspended_) scriptEngine_->run(script_, changes_);
    }
  }

  if (detectionMode_ == 1) {
    // Shares the frame's pixels (a copy only for a picture of our own).
    lastFrame_ = picture;
    lastFrameRect_ = bitmapRect_;
    backgroundStale_ = true;
  } else if (detectionMode_ > 0) {
    --refreshCountdown_;
    if (refreshCountdown_ <= 0) {
      takeBackground();
      refreshCountdown_ = detectionMode_;
    }
  } else if (detectionMode_ == 0) {
    if (background_.empty()) updateBackgroundNow_ = true;
    if (updateBackgroundNow_) {
      takeBackground();
      updateBackgroundNow_ = false;
    }
  }

  if (previewImage_) *previewImage_ = background();
}
