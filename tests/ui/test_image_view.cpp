#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "common/EventLoopWait.h"
#include "common/QtAppEnvironment.h"
#include "engine/Blend.h"
#include "engine/DrawLayer.h"
#include "ui/ImageView.h"

namespace {

constexpr Argb kRed = 0xFFFF0000u;
constexpr Argb kGreen = 0xFF00FF00u;
constexpr Argb kBlue = 0xFF0000FFu;
constexpr Argb kWhite = 0xFFFFFFFFu;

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
      EXPECT_EQ(at(shot, x, y), rows[y / 4][x / 2]) << "at " << x << "," << y;
    }
  }

  // With no layer to draw, the picture itself is what gets stretched.
  EXPECT_EQ(&view.composed(), &view.bitmap());

  // No picture: the black background only, and an empty picture rectangle.
  ImageView empty;
  empty.resize(5, 3);
  const QImage blank = empty.grab().toImage();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(blank, x, y), 0xFF000000u);
  EXPECT_TRUE(empty.getBitmapRect().isEmpty());
  EXPECT_EQ(view.getBitmapRect(), (Rect{0, 0, 8, 8}));
}

TEST(ImageView, LayersAreDrawnInViewPixelsOverTheStretchedPicture) {
  ImageView view;
  view.resize(6, 4);
  // A 3 x 2 picture: each picture pixel is a 2 x 2 block of the view, while
  // layer positions and sizes are view pixels.
  view.bitmap().setSize(3, 2);
  view.bitmap().clear(0xFF000000u);
  view.bitmap().setPixel(2, 0, kGreen);

  auto under = view.addLayer();
  under->bitmap.setSize(3, 2);
  under->bitmap.clear(kRed);
  under->position = Point{1, 1};
  auto over = view.addLayer();
  over->bitmap.setSize(2, 2);
  over->bitmap.clear(kBlue);
  over->position = Point{3, 2};  // overlaps the red layer's last column
  auto hidden = view.addLayer();
  hidden->bitmap.setSize(6, 4);
  hidden->bitmap.clear(kWhite);
  hidden->visible = false;
  auto clear = view.addLayer();  // master alpha 0 changes nothing
  clear->bitmap.setSize(6, 4);
  clear->bitmap.clear(kWhite);
  clear->masterAlpha = 0;

  // Normal blending at full alpha, as the blend operations define it.
  const Argb red = blendPixel(0, kRed, 0xFF000000u, 255);
  const Argb blueOverRed = blendPixel(0, kBlue, red, 255);
  const Argb blue = blendPixel(0, kBlue, 0xFF000000u, 255);
  const Image composed = view.composed();
  ASSERT_EQ(composed.width(), 6);
  ASSERT_EQ(composed.height(), 4);
  EXPECT_EQ(composed.pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(composed.pixel(1, 1), red);
  EXPECT_EQ(composed.pixel(3, 1), red);
  EXPECT_EQ(composed.pixel(3, 2), blueOverRed);  // the later layer on top
  EXPECT_EQ(composed.pixel(4, 3), blue);
  EXPECT_EQ(composed.pixel(4, 0), kGreen);  // picture pixel (2, 0) stretched
  EXPECT_EQ(composed.pixel(5, 1), kGreen);
  // The picture itself is never drawn on.
  EXPECT_EQ(view.bitmap().width(), 3);
  EXPECT_EQ(view.bitmap().pixel(1, 1), 0xFF000000u);
  EXPECT_EQ(view.bitmap().pixel(2, 0), kGreen);

  // Rotation, blend mode and master alpha reach DrawLayer as the layer says,
  // over the picture stretched to the view.
  over->angle = 90.0f;
  over->blendMode = 12;
  over->masterAlpha = 100;
  Image expected(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) expected.setPixel(x, y, view.bitmap().pixel(x / 2, y / 2));
  drawLayer(expected, under->bitmap, 1, 1, 0.0f, 0, 255);
  drawLayer(expected, over->bitmap, 3, 2, 90.0f, 12, 100);
  EXPECT_TRUE(view.composed() == expected);

  // The view shows the composed picture one to one.
  const QImage shot = view.grab().toImage();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(at(shot, x, y), expected.pixel(x, y) | 0xFF000000u) << x << "," << y;
}

TEST(ImageView, LayersStayUsableForTheirHolderWhenRemoved) {
  ImageView view;
  auto layer = view.addLayer();
  layer->bitmap.setSize(2, 2);
  auto other = view.addLayer();
  EXPECT_EQ(view.layerCount(), 2);
  EXPECT_TRUE(view.removeLayer(other.get()));
  EXPECT_FALSE(view.removeLayer(other.get()));
  view.clearLayers();
  EXPECT_EQ(view.layerCount(), 0);
  // The holder still owns a valid layer.
  layer->bitmap.clear(kGreen);
  EXPECT_EQ(layer->bitmap.pixel(1, 1), kGreen);
}

TEST(ImageView, SuspendedUpdatesRepaintOnlyWhenResumed) {
  ImageView view;
  view.resize(4, 4);
  view.bitmap().setSize(4, 4);
  view.show();
  ASSERT_TRUE(waitUntil([&] { return view.paintCount() > 0; }));
  pump(30);
  const int64_t before = view.paintCount();

  view.beginUpdate();
  view.beginUpdate();
  view.bitmap().clear(kRed);
  view.bitmap().changed();
  pump(50);
  EXPECT_EQ(view.paintCount(), before);
  EXPECT_TRUE(view.changedWhileSuspended());
  view.endUpdate();
  pump(50);
  EXPECT_EQ(view.paintCount(), before) << "still suspended once";
  view.endUpdate();
  EXPECT_TRUE(waitUntil([&] { return view.paintCount() > before; }));
  EXPECT_FALSE(view.changedWhileSuspended());
  EXPECT_EQ(view.updateCount(), 0);
  view.endUpdate();  // unbalanced: stays at zero
  EXPECT_EQ(view.updateCount(), 0);
}

TEST(ImageView, ReportsMouseInViewCoordinatesAndClicks) {
  ImageView view;
  view.resize(20, 20);
  QList<QString> seen;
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
    QMouseEvent e(type, QPointF(p), view.mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
  };
  send(QEvent::MouseButtonPress, {3, 4}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {7, 8}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {9, 10}, Qt::LeftButton, Qt::NoButton);
  // A release outside the view is no click.
  send(QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {30, 1}, Qt::LeftButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, {2, 2}, Qt::RightButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, {2, 2}, Qt::RightButton, Qt::NoButton);

  EXPECT_EQ(seen, (QList<QString>{"down L 3,4", "move 7,8", "up 9,10", "click", "down L 1,1", "up 30,1",
                                  "down R 2,2", "up 2,2"}));
}

}  // namespace
