/*
 * A frame the user drags by its caption and resizes from its edges, repositioning its children on
 * resize by anchors captured beforehand. GradientCaption finds its nearest MovablePanel ancestor
 * and drags it through moveTo, which keeps the panel inside its parent. The panel itself handles
 * edge hits, cursor shapes and resizing. captureAnchors must run while the children sit at their
 * design geometry, because applyAnchors offsets each child from that geometry by the change in
 * panel size since the capture.
 */
#include "ui/MovablePanel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>
#include <algorithm>

// ---- GradientCaption ------------------------------------------------------------

GradientCaption::GradientCaption(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SizeAllCursor);
  QFont f = font();
  f.setBold(true);
  setFont(f);
}

void GradientCaption::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void GradientCaption::setColors(const QColor& start, const QColor& end, const QColor& text) {
  start_ = start;
  end_ = end;
  text_ = text;
  update();
}

// Walks up through every ancestor, so the caption can sit inside nested widgets of the panel; null
// when no ancestor is a panel.
MovablePanel* GradientCaption::panel() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* panel = qobject_cast<MovablePanel*>(w)) return panel;
  }
  return nullptr;
}

QSize GradientCaption::sizeHint() const { return QSize(120, fontMetrics().height() + 4); }

void GradientCaption::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  QLinearGradient g(0, 0, width(), 0);
  g.setColorAt(0.0, start_);
  g.setColorAt(1.0, end_);
  p.fillRect(rect(), g);
  p.setPen(text_);
  p.drawText(rect().adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}

void GradientCaption::mousePressEvent(QMouseEvent* event) {
  MovablePanel* panel = this->panel();
  if (event->button() != Qt::LeftButton || !panel) {
    QWidget::mousePressEvent(event);
    return;
  }
  panel->raise();
  // A drag starts only if the panel is movable at press time; the press point and the panel
  // position are kept for later moves.
  dragging_ = panel->movable();
  pressGlobal_ = event->globalPosition().toPoint();
  panelStart_ = panel->pos();
}

void GradientCaption::mouseMoveEvent(QMouseEvent* event) {
  MovablePanel* panel = this->panel();
  if (!dragging_ || !panel) return;
  // If movability is switched off mid-drag, the drag ends.
  if (!panel->movable()) {
    dragging_ = false;
    return;
  }
  // Uses the pointer's total movement since the press, so the panel stays under the same caption
  // point.
  panel->moveTo(panelStart_ + (event->globalPosition().toPoint() - pressGlobal_));
}

void GradientCaption::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

// ---- MovablePanel ------------------------------------------------------------------

MovablePanel::MovablePanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  setMouseTracking(true);
}

void MovablePanel::setSizeable(bool sizeable) {
  sizeable_ = sizeable;
  if (!sizeable_) {
    // Turning sizing off cancels any resize in progress and drops the edge cursor.
    sizing_ = {};
    unsetCursor();
  }
}

void MovablePanel::setBorderWidth(int width) {
  borderWidth_ = std::max(0, width);
  update();
}

void MovablePanel::setBorderColor(const QColor& color) {
  borderColor_ = color;
  update();
}

void MovablePanel::captureAnchors() {
  anchors_.clear();
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Top-level windows among the children are not laid out.
    if (!w || w->isWindow()) continue;
    // The default is anchored left and top; an "anchors" property replaces all four flags by
    // substring match, e.g. "right,bottom" pins the child to the lower right.
    Anchor a{w, true, true, false, false, w->geometry(), size()};
    const QVariant v = w->property("anchors");
    if (v.isValid()) {
      const QString text = v.toString();
      a.left = text.contains(QLatin1String("left"));
      a.top = text.contains(QLatin1String("top"));
      a.right = text.contains(QLatin1String("right"));
      a.bottom = text.contains(QLatin1String("bottom"));
    }
    anchors_.push_back(a);
  }
}

void MovablePanel::applyAnchors() {
  for (const Anchor& a : anchors_) {
    if (a.child->parentWidget() != this) continue;  // moved elsewhere since the capture
    // dw and dh are the change in panel size since the capture.
    const int dw = width() - a.panel.width();
    const int dh = height() - a.panel.height();
    QRect r = a.design;
    // Both sides anchored stretches the child, right only shifts it by dw, neither shifts it by
    // half; e.g. x 10, width 50 and the panel 40 wider gives width 90, x 50 or x 30 respectively.
    if (a.left && a.right) {
      r.setWidth(std::max(0, a.design.width() + dw));
    } else if (a.right) {
      r.moveLeft(a.design.left() + dw);
    } else if (!a.left) {
      r.moveLeft(a.design.left() + dw / 2);  // neither side: stays centred
    }
    if (a.top && a.bottom) {
      r.setHeight(std::max(0, a.design.height() + dh));
    } else if (a.bottom) {
      r.moveTop(a.design.top() + dh);
    } else if (!a.top) {
      r.moveTop(a.design.top() + dh / 2);
    }
    // Unchanged children are left alone, so they get no needless geometry events.
    if (a.child->geometry() != r) a.child->setGeometry(r);
  }
}

