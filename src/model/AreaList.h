// The transfer areas of a workspace, in creation order: creation (addArea,
// which names a pair by the number of pairs), two-phase deletion, names,
// rescaling, and the per-frame transferAll. Everything runs on the UI thread.
//
// Lifetime rules the users rely on:
// - A removed pair is announced through areaRemoved while it still exists and
//   is no longer in the list, so holders of a current area can let go.
// - Deleting areas from an event raised inside a transfer is deferred until
//   the transfer has finished, so no transfer runs on a freed area.
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Image.h"
#include "model/TransferArea.h"

class MeasureReuse;

class Canvas;

// One entry of listNames: a pair's source name with the pair.
struct AreaName {
  QString name;
  TransferArea* area = nullptr;
};

// What the frame step knows of the picture it hands the areas: whether the
// camera sent it (or it is the last one again), and whether frames were lost
// just before it, so that it lies more than one frame interval after the last.
struct FrameNews {
  bool isNew = true;
  bool afterGap = false;
};

class AreaList : public QObject {
  Q_OBJECT
 public:
  AreaList(Canvas* sourceCanvas, Canvas* destCanvas, QObject* parent = nullptr);
  // Frees every pair (without announcing removals: the owner is going too).
  ~AreaList() override;

  const std::vector<std::unique_ptr<TransferArea>>& areas() const { return list_; }
  int32_t count() const { return static_cast<int32_t>(list_.size()); }
  Canvas* sourceCanvas() const { return sourceCanvas_; }
  Canvas* destCanvas() const { return destCanvas_; }

  // Held by reference (not owned, not copied): later edits of the picture
  // change the mask of areas created afterwards. Null or empty: white.
  const Image* defaultMask() const { return defaultMask_; }
  void setDefaultMask(const Image* value) { defaultMask_ = value; }
  // Set by the frame step before transferAll; every area's motion stage reads it.
  const FrameNews& frameNews() const { return frameNews_; }
  void setFrameNews(const FrameNews& news) { frameNews_ = news; }
  bool suspendTransfer() const { return suspendTransfer_; }
  void setSuspendTransfer(bool value) { suspendTransfer_ = value; }
  // Counts the frame step shares between measures of the same rectangle
  // against the same last frame; null outside a frame pipeline. Not owned.
  MeasureReuse* measureReuse() const { return measureReuse_; }
  void setMeasureReuse(MeasureReuse* reuse) { measureReuse_ = reuse; }
  Image* previewImage() const { return previewImage_; }
  // Also sets it on every existing pair.
  void setPreviewImage(Image* value);
  int32_t creationCounter() const { return creationCounter_; }

  // Names the pair name + " " + the number of pairs now in the list.
  TransferArea* addArea(const QString& name, const Rect& sourceRect, const Rect& destRect);
  // Throws std::out_of_range for an index outside the list.
  TransferArea* area(int32_t index) const;
  void transferAll();
  // Marks the side and its party, then purges. Null does nothing.
  void deleteArea(CopyArea* side);
  void purgeMarked();
  void clearAll();
  // One entry per pair.
  std::vector<AreaName> names() const;
  void rescaleSources(double scaleX, double scaleY);
  void rescaleDests(double scaleX, double scaleY);
  // An opaque white picture of the given picture's size, held by the list
  // until the next call: copy it.
  const Image& makeWhiteMask(const Image& picture);
  // The pair a copy area belongs to, or null when it is in no pair of the list.
  TransferArea* pairOf(const CopyArea* side) const;

  // Keeps the list from shrinking while a transfer runs; the purge that was
  // asked for meanwhile runs when the outermost transfer ends.
  void beginTransfer() { ++transferDepth_; }
  void endTransfer();

 signals:
  void areaAdded(TransferArea* area);
  // For each pair that leaves the list, after it has left it and its party
  // links are cleared, while it still exists.
  void areaRemoved(TransferArea* area);
  // At the end of clearAll.
  void areasCleared();

 private:
  std::vector<std::unique_ptr<TransferArea>> list_;
  Canvas* sourceCanvas_;
  Canvas* destCanvas_;
  Image scratchMask_;
  const Image* defaultMask_ = nullptr;
  bool suspendTransfer_ = false;
  FrameNews frameNews_;
  Image* previewImage_ = nullptr;
  MeasureReuse* measureReuse_ = nullptr;
  int32_t creationCounter_ = 0;
  int32_t transferDepth_ = 0;
  bool purgePending_ = false;
  bool clearedPending_ = false;
};
