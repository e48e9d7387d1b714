/*
 * Puts copy areas on image views. Each TCopyArea places a movable frame, a name label and a
 * blended layer on a view, and keeps its bitmap rectangle in step with the frame through the
 * view's scale factors. TTransferArea pairs a source side and a destination side built under one
 * name, and its Transfer hands the picture one way or the other. TTransferAreas owns the pairs,
 * names and wires them, and holds deletion back while a transfer runs. DeleteArea and ClearAll
 * only mark sides; PurgeMarked removes marked pairs once the transfer depth is zero and clears
 * cross references before raising OnAreaRemoved.
 */
#include "areas/TransferAreasImpl.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <stdexcept>

#include "actions/actionEngineImpl.h"
#include "areas/MovableShapeImpl.h"
#include "engine/Exceptions.h"
#include "engine/Rounding.h"
#include "engine/ScaledCopy.h"
#include "workspace/ImageView.h"

namespace {

constexpr TColor32 kInitialMaskPixel = 0x00FFFFFF;  // white, so opaque once used as a mask
// The starting mask is 64 by 64; RescaleAlpha stretches it by nearest neighbour to the layer
// bitmap's size, so this size only sets the grain.
constexpr int32_t kInitialMaskSize = 64;

// The area's name under its frame. A click on it counts as a move of the
// frame (the frame may lie under the label and be hard to reach).
class TNameLabel final : public QLabel {
 public:
  explicit TNameLabel(QWidget* parent) : QLabel(parent) {}
  // Called only after the base release handler has run, and only for a left press followed by a
  // left release inside the label.
  std::function<void()> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Only the left button arms a click; other buttons leave pressed_ as it was.
    if (event->button() == Qt::LeftButton) pressed_ = true;
    QLabel::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A left press dragged out of the label and released elsewhere is not a click, because the
    // release point must lie inside rect().
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    // Raised last, so the label has finished its own release handling before the handler runs.
    if (click && OnClick) OnClick();
  }

 private:
  bool pressed_ = false;
};

// Widgets of a copy area may be in the middle of their own event when the
// area goes (a popup command deleting the area the frame belongs to), so they
// are hidden now and freed once their event is over.
void DisposeWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  // deleteLater frees the widget once control is back in the event loop, after the event that is
  // running now.
  widget->deleteLater();
}

}  // namespace

// ---------------------------------------------------------------- TCopyArea

TCopyArea::TCopyArea(TImgView32* image, const TRect& rect, const QString& name) {
  // Checked before anything is placed on the view, so a refused area leaves
  // nothing behind.
  if (!image) throw EOrvaneError("Copy area needs a view");
  // A view with no width or height would leave the scale factors computed below without a finite
  // value.
  if (image->width() <= 0 || image->height() <= 0) throw EOrvaneError("View has no client area");

  bip_ = true;
  labelVisible_ = true;
  alpha_ = 255;
  image_ = image;

  alphaBitmap_.SetSize(kInitialMaskSize, kInitialMaskSize);
  alphaBitmap_.Clear(kInitialMaskPixel);

  // The frame is visible from the start even though SelectionVisible is
  // False: the flag only records the last ShowSelections choice.
  auto* frame = new TJvMovableBevel(image);
  selection_ = frame;
  frame->setCursor(Qt::PointingHandCursor);
  frame->SetBoundsRect(rect);
  // Every callback holds a weak reference to alive_. The destructor resets alive_ first, so a
  // frame still waiting for deleteLater calls nothing on a freed area.
  const std::weak_ptr<int> alive = alive_;
  frame->OnMoving = [this, alive](TRubberBand*) {
    if (!alive.expired()) SelectionMoved();
  };
  // A move in progress and a finished move run the same handler; sizing and a finished size share
  // one as well.
  frame->OnMoved = frame->OnMoving;
  frame->OnSizing = [this, alive](TRubberBand*) {
    if (!alive.expired()) SelectionSized();
  };
  frame->OnSized = frame->OnSizing;
  frame->OnStartMoving = [this, alive](TRubberBand*) {
    if (!alive.expired()) SelectionStartMoving();
  };
  frame->OnStopMoving = [this, alive](TRubberBand*) {
    if (!alive.expired()) SelectionStopMoving();
  };
  frame->OnClick = [this, alive](TRubberBand*) {
    if (!alive.expired()) SelectionClick();
  };
  frame->OnDblClick = [this, alive](TRubberBand*) {
    if (!alive.expired()) SelectionDblClick();
  };

  layer_ = image->AddLayer();
  layer_->Bitmap.SetDrawMode(TDrawMode::dmBlend);
  // The master alpha is set on both the layer and its bitmap, the same way SetAlpha does it.
  layer_->Bitmap.SetMasterAlpha(static_cast<uint8_t>(alpha_ & 255));
  layer_->MasterAlpha = static_cast<uint8_t>(alpha_ & 255);

  auto* label = new TNameLabel(image);
  nameLabel_ = label;
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(palette);
  QFont font(QStringLiteral("Small Fonts"));
  font.setPointSize(7);
  label->setFont(font);
  label->OnClick = [this, alive] {
    if (!alive.expired()) SelectionMoved();
  };
  // Shown from the start, because labelVisible_ was set true above.
  label->setVisible(labelVisible_);

  // These factors map view pixels to picture pixels. For example, a 640-pixel-wide picture in a
  // 320-pixel-wide view gives scaleX_ 2.0, so a frame edge at view x 10 maps to picture x 20.
  scaleX_ = static_cast<double>(image->Bitmap().Width()) / image->width();
  scaleY_ = static_cast<double>(image->Bitmap().Height()) / image->height();

  // SyncSelection clamps the frame and fills bitmapRect_ before anything is placed. RescaleAlpha
  // reads the layer bitmap's size, so it comes after SizeLayerBitmap.
  SyncSelection();
  PlaceLabel();
  PlaceLayer();
  SizeLayerBitmap();
  RescaleAlpha();

  // The name is set only after the frame and label exist, so the hint and label text reach them.
  // SetDetectionMode(-1) also sets the refresh countdown to -1.
  SetResourceName(name);
  SetDetectionMode(-1);
  motionAction_ = std::make_unique<TMotionAction>();
  // Puts the layer's effects at their defaults. ResetEffects also raises OnClick, which does
  // nothing while no handler is set.
  ResetEffects();
}

