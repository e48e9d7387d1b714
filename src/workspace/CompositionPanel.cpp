// The Composition View panel: its controls from CompositionPanel.ui, gathered
// into EffectControls, and the blend box filled with the engine's modes.
#include "workspace/CompositionPanel.h"

#include <string_view>

#include "engine/Blend.h"
#include "ui/ImageView.h"
#include "ui_CompositionPanel.h"
#include "workspace/PanelLook.h"

CompositionPanel::CompositionPanel(QWidget* parent)
    : MovablePanel(parent), ui_(std::make_unique<Ui::CompositionPanel>()) {
  ui_->setupUi(this);
  panel_look::apply(this, ui_->caption);
  // Narrower than this the transform bar no longer fits.
  setMinimumWidth(250);
  ui_->view->setBackground(Qt::black);

  effects_.transformBar = ui_->transformBar;
  effects_.rotation = ui_->rotationSlider;
  effects_.flipHorizontal = ui_->flipHorizontalBox;
  effects_.flipHorizontalButton = ui_->flipHorizontalButton;
  effects_.flipVertical = ui_->flipVerticalBox;
  effects_.flipVerticalButton = ui_->flipVerticalButton;
  effects_.tabs = ui_->effectTabs;
  effects_.hue = ui_->hueSlider;
  effects_.hueValue = ui_->hueValue;
  effects_.luma = ui_->lumaSlider;
  effects_.lumaValue = ui_->lumaValue;
  effects_.saturation = ui_->saturationSlider;
  effects_.saturationValue = ui_->saturationValue;
  effects_.gamma = ui_->gammaSlider;
  effects_.brightness = ui_->brightnessSlider;
  effects_.contrast = ui_->contrastSlider;
  effects_.opacity = ui_->opacitySlider;
  effects_.blend = ui_->blendBox;

  // The blend modes in the engine's order: an item's index is its mode.
  ui_->blendBox->clear();
  for (std::string_view name : BlendModeNames)
    ui_->blendBox->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

CompositionPanel::~CompositionPanel() = default;

GradientCaption* CompositionPanel::caption() const { return ui_->caption; }
ImageView* CompositionPanel::view() const { return ui_->view; }

void CompositionPanel::setEffectsEnabled(bool enabled) {
  ui_->transformBar->setEnabled(enabled);
  ui_->effectTabs->setEnabled(enabled);
}
