#include "ui/SelectionFrame.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// A one-pixel pen that walks axis-aligned polylines pixel by pixel, so the
// start and end rules and the dash phase are exactly ours and not the
// rasteriser's. Runs of "on" pixels are filled in one go.
class PixelPen {
 public:
  PixelPen(QPainter& painter, const QColor& color, std::vector<int> pattern)
      : painter_(painter), color_(color), pattern_(std::move(pattern)) {
    if (!pattern_.empty()) remaining_ = pattern_[0];
  }

  // Draws from each point to the next; every segment includes its start and
  // excludes its end, and the dash phase carries on across the vertices.
  void polyline(std::initializer_list<QPoint> points) {
    const QPoint* prev = nullptr;
    for (const QPoint& pt : points) {
      if (prev) segment(*prev, pt);
      prev = &pt;
    }
  }

 private:
  void segment(QPoint from, QPoint to) {
    const int dx = (to.x() > from.x()) - (to.x() < from.x());
    const int dy = (to.y() > from.y()) - (to.y() < from.y());
    // Only horizontal and vertical lines are ever drawn here.
    const int steps = dx != 0 ? std::abs(to.x() - from.x()) : std::abs(to.y() - from.y());
    QPoint runStart;
    int runLength = 0;
    QPoint p = from;
    for (int i = 0; i < steps; ++i, p += QPoint(dx, dy)) {
      if (nextPixelOn()) {
        if (runLength == 0) runStart = p;
        ++runLength;
      } else if (runLength > 0) {
        flush(runStart, runLength, dx, dy);
        runLength = 0;
      }
    }
    if (runLength > 0) flush(runStart, runLength, dx, dy);
  }

  // Whether the next pixel along the line is drawn, then one step of the dash.
  bool nextPixelOn() {
    if (pattern_.empty()) return true;
    const bool on = (index_ % 2) == 0;
    if (--remaining_ == 0) {
      index_ = (index_ + 1) % pattern_.size();
      remaining_ = pattern_[index_];
    }
    return on;
  }

  void flush(QPoint start, int length, int dx, int dy) {
    // A run is stored from its first pixel in the walking direction; turn it
    // into a rectangle with a positive size.
    const QPoint end = start + QPoint(dx, dy) * (length - 1);
    const int x0 = std::min(start.x(), end.x()), y0 = std::min(start.y(), end.y());
    painter_.fillRect(QRect(x0, y0, std::abs(end.x() - start.x()) + 1, std::abs(end.y() - start.y()) + 1), color_);
  }

  QPainter& painter_;
  QColor color_;
  std::vector<int> pattern_;
  size_t index_ = 0;
  int remaining_ = 0;
};

int clampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

SelectionFrame::SelectionFrame(QWidget* parent) : QWidget(parent) {
  // Only the outline is painted; the picture below shows through the rest.
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setMouseTracking(true);  // the zone and cursor follow the pointer without a button
  applyGeometry();
  animationTimer_.setInterval(200);
  connect(&animationTimer_, &QTimer::timeout, this, &SelectionFrame::animationTick);
  animationTimer_.start();
  if (parent) setVisible(true);
}

SelectionFrame::~SelectionFrame() {
  animationTimer_.stop();
  restoreScreenCursor();
}

void SelectionFrame::setOutlineShown(bool shown) {
  if (shown == outlineShown_) return;
  outlineShown_ = shown;
  update();
}

void SelectionFrame::adoptOutsideGeometry() const {
  const QRect g = geometry();
  if (g == applied_) return;
  left_ = g.x();
  top_ = g.y();
  width_ = g.width();
  height_ = g.height();
  applied_ = g;
}

int SelectionFrame::bandLeft() const {
  adoptOutsideGeometry();
  return left_;
}
int SelectionFrame::bandTop() const {
  adoptOutsideGeometry();
  return top_;
}
int SelectionFrame::bandWidth() const {
  adoptOutsideGeometry();
  return width_;
}
int SelectionFrame::bandHeight() const {
  adoptOutsideGeometry();
  return height_;
}

void SelectionFrame::setBandLeft(int value) { setBand(value, bandTop(), bandWidth(), bandHeight()); }
void SelectionFrame::setBandTop(int value) { setBand(bandLeft(), value, bandWidth(), bandHeight()); }
void SelectionFrame::setBandWidth(int value) { setBand(bandLeft(), bandTop(), value, bandHeight()); }
void SelectionFrame::setBandHeight(int value) { setBand(bandLeft(), bandTop(), bandWidth(), value); }

void SelectionFrame::setBand(int left, int top, int width, int height) {
  adoptOutsideGeometry();
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  applyGeometry();
}

Rect SelectionFrame::boundsRect() const {
  adoptOutsideGeometry();
  return Rect{left_, top_, clampToInt(int64_t{left_} + width_), clampToInt(int64_t{top_} + height_)};
}

void SelectionFrame::setBoundsRect(const Rect& r) {
  setBand(r.left, r.top, clampToInt(int64_t{r.right} - r.left), clampToInt(int64_t{r.bottom} - r.top));
}

