#include "model/TransferArea.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <stdexcept>

#include "model/ScriptEngine.h"
#include "ui/SelectionFrame.h"
#include "engine/OrvaneError.h"
#include "engine/Rounding.h"
#include "engine/ScaledCopy.h"
#include "ui/ImageView.h"

namespace {

constexpr Argb kInitialMaskPixel = 0x00FFFFFF;  // white, so opaque once used as a mask
constexpr int32_t kInitialMaskSize = 64;

// The area's name under its frame. A click on it counts as a move of the
// frame (the frame may lie under the label and be hard to reach).
class NameLabel final : public QLabel {
 public:
  explicit NameLabel(QWidget* parent) : QLabel(parent) {}
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    QLabel::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click && onClick) onClick();
  }

 private:
  bool pressed_ = false;
};

// Widgets of a copy area may be in the middle of their own event when the
// area goes (a popup command deleting the area the frame belongs to), so they
// are hidden now and freed once their event is over.
void disposeWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

}  // namespace

// ---------------------------------------------------------------- CopyArea

CopyArea::CopyArea(ImageView* image, const Rect& rect, const QString& name) {
  // Checked before anything is placed on the view, so a refused area leaves
  // nothing behind.
  if (!image) throw OrvaneError("Copy area needs a view");
  if (image->width() <= 0 || image->height() <= 0) throw OrvaneError("View has no client area");

  bip_ = true;
  labelVisible_ = true;
  alpha_ = 255;
  image_ = image;

  alphaBitmap_.setSize(kInitialMaskSize, kInitialMaskSize);
  alphaBitmap_.clear(kInitialMaskPixel);

  // The frame is visible from the start even though SelectionVisible is
  // False: the flag only records the last ShowSelections choice.
  auto* frame = new SelectionFrame(image);
  selection_ = frame;
  frame->setCursor(Qt::PointingHandCursor);
  frame->setBoundsRect(rect);
  const std::weak_ptr<int> alive = alive_;
  frame->onMoving = [this, alive](SelectionFrameBase*) {
    if (!alive.expired()) selectionMoved();
  };
  frame->onMoved = frame->onMoving;
  frame->onSizing = [this, alive](SelectionFrameBase*) {
    if (!alive.expired()) selectionSized();
  };
  frame->onSized = frame->onSizing;
  frame->onStartMoving = [this, alive](SelectionFrameBase*) {
    if (!alive.expired()) selectionStartMoving();
  };
  frame->onStopMoving = [this, alive](SelectionFrameBase*) {
    if (!alive.expired()) selectionStopMoving();
  };
  frame->onClick = [this, alive](SelectionFrameBase*) {
    if (!alive.expired()) selectionClick();
  };
  frame->onDblClick = [this, alive](SelectionFrameBase*) {
    if (!alive.expired()) selectionDblClick();
  };

  layer_ = image->addLayer();
  layer_->bitmap.setDrawMode(DrawMode::Blend);
  layer_->bitmap.setMasterAlpha(static_cast<uint8_t>(alpha_ & 255));
  layer_->masterAlpha = static_cast<uint8_t>(alpha_ & 255);

  auto* label = new NameLabel(image);
  nameLabel_ = label;
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(palette);
  QFont font(QStringLiteral("Small Fonts"));
  font.setPointSize(7);
  label->setFont(font);
  label->onClick = [this, alive] {
    if (!alive.expired()) selectionMoved();
  };
  label->setVisible(labelVisible_);

  scaleX_ = static_cast<double>(image->bitmap().width()) / image->width();
  scaleY_ = static_cast<double>(image->bitmap().height()) / image->height();

  syncSelection();
  placeLabel();
  placeLayer();
  sizeLayerBitmap();
  rescaleAlpha();

  setResourceName(name);
  setDetectionMode(-1);
  motionAction_ = std::make_unique<ScriptEngine>();
  resetEffects();
}

CopyArea::~CopyArea() {
  alive_.reset();
  if (transferParty_ && transferParty_->transferParty_ == this) transferParty_->transferParty_ = nullptr;
  disposeWidget(nameLabel_.data());
  disposeWidget(selection_.data());
  if (image_ && layer_) image_->removeLayer(layer_.get());
}

ImageView* CopyArea::image() const { return image_.data(); }
SelectionFrame* CopyArea::selection() const { return selection_.data(); }
QLabel* CopyArea::nameLabel() const { return nameLabel_.data(); }

void CopyArea::setResourceName(const QString& value) {
  resourceName_ = value;
  if (selection_) {
    selection_->setHint(value);
    selection_->setShowHint(true);
  }
  if (nameLabel_) {
    nameLabel_->setText(QLatin1Char(' ') + value.toUpper() + QLatin1Char(' '));
    nameLabel_->adjustSize();
  }
}

