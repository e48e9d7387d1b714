// The effect controls under the composition view: they show the effects of a
// destination side and write every change to the current area's destination
// (the blend list to the side named in the name box). Reset Effects puts
// both sides of the current area back to the defaults; each side then
// reports itself clicked, which shows the defaults in the controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include "engine/Rounding.h"
#include "model/CopyArea.h"
#include "model/TransferArea.h"
#include "workspace/CompositionPanel.h"
#include "workspace/WorkspaceWindow.h"

CopyArea* WorkspaceWindow::effectsTarget() const {
  if (effectsShown_) return effectsShown_;
  return currentArea_ ? currentArea_->dest() : nullptr;
}

void WorkspaceWindow::connectEffects() {
  const EffectControls& e = compositionPanel()->effects();
  // A control writes its value when it has somewhere to write it; without a
  // current area the control just keeps its new position.
  const auto onSlider = [this](QSlider* slider, auto write) {
    connect(slider, &QSlider::valueChanged, this, [this, write](int value) {
      if (CopyArea* side = effectsTarget()) write(side, value);
    });
  };
  onSlider(e.rotation, [](CopyArea* s, int v) { s->setAngle(v); });
  onSlider(e.opacity, [](CopyArea* s, int v) { s->setAlpha(v); });
  onSlider(e.hue, [field = e.hueValue](CopyArea* s, int v) {
    s->setHue(v);
    field->setText(QString::number(v));
  });
  onSlider(e.luma, [field = e.lumaValue](CopyArea* s, int v) {
    s->setLuma(v);
    field->setText(QString::number(v));
  });
  onSlider(e.saturation, [field = e.saturationValue](CopyArea* s, int v) {
    s->setSaturation(v);
    field->setText(QString::number(v));
  });
  onSlider(e.gamma, [](CopyArea* s, int v) { s->setGamma(v); });
  onSlider(e.brightness, [](CopyArea* s, int v) { s->setBrightness(v); });
  onSlider(e.contrast, [](CopyArea* s, int v) { s->setContrast(v); });

  connect(e.flipHorizontal, &QCheckBox::toggled, this, [this](bool on) {
    if (CopyArea* side = effectsTarget()) side->setFlipH(on);
  });
  connect(e.flipVertical, &QCheckBox::toggled, this, [this](bool on) {
    if (CopyArea* side = effectsTarget()) side->setFlipV(on);
  });
  // The buttons turn the boxes over; the boxes write the value.
  connect(e.flipHorizontalButton, &QToolButton::clicked, e.flipHorizontal, &QCheckBox::toggle);
  connect(e.flipVerticalButton, &QToolButton::clicked, e.flipVertical, &QCheckBox::toggle);

  // Only the user's choice writes, and to the side the name box shows.
  connect(e.blend, &QComboBox::activated, this, [this](int index) {
    if (namedSide_ && index >= 0) namedSide_->setBlendMode(index);
  });
  connect(commands_.resetEffects, &QAction::triggered, this, &WorkspaceWindow::resetEffects);
}

void WorkspaceWindow::showAreaEffects(CopyArea* side) {
  if (!side) return;
  const EffectControls& e = compositionPanel()->effects();
  // Changes the controls make while showing go back to the side shown, never
  // to another area that happens to be current.
  CopyArea* const previous = effectsShown_;
  effectsShown_ = side;
  // Sliders clamp to their range: 359.5 rounds to 360 and shows as 359.
  e.rotation->setValue(roundHalfEven(side->angle()));
  e.opacity->setValue(side->alpha());
  e.blend->setCurrentIndex(side->blendMode());
  e.hue->setValue(side->hue());
  e.luma->setValue(side->luma());
  e.saturation->setValue(side->saturation());
  e.gamma->setValue(side->gamma());
  e.brightness->setValue(side->brightness());
  e.contrast->setValue(side->contrast());
  e.flipHorizontal->setChecked(side->flipH());
  e.flipVertical->setChecked(side->flipV());
  effectsShown_ = previous;
}

void WorkspaceWindow::resetEffects() {
  TransferArea* area = currentArea_;
  if (!area) return;
  // Each side reports itself clicked when reset; the destination comes last,
  // so it ends current and shown.
  if (area->source()) area->source()->resetEffects();
  if (currentArea_ == area && area->dest()) area->dest()->resetEffects();
}
