// One side of a transfer area: a rectangle of a canvas, kept in the view's
// pixels (frameBounds, as the selection frame shows it) and in the picture's
// (bitmapRect = frameBounds times the scale, rounded half to even).
//
// The source side is copied from and watched for motion; the destination side
// holds the effects (colour, tone, flips, angle, opacity, blend mode, mask) and
// the layer its picture is placed in on the composition canvas. No widget
// belongs to a side: the selection frames of the user interface follow it
// through its signals and report the user's drags through setFrameBounds.
//
// While the user drags an edge past the opposite one the frame's width or
// height is negative, and the side sees it that way until the button is
// released.
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/ColourTone.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/MotionCalibrator.h"
#include "engine/MotionMeasure.h"

class AreaList;
class Canvas;
class ScriptEngine;
class TransferArea;
struct ImageLayer;

class CopyArea : public QObject {
  Q_OBJECT
 public:
  enum class Side { Source, Dest };
  // Raised per frame while the side's motion measure is above its threshold;
  // `picture` is the current picture of the side's canvas.
  using MotionHandler = std::function<void(CopyArea* sender, const ChangeVector& changes, const Image& picture)>;

  // The canvas must have a view of positive size: the scale factors are its
  // picture size divided by it. Throws OrvaneError otherwise.
  CopyArea(Side side, Canvas* canvas, const Rect& frameBounds, const QString& name);
  ~CopyArea() override;

  // ---- identity ----
  Side side() const { return side_; }
  bool isSource() const { return side_ == Side::Source; }
  const QString& name() const { return name_; }
  void setName(const QString& value);
  Canvas* canvas() const { return canvas_; }
  int32_t id() const { return id_; }
  void setId(int32_t value) { id_ = value; }
  AreaList* areaList() const { return areaList_; }
  void setAreaList(AreaList* value) { areaList_ = value; }
  TransferArea* transferArea() const { return transferArea_; }
  void setTransferArea(TransferArea* value) { transferArea_ = value; }
  // The other side, once the pair has run its first transfer.
  CopyArea* transferParty() const { return transferParty_; }
  void setTransferParty(CopyArea* value) { transferParty_ = value; }
  bool markedForDeletion() const { return markForDeletion_; }
  void setMarkedForDeletion(bool value) { markForDeletion_ = value; }
  // A locked side ignores frame changes; its frame is neither shown nor usable.
  bool locked() const { return locked_; }
  void setLocked(bool value);