void CopyArea::setSelectionVisible(bool value) {
  selectionVisible_ = value;
  if (selection_) selection_->setVisibleFlag(value);
  if (nameLabel_) nameLabel_->setVisible(labelVisible_);
}

void CopyArea::setLabelVisible(bool value) {
  labelVisible_ = value;
  if (nameLabel_) nameLabel_->setVisible(value);
}

void CopyArea::setLocked(bool value) {
  locked_ = value;
  if (selection_) {
    selection_->setEnabledFlag(!value);
    selection_->setVisibleFlag(!value);
  }
}

void CopyArea::setAngle(double value) {
  angle_ = value;
  layer_->angle = static_cast<float>(value);
  layerChanged();
}

void CopyArea::setAlpha(int32_t value) {
  alpha_ = value;
  // The blend formulas use the low byte of the master alpha.
  const auto master = static_cast<uint8_t>(value & 255);
  layer_->masterAlpha = master;
  layer_->bitmap.setMasterAlpha(master);
  layerChanged();
}

void CopyArea::setBlendMode(int32_t value) {
  blendMode_ = value;
  layer_->blendMode = value;
  layer_->bitmap.setDrawMode(DrawMode::Blend);
  layerChanged();
}

void CopyArea::setAlphaBitmap(const Image& value) {
  if (&value != &alphaBitmap_) alphaBitmap_.assign(value);
}

void CopyArea::setDetectionMode(int32_t value) {
  detectionMode_ = value;
  refreshCountdown_ = value;
}

void CopyArea::setMotionThreshold(double value) {
  motionThreshold_ = static_cast<float>(value);
  changes_.threshold = motionThreshold_;
}

void CopyArea::rescale(double scaleX, double scaleY) {
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  syncSelection();
  placeLabel();
  sizeLayerBitmap();
  placeLayer();
  rescaleAlpha();
}

