#include "ui/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// Watches one window's first showing and its first frame (see keepOnScreen).
class ScreenFitter : public QObject {
 public:
  explicit ScreenFitter(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    if (event->type() == QEvent::Show && !shown_) {
      shown_ = true;
      fitToScreen(window_);
      // After the window's own showEvent, which runs after this filter.
      QTimer::singleShot(0, this, [this] {
        if (window_) fitToScreen(window_);
      });
    } else if (shown_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
      const QWindow* handle = window_->windowHandle();
      if (handle && !handle->frameMargins().isNull()) {
        window_->removeEventFilter(this);
        // Not from inside the event: the fit moves and resizes the window itself.
        QTimer::singleShot(0, this, [this] {
          if (window_) fitToScreen(window_);
          deleteLater();
        });
      }
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  bool shown_ = false;
};

}  // namespace

QRect fitFrame(const QRect& frame, const QRect& available, const QSize& minimum) {
  if (available.isEmpty()) return frame;
  if (frame.width() <= available.width() && frame.height() <= available.height()) return frame;
  const int w = std::max(std::min(frame.width(), available.width()), minimum.width());
  const int h = std::max(std::min(frame.height(), available.height()), minimum.height());
  // Inside where it can be; against the left and top edges where it cannot.
  const int x = std::max(std::min(frame.x(), available.x() + available.width() - w), available.x());
  const int y = std::max(std::min(frame.y(), available.y() + available.height() - h), available.y());
  return QRect(x, y, w, h);
}

bool fitToScreen(QWidget* window) {
  if (!window || !window->isWindow()) return false;
  // Before the first showing nothing is known of the window manager's frame.
  QMargins margins;
  if (const QWindow* handle = window->windowHandle(); handle && window->isVisible()) margins = handle->frameMargins();
  const QRect client = window->geometry();
  const QRect frame = client.marginsAdded(margins);
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = window->screen();
  if (!screen) return false;
  const QSize marginSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  const bool fixed = window->minimumSize() == window->maximumSize();
  const QSize minimum = fixed ? QSize(0, 0) : window->minimumSize() + marginSize;
  const QRect fitted = fitFrame(frame, screen->availableGeometry(), minimum);
  if (fitted == frame) return false;
  const QRect newClient = fitted.marginsRemoved(margins);
  if (newClient.size() != client.size()) {
    if (fixed)
      window->setFixedSize(newClient.size());
    else
      window->resize(newClient.size());
  }
  if (newClient.topLeft() != client.topLeft()) window->move(fitted.topLeft());
  return true;
}

void keepOnScreen(QWidget* window) {
  if (window) new ScreenFitter(window);
}
