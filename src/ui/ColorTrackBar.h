// ColorTrackBar: a horizontal slider whose filled part is a colour gradient
// with an arrow at the position. Unlike QSlider it never clamps: a position
// outside Min..Max is ignored (the bar keeps its position), setting the current
// position does nothing, and every real change raises onPosChange once.
#pragma once
#include <QColor>
#include <QWidget>
#include <cstdint>
#include <functional>

class ColorTrackBar : public QWidget {
  Q_OBJECT
 public:
  explicit ColorTrackBar(QWidget* parent = nullptr);

  int32_t min() const { return min_; }
  int32_t max() const { return max_; }
  int32_t position() const { return position_; }
  // A new range pulls the position into it (raising onPosChange when it moves).
  void setMin(int32_t value);
  void setMax(int32_t value);
  void setPosition(int32_t value);

  QColor arrowColor() const { return arrowColor_; }
  void setArrowColor(const QColor& value);
  QColor gradientColor() const { return gradientColor_; }
  void setGradientColor(const QColor& value);

  // Position under an x coordinate of the widget, clamped to the range.
  int32_t positionAt(int x) const;

  std::function<void(ColorTrackBar* Sender)> onPosChange;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The x coordinate of a position on the track.
  int xOf(int32_t position) const;
  // Left and right ends of the track inside the border.
  int trackLeft() const;
  int trackRight() const;
  // Moves the position to the nearest valid value (user input).
  void stepTo(int64_t value);

  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t position_ = 0;
  QColor arrowColor_{255, 128, 0};
  QColor gradientColor_{255, 57, 0};
};
