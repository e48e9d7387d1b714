/*
 * Checks that ImageView stretches whichever picture it shows (its own bitmap, or an Image handed
 * to it by pointer) over the whole widget with nearest sampling on a black background, and that it
 * turns mouse events into mouseDown, mouseMove, mouseUp and clicked signals in view coordinates.
 * Each test sizes a view, grabs it as a QImage and compares pixels, or sends synthetic mouse
 * events straight to it and records the signals in order.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "common/EventLoopWait.h"
#include "common/QtAppEnvironment.h"
#include "ui/ImageView.h"

namespace {

constexpr Argb kRed = 0xFFFF0000u;
constexpr Argb kGreen = 0xFF00FF00u;
constexpr Argb kBlue = 0xFF0000FFu;
constexpr Argb kWhite = 0xFFFFFFFFu;

// Forces the alpha byte to opaque, so each grabbed pixel compares equal to the opaque Argb
// constants whatever alpha the grab holds.
QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

TEST(ImageView, StretchesThePictureWithNearestSamplingOnBlack) {
  ImageView view;
  view.resize(8, 8);
  // A 4 x 2 picture: each picture pixel becomes a 2 x 4 block of the view.
  view.bitmap().setSize(4, 2);
  const Argb rows[2][4] = {{kRed, kGreen, kBlue, kWhite}, {kWhite, kBlue, kGreen, kRed}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) view.bitmap().setPixel(x, y, rows[y][x]);
  const QImage shot = view.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(8, 8));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // With an 8x8 view over a 4x2 picture the scale is 2 across and 4 down; view pixel (5,6),
      // for example, maps to picture pixel (5/2, 6/4) = (2,1), which is kGreen.
      EXPECT_EQ(at(shot, x, y), rows[y / 4][x / 2]) << "at " << x << "," << y;
    }
  }

  // No picture: the black background only, and an empty picture rectangle.
  ImageView empty;
  empty.resize(5, 3);
  const QImage blank = empty.grab().toImage();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(blank, x, y), 0xFF000000u);
  EXPECT_TRUE(empty.pictureRect().isEmpty());
  // The rectangle covers the whole 8x8 view: the 4x2 picture is stretched to it and not kept at
  // its own aspect ratio.
  EXPECT_EQ(view.pictureRect(), (Rect{0, 0, 8, 8}));
}

// A picture kept elsewhere (the frame pipeline's) is shown without a copy,
// and the view's own picture comes back when it is let go.
TEST(ImageView, ShowsAPictureHandedToItUntilLetGo) {
  ImageView view;
  view.resize(4, 2);
  view.bitmap().setSize(2, 1);
  view.bitmap().clear(kBlue);
  Image kept(2, 1, kRed);
  view.showImage(&kept);
  EXPECT_EQ(&view.shownImage(), &kept);
  // On a 4x2 view over a 2x1 picture, view pixel (3,1) falls in picture pixel (1,0), the one
  // changed below.
  EXPECT_EQ(at(view.grab().toImage(), 3, 1), kRed);
  kept.setPixel(1, 0, kGreen);  // changed where it is kept: the next paint shows it
  EXPECT_EQ(at(view.grab().toImage(), 3, 1), kGreen);
  // Passing null lets the borrowed image go, and the view shows its own bitmap again, still blue.
  view.showImage(nullptr);
  EXPECT_EQ(&view.shownImage(), &view.bitmap());
  EXPECT_EQ(at(view.grab().toImage(), 3, 1), kBlue);
}

TEST(ImageView, ReportsMouseInViewCoordinatesAndClicks) {
  ImageView view;
  view.resize(20, 20);
  QList<QString> seen;
  // Every handler appends to seen as its signal fires, so the final comparison checks the order of
  // the signals as well as their contents.
  QObject::connect(&view, &ImageView::mouseDown, [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    seen << QStringLiteral("down %1 %2,%3").arg(b == Qt::LeftButton ? "L" : "R").arg(x).arg(y);
  });
  QObject::connect(&view, &ImageView::mouseMove, [&](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
    seen << QStringLiteral("move %1,%2").arg(x).arg(y);
  });
  QObject::connect(&view, &ImageView::mouseUp, [&](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    seen << QStringLiteral("up %1,%2").arg(x).arg(y);
  });
  QObject::connect(&view, &ImageView::clicked, [&] { seen << QStringLiteral("click"); });

  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // The global position is mapped from the local one so that the event is consistent; the
    // signals report the local coordinates.
    QMouseEvent e(type, QPointF(p), view.mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
  };
  send(QEvent::MouseButtonPress, {3, 4}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {7, 8}, Qt::NoButton, Qt::LeftButton);
  // A press and a release both inside the 20x20 view give a click after the up, even though the
  // release is not at the press point.
  send(QEvent::MouseButtonRelease, {9, 10}, Qt::LeftButton, Qt::NoButton);
  // A release outside the view is no click.
  send(QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {30, 1}, Qt::LeftButton, Qt::NoButton);
  // A right-button press and release inside the view report down and up but give no click.
  send(QEvent::MouseButtonPress, {2, 2}, Qt::RightButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, {2, 2}, Qt::RightButton, Qt::NoButton);

  EXPECT_EQ(seen, (QList<QString>{"down L 3,4", "move 7,8", "up 9,10", "click", "down L 1,1", "up 30,1",
                                  "down R 2,2", "up 2,2"}));
}

}  // namespace
