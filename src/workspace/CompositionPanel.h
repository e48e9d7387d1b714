// CompositionPanel: the workspace's Composition View panel. The composed
// picture, with the area effect controls around it: the rotation and flip bar
// above, the colour, image and combine tabs below. The effect controls are
// kept together (EffectControls) so that whoever handles the area effects
// takes them over as one.
#pragma once
#include <memory>

#include "ui/MovablePanel.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class QTabWidget;
class QToolButton;
class ImageView;

namespace Ui {
class CompositionPanel;
}

// The controls that show and change the current area's effects.
struct EffectControls {
  QWidget* transformBar = nullptr;
  QSlider* rotation = nullptr;
  QCheckBox* flipHorizontal = nullptr;
  QToolButton* flipHorizontalButton = nullptr;
  QCheckBox* flipVertical = nullptr;
  QToolButton* flipVerticalButton = nullptr;

  QTabWidget* tabs = nullptr;
  QSlider* hue = nullptr;
  QLineEdit* hueValue = nullptr;
  QSlider* luma = nullptr;
  QLineEdit* lumaValue = nullptr;
  QSlider* saturation = nullptr;
  QLineEdit* saturationValue = nullptr;
  QSlider* gamma = nullptr;
  QSlider* brightness = nullptr;
  QSlider* contrast = nullptr;
  QSlider* opacity = nullptr;
  QComboBox* blend = nullptr;
};

class CompositionPanel : public MovablePanel {
  Q_OBJECT
 public:
  explicit CompositionPanel(QWidget* parent = nullptr);
  ~CompositionPanel() override;

  GradientCaption* caption() const;
  ImageView* view() const;
  const EffectControls& effects() const { return effects_; }
  // The transform bar and the effect tabs, as a whole.
  void setEffectsEnabled(bool enabled);

 private:
  std::unique_ptr<Ui::CompositionPanel> ui_;
  EffectControls effects_;
};
