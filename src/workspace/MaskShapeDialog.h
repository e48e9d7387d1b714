// MaskShapeDialog: "Shape Configuration", the mask editor's New command. The
// user picks a size, a shape, a margin around it, its grey level and how
// often it is blurred; the preview shows the result, which the editor takes
// on OK.
#pragma once
#include <QDialog>
#include <functional>

#include "engine/Image.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class MaskShapeDialog : public QDialog {
  Q_OBJECT
 public:
  // What blurs a picture a number of times; the dialog draws, the caller blurs.
  using BlurFunction = std::function<void(Image& picture, int passes)>;

  explicit MaskShapeDialog(BlurFunction blur, QWidget* parent = nullptr);

  // The picture as the preview shows it, at its full size.
  const Image& picture() const { return picture_; }
  int blurPasses() const { return passes_; }

  QComboBox* sizeBox() const { return sizes_; }
  QComboBox* shapeBox() const { return shapes_; }
  QSlider* marginSlider() const { return margin_; }
  QSlider* levelSlider() const { return level_; }
  QLabel* marginLabel() const { return marginValue_; }
  QLabel* levelLabel() const { return levelValue_; }
  QLabel* preview() const { return preview_; }
  QPushButton* blurLessButton() const { return blurLess_; }
  QPushButton* blurMoreButton() const { return blurMore_; }

 private:
  // Both blur buttons: -1 takes a pass away, 1 adds one.
  void blurClicked();
  void redraw();

  BlurFunction blur_;
  Image picture_;
  int passes_ = 0;
  QComboBox* sizes_ = nullptr;
  QComboBox* shapes_ = nullptr;
  QSlider* margin_ = nullptr;
  QSlider* level_ = nullptr;
  QLabel* marginValue_ = nullptr;
  QLabel* levelValue_ = nullptr;
  QLabel* passesValue_ = nullptr;
  QLabel* preview_ = nullptr;
  QPushButton* blurLess_ = nullptr;
  QPushButton* blurMore_ = nullptr;
};