void SelectionFrame::applyGeometry() {
  // The widget covers the normalised rectangle of the bounds.
  const int64_t x = width_ < 0 ? int64_t{left_} + width_ : left_;
  const int64_t y = height_ < 0 ? int64_t{top_} + height_ : top_;
  const int64_t w = std::min<int64_t>(std::llabs(int64_t{width_}), QWIDGETSIZE_MAX);
  const int64_t h = std::min<int64_t>(std::llabs(int64_t{height_}), QWIDGETSIZE_MAX);
  setGeometry(QRect(clampToInt(x), clampToInt(y), static_cast<int>(w), static_cast<int>(h)));
  applied_ = geometry();
}

void SelectionFrame::setDashPosition(int32_t position) {
  const auto n = static_cast<int32_t>(dashCycle_.size());
  dashPosition_ = ((position % n) + n) % n;
  penStyle_ = dashCycle_[static_cast<size_t>(dashPosition_)];
  update();
}

void SelectionFrame::animationTick() {
  // The new style shows at the next repaint, which the frame step causes.
  penStyle_ = dashCycle_[static_cast<size_t>(dashPosition_)];
  ++dashPosition_;
  if (dashPosition_ >= static_cast<int32_t>(dashCycle_.size())) dashPosition_ = 0;
}

std::vector<int> SelectionFrame::dashPattern(Qt::PenStyle style) {
  if (style == Qt::SolidLine || style == Qt::NoPen) return {};
  QPen pen(style);
  pen.setCapStyle(Qt::FlatCap);  // square caps would lengthen every dash
  pen.setWidth(1);
  std::vector<int> pattern;
  for (qreal v : pen.dashPattern()) pattern.push_back(std::max(1, static_cast<int>(std::lround(v))));
  if (pattern.size() % 2 != 0) pattern.clear();  // not a pattern of on/off pairs: draw solid
  return pattern;
}

void SelectionFrame::paintEvent(QPaintEvent*) {
  ++paintCount_;
  if (!isEnabled() || !outlineShown_ || penStyle_ == Qt::NoPen) return;
  QPainter painter(this);
  // Black in not-xor mode inverts what lies below, so the outline shows on
  // any picture and the gaps of the dash leave it untouched.
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  const int w = width(), h = height();
  PixelPen(painter, Qt::black, dashPattern(penStyle_))
      .polyline({QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1), QPoint(0, 0)});
}

Point SelectionFrame::toControl(const QPointF& widgetPos) const {
  const QPoint p = widgetPos.toPoint();
  return Point{p.x() + x() - bandLeft(), p.y() + y() - bandTop()};
}

void SelectionFrame::enterEvent(QEnterEvent* event) {
  // A zone change in the middle of a resize would switch its arithmetic.
  if (!moving_ && !sizing_) updateZone(toControl(event->position()));
  QWidget::enterEvent(event);
}

void SelectionFrame::leaveEvent(QEvent* event) {
  if (!moving_ && !sizing_) {
    restoreScreenCursor();
    zone_ = 0;
  }
  QWidget::leaveEvent(event);
}

void SelectionFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();  // a disabled frame paints nothing
  QWidget::changeEvent(event);
}

void SelectionFrame::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  endDragOnHide();
}

int SelectionFrame::zoneAt(int x, int y, int w, int h, int s) {
  // Row 0 and column 0 belong to no band. A frame narrower than two borders has
  // points in opposite bands; the top and the left band win there.
  const bool top = 0 < y && y <= s;
  const bool bottom = h - s <= y && y < h;
  const bool left = 0 < x && x <= s;
  const bool right = w - s <= x && x < w;
  if (top) return left ? 5 : right ? 6 : 1;
  if (bottom) return left ? 7 : right ? 8 : 2;
  if (left) return 3;
  if (right) return 4;
  return 0;
}

Qt::CursorShape SelectionFrame::zoneCursor(int zone) const {
  switch (zone) {
    case 5:
    case 8:
      return Qt::SizeFDiagCursor;  // north-west to south-east
    case 6:
    case 7:
      return Qt::SizeBDiagCursor;  // north-east to south-west
    case 1:
    case 2:
      return Qt::SizeVerCursor;
    case 3:
    case 4:
      return Qt::SizeHorCursor;
    default:
      return cursor().shape();
  }
}

void SelectionFrame::setScreenCursor(const QCursor& c) {
  // The cursor holds for the whole application while the pointer is over the
  // frame, so it stays a resize arrow when a drag runs ahead of the frame.
  if (cursorOverridden_) {
    QGuiApplication::changeOverrideCursor(c);
  } else {
    QGuiApplication::setOverrideCursor(c);
    cursorOverridden_ = true;
  }
}

void SelectionFrame::restoreScreenCursor() {
  if (!cursorOverridden_) return;
  QGuiApplication::restoreOverrideCursor();
  cursorOverridden_ = false;
}

void SelectionFrame::updateZone(const Point& p) {
  zone_ = zoneAt(p.x, p.y, bandWidth(), bandHeight(), borderSize_);
  setScreenCursor(zone_ == 0 ? cursor() : QCursor(zoneCursor(zone_)));
}

