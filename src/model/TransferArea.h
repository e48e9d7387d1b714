// Transfer areas: a rectangle of the source view bound to a rectangle of the
// destination view, copied and transformed once per frame, and watched for
// motion on the source side.
//
//   AreaList   the collection: creation (AddArea), two-phase deletion,
//                    names, selection visibility, rescaling, TransferAll
//   TransferArea    one pair: Source (SourceCopyArea) and Dest (DestCopyArea)
//   CopyArea        one side: its selection frame, name label and layer on its
//                    view, its geometry in view and picture coordinates, its
//                    mask, colour settings and motion detection state
//
// Geometry: a copy area's rectangle lives in view coordinates (the frame's
// bounds, SelectionLeft/Top/Width/Height) and in picture coordinates
// (BitmapRect = the bounds times ScaleX/ScaleY, rounded half to even).
//
// The per-frame work (TransferTo and the detection stage) is in
// AreaTransfer.cpp. Everything here runs on the UI thread.
//
// Lifetime rules the users rely on:
// - A removed pair is announced through OnAreaRemoved while it still exists
//   and is no longer in the list, so holders of CurrentArea & co. can let go.
// - A view that drops all its layers (a new source size) does not break an
//   area: the area puts its layer back on the view the next time it places or
//   fills it.
// - Deleting areas from an event raised inside a transfer is deferred until
//   the transfer has finished, so no transfer runs on a freed area.
#pragma once
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/ColourTone.h"
#include "engine/MotionMeasure.h"
#include "engine/Geometry.h"

class QLabel;
class ImageView;
class SelectionFrame;
class ScriptEngine;
struct ImageLayer;

class CopyArea;
class TransferArea;
class AreaList;

// A notify event of a copy area: the sender is the copy area.
using CopyAreaEvent = std::function<void(CopyArea* Sender)>;
// Raised per frame while the area's motion measure is above its threshold;
// srcbmp is the current picture of the area's view.
using MotionDetectedEvent = std::function<void(CopyArea* Sender, ChangeVector Changes, const Image& srcbmp)>;

class CopyArea {
 public:
  // The view must have a positive client size: the scale factors are its
  // picture size divided by it. Throws OrvaneError otherwise.
  CopyArea(ImageView* image, const Rect& rect, const QString& name);
  virtual ~CopyArea();
  CopyArea(const CopyArea&) = delete;
  CopyArea& operator=(const CopyArea&) = delete;

  // ---- identity and placement ----
  const QString& resourceName() const { return resourceName_; }
  void setResourceName(const QString& value);
  // Null once the view has gone.
  ImageView* image() const;
  const std::shared_ptr<ImageLayer>& bitmapLayer() const { return layer_; }
  SelectionFrame* selection() const;
  QLabel* nameLabel() const;
  int32_t id() const { return id_; }
  void setId(int32_t value) { id_ = value; }
  AreaList* transferAreas() const { return transferAreas_; }
  void setTransferAreas(AreaList* value) { transferAreas_ = value; }
  TransferArea* transferArea() const { return transferArea_; }
  void setTransferArea(TransferArea* value) { transferArea_ = value; }
  CopyArea* transferParty() const { return transferParty_; }
  void setTransferParty(CopyArea* value) { transferParty_ = value; }
  bool markForDeletion() const { return markForDeletion_; }
  void setMarkForDeletion(bool value) { markForDeletion_ = value; }

  bool selectionVisible() const { return selectionVisible_; }
  void setSelectionVisible(bool value);
  bool labelVisible() const { return labelVisible_; }
  void setLabelVisible(bool value);
  bool locked() const { return locked_; }
  void setLocked(bool value);

