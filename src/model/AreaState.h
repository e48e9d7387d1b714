// What the user can change on a transfer area, kept apart from the area so
// that it outlives it: the workspace rebuilds its areas from these after a
// source opens again (another device or format, a camera that came back, a
// picture of a new size), when every area is dropped with the old picture.
#pragma once
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Image.h"

class AreaList;
class CopyArea;
class TransferArea;

// One side's values. Rectangles are the view's (frameBounds): a rebuild
// derives the picture rectangles from the new picture's scale.
struct AreaSideState {
  // The name box renames the sides, not the pair.
  QString name;
  Rect frameBounds;
  double angle = 0.0;
  int32_t alpha = 255;
  int32_t blendMode = 0;
  int32_t hue = 0;
  int32_t luma = 0;
  int32_t saturation = 0;
  int32_t brightness = 0;
  int32_t contrast = 0;
  int32_t gamma = 0;
  bool flipH = false;
  bool flipV = false;
  int32_t optimizeLevel = 0;
  bool optimizedTransfer = false;
  bool locked = false;
  Image mask;
  // Motion detection and the script: only the source side is watched.
  int32_t detectionMode = -1;
  double motionThreshold = 0.0;
  bool displayMotion = false;
  std::string script;
  bool scriptSuspended = false;

  static AreaSideState of(const CopyArea& side);
  // Everything but the rectangle, which the area was made with.
  void applyTo(CopyArea& side) const;
};

struct AreaState {
  QString name;
  int32_t optimizeLevel = 0;
  AreaSideState source;
  AreaSideState dest;

  static AreaState of(const TransferArea& area);
  void applyTo(TransferArea& area) const;
};

// Every area of a list, in the list's order.
std::vector<AreaState> rememberAreas(const AreaList& areas);
