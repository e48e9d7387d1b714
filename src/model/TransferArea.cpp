#include "model/TransferArea.h"

#include "model/AreaList.h"

TransferArea::TransferArea(Canvas* sourceCanvas, Canvas* destCanvas, const QString& name, const Rect& sourceRect,
                           const Rect& destRect) {
  source_ = std::make_unique<CopyArea>(CopyArea::Side::Source, sourceCanvas, sourceRect, name);
  dest_ = std::make_unique<CopyArea>(CopyArea::Side::Dest, destCanvas, destRect, name);
  source_->setTransferArea(this);
  dest_->setTransferArea(this);
  setName(name);
}

TransferArea::~TransferArea() {
  source_.reset();
  dest_.reset();
}

void TransferArea::setName(const QString& value) {
  name_ = value;
  source_->setName(value);
  dest_->setName(value);
}

void TransferArea::setAreaList(AreaList* value) {
  areaList_ = value;
  source_->setAreaList(value);
  dest_->setAreaList(value);
}

void TransferArea::setOptimizeLevel(int32_t value) {
  optimizeLevel_ = value;
  source_->setOptimizeLevel(value);
  dest_->setOptimizeLevel(value);
}

void TransferArea::setPreviewImage(Image* value) {
  previewImage_ = value;
  source_->setPreviewImage(value);
  dest_->setPreviewImage(value);
}

void TransferArea::transfer() {
  AreaList* areas = areaList_;
  if (areas && areas->suspendTransfer()) return;
  // A handler inside the transfer may delete areas, this one included: the
  // list holds the removal back until the transfer is over.
  if (areas) areas->beginTransfer();
  source_->transferTo(dest_.get());
  // May free this pair; nothing of it is touched afterwards.
  if (areas) areas->endTransfer();
}