TCopyArea::~TCopyArea() {
  // alive_ goes first, so frame or label callbacks that fire during the teardown below do nothing.
  alive_.reset();
  // The partner is unlinked only while it still points back at this side, so it keeps no pointer
  // to a freed area.
  if (transferParty_ && transferParty_->transferParty_ == this) transferParty_->transferParty_ = nullptr;
  DisposeWidget(nameLabel_.data());
  DisposeWidget(selection_.data());
  // The layer is taken off the view only while both the view and the layer are set.
  if (image_ && layer_) image_->RemoveLayer(layer_.get());
}

TImgView32* TCopyArea::Image() const { return image_.data(); }
TJvMovableBevel* TCopyArea::Selection() const { return selection_.data(); }
QLabel* TCopyArea::NameLabel() const { return nameLabel_.data(); }

void TCopyArea::SetResourceName(const QString& value) {
  resourceName_ = value;
  if (selection_) {
    selection_->SetHint(value);
    selection_->SetShowHint(true);
  }
  if (nameLabel_) {
    // The label shows the name upper-cased with a space on each side, so "cam 0" becomes " CAM 0
    // ". adjustSize then fits the widget to that text.
    nameLabel_->setText(QLatin1Char(' ') + value.toUpper() + QLatin1Char(' '));
    nameLabel_->adjustSize();
  }
}

void TCopyArea::SetSelectionVisible(bool value) {
  selectionVisible_ = value;
  if (selection_) selection_->SetVisibleFlag(value);
  // Only the frame follows the flag. The label keeps its own labelVisible_ setting, so hiding the
  // selections leaves the names showing.
  if (nameLabel_) nameLabel_->setVisible(labelVisible_);
}

void TCopyArea::SetLabelVisible(bool value) {
  labelVisible_ = value;
  if (nameLabel_) nameLabel_->setVisible(value);
}

void TCopyArea::SetLocked(bool value) {
  locked_ = value;
  if (selection_) {
    // A locked area's frame is disabled and hidden, and every selection handler also returns early
    // on locked_.
    selection_->SetEnabledFlag(!value);
    selection_->SetVisibleFlag(!value);
  }
}

void TCopyArea::SetAngle(double value) {
  angle_ = value;
  layer_->Angle = static_cast<float>(value);
  LayerChanged();
}

void TCopyArea::SetAlpha(int32_t value) {
  alpha_ = value;
  // The blend formulas use the low byte of the master alpha.
  const auto master = static_cast<uint8_t>(value & 255);
  layer_->MasterAlpha = master;
  layer_->Bitmap.SetMasterAlpha(master);
  LayerChanged();
}

