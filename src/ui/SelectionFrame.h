// The selection frame drawn over an image view: a light-weight child widget
// that paints only its outline (the rest of it shows the picture below), a
// dotted rubber band whose dash pattern steps every 200 ms so the outline
// seems to crawl, and which the user drags to move and drags by its border to
// resize. It also paints the classic bevel shapes (box, frame, edge lines).
//
// Three layers, as in the component family the frame comes from:
//   SelectionFrameBase      painting, bounds and the dash animation
//   SelectionFrameHover       enter / leave / enabled / visible notifications as hooks
//   SelectionFrame  moving and sizing with the mouse, and the drag events
//
// Bounds are kept as Left, Top, Width, Height in the parent's client pixels.
// While the user drags an edge past the opposite one the width or height is
// negative (the copy areas and the workspace see it that way until the button
// is released); the widget then covers the normalised rectangle, so the user
// still sees the outline. Mouse positions are taken relative to (Left, Top),
// never to the widget's corner, so the drag arithmetic holds in that state too.
#pragma once
#include <QColor>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Geometry.h"

class QPainter;

enum FrameStyle { bsLowered, bsRaised, bsCustomStyle };
enum FrameShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer, bsCustomShape, bsRubber };

class SelectionFrameBase;
// Every event of the frame passes the frame itself as sender.
using FrameEvent = std::function<void(SelectionFrameBase* Sender)>;

class SelectionFrameBase : public QWidget {
  Q_OBJECT
 public:
  // With a parent the new control is visible at once, like any control placed
  // on a form; without one it stays hidden until it gets a parent.
  explicit SelectionFrameBase(QWidget* parent = nullptr);
  ~SelectionFrameBase() override;

  FrameShape shape() const { return shape_; }
  void setShape(FrameShape value);
  FrameStyle bevelStyle() const { return style_; }
  void setBevelStyle(FrameStyle value);

  // Bounds in the parent's client coordinates (Width and Height may be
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
  // (Left, Top, Left + Width, Top + Height); an inverted rectangle sets a
  // negative width or height.
  Rect boundsRect() const;
  void setBoundsRect(const Rect& r);
  // The client rectangle in the control's own coordinates: (0, 0, Width, Height).
  Rect clientRect() const { return Rect{0, 0, bandWidth(), bandHeight()}; }

  // The control's own flags (not those inherited from its parent).
  bool visibleFlag() const { return !isHidden(); }
  void setVisibleFlag(bool value) { setVisible(value); }
  bool enabledFlag() const { return !testAttribute(Qt::WA_Disabled); }
  void setEnabledFlag(bool value) { setEnabled(value); }
  // Moves the control to another parent and keeps its Visible flag (a plain
  // QWidget::setParent would hide it).
  void moveToParent(QWidget* parent);

  QString hint() const { return hint_; }
  void setHint(const QString& value);
  bool showHint() const { return showHint_; }
  void setShowHint(bool value);

  // The dash animation: the pen style used by the next repaint of a rubber
  // band, the position in the cycle, and the timer that steps it.
  Qt::PenStyle penStyle() const { return penStyle_; }
  int32_t dashPosition() const { return dashPosition_; }
  const std::vector<Qt::PenStyle>& dashCycle() const { return dashCycle_; }
  const QTimer& animationTimer() const { return animationTimer_; }
  // One tick of the animation; does not repaint.
  void animationTick();

  // Paint events handled so far (lets callers see whether a repaint happened).
  int64_t paintCount() const { return paintCount_; }

  // The two colours of the bevel shapes for the current style.
  QColor firstColor() const;
  QColor secondColor() const;

  FrameEvent onClick;
  FrameEvent onDblClick;

  // Paints a shape of size w x h at the painter's origin. Pixel-exact: every
  // line includes its start point and excludes its end point, and a styled pen
  // keeps its dash phase from one segment of a polyline to the next.
  static void paintShape(QPainter& painter, int w, int h, FrameShape shape, const QColor& first,
                         const QColor& second, Qt::PenStyle rubberStyle);
  // On and off run lengths, in pixels, of a one-pixel pen of the given style;
  // empty for a solid pen.
  static std::vector<int> dashPattern(Qt::PenStyle style);

