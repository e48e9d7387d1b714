// The mirror window's input: where a press on the skin drags the window and
// where it is a click on one of the skin's controls, the clicks and
// double-clicks, the menu and the hints of the pictures (which let the mouse
// through).
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QWindow>
#include <initializer_list>

#include "mirror/MirrorTray.h"
#include "mirror/MirrorWindow.h"
#include "mirror/SkinWidgets.h"
#include "ui/WindowMagnet.h"

namespace {

bool strictlyInside(const QRect& r, const QPoint& p) {
  return r.x() < p.x() && p.x() < r.x() + r.width() && r.y() < p.y() && p.y() < r.y() + r.height();
}

}  // namespace

// ---- hit test, dragging and clicks -----------------------------------------------------------------

SkinHit MirrorWindow::hitTest(const QPoint& client) {
  for (QWidget* control : std::initializer_list<QWidget*>{settingsButton_, hideButton_, cpuGauge_, motionLed_}) {
    // Bounds count whether or not the control shows; the edges belong to the skin.
    if (strictlyInside(control->geometry(), client)) {
      setCursor(Qt::PointingHandCursor);
      return SkinHit::Control;
    }
  }
  setCursor(Qt::ArrowCursor);
  return SkinHit::Drag;
}

QWidget* MirrorWindow::controlAt(const QPoint& client) const {
  // Topmost first, as they lie on the window.
  for (QWidget* control : std::initializer_list<QWidget*>{motionLed_, ledSpot_, settingsButtonLit_, settingsButton_,
                                                          hideButton_, cpuGauge_}) {
    if (control->isVisibleTo(this) && control->geometry().contains(client)) return control;
  }
  return nullptr;
}

void MirrorWindow::clickControl(QWidget* control) {
  if (control == settingsButton_ || control == settingsButtonLit_)
    toggleSettings();
  else if (control == hideButton_)
    hideToTray();
  else if (control == motionLed_ || control == ledSpot_)
    autoCalibrate();
}

void MirrorWindow::mousePressEvent(QMouseEvent* event) {
  pressedControl_ = nullptr;
  doubleClicked_ = false;
  const QPoint p = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return;
  if (hitTest(p) == SkinHit::Drag) {
    QWindow* window = windowHandle();
    if (window && window->startSystemMove()) return;
    manualDrag_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    return;
  }
  pressedControl_ = controlAt(p);
}

void MirrorWindow::mouseMoveEvent(QMouseEvent* event) {
  if (manualDrag_) {
    const QPoint target = event->globalPosition().toPoint() - dragOffset_;
    move(magnet_->active() ? magnet_->snapped(QRect(target, frameGeometry().size())) : target);
    return;
  }
  hitTest(event->position().toPoint());
}

void MirrorWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (manualDrag_) {
    manualDrag_ = false;
    return;
  }
  QWidget* pressed = pressedControl_;
  pressedControl_ = nullptr;
  if (doubleClicked_) {
    doubleClicked_ = false;
    return;
  }
  const QPoint p = event->position().toPoint();
  if (pressed && hitTest(p) == SkinHit::Control && controlAt(p) == pressed) clickControl(pressed);
}

void MirrorWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (hitTest(p) != SkinHit::Control) return;
  QWidget* control = controlAt(p);
  if (control == motionLed_ || control == ledSpot_) {
    doubleClicked_ = true;
    showCalibration();
  }
}

void MirrorWindow::contextMenuEvent(QContextMenuEvent* event) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{hideButton_, settingsButtonLit_, cpuGauge_, motionGauge_}) {
    if (control->isVisibleTo(this) && control->geometry().contains(event->pos())) {
      tray_->menu()->popup(event->globalPos());
      return;
    }
  }
}

bool MirrorWindow::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The pictures let the mouse through, so their hints are shown from here.
    auto* help = static_cast<QHelpEvent*>(event);
    for (QWidget* control : std::initializer_list<QWidget*>{motionLed_, settingsButtonLit_, cpuGauge_}) {
      if (control->isVisibleTo(this) && control->geometry().contains(help->pos()) && !control->toolTip().isEmpty()) {
        QToolTip::showText(help->globalPos(), control->toolTip(), this, control->geometry());
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}