void TCopyArea::SetBlendMode(int32_t value) {
  blendMode_ = value;
  layer_->BlendMode = value;
  // The draw mode stays dmBlend whatever blend mode number is chosen.
  layer_->Bitmap.SetDrawMode(TDrawMode::dmBlend);
  LayerChanged();
}

void TCopyArea::SetAlphaBitmap(const TBitmap32& value) {
  // Only the stored mask changes here; rescaledAlpha_ keeps its old content until
  // RefreshRescaledAlpha or RescaleAlpha runs.
  if (&value != &alphaBitmap_) alphaBitmap_.Assign(value);
}

void TCopyArea::SetDetectionMode(int32_t value) {
  detectionMode_ = value;
  // The countdown starts again from the mode's value each time the mode is set.
  refreshCountdown_ = value;
}

void TCopyArea::SetMotionThreshold(double value) {
  motionThreshold_ = static_cast<float>(value);
  // Kept as a float, and handed on to the change detector's threshold.
  changes_.Threshold = motionThreshold_;
}

// The frame keeps its position in view pixels; bitmapRect_, the layer and the mask are recomputed
// with the new factors.
void TCopyArea::Rescale(double scaleX, double scaleY) {
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  SyncSelection();
  PlaceLabel();
  SizeLayerBitmap();
  PlaceLayer();
  RescaleAlpha();
}

void TCopyArea::RefreshRescaledAlpha() {
  // Refills the rescaled mask from alphaBitmap_ at its current size, without resizing it.
  ScaledCopyNearest(rescaledAlpha_, rescaledAlpha_.BoundsRect(), alphaBitmap_, alphaBitmap_.BoundsRect());
}

void TCopyArea::ResetEffects() {
  SetAlpha(255);
  SetAngle(0);
  SetBlendMode(0);
  SetHue(180);
  SetSaturation(100);
  SetLuma(100);
  SetBrightness(0);
  SetContrast(0);
  SetGamma(0);
  // The workspace refreshes its effect controls from this event.
  RaiseEvent(OnClick);
}

// Each effect goes through its setter, so the layer and the view are updated too. Unlike
// ResetEffects, this raises no OnClick.
void TCopyArea::CopyEffectsFrom(const TCopyArea* other) {
  if (!other) return;
  SetAlpha(other->Alpha());
  SetAngle(other->Angle());
  SetBlendMode(other->BlendMode());
  SetHue(other->Hue());
  SetSaturation(other->Saturation());
  SetLuma(other->Luma());
  SetBrightness(other->Brightness());
  SetContrast(other->Contrast());
  SetGamma(other->Gamma());
}

void TCopyArea::ResetMaxima() {
  maxchange_ = 0;
  maxOfMean_ = 0.0f;
  maxofmotionvector_ = 0.0f;
}

void TCopyArea::TakeBackground() {
  if (!image_) return;
  // Takes the part of the view's picture under bitmapRect_, so the frame must already have been
  // synced.
  TakeBackgroundCopy(image_->Bitmap(), bitmapRect_, background_);
}

void TCopyArea::SyncSelection() {
  TJvMovableBevel* frame = selection_;
  if (!frame || !image_) return;
  // A frame dragged past the left or top edge snaps back; one reaching past
  // the right or bottom edge is narrowed to the view.
  if (frame->BandLeft() < 0) frame->SetBandLeft(0);
  if (frame->BandTop() < 0) frame->SetBandTop(0);
  const int viewWidth = image_->width();
  const int viewHeight = image_->height();
  // For example, in a 640-wide view, a frame at left 600 with width 100 is narrowed to width 40.
  if (frame->BandLeft() + frame->BandWidth() > viewWidth) frame->SetBandWidth(viewWidth - frame->BandLeft());
  if (frame->BandTop() + frame->BandHeight() > viewHeight) frame->SetBandHeight(viewHeight - frame->BandTop());

  // bitmapRect_ is the frame in picture pixels, with each edge rounded half to even. With scaleX_
  // 1.5, a left edge at 3 gives 4.5, which rounds to 4, and an edge at 5 gives 7.5, which rounds
  // to 8.
  frameBounds_ = frame->BoundsRect();
  bitmapRect_.Left = RoundHalfEven(frameBounds_.Left * scaleX_);
  bitmapRect_.Top = RoundHalfEven(frameBounds_.Top * scaleY_);
  bitmapRect_.Right = RoundHalfEven(frameBounds_.Right * scaleX_);
  bitmapRect_.Bottom = RoundHalfEven(frameBounds_.Bottom * scaleY_);
}