 protected:
  void paintEvent(QPaintEvent* event) override;

  // Raise OnClick / OnDblClick when assigned; false when the handler freed
  // the control.
  bool click();
  bool dblClick();

  // Maps a point from widget coordinates to the control's own (relative to
  // Left, Top).
  Point toControl(const QPointF& widgetPos) const;

 private:
  void applyGeometry();
  void adoptOutsideGeometry() const;

  FrameStyle style_ = bsLowered;
  FrameShape shape_ = bsRubber;
  QTimer animationTimer_;
  Qt::PenStyle penStyle_ = Qt::SolidLine;
  int32_t dashPosition_ = 0;
  std::vector<Qt::PenStyle> dashCycle_{Qt::DotLine, Qt::DashDotLine, Qt::DotLine, Qt::DashDotDotLine};

  // Logical bounds, and the widget geometry they were last shown with; when the
  // widget geometry is changed from outside (QWidget::setGeometry), the bounds
  // follow it.
  mutable int left_ = 0;
  mutable int top_ = 0;
  mutable int width_ = 50;
  mutable int height_ = 50;
  mutable QRect applied_;

  QString hint_;
  bool showHint_ = false;
  int64_t paintCount_ = 0;
};

class SelectionFrameHover : public SelectionFrameBase {
  Q_OBJECT
 public:
  explicit SelectionFrameHover(QWidget* parent = nullptr);

  // Invalid means the default colour.
  QColor hintColor() const { return hintColor_; }
  void setHintColor(const QColor& value) { hintColor_ = value; }
  bool mouseOver() const { return mouseOver_; }

 protected:
  // Hooks for the notifications that subclasses react to. The positions are in
  // the control's own coordinates.
  virtual void mouseEnter(const Point& pos) {}
  virtual void mouseLeave() {}
  virtual void enabledChanged() {}
  virtual void visibleChanged() {}

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QColor hintColor_;
  bool mouseOver_ = false;
};

class SelectionFrame : public SelectionFrameHover {
  Q_OBJECT
 public:
  explicit SelectionFrame(QWidget* parent = nullptr);
  ~SelectionFrame() override;

  uint8_t borderSize() const { return borderSize_; }
  void setBorderSize(uint8_t value) { borderSize_ = value; }
  // Kept for the record; nothing enforces it.
  int minSize() const { return minSize_; }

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

  // The zone of point (x, y) of a control of size w x h with border size s.
  static int zoneAt(int x, int y, int w, int h, int s);
  // The cursor of a zone; zone 0 shows the control's own cursor.
  Qt::CursorShape zoneCursor(int zone) const;

  FrameEvent onMoving;
  FrameEvent onSizing;
  FrameEvent onMoved;
  FrameEvent onSized;
  FrameEvent onStartMoving;
  FrameEvent onStopMoving;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  void mouseEnter(const Point& pos) override;
  void mouseLeave() override;
  void visibleChanged() override;

 private:
  // The three steps of the mouse handling; those that raise events return
  // false when a handler freed the frame.
  bool mouseDown(Qt::MouseButton button, const Point& p);
  void mouseMove(const Point& p);
  bool mouseUp(const Point& p);
  void updateZone(const Point& p);
  void setScreenCursor(const QCursor& cursor);
  void restoreScreenCursor();
  bool raiseEvent(const FrameEvent& event);

  uint8_t borderSize_ = 4;
  Point mouseDown_;
  Point positionAtDown_;
  bool moving_ = false;
  bool sizing_ = false;
  int zone_ = 0;
  int minSize_ = 8;
  QPointer<QMenu> popUpMenu_;

  // The button whose press started the current move or resize, the last
  // pointer position seen during it, and whether its release may be a click.
  Qt::MouseButton dragButton_ = Qt::NoButton;
  Point lastPoint_;
  bool clickPending_ = false;
  // Whether this frame has put a cursor on the application's override stack.
  bool cursorOverridden_ = false;
};
