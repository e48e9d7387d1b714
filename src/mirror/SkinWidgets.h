// The pictures and gauges drawn on the mirror's skin. None of them takes
// input: presses reach the window, which decides what a click means.
#pragma once
#include <QColor>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include "engine/Image.h"

// A picture on the skin (a button, the LED, the activity dot) with a hint.
class SkinImage : public QWidget {
  Q_OBJECT
 public:
  SkinImage(QWidget* parent, const QString& name, const QRect& bounds, const QString& resource = QString());
  const QPixmap& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

// A horizontal gauge without text: the bar fills progress / maxValue of the
// inside, in the bar colour over the back colour, in a one-pixel outline.
class SkinGauge : public QWidget {
  Q_OBJECT
 public:
  SkinGauge(QWidget* parent, const QString& name, const QRect& bounds);
  int progress() const { return progress_; }
  // Held in 0..maxValue.
  void setProgress(int value);
  int maxValue() const { return maxValue_; }
  void setMaxValue(int value);
  QColor backColor() const { return backColor_; }
  void setBackColor(const QColor& value);
  QColor outlineColor() const { return outlineColor_; }
  void setOutlineColor(const QColor& value);
  QColor barColor() const { return barColor_; }
  void setBarColor(const QColor& value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int progress_ = 0;
  int maxValue_ = 100;
  QColor backColor_ = Qt::black;
  QColor outlineColor_ = Qt::black;
  QColor barColor_ = Qt::black;
};

// The window's region from its mask picture: every pixel whose colour differs
// from the picture's top-left pixel.
QRegion regionFromMask(const QImage& mask);

// A picture of the artwork as an image; a plain dark one of the given size
// when the build lacks it.
Image pictureFromResource(const QString& path, int width, int height);
