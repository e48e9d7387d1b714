/*
 * Snaps a window against its screen's available area and a chosen main window. Built on that
 * window, it filters its events and moves it to the magnet position after each user move; code
 * that drags the window by hand can call Snapped directly.
 */
#include "shell/FormMagnet.h"

#include <QMoveEvent>
#include <QScreen>

#include "motion/frmAreaMotionWizardImpl.h"

TJvFormMagnet::TJvFormMagnet(QWidget* window) : QObject(window), window_(window) {
  window_->installEventFilter(this);
}

QPoint TJvFormMagnet::Snapped(const QRect& frame) const {
  QRect workArea;
  if (screenMagnet_) {
    QScreen* screen = window_->screen();
    if (screen) workArea = screen->availableGeometry();
  }
  QWidget* main = mainWindow_.data();
  // An empty rectangle means no main-window magnet, also when that window is hidden or is the
  // snapped window itself.
  const QRect mainFrame = main && main != window_ && main->isVisible() ? main->frameGeometry() : QRect();
  return TfrmAreaMotionWizard::MagnetSnap(frame, workArea, mainFrame, distance_);
}

bool TJvFormMagnet::eventFilter(QObject* watched, QEvent* event) {
  // Only the user's moves snap (the window manager reports them as spontaneous).
  if (watched == window_ && event->type() == QEvent::Move && active_ && !snapping_ && window_->isVisible() &&
      event->spontaneous()) {
    const QRect frame = window_->frameGeometry();
    const QPoint target = Snapped(frame);
    if (target != frame.topLeft()) {
      // The flag lets the move below, and any move event it causes, pass the filter without
      // snapping again.
      snapping_ = true;
      window_->move(target);
      snapping_ = false;
    }
  }
  return QObject::eventFilter(watched, event);
}
