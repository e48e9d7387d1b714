/*
 * Snaps a top-level window the user drags: an event filter on the window catches each spontaneous
 * move, reads the real outer frame, asks snap for the nearest edges of the work area and main
 * window, and moves the window there.
 */
#include "ui/WindowMagnet.h"

#include <QMoveEvent>
#include <QScreen>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ui/WindowFrame.h"

// The magnet is the window's child, so it goes with the window, and the filter sees the window's
// events before the window does.
WindowMagnet::WindowMagnet(QWidget* window) : QObject(window), window_(window) {
  window_->installEventFilter(this);
}

QPoint WindowMagnet::snapped(const QRect& frame) const {
  QRect workArea;
  if (screenMagnet_) {
    QScreen* screen = window_->screen();
    if (screen) workArea = screen->availableGeometry();
  }
  QWidget* main = mainWindow_.data();
  // A main window counts only when it is another, visible widget; an empty rectangle makes snap
  // ignore it.
  const QRect mainFrame = main && main != window_ && main->isVisible() ? main->frameGeometry() : QRect();
  return snap(frame, workArea, mainFrame, distance_);
}

bool WindowMagnet::eventFilter(QObject* watched, QEvent* event) {
  // Only the user's moves snap (the window manager reports them as spontaneous).
  if (watched == window_ && event->type() == QEvent::Move && active_ && !snapping_ && window_->isWindow() &&
      window_->isVisible() &&
      event->spontaneous()) {
    const QRect frame = windowFrame(window_);
    const QPoint target = snapped(frame);
    if (target != frame.topLeft()) {
      // The flag keeps the move below from being snapped again while it is under way.
      snapping_ = true;
      window_->move(target);
      snapping_ = false;
    }
  }
  return QObject::eventFilter(watched, event);
}

QPoint WindowMagnet::snap(const QRect& frame, const QRect& workArea, const QRect& mainWindow, int distance) {
  // Per axis, the nearest edge pair within the distance wins.
  auto snapAxis = [distance](int low, int high, const std::vector<std::pair<int, bool>>& edges) {
    int best = low;
    // Starting one past the distance means only gaps of at most the distance win, and the first
    // edge wins a tie; with distance 15, a frame at x 10 snaps to a work area starting at 0 (gap
    // 10).
    int bestGap = distance + 1;
    for (const auto& [edge, isLowEdge] : edges) {
      const int candidate = isLowEdge ? edge : edge - (high - low);
      const int gap = std::abs(candidate - low);
      if (gap < bestGap) {
        bestGap = gap;
        best = candidate;
      }
    }
    return best;
  };
  // QRect's right and bottom are inclusive; work with exclusive ends.
  const int left = frame.x();
  const int right = frame.x() + frame.width();
  const int top = frame.y();
  const int bottom = frame.y() + frame.height();
  std::vector<std::pair<int, bool>> xEdges;
  std::vector<std::pair<int, bool>> yEdges;
  if (!workArea.isEmpty()) {
    xEdges.push_back({workArea.x(), true});
    xEdges.push_back({workArea.x() + workArea.width(), false});
    yEdges.push_back({workArea.y(), true});
    yEdges.push_back({workArea.y() + workArea.height(), false});
  }
  if (!mainWindow.isEmpty()) {
    // Outside edges, only where the two windows overlap along the other axis.
    const bool besideVertically = top < mainWindow.y() + mainWindow.height() && bottom > mainWindow.y();
    const bool besideHorizontally = left < mainWindow.x() + mainWindow.width() && right > mainWindow.x();
    if (besideVertically) {
      // The main window's right end is where this window's left may rest, and its left is where
      // this window's right may end: a main window starting at x 500 puts a 200-wide frame at x
      // 300.
      xEdges.push_back({mainWindow.x() + mainWindow.width(), true});
      xEdges.push_back({mainWindow.x(), false});
    }
    if (besideHorizontally) {
      yEdges.push_back({mainWindow.y() + mainWindow.height(), true});
      yEdges.push_back({mainWindow.y(), false});
    }
  }
  return QPoint(snapAxis(left, right, xEdges), snapAxis(top, bottom, yEdges));
}