void TCopyArea::PlaceLabel() {
  TJvMovableBevel* frame = selection_;
  if (!frame || !nameLabel_) return;
  const int textWidth = QFontMetrics(nameLabel_->font()).horizontalAdvance(nameLabel_->text());
  // The label is centred under the frame, one pixel below its bottom edge. For example, a frame at
  // left 100 with width 80 and a 40-wide text puts the label at x 120.
  nameLabel_->move(frame->BandLeft() + frame->BandWidth() / 2 - textWidth / 2, frame->BandTop() + frame->BandHeight() + 1);
}

void TCopyArea::PlaceLayer() {
  // The view may have dropped the layer, so the layer is put back before it is moved.
  EnsureLayerOnView();
  layer_->Position = TPoint{SelectionLeft(), SelectionTop()};
  LayerChanged();
}

void TCopyArea::SizeLayerBitmap() { layer_->Bitmap.SetSize(SelectionWidth(), SelectionHeight()); }

void TCopyArea::RescaleAlpha() {
  // Must run after SizeLayerBitmap, since the mask takes the layer bitmap's new size.
  rescaledAlpha_.SetSize(layer_->Bitmap.Width(), layer_->Bitmap.Height());
  ScaledCopyNearest(rescaledAlpha_, rescaledAlpha_.BoundsRect(), alphaBitmap_, alphaBitmap_.BoundsRect());
}

void TCopyArea::SelectionMoved() {
  if (locked_) return;
  // A move keeps the size, so unlike SelectionSized the layer bitmap and the mask are not redone.
  SyncSelection();
  PlaceLabel();
  PlaceLayer();
  RaiseEvent(OnSelectionMoving);
  RaiseEvent(OnAreaChanged);
}

void TCopyArea::SelectionSized() {
  if (locked_) return;
  SyncSelection();
  PlaceLabel();
  SizeLayerBitmap();
  PlaceLayer();
  RescaleAlpha();
  RaiseEvent(OnSelectionSizing);
  RaiseEvent(OnAreaChanged);
}

// While a destination is dragged only its moving picture is shown.
void TCopyArea::SelectionStartMoving() {
  // The dynamic_cast rules out source sides; only destination sides change shape.
  if (locked_ || !dynamic_cast<TDestCopyArea*>(this)) return;
  if (nameLabel_) nameLabel_->hide();
  if (selection_) selection_->SetShape(bsSpacer);
}

void TCopyArea::SelectionStopMoving() {
  if (locked_ || !dynamic_cast<TDestCopyArea*>(this)) return;
  if (selection_) selection_->SetShape(bsRubber);
  if (nameLabel_) nameLabel_->setVisible(labelVisible_);
}

void TCopyArea::SelectionClick() {
  if (!locked_) RaiseEvent(OnClick);
}

void TCopyArea::SelectionDblClick() {
  if (!locked_) RaiseEvent(OnDblClick);
}

void TCopyArea::EnsureLayerOnView() {
  TImgView32* view = image_;
  if (!view || !layer_) return;
  // A pointer comparison against each layer the view holds now.
  for (int i = 0; i < view->LayerCount(); ++i)
    if (view->Layer(i).get() == layer_.get()) return;
  // The view dropped its layers (a new source size). The area stays usable:
  // its layer goes back on top of the view's list.
  view->AddLayer(layer_);
}

void TCopyArea::LayerChanged() {
  // Every change to the layer asks the view to redraw.
  if (image_) image_->Changed();
}

void TCopyArea::RaiseEvent(const TCopyAreaEvent& event) {
  // Handlers that were never set are skipped.
  if (event) event(this);
}

// ------------------------------------------------------------ TTransferArea

TTransferArea::TTransferArea(TImgView32* sourceImage, TImgView32* destImage, const QString& name,
                             const TRect& sourceRect, const TRect& destRect)
    : sourceImage_(sourceImage), destImage_(destImage) {
  // Both sides get the same name; AddArea passes the numbered pair name.
  source_ = std::make_unique<TSourceCopyArea>(sourceImage, sourceRect, name);
  dest_ = std::make_unique<TDestCopyArea>(destImage, destRect, name);
  source_->SetTransferArea(this);
  dest_->SetTransferArea(this);
  SetResourceName(name);
}

TTransferArea::~TTransferArea() {
  // The source side is freed before the destination side.
  source_.reset();
  dest_.reset();
}

