/*
 * Draws the shown image letterboxed. fitRect finds the largest centred rectangle with the
 * picture's aspect ratio, using integer maths only. paintEvent fills the whole view with the
 * background and then draws the image smoothly scaled into that rectangle.
 */
#include "ui/FitImageView.h"

#include <QImage>
#include <QPainter>
#include <cstdint>

FitImageView::FitImageView(QWidget* parent) : ImageView(parent) {}

QRect FitImageView::fitRect(const QSize& picture, const QSize& client) {
  if (picture.isEmpty() || client.isEmpty()) return {};
  // Compare the two aspect ratios in integers: w_c * h_p against h_c * w_p.
  const int64_t byWidth = static_cast<int64_t>(client.width()) * picture.height();
  const int64_t byHeight = static_cast<int64_t>(client.height()) * picture.width();
  int w = client.width();
  int h = client.height();
  // E.g. picture 640x480 in client 800x800: byWidth 384000 is less than byHeight 512000, so width
  // limits and h = (384000+320)/640 = 600, giving rect (0,100,800,600).
  if (byWidth <= byHeight) {
    h = static_cast<int>((byWidth + picture.width() / 2) / picture.width());
  } else {
    w = static_cast<int>((byHeight + picture.height() / 2) / picture.height());
  }
  // Extreme ratios can round a side down to 0; keeping at least one pixel leaves the result
  // non-empty.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  return QRect((client.width() - w) / 2, (client.height() - h) / 2, w, h);
}

void FitImageView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), background());
  const Image& shown = shownImage();
  const QRect target = fitRect(QSize(shown.width(), shown.height()), size());
  if (target.isEmpty()) return;
  // Wraps the pixels without copying, 4 bytes per pixel with tightly packed rows; the alpha byte
  // is ignored.
  const QImage image(reinterpret_cast<const uchar*>(shown.bits()), shown.width(), shown.height(),
                     static_cast<qsizetype>(shown.width()) * 4, QImage::Format_RGB32);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(target, image);
  countPaint();
}