void CopyArea::refreshRescaledAlpha() {
  scaledCopyNearest(rescaledAlpha_, rescaledAlpha_.boundsRect(), alphaBitmap_, alphaBitmap_.boundsRect());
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
  // The workspace refreshes its effect controls from this event.
  raiseEvent(onClick);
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

void CopyArea::resetMaxima() {
  maxchange_ = 0;
  maxOfMean_ = 0.0f;
  maxofmotionvector_ = 0.0f;
}

void CopyArea::takeBackground() {
  if (!image_) return;
  takeBackgroundCopy(image_->bitmap(), bitmapRect_, background_);
}

void CopyArea::syncSelection() {
  SelectionFrame* frame = selection_;
  if (!frame || !image_) return;
  // A frame dragged past the left or top edge snaps back; one reaching past
  // the right or bottom edge is narrowed to the view.
  if (frame->bandLeft() < 0) frame->setBandLeft(0);
  if (frame->bandTop() < 0) frame->setBandTop(0);
  const int viewWidth = image_->width();
  const int viewHeight = image_->height();
  if (frame->bandLeft() + frame->bandWidth() > viewWidth) frame->setBandWidth(viewWidth - frame->bandLeft());
  if (frame->bandTop() + frame->bandHeight() > viewHeight) frame->setBandHeight(viewHeight - frame->bandTop());

  frameBounds_ = frame->boundsRect();
  bitmapRect_.left = roundHalfEven(frameBounds_.left * scaleX_);
  bitmapRect_.top = roundHalfEven(frameBounds_.top * scaleY_);
  bitmapRect_.right = roundHalfEven(frameBounds_.right * scaleX_);
  bitmapRect_.bottom = roundHalfEven(frameBounds_.bottom * scaleY_);
}

void CopyArea::placeLabel() {
  SelectionFrame* frame = selection_;
  if (!frame || !nameLabel_) return;
  const int textWidth = QFontMetrics(nameLabel_->font()).horizontalAdvance(nameLabel_->text());
  nameLabel_->move(frame->bandLeft() + frame->bandWidth() / 2 - textWidth / 2, frame->bandTop() + frame->bandHeight() + 1);
}

void CopyArea::placeLayer() {
  ensureLayerOnView();
  layer_->position = Point{selectionLeft(), selectionTop()};
  layerChanged();
}

void CopyArea::sizeLayerBitmap() { layer_->bitmap.setSize(selectionWidth(), selectionHeight()); }

void CopyArea::rescaleAlpha() {
  rescaledAlpha_.setSize(layer_->bitmap.width(), layer_->bitmap.height());
  scaledCopyNearest(rescaledAlpha_, rescaledAlpha_.boundsRect(), alphaBitmap_, alphaBitmap_.boundsRect());
}

void CopyArea::selectionMoved() {
  if (locked_) return;
  syncSelection();
  placeLabel();
  placeLayer();
  raiseEvent(onSelectionMoving);
  raiseEvent(onAreaChanged);
}

void CopyArea::selectionSized() {
  if (locked_) return;
  syncSelection();
  placeLabel();
  sizeLayerBitmap();
  placeLayer();
  rescaleAlpha();
  raiseEvent(onSelectionSizing);
  raiseEvent(onAreaChanged);
}

// While a destination is dragged only its moving picture is shown.
void CopyArea::selectionStartMoving() {
  if (locked_ || !dynamic_cast<DestCopyArea*>(this)) return;
  if (nameLabel_) nameLabel_->hide();
  if (selection_) selection_->setShape(bsSpacer);
}

void CopyArea::selectionStopMoving() {
  if (locked_ || !dynamic_cast<DestCopyArea*>(this)) return;
  if (selection_) selection_->setShape(bsRubber);
  if (nameLabel_) nameLabel_->setVisible(labelVisible_);
}

void CopyArea::selectionClick() {
  if (!locked_) raiseEvent(onClick);
}

void CopyArea::selectionDblClick() {
  if (!locked_) raiseEvent(onDblClick);
}

void CopyArea::ensureLayerOnView() {
  ImageView* view = image_;
  if (!view || !layer_) return;
  for (int i = 0; i < view->layerCount(); ++i)
    if (view->layer(i).get() == layer_.get()) return;
  // The view dropped its layers (a new source size). The area stays usable:
  // its layer goes back on top of the view's list.
  view->addLayer(layer_);
}

void CopyArea::layerChanged() {
  if (image_) image_->changed();
}

void CopyArea::raiseEvent(const CopyAreaEvent& event) {
  if (event) event(this);
}

// ------------------------------------------------------------ TransferArea

TransferArea::TransferArea(ImageView* sourceImage, ImageView* destImage, const QString& name,
                             const Rect& sourceRect, const Rect& destRect)
    : sourceImage_(sourceImage), destImage_(destImage) {
  source_ = std::make_unique<SourceCopyArea>(sourceImage, sourceRect, name);
  dest_ = std::make_unique<DestCopyArea>(destImage, destRect, name);
  source_->setTransferArea(this);
  dest_->setTransferArea(this);
  setResourceName(name);
}

TransferArea::~TransferArea() {
  source_.reset();
  dest_.reset();
}

ImageView* TransferArea::sourceImage() const { return sourceImage_.data(); }
ImageView* TransferArea::destImage() const { return destImage_.data(); }

void TransferArea::setResourceName(const QString& value) {
  resourceName_ = value;
  source_->setResourceName(value);
  dest_->setResourceName(value);
}

void TransferArea::setTransferAreas(AreaList* value) {
  transferAreas_ = value;
  source_->setTransferAreas(value);
  dest_->setTransferAreas(value);
}

void TransferArea::setOptimizeLevel(int32_t value) {
  optimizeLevel_ = value;
  source_->setOptimizeLevel(value);
  dest_->setOptimizeLevel(value);
}

void TransferArea::setPreviewBitmap(Image* value) {
  previewBitmap_ = value;
  source_->setPreviewBitmap(value);
  dest_->setPreviewBitmap(value);
}

void TransferArea::transfer(int32_t direction) {
  AreaList* areas = transferAreas_;
  if (areas && areas->suspendTransfer()) return;
  if (direction != 1 && direction != 2) return;
  // A handler inside the transfer may delete areas, this one included: the
  // collection holds the removal back until the transfer is over.
  if (areas) areas->beginTransfer();
  if (direction == 1)
    source_->transferTo(dest_.get());
  else
    dest_->transferTo(source_.get());
  // May free this pair; nothing of it is touched afterwards.
  if (areas) areas->endTransfer();
}

// ----------------------------------------------------------- AreaList

AreaList::AreaList(ImageView* sourceImage, ImageView* destImage)
    : sourceImage_(sourceImage), destImage_(destImage) {}

AreaList::~AreaList() {
  scratchMask_.setSize(0, 0);
  list_.clear();
}

ImageView* AreaList::sourceImage() const { return sourceImage_.data(); }
ImageView* AreaList::destImage() const { return destImage_.data(); }

void AreaList::setPreviewBitmap(Image* value) {
  previewBitmap_ = value;
  for (const auto& area : list_) area->setPreviewBitmap(value);
}

TransferArea* AreaList::addArea(const QString& name, const Rect& sourceRect, const Rect& destRect) {
  // The number is the current count, not the creation counter, so names can
  // repeat after deletions.
  const QString pairName = name + QLatin1Char(' ') + QString::number(list_.size());
  auto area = std::make_unique<TransferArea>(sourceImage_.data(), destImage_.data(), pairName, sourceRect, destRect);
  area->setTransferAreas(this);

  if (!defaultMask_ || defaultMask_->empty()) {
    static const Image kNoPicture;
    area->dest()->setAlphaBitmap(makeWhiteMask(sourceImage_ ? sourceImage_->bitmap() : kNoPicture));
  } else {
    area->dest()->setAlphaBitmap(*defaultMask_);
  }

  for (CopyArea* side : {static_cast<CopyArea*>(area->source()), static_cast<CopyArea*>(area->dest())}) {
    side->onSelectionMoving = onSelectionMoving;
    side->onSelectionSizing = onSelectionSizing;
    side->onClick = onSelectionClick;
    side->onDblClick = onSelectionDblClick;
    side->setId(creationCounter_);
    side->placeLabel();
  }

  list_.push_back(std::move(area));
  ++creationCounter_;
  return list_.back().get();
}

TransferArea* AreaList::getArea(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= list_.size())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return list_[static_cast<size_t>(index)].get();
}

