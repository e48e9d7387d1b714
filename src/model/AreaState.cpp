/*
 * Copies what the user can set on a transfer area into plain values and writes them back onto a
 * newly built area. AreaState::of reads the pair's name and optimize level, then each side through
 * AreaSideState::of. applyTo writes the pair first and then each side, so the sides' own stored
 * names replace the ones the pair's setName gave them. rememberAreas takes a snapshot of a whole
 * list in its order.
 */
#include "model/AreaState.h"

#include "model/AreaList.h"
#include "model/CopyArea.h"
#include "model/TransferArea.h"

AreaSideState AreaSideState::of(const CopyArea& side) {
  AreaSideState s;
  s.name = side.name();
  s.frameBounds = side.frameBounds();
  s.angle = side.angle();
  s.alpha = side.alpha();
  s.blendMode = side.blendMode();
  s.hue = side.hue();
  s.luma = side.luma();
  s.saturation = side.saturation();
  s.brightness = side.brightness();
  s.contrast = side.contrast();
  s.gamma = side.gamma();
  s.flipH = side.flipH();
  s.flipV = side.flipV();
  s.optimizeLevel = side.optimizeLevel();
  s.optimizedTransfer = side.optimizedTransfer();
  s.locked = side.locked();
  // A deep copy: the side's mask is edited in place by the mask editor.
  s.mask.assign(side.mask());
  s.detectionMode = side.detectionMode();
  s.motionThreshold = side.motionThreshold();
  s.displayMotion = side.displayMotion();
  s.script = side.script();
  s.scriptSuspended = side.scriptSuspended();
  return s;
}

void AreaSideState::applyTo(CopyArea& side) const {
  side.setName(name);
  side.setAngle(angle);
  side.setAlpha(alpha);
  side.setBlendMode(blendMode);
  side.setHue(hue);
  side.setLuma(luma);
  side.setSaturation(saturation);
  side.setBrightness(brightness);
  side.setContrast(contrast);
  side.setGamma(gamma);
  side.setFlipH(flipH);
  side.setFlipV(flipV);
  side.setOptimizeLevel(optimizeLevel);
  side.setOptimizedTransfer(optimizedTransfer);
  side.setMask(mask);
  // setMask leaves the scaled mask as it was; without this refresh the transfer would keep
  // applying the old mask until the next resize or rescale.
  side.refreshScaledMask();
  // Only the source side is watched, so the detection values and the script are written only
  // there; on a destination side these fields are ignored.
  if (side.isSource()) {
    side.setDetectionMode(detectionMode);
    side.setMotionThreshold(motionThreshold);
    side.setDisplayMotion(displayMotion);
    side.setScript(script);
    side.setScriptSuspended(scriptSuspended);
  }
  // Last: a locked side takes no more changes of its frame.
  side.setLocked(locked);
}

AreaState AreaState::of(const TransferArea& area) {
  AreaState s;
  s.name = area.name();
  s.optimizeLevel = area.optimizeLevel();
  s.source = AreaSideState::of(*area.source());
  s.dest = AreaSideState::of(*area.dest());
  return s;
}

void AreaState::applyTo(TransferArea& area) const {
  area.setName(name);  // names both sides; their own names follow
  area.setOptimizeLevel(optimizeLevel);
  source.applyTo(*area.source());
  dest.applyTo(*area.dest());
}

std::vector<AreaState> rememberAreas(const AreaList& areas) {
  std::vector<AreaState> states;
  for (const auto& area : areas.areas())
    if (area && area->source() && area->dest()) states.push_back(AreaState::of(*area));
  return states;
}