  // ---- geometry ----
  const Rect& frameBounds() const { return frameBounds_; }
  // The frame as the user left it: clamped to the view (a frame dragged past
  // the left or top edge moves back, one reaching past the right or bottom
  // edge is narrowed), then the picture rectangle, the layer and the scaled
  // mask follow. Nothing while locked.
  void setFrameBounds(const Rect& bounds);
  const Rect& bitmapRect() const { return bitmapRect_; }
  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }
  // New scale factors (picture pixels per view pixel); re-derives everything
  // that depends on them.
  void rescale(double scaleX, double scaleY);

  // ---- the layer (destination sides) ----
  // Null on a source side.
  const std::shared_ptr<ImageLayer>& layer() const { return layer_; }
  double angle() const { return angle_; }
  void setAngle(double value);
  int32_t alpha() const { return alpha_; }
  void setAlpha(int32_t value);
  int32_t blendMode() const { return blendMode_; }
  void setBlendMode(int32_t value);

  // ---- colour and tone ----
  int32_t hue() const { return hue_; }
  void setHue(int32_t value) { hue_ = value; }
  int32_t luma() const { return luma_; }
  void setLuma(int32_t value) { luma_ = value; }
  int32_t saturation() const { return saturation_; }
  void setSaturation(int32_t value) { saturation_ = value; }
  int32_t brightness() const { return tone_.brightness(); }
  void setBrightness(int32_t value) { tone_.setBrightness(value); }
  int32_t contrast() const { return tone_.contrast(); }
  void setContrast(int32_t value) { tone_.setContrast(value); }
  int32_t gamma() const { return tone_.gamma(); }
  void setGamma(int32_t value) { tone_.setGamma(value); }
  const ToneCurve& toneTable() const { return tone_.toneTable(); }
  const ToneSettings& tone() const { return tone_; }

  // Whether hue, luma and saturation, or brightness, contrast and gamma,
  // differ from the values that leave a picture unchanged.
  bool hslAdjusted() const { return hue_ != 180 || luma_ != 100 || saturation_ != 100; }
  bool toneAdjusted() const { return brightness() != 0 || contrast() != 0 || gamma() != 0; }

  bool flipH() const { return flipH_; }
  void setFlipH(bool value) { flipH_ = value; }
  bool flipV() const { return flipV_; }
  void setFlipV(bool value) { flipV_ = value; }
  int32_t optimizeLevel() const { return optimizeLevel_; }
  void setOptimizeLevel(int32_t value) { optimizeLevel_ = value; }
  bool optimizedTransfer() const { return optimizedTransfer_; }
  void setOptimizedTransfer(bool value) { optimizedTransfer_ = value; }

  // ---- mask ----
  // The mask editor draws straight into mask() and then calls refreshScaledMask.
  Image& mask() { return mask_; }
  const Image& mask() const { return mask_; }
  // Copies size and pixels; the scaled mask follows only at the next rescale,
  // sizing or refreshScaledMask.
  void setMask(const Image& value);
  const Image& scaledMask() const { return scaledMask_; }
  void refreshScaledMask();

  // ---- motion detection ----
  // -1 off; 0 against a stored background; N > 0 against a background retaken
  // every N frames. Mode 1, against the last frame, keeps the whole previous
  // frame instead of a copy of the rectangle: a camera frame is borrowed, so
  // keeping it costs nothing, and the rectangle's picture is cut from it only
  // when someone asks for the background (the calibration panel's preview).
  int32_t detectionMode() const { return detectionMode_; }
  void setDetectionMode(int32_t value);
  int32_t refreshCountdown() const { return refreshCountdown_; }
  const Image& background() const;
  bool updateBackgroundNow() const { return updateBackgroundNow_; }
  void setUpdateBackgroundNow(bool value) { updateBackgroundNow_ = value; }
  bool displayMotion() const { return displayMotion_; }
  void setDisplayMotion(bool value) { displayMotion_ = value; }
  int32_t peakChangedPixels() const { return peakChangedPixels_; }
  float peakMean() const { return peakMean_; }
  float peakVector() const { return peakVector_; }
  float motionThreshold() const { return motionThreshold_; }
  // Stored as a float; also copied into the change vector for the overlay.
  void setMotionThreshold(double value);
  const ChangeVector& changes() const { return changes_; }
  // Pictures of whoever shows them (the calibration panel); not owned, kept
  // alive by the caller while they are set.
  Image* previewImage() const { return previewImage_; }
  void setPreviewImage(Image* value) { previewImage_ = value; }
  Image* histogramImage() const { return histogramImage_; }
  void setHistogramImage(Image* value) { histogramImage_ = value; }
  // The automatic threshold: startCalibration collects the next frames and
  // sets the threshold from a still moment among them (thresholdCalibrated);
  // afterwards the threshold follows slow drift of the noise until it is set
  // by hand (setFollowingNoise(false)).
  void startCalibration();
  bool calibrating() const { return calibrator_.calibrating(); }
  const MotionCalibrator& calibrator() const { return calibrator_; }
  void setFollowingNoise(bool value) { calibrator_.setFollowing(value); }
  ScriptEngine* scriptEngine() const { return scriptEngine_.get(); }
  const std::string& script() const { return script_; }
  void setScript(const std::string& value) { script_ = value; }
  bool scriptSuspended() const { return scriptSuspended_; }
  void setScriptSuspended(bool value) { scriptSuspended_ = value; }
  MotionHandler onMotionDetected;
  // How many frames have raised the motion event so far (before any script
  // pacing): whoever watches for motion compares it between frames.
  int64_t motionEvents() const { return motionEvents_; }

  // ---- operations ----
  void resetEffects();
  void copyEffectsFrom(const CopyArea* other);
  void resetPeaks();
  // The per-frame transfer from this side's picture into the party's layer,
  // then this side's motion detection. Never throws.
  void transferTo(CopyArea* party);
  // Copies bitmapRect of the canvas's picture into background.
  void takeBackground();

 signals:
  // The frame bounds or the picture rectangle changed (a drag, a rescale).
  void geometryChanged();
  void nameChanged();
  void lockedChanged();
  // Every effect went back to its default (the effect controls show them again).
  void effectsReset();
  // Automatic calibration began, or set the threshold (at its end, or
  // following the noise).
  void calibrationStarted();
  void thresholdCalibrated(float threshold);

 private:
  // The steps that keep the side consistent with its frame.
  void clampToView(const Rect& bounds);
  void placeLayer();
  void sizeLayerImage();
  void rescaleMask();
  // Puts the layer back on the canvas when the canvas has dropped it.
  void ensureLayerOnCanvas();
  void layerChanged();
  // Measure, peaks, motion event and script, background upkeep, preview copy.
  void detectionStage();
  // Above the threshold, with a threshold to judge by, and not a change of the whole rectangle.
  bool motionSeen() const;

  Side side_;
  Canvas* canvas_;
  std::shared_ptr<ImageLayer> layer_;

  QString name_;
  int32_t id_ = 0;
  AreaList* areaList_ = nullptr;
  TransferArea* transferArea_ = nullptr;
  CopyArea* transferParty_ = nullptr;
  bool markForDeletion_ = false;
  bool locked_ = false;

  Rect frameBounds_;
  Rect bitmapRect_;
  double scaleX_ = 1.0;
  double scaleY_ = 1.0;

  double angle_ = 0.0;
  int32_t alpha_ = 255;
  int32_t blendMode_ = 0;
  int32_t hue_ = 180;
  int32_t luma_ = 100;
  int32_t saturation_ = 100;
  ToneSettings tone_;
  bool flipH_ = false;
  bool flipV_ = false;
  int32_t optimizeLevel_ = 0;
  bool optimizedTransfer_ = false;

  Image mask_;
  Image scaledMask_;

  int32_t detectionMode_ = -1;
  int32_t refreshCountdown_ = 0;
  // The background, cut from lastFrame_ on demand in mode 1.
  mutable Image background_;
  mutable bool backgroundStale_ = false;
  // Mode 1: the frame the last detection stage measured, and its rectangle.
  Image lastFrame_;
  Rect lastFrameRect_;
  bool updateBackgroundNow_ = false;
  bool displayMotion_ = false;
  int32_t peakChangedPixels_ = 0;
  float peakMean_ = 0.0f;
  float peakVector_ = 0.0f;
  float motionThreshold_ = 0.0f;
  MotionCalibrator calibrator_;
  ChangeVector changes_;
  Image* previewImage_ = nullptr;
  Image* histogramImage_ = nullptr;
  std::unique_ptr<ScriptEngine> scriptEngine_;
  std::string script_;
  int64_t motionEvents_ = 0;
  bool scriptSuspended_ = false;
};