  // The frame in view coordinates, as read by the last SyncSelection.
  int32_t selectionLeft() const { return frameBounds_.left; }
  int32_t selectionTop() const { return frameBounds_.top; }
  int32_t selectionWidth() const { return frameBounds_.right - frameBounds_.left; }
  int32_t selectionHeight() const { return frameBounds_.bottom - frameBounds_.top; }
  const Rect& frameBounds() const { return frameBounds_; }
  // The same rectangle in picture coordinates.
  const Rect& bitmapRect() const { return bitmapRect_; }
  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }

  // ---- layer look ----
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

  bool flipH() const { return flipH_; }
  void setFlipH(bool value) { flipH_ = value; }
  bool flipV() const { return flipV_; }
  void setFlipV(bool value) { flipV_ = value; }
  int32_t optimizeLevel() const { return optimizeLevel_; }
  void setOptimizeLevel(int32_t value) { optimizeLevel_ = value; }
  bool optimizedTransfer() const { return optimizedTransfer_; }
  void setOptimizedTransfer(bool value) { optimizedTransfer_ = value; }

  // ---- mask ----
  // The mask editor draws straight into AlphaBitmap and then calls
  // RefreshRescaledAlpha.
  Image& alphaBitmap() { return alphaBitmap_; }
  const Image& alphaBitmap() const { return alphaBitmap_; }
  // Copies size and pixels; RescaledAlpha follows only at the next Rescale,
  // sizing or RefreshRescaledAlpha.
  void setAlphaBitmap(const Image& value);
  const Image& rescaledAlpha() const { return rescaledAlpha_; }

  // ---- motion detection ----
  // -1 off; 0 against a stored background; N > 0 against a background retaken
  // every N frames.
  int32_t detectionMode() const { return detectionMode_; }
  void setDetectionMode(int32_t value);
  int32_t refreshCountdown() const { return refreshCountdown_; }
  const Image& background() const { return background_; }
  bool updateBackgroundNow() const { return updateBackgroundNow_; }
  void setUpdateBackgroundNow(bool value) { updateBackgroundNow_ = value; }
  bool displayMotion() const { return displayMotion_; }
  void setDisplayMotion(bool value) { displayMotion_ = value; }
  int32_t maxchange() const { return maxchange_; }
  float maxOfMean() const { return maxOfMean_; }
  float maxofmotionvector() const { return maxofmotionvector_; }
  float motionThreshold() const { return motionThreshold_; }
  // Stored as a float; also copied into the change vector for the overlay.
  void setMotionThreshold(double value);
  const ChangeVector& changes() const { return changes_; }
  // Not owned: the caller keeps them alive while they are set.
  Image* previewBitmap() const { return previewBitmap_; }
  void setPreviewBitmap(Image* value) { previewBitmap_ = value; }
  Image* histogramBitmap() const { return histogramBitmap_; }
  void setHistogramBitmap(Image* value) { histogramBitmap_ = value; }
  ScriptEngine* motionAction() const { return motionAction_.get(); }
  const std::string& actionString() const { return actionString_; }
  void setActionString(const std::string& value) { actionString_ = value; }
  bool suspendMotionAction() const { return suspendMotionAction_; }
  void setSuspendMotionAction(bool value) { suspendMotionAction_ = value; }
  // A stored flag with no effect.
  bool bip() const { return bip_; }
  void setbip(bool value) { bip_ = value; }

  // ---- events (sender: this copy area) ----
  CopyAreaEvent onSelectionMoving;
  CopyAreaEvent onSelectionSizing;
  CopyAreaEvent onAreaChanged;
  CopyAreaEvent onClick;
  CopyAreaEvent onDblClick;
  MotionDetectedEvent onMotionDetected;

  // ---- operations ----
  // New scale factors (picture pixels per view pixel); re-derives everything
  // that depends on them.
  void rescale(double scaleX, double scaleY);
  void refreshRescaledAlpha();
  void resetEffects();
  void copyEffectsFrom(const CopyArea* other);
  void resetMaxima();
  // The per-frame transfer from this area's picture into the party's layer,
  // then this area's motion detection. Never throws.
  void transferTo(CopyArea* party);
  // Copies BitmapRect of the view's current picture into background.
  void takeBackground();

  // Geometry steps, also run by the frame handlers.
  void syncSelection();
  void placeLabel();
  void placeLayer();
  void sizeLayerBitmap();
  void rescaleAlpha();

  // What the frame's reports lead to (the frame calls these; so may callers
  // that move the frame themselves).
  void selectionMoved();
  void selectionSized();
  void selectionStartMoving();
  void selectionStopMoving();
  void selectionClick();
  void selectionDblClick();

 private:
  // Puts the layer back on the view when the view has dropped it.
  void ensureLayerOnView();
  void layerChanged();
  // Step 9 of the transfer: measure, maxima, motion event and script,
  // background upkeep, preview copy.
  void detectionStage();
  void raiseEvent(const CopyAreaEvent& event);

  QPointer<ImageView> image_;
  QPointer<SelectionFrame> selection_;
  QPointer<QLabel> nameLabel_;
  std::shared_ptr<ImageLayer> layer_;
  // Guards the frame's and label's handlers: they may still run after this
  // area is gone (a frame freed from inside its own event is deleted later).
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  QString resourceName_;
  int32_t id_ = 0;
  AreaList* transferAreas_ = nullptr;
  TransferArea* transferArea_ = nullptr;
  CopyArea* transferParty_ = nullptr;
  bool markForDeletion_ = false;
  bool selectionVisible_ = false;
  bool labelVisible_ = true;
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

  Image alphaBitmap_;
  Image rescaledAlpha_;

  int32_t detectionMode_ = -1;
  int32_t refreshCountdown_ = 0;
  Image background_;
  bool updateBackgroundNow_ = false;
  bool displayMotion_ = false;
  int32_t maxchange_ = 0;
  float maxOfMean_ = 0.0f;
  float maxofmotionvector_ = 0.0f;
  float motionThreshold_ = 0.0f;
  ChangeVector changes_;
  Image* previewBitmap_ = nullptr;
  Image* histogramBitmap_ = nullptr;
  std::unique_ptr<ScriptEngine> motionAction_;
  std::string actionString_;
  bool suspendMotionAction_ = false;
  bool bip_ = true;
};