void MovablePanel::moveTo(QPoint topLeft) {
  if (QWidget* p = parentWidget()) {
    // Keeps the panel inside its parent; when the panel is wider than the parent, the upper bound
    // becomes 0 and it sticks to the left edge.
    topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, p->width() - width())));
    topLeft.setY(std::clamp(topLeft.y(), 0, std::max(0, p->height() - height())));
  }
  move(topLeft);
}

void MovablePanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  // The line is one pixel whatever borderWidth_ is; borderWidth_ also widens the edge grip in
  // edgesAt.
  if (borderWidth_ <= 0) return;
  QPainter p(this);
  p.setPen(borderColor_);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MovablePanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Anchors are applied before emitting, so listeners see the children already laid out.
  applyAnchors();
  emit resized();
}

void MovablePanel::moveEvent(QMoveEvent* event) {
  QFrame::moveEvent(event);
  emit moved();
}

Qt::Edges MovablePanel::edgesAt(QPoint p) const {
  Qt::Edges e;
  if (!sizeable_) return e;
  // A little more than the frame, so the edge is easy to catch.
  const int grip = borderWidth_ + 2;
  if (p.x() < grip) e |= Qt::LeftEdge;
  if (p.x() >= width() - grip) e |= Qt::RightEdge;
  if (p.y() < grip) e |= Qt::TopEdge;
  if (p.y() >= height() - grip) e |= Qt::BottomEdge;
  return e;
}

namespace {
Qt::CursorShape cursorFor(Qt::Edges e) {
  const bool h = e & (Qt::LeftEdge | Qt::RightEdge);
  const bool v = e & (Qt::TopEdge | Qt::BottomEdge);
  if (h && v) {
    // The top-left and bottom-right corners get the falling-diagonal cursor, and the other two
    // corners get the rising one.
    const bool mainDiagonal = (e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge);
    return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  if (h) return Qt::SizeHorCursor;
  if (v) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}
}  // namespace

void MovablePanel::mousePressEvent(QMouseEvent* event) {
  const Qt::Edges e = edgesAt(event->position().toPoint());
  // Other buttons, or presses away from an edge, go to QFrame.
  if (event->button() != Qt::LeftButton || !e) {
    QFrame::mousePressEvent(event);
    return;
  }
  raise();
  // Records which edges move, plus the start point and geometry that each move is computed from.
  sizing_ = e;
  pressGlobal_ = event->globalPosition().toPoint();
  startGeometry_ = geometry();
}

void MovablePanel::mouseMoveEvent(QMouseEvent* event) {
  // Without a resize in progress, moves only update the cursor; mouse tracking makes this run even
  // with no button held.
  if (!sizing_) {
    const Qt::Edges e = edgesAt(event->position().toPoint());
    if (e)
      setCursor(cursorFor(e));
    else
      unsetCursor();
    return;
  }
  if (!sizeable_) {
    sizing_ = {};
    return;
  }
  const QPoint d = event->globalPosition().toPoint() - pressGlobal_;
  QRect r = startGeometry_;
  const int minW = minimumWidth();
  const int minH = minimumHeight();
  // Each moved edge follows the pointer but stops at the minimum size; e.g. left 100, right 299
  // and minW 50 let the left edge go no further than 250.
  if (sizing_ & Qt::LeftEdge) r.setLeft(std::min(r.left() + d.x(), r.right() + 1 - minW));
  if (sizing_ & Qt::RightEdge) r.setRight(std::max(r.right() + d.x(), r.left() + minW - 1));
  if (sizing_ & Qt::TopEdge) r.setTop(std::min(r.top() + d.y(), r.bottom() + 1 - minH));
  if (sizing_ & Qt::BottomEdge) r.setBottom(std::max(r.bottom() + d.y(), r.top() + minH - 1));
  setGeometry(r);
}

void MovablePanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) sizing_ = {};
  QFrame::mouseReleaseEvent(event);
}

void MovablePanel::leaveEvent(QEvent* event) {
  // The resize cursor stays while a resize drag passes outside the panel.
  if (!sizing_) unsetCursor();
  QFrame::leaveEvent(event);
}
