/*
 * Owns the transfer areas, each a source side and a destination side, and their lifetime. Deleting
 * is in two stages: sides are marked, then purgeMarked erases pairs with a marked side. The purge
 * is put off while a transfer runs, with beginTransfer and endTransfer nesting by depth, so a
 * frame never loses a pair it is iterating. Removal and clearing are signalled only after the
 * pairs are out of the list. New pairs get a mask and an id from a counter that never goes down.
 */
#include "model/AreaList.h"

#include <stdexcept>
#include <string>

#include "model/Canvas.h"

AreaList::AreaList(Canvas* sourceCanvas, Canvas* destCanvas, QObject* parent)
    : QObject(parent), sourceCanvas_(sourceCanvas), destCanvas_(destCanvas) {}

AreaList::~AreaList() {
  scratchMask_.setSize(0, 0);
  list_.clear();
}

// Applied to every existing pair and kept.
void AreaList::setPreviewImage(Image* value) {
  previewImage_ = value;
  for (const auto& area : list_) area->setPreviewImage(value);
}

TransferArea* AreaList::addArea(const QString& name, const Rect& sourceRect, const Rect& destRect) {
  // The number is the current count, not the creation counter, so names can
  // repeat after deletions.
  const QString pairName = name + QLatin1Char(' ') + QString::number(list_.size());
  auto area = std::make_unique<TransferArea>(sourceCanvas_, destCanvas_, pairName, sourceRect, destRect);
  area->setAreaList(this);

  // With no usable default mask, a white mask the size of the source canvas picture is used.
  if (!defaultMask_ || defaultMask_->empty())
    area->dest()->setMask(makeWhiteMask(sourceCanvas_->picture()));
  else
    area->dest()->setMask(*defaultMask_);

  // Both sides share the id, and the counter rises after it, so ids stay unique even when names
  // repeat.
  area->source()->setId(creationCounter_);
  area->dest()->setId(creationCounter_);
  list_.push_back(std::move(area));
  ++creationCounter_;
  TransferArea* added = list_.back().get();
  emit areaAdded(added);
  return added;
}

TransferArea* AreaList::area(int32_t index) const {
  // A negative or too large index throws std::out_of_range.
  if (index < 0 || static_cast<size_t>(index) >= list_.size())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return list_[static_cast<size_t>(index)].get();
}

void AreaList::transferAll() {
  // beginTransfer raises the depth, so deletions during the loop wait for endTransfer.
  beginTransfer();
  // By index: a handler may add pairs while the frame runs.
  for (size_t i = 0; i < list_.size(); ++i) list_[i]->transfer();
  endTransfer();
}

void AreaList::endTransfer() {
  // An unmatched endTransfer never takes the depth below zero; only the outermost end runs a
  // pending purge.
  if (transferDepth_ > 0) --transferDepth_;
  if (transferDepth_ == 0 && purgePending_) {
    purgePending_ = false;
    purgeMarked();
  }
}

void AreaList::deleteArea(CopyArea* side) {
  if (!side) return;
  // The partner is marked too, so the purge sees the pair whichever side was passed.
  side->setMarkedForDeletion(true);
  if (side->transferParty()) side->transferParty()->setMarkedForDeletion(true);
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
    // A pair goes when either of its sides is marked.
    if (!pair->source()->markedForDeletion() && !pair->dest()->markedForDeletion()) {
      ++i;
      continue;
    }
    // Moved out before the erase, so the pair stays alive through the signal handlers and is
    // destroyed at the end of this pass.
    std::unique_ptr<TransferArea> removed = std::move(list_[i]);
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
    // No side that stays may name a side that goes.
    for (const auto& other : list_) {
      for (CopyArea* side : {other->source(), other->dest()})
        if (removed->owns(side->transferParty())) side->setTransferParty(nullptr);
    }
    removed->source()->setTransferParty(nullptr);
    removed->dest()->setTransferParty(nullptr);
    // The index is not advanced: the erase moved the next pair into it.
    emit areaRemoved(removed.get());
    // A handler may have purged further pairs; the same index is examined again.
  }
  // areasCleared is sent only from a purge that really runs, so a clearAll during a transfer is
  // announced when the transfer ends.
  if (clearedPending_) {
    clearedPending_ = false;
    emit areasCleared();
  }
}

void AreaList::clearAll() {
  for (const auto& area : list_) {
    CopyArea* source = area->source();
    source->setMarkedForDeletion(true);
    if (source->transferParty()) source->transferParty()->setMarkedForDeletion(true);
  }
  // Announced once the pairs are really gone (after a running transfer).
  clearedPending_ = true;
  purgeMarked();
}

std::vector<AreaName> AreaList::names() const {
  std::vector<AreaName> out;
  for (const auto& area : list_) out.push_back(AreaName{area->source()->name(), area.get()});
  return out;
}

void AreaList::rescaleSources(double scaleX, double scaleY) {
  for (const auto& area : list_) area->source()->rescale(scaleX, scaleY);
}

void AreaList::rescaleDests(double scaleX, double scaleY) {
  for (const auto& area : list_) area->dest()->rescale(scaleX, scaleY);
}

// One scratch image is reused; each call overwrites it.
const Image& AreaList::makeWhiteMask(const Image& picture) {
  scratchMask_.setSize(picture.width(), picture.height());
  scratchMask_.clear(0xFFFFFFFF);
  return scratchMask_;
}

TransferArea* AreaList::pairOf(const CopyArea* side) const {
  // Null when no pair owns the side.
  for (const auto& area : list_)
    if (area->owns(side)) return area.get();
  return nullptr;
}