bool SelectionFrame::raiseEvent(const FrameEvent& event) {
  if (!event) return true;
  QPointer<SelectionFrame> self(this);
  const FrameEvent handler = event;  // the handler may free the frame
  handler(this);
  return !self.isNull();
}

void SelectionFrame::endDragOnHide() {
  if (isVisible()) return;
  // Hidden in the middle of a drag: the release will not come here any more,
  // so end the drag where the pointer was last seen; a start is always
  // followed by a stop.
  if (moving_ || sizing_) {
    if (!mouseUp(lastPoint_)) return;
  }
  restoreScreenCursor();
  zone_ = 0;
}

bool SelectionFrame::mouseDown(Qt::MouseButton button, const Point& p) {
  dragButton_ = button;
  lastPoint_ = p;
  // The point and position are remembered before the events, so a handler
  // that moves the frame (a copy area keeping it inside its view) does not
  // disturb the drag.
  mouseDown_ = p;
  positionAtDown_ = Point{bandLeft(), bandTop()};
  if (zone_ != 0) {
    sizing_ = true;
    return raiseEvent(onSizing);
  }
  moving_ = true;
  if (!raiseEvent(onStartMoving)) return false;
  return raiseEvent(onMoving);
}

void SelectionFrame::mouseMove(const Point& p) {
  if (moving_) {
    const int dx = p.x - mouseDown_.x;
    const int dy = p.y - mouseDown_.y;
    setBand(bandLeft() + dx, bandTop() + dy, bandWidth(), bandHeight());
    raiseEvent(onMoving);
    return;
  }
  if (sizing_) {
    // a and b: how far the pointer went left and up from the press point. The
    // frame is not told until the button is released.
    const int a = mouseDown_.x - p.x;
    const int b = mouseDown_.y - p.y;
    int l = bandLeft(), t = bandTop(), w = bandWidth(), h = bandHeight();
    switch (zone_) {
      case 1:  // top
        h += b;
        t -= b;
        break;
      case 2:  // bottom
        h = mouseDown_.y - b;
        break;
      case 3:  // left
        w += a;
        l -= a;
        break;
      case 4:  // right
        w = mouseDown_.x - a;
        break;
      case 5:  // top-left
        t -= b;
        l -= a;
        h += b;
        w += a;
        break;
      case 6:  // top-right
        h += b;
        w = mouseDown_.x - a;
        t -= b;
        break;
      case 7:  // bottom-left
        l -= a;
        h = mouseDown_.y - b;
        w += a;
        break;
      case 8:  // bottom-right
        h = mouseDown_.y - b;
        w = mouseDown_.x - a;
        break;
      default:
        break;
    }
    setBand(l, t, w, h);
    return;
  }
  updateZone(p);
}

bool SelectionFrame::mouseUp(const Point& p) {
  updateZone(p);
  mouseDown_ = Point{0, 0};
  int l = bandLeft(), t = bandTop(), w = bandWidth(), h = bandHeight();
  if (h < 0) {
    t += h;
    h = -h;
  }
  if (w < 0) {
    l += w;
    w = -w;
  }
  setBand(l, t, w, h);
  dragButton_ = Qt::NoButton;
  if (moving_ && !raiseEvent(onMoved)) return false;
  if (sizing_ && !raiseEvent(onSized)) return false;
  moving_ = false;
  sizing_ = false;
  return raiseEvent(onStopMoving);
}

void SelectionFrame::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // A second button during a drag changes nothing; the drag ends with the
  // release of the button that started it.
  if (moving_ || sizing_) return;
  clickPending_ = event->button() == Qt::LeftButton;
  mouseDown(event->button(), toControl(event->position()));
}

void SelectionFrame::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (moving_ || sizing_) return;
  // The second press of a double-click reports the double-click and then acts
  // as a press; its release is not a click.
  clickPending_ = false;
  if (event->button() == Qt::LeftButton && !raiseEvent(onDblClick)) return;
  mouseDown(event->button(), toControl(event->position()));
}

void SelectionFrame::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  const Point p = toControl(event->position());
  if (moving_ || sizing_) lastPoint_ = p;
  mouseMove(p);
}

void SelectionFrame::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if ((!moving_ && !sizing_) || event->button() != dragButton_) return;
  const Point p = toControl(event->position());
  // A click is a left press and release with the release inside the frame
  // (which a move always is); it comes before the drag's own end.
  if (clickPending_) {
    clickPending_ = false;
    const Rect client = clientRect();
    if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom && !raiseEvent(onClick)) return;
  }
  mouseUp(p);
}

void SelectionFrame::contextMenuEvent(QContextMenuEvent* event) {
  // Where the platform asks for the menu on the press, the menu takes the
  // mouse and the release never comes here: end the drag first.
  if (moving_ || sizing_) {
    clickPending_ = false;
    if (!mouseUp(lastPoint_)) return;
  }
  if (popUpMenu_) {
    popUpMenu_->popup(event->globalPos());
    event->accept();
  } else {
    event->ignore();  // the view's own menu, if it has one
  }
}
