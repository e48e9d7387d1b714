#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "common/EventLoopWait.h"
#include "common/QtAppEnvironment.h"
#include "ui/MovablePanel.h"

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(local), w->mapToGlobal(QPointF(local)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Drags from a point of a widget by an offset, as a user would.
void drag(QWidget* w, QPoint from, QPoint by) {
  sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  sendMouse(w, QEvent::MouseMove, from + by, Qt::NoButton, Qt::LeftButton);
  sendMouse(w, QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
}

struct AnchorCase {
  const char* anchors;  // null: no property (left and top)
  QRect expected;       // after growing the panel from 200x150 by 40 x 30
};

TEST(MovablePanel, ChildrenFollowTheirAnchors) {
  const AnchorCase cases[] = {
      {"left,top,right,bottom", QRect(10, 20, 100 + 40, 50 + 30)},
      {"left,top,right", QRect(10, 20, 140, 50)},
      {"left,right,bottom", QRect(10, 20 + 30, 140, 50)},
      {"right,bottom", QRect(10 + 40, 20 + 30, 100, 50)},
      {"left,top", QRect(10, 20, 100, 50)},
      {nullptr, QRect(10, 20, 100, 50)},
  };
  QWidget parent;
  parent.resize(600, 400);
  MovablePanel panel(&parent);
  panel.setGeometry(0, 0, 200, 150);
  std::vector<QWidget*> children;
  for (const AnchorCase& c : cases) {
    auto* child = new QWidget(&panel);
    child->setGeometry(10, 20, 100, 50);
    if (c.anchors) child->setProperty("anchors", QString::fromLatin1(c.anchors));
    children.push_back(child);
  }
  panel.captureAnchors();
  parent.show();
  panel.resize(240, 180);
  ASSERT_TRUE(waitUntil([&] { return children[0]->width() == 140; }));
  for (size_t i = 0; i < children.size(); ++i)
    EXPECT_EQ(children[i]->geometry(), cases[i].expected) << (cases[i].anchors ? cases[i].anchors : "(none)");

  // Back to the design size: back to the design places.
  panel.resize(200, 150);
  ASSERT_TRUE(waitUntil([&] { return children[0]->width() == 100; }));
  for (QWidget* child : children) EXPECT_EQ(child->geometry(), QRect(10, 20, 100, 50));
}

TEST(MovablePanel, TitleDragMovesThePanelInsideItsParent) {
  QWidget parent;
  parent.resize(400, 300);
  MovablePanel panel(&parent);
  panel.setGeometry(50, 40, 150, 160);
  auto* title = new GradientCaption(&panel);
  title->setGeometry(3, 3, 144, 18);
  title->setCaption(QStringLiteral("Source View"));
  EXPECT_EQ(title->panel(), &panel);
  parent.show();

  drag(title, {20, 8}, {30, 25});
  EXPECT_EQ(panel.pos(), QPoint(80, 65));
  // Far beyond the parent's edges: kept inside.
  drag(title, {20, 8}, {1000, 1000});
  EXPECT_EQ(panel.pos(), QPoint(400 - 150, 300 - 160));
  drag(title, {20, 8}, {-1000, -1000});
  EXPECT_EQ(panel.pos(), QPoint(0, 0));

  panel.setMovable(false);
  drag(title, {20, 8}, {30, 25});
  EXPECT_EQ(panel.pos(), QPoint(0, 0));
}

TEST(MovablePanel, EdgeDragSizesDownToTheMinimumSize) {
  QWidget parent;
  parent.resize(600, 500);
  MovablePanel panel(&parent);
  panel.setBorderWidth(3);
  panel.setMinimumSize(128, 148);
  panel.setGeometry(100, 100, 200, 200);
  parent.show();

  // Right edge outwards, bottom edge outwards.
  drag(&panel, {199, 100}, {40, 0});
  EXPECT_EQ(panel.geometry(), QRect(100, 100, 240, 200));
  drag(&panel, {100, 199}, {0, 25});
  EXPECT_EQ(panel.geometry(), QRect(100, 100, 240, 225));
  // The top-left corner inwards, past the minimum: the right and bottom stay put.
  drag(&panel, {1, 1}, {500, 500});
  EXPECT_EQ(panel.geometry(), QRect(100 + 240 - 128, 100 + 225 - 148, 128, 148));
  // Inside the frame nothing is sized.
  const QRect before = panel.geometry();
  drag(&panel, {60, 60}, {20, 20});
  EXPECT_EQ(panel.geometry(), before);
  // Not sizeable: edges do nothing.
  panel.setSizeable(false);
  drag(&panel, {before.width() - 1, 50}, {40, 0});
  EXPECT_EQ(panel.geometry(), before);
}

}  // namespace