TImgView32* TTransferArea::SourceImage() const { return sourceImage_.data(); }
TImgView32* TTransferArea::DestImage() const { return destImage_.data(); }

void TTransferArea::SetResourceName(const QString& value) {
  resourceName_ = value;
  source_->SetResourceName(value);
  dest_->SetResourceName(value);
}

void TTransferArea::SetTransferAreas(TTransferAreas* value) {
  transferAreas_ = value;
  source_->SetTransferAreas(value);
  dest_->SetTransferAreas(value);
}

void TTransferArea::SetOptimizeLevel(int32_t value) {
  optimizeLevel_ = value;
  source_->SetOptimizeLevel(value);
  dest_->SetOptimizeLevel(value);
}

void TTransferArea::SetPreviewBitmap(TBitmap32* value) {
  previewBitmap_ = value;
  source_->SetPreviewBitmap(value);
  dest_->SetPreviewBitmap(value);
}

void TTransferArea::Transfer(int32_t direction) {
  TTransferAreas* areas = transferAreas_;
  // While the collection is suspended, every transfer does nothing. Only 1 (source to destination)
  // and 2 (destination to source) are valid directions.
  if (areas && areas->SuspendTransfer()) return;
  if (direction != 1 && direction != 2) return;
  // A handler inside the transfer may delete areas, this one included: the
  // collection holds the removal back until the transfer is over.
  if (areas) areas->BeginTransfer();
  if (direction == 1)
    source_->TransferTo(dest_.get());
  else
    dest_->TransferTo(source_.get());
  // May free this pair; nothing of it is touched afterwards.
  if (areas) areas->EndTransfer();
}

// ----------------------------------------------------------- TTransferAreas

TTransferAreas::TTransferAreas(TImgView32* sourceImage, TImgView32* destImage)
    : sourceImage_(sourceImage), destImage_(destImage) {}

TTransferAreas::~TTransferAreas() {
  scratchMask_.SetSize(0, 0);
  // Clearing the list frees each pair and both of its sides, which disposes their widgets and
  // takes their layers off the views.
  list_.clear();
}

TImgView32* TTransferAreas::SourceImage() const { return sourceImage_.data(); }
TImgView32* TTransferAreas::DestImage() const { return destImage_.data(); }

void TTransferAreas::SetPreviewBitmap(TBitmap32* value) {
  previewBitmap_ = value;
  // Also passed to every existing pair, and through it to both sides.
  for (const auto& area : list_) area->SetPreviewBitmap(value);
}

TTransferArea* TTransferAreas::AddArea(const QString& name, const TRect& sourceRect, const TRect& destRect) {
  // The number is the current count, not the creation counter, so names can
  // repeat after deletions.
  const QString pairName = name + QLatin1Char(' ') + QString::number(list_.size());
  auto area = std::make_unique<TTransferArea>(sourceImage_.data(), destImage_.data(), pairName, sourceRect, destRect);
  area->SetTransferAreas(this);

  // Without a usable default mask, the destination gets a fully white mask the size of the source
  // picture, or an empty one when there is no source view.
  if (!defaultMask_ || defaultMask_->Empty()) {
    static const TBitmap32 kNoPicture;
    area->Dest()->SetAlphaBitmap(MakeWhiteMask(sourceImage_ ? sourceImage_->Bitmap() : kNoPicture));
  } else {
    area->Dest()->SetAlphaBitmap(*defaultMask_);
  }

  for (TCopyArea* side : {static_cast<TCopyArea*>(area->Source()), static_cast<TCopyArea*>(area->Dest())}) {
    side->OnSelectionMoving = OnSelectionMoving;
    side->OnSelectionSizing = OnSelectionSizing;
    side->OnClick = OnSelectionClick;
    side->OnDblClick = OnSelectionDblClick;
    // Both sides take the creation counter as their ID. It only ever goes up, unlike the number in
    // the name.
    side->SetID(creationCounter_);
    // Placed again because the constructor positioned the label before its text was set.
    side->PlaceLabel();
  }

  list_.push_back(std::move(area));
  ++creationCounter_;
  return list_.back().get();
}

TTransferArea* TTransferAreas::GetArea(int32_t index) const {
  // Any index outside 0 to count minus 1 throws, with the index in the message.
  if (index < 0 || static_cast<size_t>(index) >= list_.size())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return list_[static_cast<size_t>(index)].get();
}

void TTransferAreas::TransferAll() {
  BeginTransfer();
  // By index: a handler may add pairs while the frame runs.
  for (size_t i = 0; i < list_.size(); ++i) list_[i]->Transfer(1);
  EndTransfer();
}

