// An image view that shows its picture centred and scaled to fit, keeping the
// picture's proportions (the calibration window's background preview).
#pragma once
#include <QRect>

#include "ui/ImageView.h"

class FitImageView : public ImageView {
  Q_OBJECT
 public:
  explicit FitImageView(QWidget* parent = nullptr);

  // Where a picture of the given size is drawn in a client area of the given
  // size: as large as fits, centred; empty for an empty picture or area.
  static QRect fitRect(const QSize& picture, const QSize& client);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