void AreaList::transferAll() {
  beginTransfer();
  // By index: a handler may add pairs while the frame runs.
  for (size_t i = 0; i < list_.size(); ++i) list_[i]->transfer(1);
  endTransfer();
}

void AreaList::endTransfer() {
  if (transferDepth_ > 0) --transferDepth_;
  if (transferDepth_ == 0 && purgePending_) {
    purgePending_ = false;
    purgeMarked();
  }
}

void AreaList::deleteArea(CopyArea* area) {
  if (!area) return;
  area->setMarkForDeletion(true);
  if (area->transferParty()) area->transferParty()->setMarkForDeletion(true);
  purgeMarked();
}

void AreaList::purgeMarked() {
  if (transferDepth_ > 0) {
    purgePending_ = true;
    return;
  }
  size_t i = 0;
  while (i < list_.size()) {
    TransferArea* pair = list_[i].get();
    const bool marked = (pair->source() && pair->source()->markForDeletion()) ||
                        (pair->dest() && pair->dest()->markForDeletion());
    if (!marked) {
      ++i;
      continue;
    }
    std::unique_ptr<TransferArea> removed = std::move(list_[i]);
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
    // No side that stays may name a side that goes.
    for (const auto& other : list_) {
      for (CopyArea* side : {static_cast<CopyArea*>(other->source()), static_cast<CopyArea*>(other->dest())})
        if (removed->owns(side->transferParty())) side->setTransferParty(nullptr);
    }
    removed->source()->setTransferParty(nullptr);
    removed->dest()->setTransferParty(nullptr);
    if (onAreaRemoved) onAreaRemoved(removed.get());
    // A handler may have purged further pairs; the same index is examined again.
  }
  if (clearedPending_) {
    clearedPending_ = false;
    if (onAreasCleared) onAreasCleared();
  }
}

void AreaList::clearAll() {
  for (const auto& area : list_) {
    SourceCopyArea* source = area->source();
    if (!source) continue;
    source->setMarkForDeletion(true);
    if (source->transferParty()) source->transferParty()->setMarkForDeletion(true);
  }
  // Announced once the pairs are really gone (after a running transfer).
  clearedPending_ = true;
  purgeMarked();
}

void AreaList::listNames(std::vector<AreaName>* strings) const {
  if (!strings) return;
  strings->clear();
  for (const auto& area : list_) strings->push_back(AreaName{area->source()->resourceName(), area.get()});
}

void AreaList::showSelections(bool sourceVisible, bool destVisible) {
  for (const auto& area : list_) {
    area->source()->setSelectionVisible(sourceVisible);
    area->dest()->setSelectionVisible(destVisible);
  }
}

void AreaList::rescaleSources(double scaleX, double scaleY) {
  for (const auto& area : list_) area->source()->rescale(scaleX, scaleY);
}

void AreaList::rescaleDests(double scaleX, double scaleY) {
  for (const auto& area : list_) area->dest()->rescale(scaleX, scaleY);
}

const Image& AreaList::makeWhiteMask(const Image& picture) {
  scratchMask_.setSize(picture.width(), picture.height());
  scratchMask_.clear(0xFFFFFFFF);
  return scratchMask_;
}

TransferArea* AreaList::pairOf(const CopyArea* side) const {
  for (const auto& area : list_)
    if (area->owns(side)) return area.get();
  return nullptr;
}