// The two sides differ only in class: a destination frame hides its label and
// outline while it is dragged.
class SourceCopyArea final : public CopyArea {
 public:
  using CopyArea::CopyArea;
};

class DestCopyArea final : public CopyArea {
 public:
  using CopyArea::CopyArea;
};

class TransferArea {
 public:
  TransferArea(ImageView* sourceImage, ImageView* destImage, const QString& name, const Rect& sourceRect,
                const Rect& destRect);
  ~TransferArea();
  TransferArea(const TransferArea&) = delete;
  TransferArea& operator=(const TransferArea&) = delete;

  SourceCopyArea* source() const { return source_.get(); }
  DestCopyArea* dest() const { return dest_.get(); }
  ImageView* sourceImage() const;
  ImageView* destImage() const;

  const QString& resourceName() const { return resourceName_; }
  // Names both sides alike.
  void setResourceName(const QString& value);
  AreaList* transferAreas() const { return transferAreas_; }
  void setTransferAreas(AreaList* value);
  int32_t optimizeLevel() const { return optimizeLevel_; }
  void setOptimizeLevel(int32_t value);
  Image* previewBitmap() const { return previewBitmap_; }
  void setPreviewBitmap(Image* value);

  // Direction 1: source to destination (the only one the program uses);
  // 2: destination to source; anything else does nothing. Nothing while the
  // collection suspends transfers.
  void transfer(int32_t direction);

  // Whether a copy area is one of this pair's sides.
  bool owns(const CopyArea* side) const { return side && (side == source_.get() || side == dest_.get()); }

