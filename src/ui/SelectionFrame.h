// The selection frame drawn over an image view: a light-weight child widget
// that paints only its outline (the rest of it shows the picture below), a
// dotted rubber band whose dash pattern steps every 200 ms so the outline
// seems to crawl, and which the user drags to move and drags by its border to
// resize.
//
// Bounds are kept as left, top, width, height in the parent's client pixels.
// While the user drags an edge past the opposite one the width or height is
// negative (the copy areas and the workspace see it that way until the button
// is released); the widget then covers the normalised rectangle, so the user
// still sees the outline. Mouse positions are taken relative to (left, top),
// never to the widget's corner, so the drag arithmetic holds in that state too.
#pragma once
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Geometry.h"

class SelectionFrame;
// Every event of the frame passes the frame itself as sender.
using FrameEvent = std::function<void(SelectionFrame* sender)>;

class SelectionFrame : public QWidget {
  Q_OBJECT
 public:
  // With a parent the new frame is visible at once; without one it stays
  // hidden until it gets a parent.
  explicit SelectionFrame(QWidget* parent = nullptr);
  ~SelectionFrame() override;

  // Bounds in the parent's client coordinates (width and height may be
  // negative, see the top of this file).
  int bandLeft() const;
  int bandTop() const;
  int bandWidth() const;
  int bandHeight() const;
  void setBandLeft(int value);
  void setBandTop(int value);
  void setBandWidth(int value);
  void setBandHeight(int value);
  void setBand(int left, int top, int width, int height);
  // (left, top, left + width, top + height); an inverted rectangle sets a
  // negative width or height.
  Rect boundsRect() const;
  void setBoundsRect(const Rect& r);
  // The client rectangle in the frame's own coordinates: (0, 0, width, height).
  Rect clientRect() const { return Rect{0, 0, bandWidth(), bandHeight()}; }

  // The outline; hidden while the frame is moved, so the picture below can be seen.
  bool outlineShown() const { return outlineShown_; }
  void setOutlineShown(bool shown);

  // The dash animation: the pen style used by the next repaint, the position
  // in the cycle, and the timer that steps it.
  Qt::PenStyle penStyle() const { return penStyle_; }
  int32_t dashPosition() const { return dashPosition_; }
  // Moves the frame to a place in the dash cycle (and its style with it).
  void setDashPosition(int32_t position);
  // Starts the dash timer over, so that frames started together step together.
  void restartAnimation() { animationTimer_.start(); }
  const std::vector<Qt::PenStyle>& dashCycle() const { return dashCycle_; }
  const QTimer& animationTimer() const { return animationTimer_; }
  // One step of the animation; does not repaint (the next frame step does).
  void animationTick();
  // On and off run lengths, in pixels, of a one-pixel pen of the given style;
  // empty for a solid pen.
  static std::vector<int> dashPattern(Qt::PenStyle style);

  // Paint events handled so far (lets callers see whether a repaint happened).
  int64_t paintCount() const { return paintCount_; }

  uint8_t borderSize() const { return borderSize_; }
  void setBorderSize(uint8_t value) { borderSize_ = value; }

  // Not owned; null for none. Without one, a context-menu request goes on to
  // the parent view.
  QMenu* popUpMenu() const { return popUpMenu_; }
  void setPopUpMenu(QMenu* menu) { popUpMenu_ = menu; }

  // The zone under the pointer (0 move, 1 top, 2 bottom, 3 left, 4 right,
  // 5 top-left, 6 top-right, 7 bottom-left, 8 bottom-right).
  int zone() const { return zone_; }
  bool moving() const { return moving_; }
  bool sizing() const { return sizing_; }
  Point mouseDownPoint() const { return mouseDown_; }

  // The zone of point (x, y) of a frame of size w x h with border size s.
  static int zoneAt(int x, int y, int w, int h, int s);
  // The cursor of a zone; zone 0 shows the frame's own cursor.
  Qt::CursorShape zoneCursor(int zone) const;

  // A handler may free the frame; the frame then does nothing more.
  FrameEvent onClick;
  FrameEvent onDblClick;
  FrameEvent onMoving;
  FrameEvent onSizing;
  FrameEvent onMoved;
  FrameEvent onSized;
  FrameEvent onStartMoving;
  FrameEvent onStopMoving;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void applyGeometry();
  void adoptOutsideGeometry() const;
  // Maps a point from widget coordinates to the frame's own (relative to left, top).
  Point toControl(const QPointF& widgetPos) const;
  // The three steps of the mouse handling; those that raise events return
  // false when a handler freed the frame.
  bool mouseDown(Qt::MouseButton button, const Point& p);
  void mouseMove(const Point& p);
  bool mouseUp(const Point& p);
  void endDragOnHide();
  void updateZone(const Point& p);
  void setScreenCursor(const QCursor& cursor);
  void restoreScreenCursor();
  bool raiseEvent(const FrameEvent& event);

  QTimer animationTimer_;
  Qt::PenStyle penStyle_ = Qt::SolidLine;
  int32_t dashPosition_ = 0;
  std::vector<Qt::PenStyle> dashCycle_{Qt::DotLine, Qt::DashDotLine, Qt::DotLine, Qt::DashDotDotLine};
  bool outlineShown_ = true;

  // Logical bounds, and the widget geometry they were last shown with; when the
  // widget geometry is changed from outside (QWidget::setGeometry), the bounds
  // follow it.
  mutable int left_ = 0;
  mutable int top_ = 0;
  mutable int width_ = 50;
  mutable int height_ = 50;
  mutable QRect applied_;
  int64_t paintCount_ = 0;

  uint8_t borderSize_ = 4;
  Point mouseDown_;
  Point positionAtDown_;
  bool moving_ = false;
  bool sizing_ = false;
  int zone_ = 0;
  QPointer<QMenu> popUpMenu_;

  // The button whose press started the current move or resize, the last
  // pointer position seen during it, and whether its release may be a click.
  Qt::MouseButton dragButton_ = Qt::NoButton;
  Point lastPoint_;
  bool clickPending_ = false;
  // Whether this frame has put a cursor on the application's override stack.
  bool cursorOverridden_ = false;
};
