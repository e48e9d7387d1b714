#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "common/QtAppEnvironment.h"
#include <memory>
#include <string>
#include <vector>

#include "ui/SelectionFrame.h"

namespace {


// A view stand-in that paints a fixed picture, so tests see exactly what an
// outline did to the pixels below it.
class Canvas : public QWidget {
 public:
  explicit Canvas(QImage picture) : picture_(std::move(picture)) {
    resize(picture_.size());
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

 private:
  QImage picture_;
};

QImage randomPicture(int w, int h, quint32 seed) {
  QImage img(w, h, QImage::Format_RGB32);
  QRandomGenerator rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, 0xFF000000u | (rng.generate() & 0xFFFFFFu));
  return img;
}

QImage render(QWidget& w) {
  QImage img(w.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  w.render(&img);
  return img;
}

QRgb rgb(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

// Where the first pixel difference of two same-sized pictures lies, or "" when
// they are equal.
std::string firstDifference(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (rgb(a, x, y) != rgb(b, x, y))
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": got " + std::to_string(rgb(a, x, y)) +
               " expected " + std::to_string(rgb(b, x, y));
  return "";
}

// Mouse events as the window system delivers them to the frame: the position
// relative to the widget as it is now. Points are given in parent coordinates.
void sendMouse(QWidget* w, QEvent::Type type, QPoint parentPt, Qt::MouseButton button, Qt::MouseButtons buttons) {
  const QPointF local = QPointF(parentPt - w->pos());
  QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void hover(QWidget* w, QPoint p) { sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
void press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) { sendMouse(w, QEvent::MouseButtonPress, p, b, b); }
void dragTo(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) { sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, b); }
void release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  sendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
void doubleClickPress(QWidget* w, QPoint p) { sendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton); }
void enter(QWidget* w, QPoint parentPt) {
  const QPointF local = QPointF(parentPt - w->pos());
  QEnterEvent e(local, local, w->mapToGlobal(local));
  QApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

Qt::CursorShape screenCursor() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c ? c->shape() : Qt::BlankCursor;  // BlankCursor stands for "no override"
}

// Records every event of a frame in order.
struct EventLog {
  std::vector<std::string> events;
  void attach(SelectionFrame& f) {
    f.onStartMoving = [this](SelectionFrame*) { events.push_back("StartMoving"); };
    f.onMoving = [this](SelectionFrame*) { events.push_back("Moving"); };
    f.onSizing = [this](SelectionFrame*) { events.push_back("Sizing"); };
    f.onMoved = [this](SelectionFrame*) { events.push_back("Moved"); };
    f.onSized = [this](SelectionFrame*) { events.push_back("Sized"); };
    f.onStopMoving = [this](SelectionFrame*) { events.push_back("StopMoving"); };
    f.onClick = [this](SelectionFrame*) { events.push_back("Click"); };
    f.onDblClick = [this](SelectionFrame*) { events.push_back("DblClick"); };
  }
};

using Events = std::vector<std::string>;

class MovableShape : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<QWidget>();
    view->resize(400, 300);
    frame = new SelectionFrame(view.get());
    frame->setCursor(Qt::PointingHandCursor);
    frame->setBand(100, 80, 60, 50);
    log.attach(*frame);
  }
  void TearDown() override {
    view.reset();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
  // A point of the frame given in its own coordinates, as a parent point.
  QPoint at(int x, int y) const { return QPoint(frame->bandLeft() + x, frame->bandTop() + y); }

  std::unique_ptr<QWidget> view;
  SelectionFrame* frame = nullptr;
  EventLog log;
};

TEST_F(MovableShape, ConstructionDefaults) {
  SelectionFrame placed(view.get());
  EXPECT_FALSE(placed.isHidden());  // a frame placed on a parent shows

  SelectionFrame f;
  EXPECT_TRUE(f.outlineShown());
  EXPECT_EQ(f.borderSize(), 4);
  EXPECT_EQ(f.boundsRect(), makeRect(0, 0, 50, 50));
  EXPECT_EQ(f.zone(), 0);
  EXPECT_EQ(f.penStyle(), Qt::SolidLine);
  EXPECT_EQ(f.dashPosition(), 0);
  EXPECT_EQ(f.dashCycle(), (std::vector<Qt::PenStyle>{Qt::DotLine, Qt::DashDotLine, Qt::DotLine, Qt::DashDotDotLine}));
  EXPECT_TRUE(f.animationTimer().isActive());
  EXPECT_EQ(f.animationTimer().interval(), 200);
  EXPECT_TRUE(f.isHidden());  // no parent, no window of its own
}

struct ZoneCase {
  int x, y, zone;
  Qt::CursorShape cursor;  // PointingHandCursor is the frame's own cursor
};

TEST_F(MovableShape, ZonesAndCursorsFollowTheBorderBands) {
  // Frame 60 x 50, border 4: top band 1..4, bottom 46..49, left 1..4, right 56..59.
  const ZoneCase cases[] = {
      {30, 25, 0, Qt::PointingHandCursor},  // middle
      {30, 0, 0, Qt::PointingHandCursor},   // row 0 is no band
      {0, 25, 0, Qt::PointingHandCursor},   // column 0 is no band
      {0, 0, 0, Qt::PointingHandCursor},
      {30, 1, 1, Qt::SizeVerCursor},
      {30, 4, 1, Qt::SizeVerCursor},
      {30, 5, 0, Qt::PointingHandCursor},
      {30, 45, 0, Qt::PointingHandCursor},
      {30, 46, 2, Qt::SizeVerCursor},
      {30, 49, 2, Qt::SizeVerCursor},
      {1, 25, 3, Qt::SizeHorCursor},
      {4, 25, 3, Qt::SizeHorCursor},
      {5, 25, 0, Qt::PointingHandCursor},
      {55, 25, 0, Qt::PointingHandCursor},
      {56, 25, 4, Qt::SizeHorCursor},
      {59, 25, 4, Qt::SizeHorCursor},
      {1, 1, 5, Qt::SizeFDiagCursor},
      {4, 4, 5, Qt::SizeFDiagCursor},
      {0, 3, 1, Qt::SizeVerCursor},  // top band, but column 0: top only
      {56, 1, 6, Qt::SizeBDiagCursor},
      {59, 4, 6, Qt::SizeBDiagCursor},
      {3, 0, 3, Qt::SizeHorCursor},  // left band, but row 0: left only
      {1, 46, 7, Qt::SizeBDiagCursor},
      {4, 49, 7, Qt::SizeBDiagCursor},
      {0, 47, 2, Qt::SizeVerCursor},
      {56, 46, 8, Qt::SizeFDiagCursor},
      {59, 49, 8, Qt::SizeFDiagCursor},
      {58, 0, 4, Qt::SizeHorCursor},
  };
  for (const ZoneCase& c : cases) {
    EXPECT_EQ(SelectionFrame::zoneAt(c.x, c.y, 60, 50, 4), c.zone) << c.x << "," << c.y;
    hover(frame, at(c.x, c.y));
    EXPECT_EQ(frame->zone(), c.zone) << c.x << "," << c.y;
    EXPECT_EQ(screenCursor(), c.cursor) << c.x << "," << c.y;
  }
  // Frames thinner than two borders: the top and the left band take the
  // points that lie in both opposite bands.
  EXPECT_EQ(SelectionFrame::zoneAt(3, 3, 6, 6, 4), 5);   // in all four bands
  EXPECT_EQ(SelectionFrame::zoneAt(4, 5, 6, 6, 4), 7);   // bottom, left and right
  EXPECT_EQ(SelectionFrame::zoneAt(3, 10, 6, 20, 4), 3);  // left and right
  EXPECT_EQ(SelectionFrame::zoneAt(5, 10, 6, 20, 4), 4);  // right only
  // The border size is the frame's own.
  frame->setBorderSize(10);
  hover(frame, at(30, 10));
  EXPECT_EQ(frame->zone(), 1);
}

TEST_F(MovableShape, EnteringSetsTheZoneAndLeavingRestoresTheCursor) {
  enter(frame, at(58, 48));
  EXPECT_EQ(frame->zone(), 8);
  EXPECT_EQ(screenCursor(), Qt::SizeFDiagCursor);
  leave(frame);
  EXPECT_EQ(frame->zone(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Leaving in the middle of a resize keeps the zone and the cursor.
  hover(frame, at(58, 48));
  press(frame, at(58, 48));
  leave(frame);
  EXPECT_EQ(frame->zone(), 8);
  EXPECT_EQ(screenCursor(), Qt::SizeFDiagCursor);
  release(frame, at(58, 48));
  leave(frame);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

struct DragCase {
  const char* name;
  QPoint press;  // in the frame's own coordinates
  Rect expected;
};

TEST_F(MovableShape, DragArithmeticPerZone) {
  // Frame (100, 80) 60 x 50; the pointer goes 7 right and 5 down, then on to
  // 12 right and 9 down of the press point. A move keeps the grab offset; a
  // resize brings the dragged edges along with the pointer.
  const DragCase cases[] = {
      {"move", {30, 25}, makeRect(112, 89, 172, 139)},
      {"top", {30, 2}, makeRect(100, 89, 160, 130)},
      {"bottom", {30, 48}, makeRect(100, 80, 160, 137)},
      {"left", {2, 25}, makeRect(112, 80, 160, 130)},
      {"right", {58, 25}, makeRect(100, 80, 170, 130)},
      {"top-left", {2, 2}, makeRect(112, 89, 160, 130)},
      {"top-right", {58, 2}, makeRect(100, 89, 170, 130)},
      {"bottom-left", {2, 48}, makeRect(112, 80, 160, 137)},
      {"bottom-right", {58, 48}, makeRect(100, 80, 170, 137)},
  };
  for (const DragCase& c : cases) {
    frame->setBand(100, 80, 60, 50);
    const QPoint start = at(c.press.x(), c.press.y());
    hover(frame, start);
    press(frame, start);
    dragTo(frame, start + QPoint(7, 5));
    dragTo(frame, start + QPoint(12, 9));
    EXPECT_EQ(frame->boundsRect(), c.expected) << c.name;
    EXPECT_EQ(frame->geometry(), QRect(c.expected.left, c.expected.top, c.expected.width(), c.expected.height()))
        << c.name;
    release(frame, start + QPoint(12, 9));
    EXPECT_EQ(frame->boundsRect(), c.expected) << c.name;
    EXPECT_FALSE(frame->moving());
    EXPECT_FALSE(frame->sizing());
    EXPECT_EQ(frame->mouseDownPoint(), (Point{0, 0}));
  }

  // Dragging back to the press point restores the frame exactly.
  frame->setBand(100, 80, 60, 50);
  hover(frame, at(2, 2));
  press(frame, at(2, 2));
  const QPoint pressed = at(2, 2);
  dragTo(frame, pressed + QPoint(-20, 15));
  dragTo(frame, pressed);
  release(frame, pressed);
  EXPECT_EQ(frame->boundsRect(), makeRect(100, 80, 160, 130));
}

TEST_F(MovableShape, EventOrderOfAMoveAndOfAResize) {
  // Middle: start, then a report on the press and on every movement; the
  // release is a click (the pointer is still over the frame), then the end.
  hover(frame, at(30, 25));
  const QPoint start = at(30, 25);
  press(frame, start);
  dragTo(frame, start + QPoint(3, 1));
  dragTo(frame, start + QPoint(3, 1));  // no distance, still reported
  dragTo(frame, start + QPoint(9, 4));
  release(frame, start + QPoint(9, 4));
  EXPECT_EQ(log.events,
            (Events{"StartMoving", "Moving", "Moving", "Moving", "Moving", "Click", "Moved", "StopMoving"}));

  // Corner: one report when the resize starts, none in between, and the end.
  log.events.clear();
  const QPoint corner = at(58, 48);
  hover(frame, corner);
  press(frame, corner);
  dragTo(frame, corner + QPoint(5, 5));
  dragTo(frame, corner + QPoint(10, 8));
  release(frame, corner + QPoint(10, 8));  // just outside the enlarged frame: no click
  EXPECT_EQ(log.events, (Events{"Sizing", "Sized", "StopMoving"}));

  // Dragging the top edge keeps the pointer inside the frame (the bottom and
  // right edges end just outside it), so that release is a click as well.
  log.events.clear();
  const QPoint edge = at(30, 2);
  hover(frame, edge);
  press(frame, edge);
  dragTo(frame, edge + QPoint(0, 20));
  release(frame, edge + QPoint(0, 20));
  EXPECT_EQ(log.events, (Events{"Sizing", "Click", "Sized", "StopMoving"}));

  // The sender of every event is the frame.
  std::vector<SelectionFrame*> senders;
  frame->onMoving = [&](SelectionFrame* s) { senders.push_back(s); };
  frame->onStopMoving = [&](SelectionFrame* s) { senders.push_back(s); };
  hover(frame, at(30, 25));
  press(frame, at(30, 25));
  release(frame, at(30, 25));
  EXPECT_EQ(senders, (std::vector<SelectionFrame*>{frame, frame}));
}

TEST_F(MovableShape, PressOnRowZeroMovesInsteadOfResizing) {
  hover(frame, at(30, 0));
  press(frame, at(30, 0));
  EXPECT_TRUE(frame->moving());
  EXPECT_FALSE(frame->sizing());
  dragTo(frame, QPoint(130, 70));
  EXPECT_EQ(frame->boundsRect(), makeRect(100, 70, 160, 120));
  release(frame, QPoint(130, 70));
}

TEST_F(MovableShape, NegativeSizesArePositiveAfterRelease) {
  struct Case {
    const char* name;
    QPoint press;  // own coordinates
    QPoint to;     // parent coordinates
    Rect during, after;
  };
  // Frame (100, 80) 60 x 50, bottom edge at 130, right edge at 160.
  const Case cases[] = {
      // The bottom-right corner past the top-left one: the corner ends at the
      // release point.
      {"bottom-right", {58, 48}, {70, 60}, makeRect(100, 80, 70, 60), makeRect(70, 60, 100, 80)},
      // The top edge 68 pixels down (from 82 to 150): 18 below the old bottom.
      {"top", {30, 2}, {130, 150}, makeRect(100, 148, 160, 130), makeRect(100, 130, 160, 148)},
      // The left edge from 102 to 190: 28 past the right edge.
      {"left", {2, 25}, {190, 105}, makeRect(188, 80, 160, 130), makeRect(160, 80, 188, 130)},
      {"top-left", {2, 2}, {190, 150}, makeRect(188, 148, 160, 130), makeRect(160, 130, 188, 148)},
  };
  for (const Case& c : cases) {
    frame->setBand(100, 80, 60, 50);
    log.events.clear();
    const QPoint start = at(c.press.x(), c.press.y());
    hover(frame, start);
    press(frame, start);
    dragTo(frame, c.to);
    EXPECT_EQ(frame->boundsRect(), c.during) << c.name;
    EXPECT_TRUE(frame->bandWidth() < 0 || frame->bandHeight() < 0) << c.name;
    // The widget covers the normalised rectangle meanwhile.
    EXPECT_EQ(frame->geometry(), QRect(c.after.left, c.after.top, c.after.width(), c.after.height())) << c.name;
    release(frame, c.to);
    EXPECT_EQ(frame->boundsRect(), c.after) << c.name;
    // The release lay outside the inverted frame: no click.
    EXPECT_EQ(log.events, (Events{"Sizing", "Sized", "StopMoving"})) << c.name;
  }
}

TEST_F(MovableShape, HandlersSeeTheBoundsOfEachStep) {
  // A handler reading the frame at the end of a resize sees the normalised
  // rectangle; one reading it while moving sees every intermediate place.
  std::vector<Rect> seen;
  frame->onMoving = [&](SelectionFrame* s) { seen.push_back(s->boundsRect()); };
  frame->onSized = [&](SelectionFrame* s) { seen.push_back(s->boundsRect()); };
  press(frame, at(10, 10));
  dragTo(frame, QPoint(115, 95));
  release(frame, QPoint(115, 95));
  hover(frame, at(58, 48));
  press(frame, at(58, 48));
  dragTo(frame, QPoint(90, 70));
  release(frame, QPoint(90, 70));
  EXPECT_EQ(seen, (std::vector<Rect>{makeRect(100, 80, 160, 130), makeRect(105, 85, 165, 135),
                                      makeRect(90, 70, 105, 85)}));

  // A handler that moves the frame during a move (as a copy area keeping it
  // inside its view does) does not break the grab: the next step goes on from
  // where the handler put it.
  frame->setBand(10, 10, 60, 50);
  frame->onMoving = [&](SelectionFrame* s) {
    if (s->bandLeft() < 0) s->setBandLeft(0);
  };
  hover(frame, QPoint(40, 30));
  press(frame, QPoint(40, 30));
  dragTo(frame, QPoint(20, 30));  // Left would be -10
  EXPECT_EQ(frame->boundsRect(), makeRect(0, 10, 60, 60));
  dragTo(frame, QPoint(45, 35));  // grab offset 30 from the new left edge
  EXPECT_EQ(frame->boundsRect(), makeRect(15, 15, 75, 65));
  release(frame, QPoint(45, 35));
}

TEST_F(MovableShape, ClicksDoubleClicksAndPopupMenu) {
  // A double-click: the first press and release are a click, the second press
  // reports the double-click and acts as a press, its release is no click.
  const QPoint p = at(30, 25);
  hover(frame, p);
  press(frame, p);
  release(frame, p);
  doubleClickPress(frame, p);
  release(frame, p);
  EXPECT_EQ(log.events, (Events{"StartMoving", "Moving", "Click", "Moved", "StopMoving", "DblClick", "StartMoving",
                                "Moving", "Moved", "StopMoving"}));

  // The right button moves like the left one but is never a click.
  log.events.clear();
  press(frame, p, Qt::RightButton);
  release(frame, p, Qt::RightButton);
  EXPECT_EQ(log.events, (Events{"StartMoving", "Moving", "Moved", "StopMoving"}));

  // A second button during a drag changes nothing; the drag ends with the
  // release of its own button.
  log.events.clear();
  press(frame, p);
  press(frame, p, Qt::RightButton);
  release(frame, p, Qt::RightButton);
  EXPECT_TRUE(frame->moving());
  release(frame, p);
  EXPECT_EQ(log.events, (Events{"StartMoving", "Moving", "Click", "Moved", "StopMoving"}));

  // The menu request: with a popup menu it opens that menu, and where it
  // comes on the press it first ends the drag; without one the request goes
  // on to the parent view.
  view->show();
  QMenu menu;
  menu.addAction(QStringLiteral("Delete Area"));
  frame->setPopUpMenu(&menu);
  log.events.clear();
  press(frame, p, Qt::RightButton);
  const QPoint local = p - frame->pos();
  QContextMenuEvent request(QContextMenuEvent::Mouse, local, frame->mapToGlobal(local));
  QApplication::sendEvent(frame, &request);
  EXPECT_TRUE(request.isAccepted());
  EXPECT_TRUE(menu.isVisible());
  EXPECT_FALSE(frame->moving());
  EXPECT_EQ(log.events, (Events{"StartMoving", "Moving", "Moved", "StopMoving"}));
  release(frame, p, Qt::RightButton);  // reaches the frame after all: nothing more
  EXPECT_EQ(log.events.size(), 4u);
  menu.hide();

  frame->setPopUpMenu(nullptr);
  QContextMenuEvent again(QContextMenuEvent::Mouse, local, frame->mapToGlobal(local));
  again.accept();
  QCoreApplication::sendEvent(frame, &again);
  EXPECT_FALSE(again.isAccepted());
}

TEST_F(MovableShape, AHandlerMayFreeTheFrame) {
  frame->onClick = [&](SelectionFrame* s) {
    log.events.push_back("Click");
    delete s;
  };
  press(frame, at(30, 25));
  QPointer<SelectionFrame> guard(frame);
  release(frame, QPoint(130, 105));
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(log.events, (Events{"StartMoving", "Moving", "Click"}));
  frame = nullptr;
}

TEST_F(MovableShape, BoundsFromInvertedRectanglesAndFromOutside) {
  // An inverted rectangle (a new area drawn up and to the left) keeps its
  // negative size; the widget shows the normalised rectangle.
  frame->setBoundsRect(makeRect(50, 40, 20, 30));
  EXPECT_EQ(frame->bandLeft(), 50);
  EXPECT_EQ(frame->bandWidth(), -30);
  EXPECT_EQ(frame->bandHeight(), -10);
  EXPECT_EQ(frame->boundsRect(), makeRect(50, 40, 20, 30));
  EXPECT_EQ(frame->geometry(), QRect(20, 30, 30, 10));

  // Geometry set on the widget directly becomes the bounds.
  frame->setGeometry(5, 6, 70, 80);
  EXPECT_EQ(frame->boundsRect(), makeRect(5, 6, 75, 86));
  frame->setBandWidth(10);
  frame->setBandTop(0);
  EXPECT_EQ(frame->geometry(), QRect(5, 0, 10, 80));
}

TEST_F(MovableShape, HidingEndsADragAndRestoresTheCursor) {
  view->show();
  hover(frame, at(30, 25));
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  press(frame, at(30, 25));
  dragTo(frame, at(33, 25));
  frame->setVisible(false);
  EXPECT_FALSE(frame->moving());
  EXPECT_EQ(log.events.back(), "StopMoving");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// --- painting ---------------------------------------------------------------

// The perimeter of a w x h rubber band in drawing order: clockwise from (0, 0).
std::vector<QPoint> perimeter(int w, int h) {
  std::vector<QPoint> pts;
  for (int x = 0; x < w - 1; ++x) pts.emplace_back(x, 0);
  for (int y = 0; y < h - 1; ++y) pts.emplace_back(w - 1, y);
  for (int x = w - 1; x > 0; --x) pts.emplace_back(x, h - 1);
  for (int y = h - 1; y > 0; --y) pts.emplace_back(0, y);
  return pts;
}

// The picture with the outline of a band at (left, top) w x h inverted where
// the dash pattern (on, off, on, off...) is on.
QImage expectedRubber(const QImage& picture, int left, int top, int w, int h, const std::vector<int>& pattern) {
  QImage out = picture.copy();
  int k = 0;
  for (const QPoint& pt : perimeter(w, h)) {
    bool on = true;
    if (!pattern.empty()) {
      int total = 0;
      for (int v : pattern) total += v;
      int phase = k % total;
      for (size_t i = 0; i < pattern.size(); ++i) {
        if (phase < pattern[i]) {
          on = i % 2 == 0;
          break;
        }
        phase -= pattern[i];
      }
    }
    ++k;
    if (!on) continue;
    const QPoint p = pt + QPoint(left, top);
    out.setPixel(p, 0xFF000000u | (~rgb(picture, p.x(), p.y()) & 0xFFFFFFu));
  }
  return out;
}

class FramePainting : public ::testing::Test {
 protected:
  void SetUp() override {
    canvas = std::make_unique<Canvas>(randomPicture(64, 48, 7));
    frame = new SelectionFrame(canvas.get());
    frame->setBand(5, 4, 23, 17);
  }
  std::unique_ptr<Canvas> canvas;
  SelectionFrame* frame = nullptr;
};

TEST_F(FramePainting, DashPatternsOfTheCycle) {
  EXPECT_EQ(SelectionFrame::dashPattern(Qt::SolidLine), std::vector<int>{});
  EXPECT_EQ(SelectionFrame::dashPattern(Qt::DotLine), (std::vector<int>{1, 2}));
  EXPECT_EQ(SelectionFrame::dashPattern(Qt::DashDotLine), (std::vector<int>{4, 2, 1, 2}));
  EXPECT_EQ(SelectionFrame::dashPattern(Qt::DashDotDotLine), (std::vector<int>{4, 2, 1, 2, 1, 2}));
}

TEST_F(FramePainting, RubberBandInvertsItsDashedOutlineAndStepsWithTheTimer) {
  // Solid before the first tick, then the cycle; the outline inverts what lies
  // below it and leaves the inside and the gaps untouched.
  const std::vector<std::vector<int>> patterns = {
      {}, {1, 2}, {4, 2, 1, 2}, {1, 2}, {4, 2, 1, 2, 1, 2}, {1, 2}, {4, 2, 1, 2}};
  const int positions[] = {0, 1, 2, 3, 0, 1, 2};
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (i > 0) frame->animationTick();
    EXPECT_EQ(frame->dashPosition(), positions[i]) << "tick " << i;
    const QImage shot = render(*canvas);
    EXPECT_EQ(firstDifference(shot, expectedRubber(canvas->picture(), 5, 4, 23, 17, patterns[i])), "")
        << "tick " << i;
  }
}

TEST_F(FramePainting, TheTimerTicksButDoesNotRepaint) {
  canvas->show();
  // Let the first paints happen.
  QElapsedTimer t;
  t.start();
  while (frame->paintCount() == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_GT(frame->paintCount(), 0);
  QCoreApplication::processEvents();
  const int64_t paints = frame->paintCount();

  // The timer itself steps the cycle (waited for, not timed).
  const int32_t before = frame->dashPosition();
  t.restart();
  while (frame->dashPosition() == before && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(frame->dashPosition(), (before + 1) % 4);
  EXPECT_EQ(frame->penStyle(), frame->dashCycle()[static_cast<size_t>(before)]);

  // However many ticks pass, nothing repaints until someone asks.
  for (int i = 0; i < 9; ++i) frame->animationTick();
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->paintCount(), paints);
  frame->update();
  t.restart();
  while (frame->paintCount() == paints && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_GT(frame->paintCount(), paints);
}

TEST_F(FramePainting, NothingWhileDisabledOrWithTheOutlineHidden) {
  frame->animationTick();
  frame->setEnabled(false);
  EXPECT_EQ(firstDifference(render(*canvas), canvas->picture()), "");
  frame->setEnabled(true);
  EXPECT_NE(firstDifference(render(*canvas), canvas->picture()), "");
  frame->setOutlineShown(false);
  EXPECT_EQ(firstDifference(render(*canvas), canvas->picture()), "");
  frame->setOutlineShown(true);
  EXPECT_NE(firstDifference(render(*canvas), canvas->picture()), "");
}

TEST_F(FramePainting, TinyAndInvertedBands) {
  // One pixel wide: the closed outline passes the column twice, so its inner
  // pixels are inverted twice (unchanged) and only the ends show.
  frame->setBand(10, 10, 1, 5);
  QImage expected = canvas->picture().copy();
  for (QPoint p : {QPoint(10, 10), QPoint(10, 14)}) expected.setPixel(p, 0xFF000000u | ~rgb(canvas->picture(), p.x(), p.y()));
  EXPECT_EQ(firstDifference(render(*canvas), expected), "");

  // An inverted band paints over its normalised rectangle.
  frame->setBoundsRect(makeRect(30, 25, 7, 9));
  EXPECT_EQ(firstDifference(render(*canvas), expectedRubber(canvas->picture(), 7, 9, 23, 16, {})), "");
}

}  // namespace
