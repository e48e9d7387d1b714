// A transfer area: a rectangle of the source canvas bound to a rectangle of
// the composition canvas, copied and transformed once per frame, and watched
// for motion on the source side. Its two sides are CopyAreas; the pair names
// both alike.
#pragma once
#include <QString>
#include <cstdint>
#include <memory>

#include "engine/Geometry.h"
#include "engine/Image.h"
#include "model/CopyArea.h"

class AreaList;
class Canvas;

class TransferArea {
 public:
  TransferArea(Canvas* sourceCanvas, Canvas* destCanvas, const QString& name, const Rect& sourceRect,
               const Rect& destRect);
  ~TransferArea();
  TransferArea(const TransferArea&) = delete;
  TransferArea& operator=(const TransferArea&) = delete;

  CopyArea* source() const { return source_.get(); }
  CopyArea* dest() const { return dest_.get(); }

  const QString& name() const { return name_; }
  // Names both sides alike.
  void setName(const QString& value);
  AreaList* areaList() const { return areaList_; }
  void setAreaList(AreaList* value);
  int32_t optimizeLevel() const { return optimizeLevel_; }
  void setOptimizeLevel(int32_t value);
  Image* previewImage() const { return previewImage_; }
  void setPreviewImage(Image* value);

  // Source to destination, then the source's detection. Nothing while the
  // list suspends transfers.
  void transfer();

  // Whether a copy area is one of this pair's sides.
  bool owns(const CopyArea* side) const { return side && (side == source_.get() || side == dest_.get()); }

 private:
  std::unique_ptr<CopyArea> source_;
  std::unique_ptr<CopyArea> dest_;
  QString name_;
  AreaList* areaList_ = nullptr;
  int32_t optimizeLevel_ = 0;
  Image* previewImage_ = nullptr;
};
