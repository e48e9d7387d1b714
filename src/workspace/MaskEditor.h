// MaskEditor: the workspace's Mask Editor panel. Its view holds the mask
// picture, the default mask of new areas (a soft white disc on black until
// one is set); the toolbar above gets the mask commands from the window, and
// the brush strip below is black behind its thumbnails.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/Image.h"
#include "ui/MovablePanel.h"

class QScrollArea;
class QToolBar;
class ImageView;

namespace Ui {
class MaskEditor;
}

class MaskEditor : public MovablePanel {
  Q_OBJECT
 public:
  explicit MaskEditor(QWidget* parent = nullptr);
  ~MaskEditor() override;

  GradientCaption* caption() const;
  QToolBar* toolBar() const;
  ImageView* view() const;
  QScrollArea* brushArea() const;

  // The mask picture. Kept by the view, so it lives as long as the editor.
  Image& mask();
  const Image& mask() const;
  // A soft white disc on black of the given size.
  void resetMask(int32_t width, int32_t height);
  // The mask becomes the grey level of the picture, opaque.
  void setMaskFromPicture(const Image& picture);

 private:
  std::unique_ptr<Ui::MaskEditor> ui_;
};