 private:
  std::unique_ptr<SourceCopyArea> source_;
  std::unique_ptr<DestCopyArea> dest_;
  QPointer<ImageView> sourceImage_;
  QPointer<ImageView> destImage_;
  QString resourceName_;
  AreaList* transferAreas_ = nullptr;
  int32_t optimizeLevel_ = 0;
  Image* previewBitmap_ = nullptr;
};

// One entry of ListNames: a pair's source name with the pair.
struct AreaName {
  QString name;
  TransferArea* area = nullptr;
};

class AreaList {
 public:
  AreaList(ImageView* sourceImage, ImageView* destImage);
  // Frees every pair (without raising OnAreaRemoved: the owner is going too).
  ~AreaList();
  AreaList(const AreaList&) = delete;
  AreaList& operator=(const AreaList&) = delete;

  // The pairs in creation order.
  const std::vector<std::unique_ptr<TransferArea>>& transferAreasList() const { return list_; }
  int32_t count() const { return static_cast<int32_t>(list_.size()); }
  ImageView* sourceImage() const;
  ImageView* destImage() const;

  // Handed to every pair created afterwards (not to existing ones).
  CopyAreaEvent onSelectionMoving;
  CopyAreaEvent onSelectionSizing;
  CopyAreaEvent onSelectionClick;
  CopyAreaEvent onSelectionDblClick;

  // Raised for each pair that leaves the list, after it has left it and its
  // TransferParty links are cleared, while it still exists. Holders of
  // references to the pair or its sides drop them here.
  std::function<void(TransferArea* Area)> onAreaRemoved;
  // Raised at the end of ClearAll.
  std::function<void()> onAreasCleared;

  // Held by reference (not owned, not copied): later edits of the picture
  // change the mask of areas created afterwards. Null or empty: white.
  const Image* defaultMask() const { return defaultMask_; }
  void setDefaultMask(const Image* value) { defaultMask_ = value; }
  bool suspendTransfer() const { return suspendTransfer_; }
  void setSuspendTransfer(bool value) { suspendTransfer_ = value; }
  Image* previewBitmap() const { return previewBitmap_; }
  // Also sets it on every existing pair.
  void setPreviewBitmap(Image* value);
  int32_t creationCounter() const { return creationCounter_; }

  // Names the pair Name + " " + the number of pairs now in the list.
  TransferArea* addArea(const QString& name, const Rect& sourceRect, const Rect& destRect);
  // Throws std::out_of_range for an index outside the list.
  TransferArea* getArea(int32_t index) const;
  void transferAll();
  // Marks the area and its party, then purges. Null does nothing.
  void deleteArea(CopyArea* area);
  void purgeMarked();
  void clearAll();
  // Null does nothing; otherwise the list is replaced by one entry per pair.
  void listNames(std::vector<AreaName>* strings) const;
  void showSelections(bool sourceVisible, bool destVisible);
  void rescaleSources(double scaleX, double scaleY);
  void rescaleDests(double scaleX, double scaleY);
  // An opaque white picture of the given picture's size, held by the
  // collection until the next call: copy it.
  const Image& makeWhiteMask(const Image& picture);

  // The pair a copy area belongs to, or null when it is in no pair of the list.
  TransferArea* pairOf(const CopyArea* side) const;

 private:
  friend class TransferArea;
  // Keeps the list from shrinking while a transfer runs; the purge that was
  // asked for meanwhile runs when the outermost transfer ends.
  void beginTransfer() { ++transferDepth_; }
  void endTransfer();

  std::vector<std::unique_ptr<TransferArea>> list_;
  QPointer<ImageView> sourceImage_;
  QPointer<ImageView> destImage_;
  Image scratchMask_;
  const Image* defaultMask_ = nullptr;
  bool suspendTransfer_ = false;
  Image* previewBitmap_ = nullptr;
  int32_t creationCounter_ = 0;
  int32_t transferDepth_ = 0;
  bool purgePending_ = false;
  bool clearedPending_ = false;
};