void TTransferAreas::EndTransfer() {
  // The depth never drops below zero. Only the EndTransfer that brings it to zero runs a purge
  // that was held back.
  if (transferDepth_ > 0) --transferDepth_;
  if (transferDepth_ == 0 && purgePending_) {
    purgePending_ = false;
    PurgeMarked();
  }
}

void TTransferAreas::DeleteArea(TCopyArea* area) {
  if (!area) return;
  // The side and its partner, if it has one, are marked; a pair is removed when either of its
  // sides is marked.
  area->SetMarkForDeletion(true);
  if (area->TransferParty()) area->TransferParty()->SetMarkForDeletion(true);
  PurgeMarked();
}

void TTransferAreas::PurgeMarked() {
  // Nothing is freed inside a transfer; the purge waits for the EndTransfer that brings the depth
  // to zero.
  if (transferDepth_ > 0) {
    purgePending_ = true;
    return;
  }
  size_t i = 0;
  while (i < list_.size()) {
    TTransferArea* pair = list_[i].get();
    const bool marked = (pair->Source() && pair->Source()->MarkForDeletion()) ||
                        (pair->Dest() && pair->Dest()->MarkForDeletion());
    if (!marked) {
      ++i;
      continue;
    }
    // The pair leaves the list before any handler is told, so handlers see the list without it.
    std::unique_ptr<TTransferArea> removed = std::move(list_[i]);
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
    // No side that stays may name a side that goes.
    for (const auto& other : list_) {
      for (TCopyArea* side : {static_cast<TCopyArea*>(other->Source()), static_cast<TCopyArea*>(other->Dest())})
        if (removed->Owns(side->TransferParty())) side->SetTransferParty(nullptr);
    }
    removed->Source()->SetTransferParty(nullptr);
    removed->Dest()->SetTransferParty(nullptr);
    // The removed pair is still alive during OnAreaRemoved; it is freed when removed goes out of
    // scope at the end of this pass.
    if (OnAreaRemoved) OnAreaRemoved(removed.get());
    // A handler may have purged further pairs; the same index is examined again.
  }
  // Raised once, after the purge that follows ClearAll, even when that purge was held back until a
  // transfer ended.
  if (clearedPending_) {
    clearedPending_ = false;
    if (OnAreasCleared) OnAreasCleared();
  }
}

void TTransferAreas::ClearAll() {
  // Marks each pair through its source side and that side's partner; a pair with no source side is
  // skipped.
  for (const auto& area : list_) {
    TSourceCopyArea* source = area->Source();
    if (!source) continue;
    source->SetMarkForDeletion(true);
    if (source->TransferParty()) source->TransferParty()->SetMarkForDeletion(true);
  }
  // Announced once the pairs are really gone (after a running transfer).
  clearedPending_ = true;
  PurgeMarked();
}

void TTransferAreas::ListNames(std::vector<TAreaName>* strings) const {
  if (!strings) return;
  strings->clear();
  // Each entry holds the source side's name and its pair.
  for (const auto& area : list_) strings->push_back(TAreaName{area->Source()->ResourceName(), area.get()});
}

void TTransferAreas::ShowSelections(bool sourceVisible, bool destVisible) {
  for (const auto& area : list_) {
    // Source and destination frames can be shown or hidden separately.
    area->Source()->SetSelectionVisible(sourceVisible);
    area->Dest()->SetSelectionVisible(destVisible);
  }
}

void TTransferAreas::RescaleSources(double scaleX, double scaleY) {
  // Only the source sides follow the source view's scale; RescaleDests does the same for the
  // destination sides.
  for (const auto& area : list_) area->Source()->Rescale(scaleX, scaleY);
}

void TTransferAreas::RescaleDests(double scaleX, double scaleY) {
  for (const auto& area : list_) area->Dest()->Rescale(scaleX, scaleY);
}

const TBitmap32& TTransferAreas::MakeWhiteMask(const TBitmap32& picture) {
  // One scratch bitmap is reused, so the returned reference holds the latest mask and is
  // overwritten by the next call.
  scratchMask_.SetSize(picture.Width(), picture.Height());
  scratchMask_.Clear(0xFFFFFFFF);
  return scratchMask_;
}

TTransferArea* TTransferAreas::PairOf(const TCopyArea* side) const {
  // A linear search that returns null when no pair owns the side.
  for (const auto& area : list_)
    if (area->Owns(side)) return area.get();
  return nullptr;
}
