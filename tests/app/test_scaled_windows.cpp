// Windows at a scale factor of 2: the offscreen platform's 800 x 800 screen is
// 400 x 400 then, too small for the mirror's settings window (666 x 580). It
// is shrunk to the screen when first shown, and scroll bars reach the rest.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>

#include "common/QtAppEnvironment.h"
#include "mirror/MirrorSettingsWindow.h"
#include "ui/WindowFrame.h"

namespace {

// Before the application object is made (by the test environment, in main).
const bool kScaled = [] {
  qputenv("QT_SCALE_FACTOR", "2");
  return true;
}();

}  // namespace

TEST(ScaledWindows, TheSettingsWindowIsShrunkToTheScreenAndScrolls) {
  ASSERT_TRUE(kScaled);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_LT(area.width(), 666);
  ASSERT_LT(area.height(), 580);

  MirrorSettingsWindow window;
  window.move(30, 40);
  // A control put on a placeholder, as the mirror does before showing it.
  auto* script = new QLabel(QStringLiteral("script"));
  placeOnShape(script, window.scriptShape());
  const QPoint scriptAt = script->pos();
  window.show();
  QCoreApplication::processEvents();

  EXPECT_EQ(window.frameGeometry(), area);
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "still of a fixed size, the screen's";
  QScrollBar* h = window.horizontalScrollBar();
  QScrollBar* v = window.verticalScrollBar();
  ASSERT_TRUE(h->isVisible());
  ASSERT_TRUE(v->isVisible());
  const int viewWidth = window.width() - v->width();
  const int viewHeight = window.height() - h->height();
  EXPECT_EQ(h->maximum(), 666 - viewWidth);
  EXPECT_EQ(v->maximum(), 580 - viewHeight);

  // Scrolled to the far corner, the controls move by the offset, the
  // scroll bars stay where they are and above everything.
  h->setValue(h->maximum());
  v->setValue(v->maximum());
  const QPoint offset(h->maximum(), v->maximum());
  EXPECT_EQ(window.scrollOffset(), offset);
  EXPECT_EQ(script->pos(), scriptAt - offset);
  EXPECT_EQ(window.flipBox()->pos(), QPoint(9, 353) - offset);
  EXPECT_EQ(v->pos(), QPoint(viewWidth, 0));
  // A control placed after scrolling lands on its placeholder as scrolled.
  auto* late = new QLabel(QStringLiteral("late"));
  placeOnShape(late, window.calibrationShape());
  EXPECT_EQ(late->pos(), QPoint(368, 9) - offset);
  QCoreApplication::processEvents();
  const QObjectList& children = window.children();
  EXPECT_GT(children.indexOf(v), children.indexOf(late)) << "the scroll bar is raised above a later control";

  // Made as large as its design again, the bars go and the content is back.
  window.setFixedSize(MirrorSettingsWindow::designSize());
  EXPECT_FALSE(h->isVisible());
  EXPECT_FALSE(v->isVisible());
  EXPECT_EQ(window.scrollOffset(), QPoint(0, 0));
  EXPECT_EQ(script->pos(), scriptAt);
}
