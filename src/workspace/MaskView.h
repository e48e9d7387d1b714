// MaskView: the mask editor's view. The mask picture stretched over the view,
// and over it the brush preview: the brush under the pointer, drawn by its
// alpha at the size it will paint.
//
// A right click opens the popup menu on release, after the release has been
// reported (the editor stamps on every release), instead of on the press.
#pragma once
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "ui/ImageView.h"

class MaskView : public ImageView {
  Q_OBJECT
 public:
  explicit MaskView(QWidget* parent = nullptr);

  // The preview's picture, placed over the view rectangle `where`.
  const Image& preview() const { return preview_; }
  void setPreview(const Image& picture);
  Rect previewRect() const { return previewRect_; }
  void setPreviewRect(const Rect& where);
  bool previewShown() const { return previewShown_; }
  void setPreviewShown(bool shown);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  Image preview_;
  Rect previewRect_;
  bool previewShown_ = false;
};
