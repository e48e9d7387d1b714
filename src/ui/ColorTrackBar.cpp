/*
 * Implements the gradient slider. The setters keep min_ <= max_ and keep the position inside the
 * range. paintEvent turns the position into a pixel through xOf, and mouse, key and wheel input
 * turns pixels or steps back into positions through positionAt and stepTo, ending in setPosition.
 * onPosChange fires only when position_ really changes, either from setPosition or when setMin or
 * setMax pull the position into a new range. The track runs from trackLeft to trackRight, inset by
 * kArrowHalf so the arrow is never cut off.
 */
#include "ui/ColorTrackBar.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>
#include <algorithm>

namespace {
// Room left and right of the track so the arrow at either end stays visible.
constexpr int kArrowHalf = 5;
}  // namespace

ColorTrackBar::ColorTrackBar(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Raising min above max drags max along, so the range never inverts; e.g. range 0..100 with
// position 20, then setMin(150) gives 150..150 and moves the position to 150, raising onPosChange.
void ColorTrackBar::setMin(int32_t value) {
  min_ = value;
  if (max_ < min_) max_ = min_;
  if (position_ < min_) {
    position_ = min_;
    if (onPosChange) onPosChange(this);
  }
  update();
}

// Mirror of setMin: lowering max below min drags min down with it.
void ColorTrackBar::setMax(int32_t value) {
  max_ = value;
  if (min_ > max_) min_ = max_;
  if (position_ > max_) {
    position_ = max_;
    if (onPosChange) onPosChange(this);
  }
  update();
}

void ColorTrackBar::setPosition(int32_t value) {
  // Out-of-range values are dropped, not clamped; an unchanged value neither repaints nor
  // notifies.
  if (value < min_ || value > max_ || value == position_) return;
  position_ = value;
  update();
  if (onPosChange) onPosChange(this);
}

void ColorTrackBar::setArrowColor(const QColor& value) {
  arrowColor_ = value;
  update();
}

void ColorTrackBar::setGradientColor(const QColor& value) {
  gradientColor_ = value;
  update();
}

QSize ColorTrackBar::sizeHint() const { return QSize(150, 24); }

int ColorTrackBar::trackLeft() const { return 1 + kArrowHalf; }
// Never left of trackLeft, so on a very narrow widget the track length is zero rather than
// negative.
int ColorTrackBar::trackRight() const { return std::max(trackLeft(), width() - 2 - kArrowHalf); }

int ColorTrackBar::xOf(int32_t position) const {
  // 64-bit arithmetic, since max_ - min_ can exceed the int32 range and so can its product with
  // the track length.
  const int64_t span = static_cast<int64_t>(max_) - min_;
  if (span <= 0) return trackLeft();
  const int64_t length = trackRight() - trackLeft();
  // E.g. width 150 gives a track from 6 to 143, length 137; for range 0..100, position 50 lands at
  // 6 + 50*137/100 = 74.
  return trackLeft() + static_cast<int>((static_cast<int64_t>(position) - min_) * length / span);
}

int32_t ColorTrackBar::positionAt(int x) const {
  const int64_t span = static_cast<int64_t>(max_) - min_;
  const int64_t length = trackRight() - trackLeft();
  // With no range or no track, every pixel maps to min_.
  if (span <= 0 || length <= 0) return min_;
  // Pixels beyond either end pick that end; e.g. track 6..143 and range 0..100, x=74 gives offset
  // 68 and (68*200+137)/274 = 50, matching xOf(50).
  const int64_t offset = std::clamp<int64_t>(x - trackLeft(), 0, length);
  // Nearest position to the pixel, halves upwards: integer only, no drift on long ranges.
  return static_cast<int32_t>(min_ + (offset * span * 2 + length) / (length * 2));
}

void ColorTrackBar::stepTo(int64_t value) {
  // Input moves are clamped here, unlike setPosition; the int64 argument keeps position_ plus or
  // minus a page from wrapping before the clamp.
  setPosition(static_cast<int32_t>(std::clamp<int64_t>(value, min_, max_)));
}

void ColorTrackBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect outer = rect();
  painter.fillRect(outer, palette().window());
  // Single border.
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(outer.adjusted(0, 0, -1, -1));

  const int top = 3;
  const int bottom = height() - 4;
  // For a height of 24: the arrow tip reaches y 11, and the stem runs down to y 20.
  const int trackY = (top + bottom) / 2;
  const int x = xOf(position_);

  // The filled part: a gradient from the arrow colour to the gradient colour.
  if (x > trackLeft()) {
    // The gradient spans the whole track, so the colour at a given pixel stays put as the position
    // moves.
    QLinearGradient gradient(trackLeft(), 0, trackRight(), 0);
    gradient.setColorAt(0.0, arrowColor_);
    gradient.setColorAt(1.0, gradientColor_);
    painter.fillRect(QRect(QPoint(trackLeft(), trackY - 2), QPoint(x, trackY + 2)), gradient);
  }
  painter.setPen(palette().color(QPalette::Mid));
  // The unfilled rest of the track is a thin line from the arrow to the right end.
  painter.drawLine(x, trackY, trackRight(), trackY);

  // The arrow marks the position.
  const QPolygon arrow({QPoint(x - kArrowHalf, top), QPoint(x + kArrowHalf, top), QPoint(x, trackY)});
  painter.setPen(arrowColor_.darker(150));
  painter.setBrush(arrowColor_);
  painter.drawPolygon(arrow);
  painter.drawRect(QRect(QPoint(x - 1, trackY), QPoint(x + 1, bottom)));

  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outer.adjusted(1, 1, -2, -2));
  }
}

void ColorTrackBar::mousePressEvent(QMouseEvent* event) {
  // Only the left button sets the position; other buttons go to QWidget.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setPosition(positionAt(event->position().toPoint().x()));
  event->accept();
}

void ColorTrackBar::mouseMoveEvent(QMouseEvent* event) {
  // Dragging follows the pointer only while the left button is held.
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  setPosition(positionAt(event->position().toPoint().x()));
  event->accept();
}

void ColorTrackBar::keyPressEvent(QKeyEvent* event) {
  // A page is a tenth of the range and at least 1; e.g. 0..100 gives 10, and 0..5 gives 1.
  const int64_t page = std::max<int64_t>(1, (static_cast<int64_t>(max_) - min_) / 10);
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: stepTo(static_cast<int64_t>(position_) - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Up: stepTo(static_cast<int64_t>(position_) + 1); break;
    case Qt::Key_PageDown: stepTo(static_cast<int64_t>(position_) - page); break;
    case Qt::Key_PageUp: stepTo(static_cast<int64_t>(position_) + page); break;
    case Qt::Key_Home: stepTo(min_); break;
    case Qt::Key_End: stepTo(max_); break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void ColorTrackBar::wheelEvent(QWheelEvent* event) {
  // One notch is 120 units of angleDelta, moving one step; a smaller delta gives 0 steps and is
  // passed on unaccepted.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return QWidget::wheelEvent(event);
  stepTo(static_cast<int64_t>(position_) + steps);
  event->accept();
}
