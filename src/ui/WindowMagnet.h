// The window magnet: a window the user moves snaps to the screen's work area
// edges (from inside), and optionally to the outer edges of a main window,
// once it comes within the magnet distance. Only the user's moves of a window
// of its own snap: a widget placed inside another window has no magnet.
#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>

class WindowMagnet : public QObject {
  Q_OBJECT
 public:
  explicit WindowMagnet(QWidget* window);

  bool active() const { return active_; }
  void setActive(bool value) { active_ = value; }
  bool screenMagnet() const { return screenMagnet_; }
  void setScreenMagnet(bool value) { screenMagnet_ = value; }
  int magnetDistance() const { return distance_; }
  void setMagnetDistance(int value) { distance_ = value; }
  // The window this one snaps to besides the screen edges; null for none.
  QWidget* mainWindow() const { return mainWindow_; }
  void setMainWindow(QWidget* window) { mainWindow_ = window; }

  // Where a window with this frame would snap to; its top-left unchanged when
  // nothing is near enough.
  QPoint snapped(const QRect& frame) const;

  // Where a window with the outer rectangle `frame` snaps to: per axis, the
  // nearest edge within `distance`, of the work area (from inside) or of the
  // main window (from outside, where the two overlap along the other axis);
  // its own top-left when nothing is near. Empty rectangles are ignored.
  static QPoint snap(const QRect& frame, const QRect& workArea, const QRect& mainWindow, int distance);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QPointer<QWidget> mainWindow_;
  bool active_ = true;
  bool screenMagnet_ = true;
  int distance_ = 15;
  bool snapping_ = false;
};
