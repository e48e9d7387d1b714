// The window magnet: a window the user moves snaps to the screen's work area
// edges, and optionally to the edges of a main window, once it comes within
// the magnet distance.
#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>

class QWindow;

// Where the X server has the window's client area, in screen pixels; nothing
// off X11 or when the server does not answer.
std::optional<QPoint> serverClientOrigin(const QWindow* window);

// A window's outer rectangle (frame included). Qt's own idea of where a framed
// window is can lag behind the window manager's reparenting by the frame's
// border; the server's answer for the client origin, less the frame's
// margins, is exact. Qt's frame geometry where the server cannot be asked.
QRect windowFrame(const QWidget* window);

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
