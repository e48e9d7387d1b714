// The per-frame work of a copy area: TransferTo copies this area's rectangle
// of its view's picture into the party's layer (scaled, coloured, flipped,
// masked), then runs this area's motion detection stage.
//
// Order of one transfer, S = this area, P = the party:
//   1-2  nothing when S is marked for deletion or P has no layer
//   3    S and P become each other's TransferParty
//   5    nearest-neighbour copy of S.BitmapRect (or the whole picture with
//        OptimizedTransfer) onto P's whole layer bitmap
//   6    P's hue/saturation/luma pass and tone table, only when S.OptimizeLevel < 1
//   7    P's flips
//   8    P's RescaledAlpha as the layer's alpha
//   9    S's detection stage
// Any failure from step 5 on ends the pair's frame where it happens and is
// dropped: the layer keeps what the completed steps left.

#include "model/ScriptEngine.h"
#include "model/TransferArea.h"
#include "engine/ColourTone.h"
#include "engine/Flip.h"
#include "engine/MaskStep.h"
#include "engine/MotionMeasure.h"
#include "engine/ScaledCopy.h"
#include "model/MotionOverlay.h"
#include "ui/ImageView.h"

namespace {
// Every caller passes the same level above which a pixel counts as changed.
constexpr int kPixelThreshold = 2;
}  // namespace

void CopyArea::transferTo(CopyArea* party) {
  if (markForDeletion_) return;
  if (!party || !party->layer_) return;
  if (!image_) return;  // the view and with it the picture are gone

  transferParty_ = party;
  party->transferParty_ = this;

  try {
    party->ensureLayerOnView();
    ensureLayerOnView();

    Image& layer = party->layer_->bitmap;
    const Image& picture = image_->bitmap();
    const Rect target{0, 0, party->selectionWidth(), party->selectionHeight()};
    const Rect source = optimizedTransfer_ ? picture.boundsRect() : bitmapRect_;
    scaledCopyNearest(layer, target, picture, source);

    // Whether the colour pipeline runs is the source's choice; the values
    // are the destination's.
    if (optimizeLevel_ < 1) {
      applyHsl(layer, layer, party->luma_, party->saturation_, party->hue_);
      applyToneTable(layer, party->toneTable().data());
    }
    if (party->flipH_) flipHorz(layer);
    if (party->flipV_) flipVert(layer);
    applyMaskAlpha(layer, party->rescaledAlpha_);
    party->layerChanged();

    detectionStage();
  } catch (...) {
    // The pair's frame is skipped; the next frame starts afresh.
  }
}

void CopyArea::detectionStage() {
  if (detectionMode_ >= 0) {
    const Image& picture = image_->bitmap();
    measureChanges(picture, background_, kPixelThreshold, changes_, bitmapRect_);
    // Drawn before the maxima are updated: the overlay shows earlier frames' maxima.
    if (displayMotion_ && histogramBitmap_) drawMotionInfo(*histogramBitmap_, changes_);
    updatePeaks(changes_, maxchange_, maxOfMean_, maxofmotionvector_);
    if (changes_.vector > motionThreshold_) {
      if (onMotionDetected) onMotionDetected(this, changes_, picture);
      // Pacing (suspensions) is the script engine's business.
      if (motionAction_ && !suspendMotionAction_) motionAction_->run(actionString_, changes_);
    }
  }

  if (!image_) return;  // a handler took the view away
  if (detectionMode_ > 0) {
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

  if (previewBitmap_) {
    *previewBitmap_ = background_;  // size included; the preview keeps its viewers
    previewBitmap_->changed();
  }
}
