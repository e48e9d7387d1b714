// Keeping windows on their screen: the rule on rectangles, and the helper on
// real windows on the offscreen platform's screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include "common/QtAppEnvironment.h"
#include "ui/ScreenFit.h"

TEST(ScreenFit, FitFrameShrinksAndMovesOnlyWhatDoesNotFit) {
  const QRect screen(0, 0, 1280, 1024);
  const QRect belowPanel(0, 30, 1280, 994);  // an available area below a top panel
  const QRect secondScreen(1280, 0, 1920, 1080);
  const struct {
    const char* what;
    QRect frame, available;
    QSize minimum;
    QRect expected;
  } cases[] = {
      {"fits: untouched", {100, 100, 666, 580}, screen, {}, {100, 100, 666, 580}},
      {"fits but partly outside: a chosen place, untouched", {900, 700, 666, 580}, screen, {}, {900, 700, 666, 580}},
      {"the settings window at scale 2", {0, 0, 1332, 1160}, screen, {}, {0, 0, 1280, 1024}},
      {"too tall only: height cut, moved up", {200, 300, 600, 1100}, screen, {}, {200, 0, 600, 1024}},
      {"too wide only, far right: moved left", {900, 10, 1400, 500}, screen, {}, {0, 10, 1280, 500}},
      {"too tall, moved below the panel", {40, 0, 600, 1000}, belowPanel, {}, {40, 30, 600, 994}},
      {"too tall and off to the right: pulled in", {1100, 0, 600, 1100}, screen, {}, {680, 0, 600, 1024}},
      {"minimum larger than the screen: top-left kept inside",
       {300, 300, 1400, 1100}, screen, {1300, 200}, {0, 0, 1300, 1024}},
      {"a second screen at an offset", {1500, -50, 800, 1200}, secondScreen, {}, {1500, 0, 800, 1080}},
      {"no area known: untouched", {0, 0, 5000, 5000}, QRect(), {}, {0, 0, 5000, 5000}},
  };
  for (const auto& c : cases) EXPECT_EQ(fitFrame(c.frame, c.available, c.minimum), c.expected) << c.what;
}

TEST(ScreenFit, WindowsLargerThanTheScreenAreShrunkAndPlacedOnIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_GE(area.width(), 400);
  ASSERT_GE(area.height(), 400);
  const QPoint corner = area.topLeft();

  QWidget big;
  big.setGeometry(QRect(corner + QPoint(50, 40), area.size() + QSize(200, 100)));
  EXPECT_TRUE(fitToScreen(&big));
  EXPECT_EQ(big.geometry(), area) << "no frame is known before the window shows";
  // Shown, its frame counts too (the offscreen platform draws a thin one).
  big.show();
  fitToScreen(&big);
  EXPECT_EQ(big.frameGeometry(), area);
  EXPECT_FALSE(fitToScreen(&big)) << "a fitting window is left alone";

  // A window that cannot get narrower keeps its minimum width, at the left edge.
  QWidget wide;
  wide.setMinimumSize(area.width() + 100, 100);
  wide.setGeometry(QRect(corner + QPoint(100, 50), QSize(area.width() + 100, 200)));
  EXPECT_TRUE(fitToScreen(&wide));
  EXPECT_EQ(wide.geometry(), QRect(corner + QPoint(0, 50), QSize(area.width() + 100, 200)));

  // Partly outside, but small enough: the place stays.
  QWidget placed;
  const QRect partly(area.bottomRight() - QPoint(100, 100), QSize(300, 200));
  placed.setGeometry(partly);
  EXPECT_FALSE(fitToScreen(&placed));
  EXPECT_EQ(placed.geometry(), partly);

  // Child widgets are no windows: nothing to do.
  QWidget child(&placed);
  child.setGeometry(0, 0, 2000, 2000);
  EXPECT_FALSE(fitToScreen(&child));
  EXPECT_EQ(child.size(), QSize(2000, 2000));
}

namespace {

// Sets its size when shown, as a window restoring its stored size does.
class RestoringWindow : public QWidget {
 public:
  QSize stored;

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    resize(stored);
  }
};

}  // namespace

TEST(ScreenFit, KeptOnScreenAfterItsOwnShowingAndWithItsFrame) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

  RestoringWindow restoring;
  restoring.stored = area.size() + QSize(300, 300);
  restoring.move(area.topLeft() + QPoint(20, 20));
  keepOnScreen(&restoring);
  restoring.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(restoring.frameGeometry(), area);

  // A window of fixed size is fixed at the smaller size.
  QWidget fixed;
  fixed.setFixedSize(area.width() + 50, 200);
  keepOnScreen(&fixed);
  fixed.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(fixed.frameGeometry().width(), area.width());
  EXPECT_EQ(fixed.minimumSize(), fixed.maximumSize());
  EXPECT_EQ(fixed.height(), 200);

  // Later showings and sizes are the user's.
  fixed.hide();
  fixed.setFixedSize(area.width() + 50, 200);
  fixed.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(fixed.width(), area.width() + 50);
}
