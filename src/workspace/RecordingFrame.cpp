/*
 * Overlays its parent view as a child that lets mouse events through, follows the parent's size
 * through an event filter, and paints a red border with red caption boxes at its top-left and
 * bottom-left corners.
 */
#include "workspace/RecordingFrame.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int kBorder = 3;
const QColor kRed(220, 0, 0);
}  // namespace

RecordingFrame::RecordingFrame(QWidget* view) : QWidget(view) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(view->rect());
  view->installEventFilter(this);
  hide();
}

bool RecordingFrame::eventFilter(QObject* watched, QEvent* event) {
  // Keeps covering the whole view when it resizes; the event still goes on to the view.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void RecordingFrame::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setPen(QPen(kRed, kBorder, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  // Insets by about half the pen width so the 3-pixel line lies inside the widget: 1 on the left
  // and top, 2 on the right and bottom.
  painter.drawRect(rect().adjusted(kBorder / 2, kBorder / 2, -(kBorder + 1) / 2, -(kBorder + 1) / 2));
  const QFontMetrics metrics = painter.fontMetrics();
  const auto label = [&](const QString& text, bool top) {
    // Width plus 4 and height plus 2 leave a small margin around the centred text.
    QRect box(0, 0, metrics.horizontalAdvance(text) + 4, metrics.height() + 2);
    box.moveLeft(kBorder);
    if (top)
      box.moveTop(kBorder);
    else
      box.moveBottom(height() - 1 - kBorder);
    painter.fillRect(box, kRed);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
  };
  label(captionText(), true);
  label(hintText(), false);
}
