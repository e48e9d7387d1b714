#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "engine/Blend.h"
#include "engine/DrawLayer.h"
#include "workspace/ImageView.h"

namespace {

constexpr TColor32 kRed = 0xFFFF0000u;
constexpr TColor32 kGreen = 0xFF00FF00u;
constexpr TColor32 kBlue = 0xFF0000FFu;
constexpr TColor32 kWhite = 0xFFFFFFFFu;

QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

TEST(ImageView, StretchesThePictureWithNearestSamplingOnBlack) {
  TImgView32 view;
  view.resize(8, 8);
  // A 4 x 2 picture: each picture pixel becomes a 2 x 4 block of the view.
  view.Bitmap().SetSize(4, 2);
  const TColor32 rows[2][4] = {{kRed, kGreen, kBlue, kWhite}, {kWhite, kBlue, kGreen, kRed}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) view.Bitmap().SetPixel(x, y, rows[y][x]);
  const QImage shot = view.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(8, 8));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(At(shot, x, y), rows[y / 4][x / 2]) << "at " << x << "," << y;
    }
  }

  // With no layer to draw, the picture itself is what gets stretched.
  EXPECT_EQ(&view.Composed(), &view.Bitmap());

  // No picture: the black background only, and an empty picture rectangle.
  TImgView32 empty;
  empty.resize(5, 3);
  const QImage blank = empty.grab().toImage();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(At(blank, x, y), 0xFF000000u);
  EXPECT_TRUE(empty.GetBitmapRect().IsEmpty());
  EXPECT_EQ(view.GetBitmapRect(), (TRect{0, 0, 8, 8}));
}

TEST(ImageView, LayersAreDrawnInViewPixelsOverTheStretchedPicture) {
  TImgView32 view;
  view.resize(6, 4);
  // A 3 x 2 picture: each picture pixel is a 2 x 2 block of the view, while
  // layer positions and sizes are view pixels.
  view.Bitmap().SetSize(3, 2);
  view.Bitmap().Clear(0xFF000000u);
  view.Bitmap().SetPixel(2, 0, kGreen);

  auto under = view.AddLayer();
  under->Bitmap.SetSize(3, 2);
  under->Bitmap.Clear(kRed);
  under->Position = TPoint{1, 1};
  auto over = view.AddLayer();
  over->Bitmap.SetSize(2, 2);
  over->Bitmap.Clear(kBlue);
  over->Position = TPoint{3, 2};  // overlaps the red layer's last column
  auto hidden = view.AddLayer();
  hidden->Bitmap.SetSize(6, 4);
  hidden->Bitmap.Clear(kWhite);
  hidden->Visible = false;
  auto clear = view.AddLayer();  // master alpha 0 changes nothing
  clear->Bitmap.SetSize(6, 4);
  clear->Bitmap.Clear(kWhite);
  clear->MasterAlpha = 0;

  // Normal blending at full alpha, as the blend operations define it.
  const TColor32 red = BlendPixel(0, kRed, 0xFF000000u, 255);
  const TColor32 blueOverRed = BlendPixel(0, kBlue, red, 255);
  const TColor32 blue = BlendPixel(0, kBlue, 0xFF000000u, 255);
  const TBitmap32 composed = view.Composed();
  ASSERT_EQ(composed.Width(), 6);
  ASSERT_EQ(composed.Height(), 4);
  EXPECT_EQ(composed.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(composed.Pixel(1, 1), red);
  EXPECT_EQ(composed.Pixel(3, 1), red);
  EXPECT_EQ(composed.Pixel(3, 2), blueOverRed);  // the later layer on top
  EXPECT_EQ(composed.Pixel(4, 3), blue);
  EXPECT_EQ(composed.Pixel(4, 0), kGreen);  // picture pixel (2, 0) stretched
  EXPECT_EQ(composed.Pixel(5, 1), kGreen);
  // The picture itself is never drawn on.
  EXPECT_EQ(view.Bitmap().Width(), 3);
  EXPECT_EQ(view.Bitmap().Pixel(1, 1), 0xFF000000u);
  EXPECT_EQ(view.Bitmap().Pixel(2, 0), kGreen);

  // Rotation, blend mode and master alpha reach DrawLayer as the layer says,
  // over the picture stretched to the view.
  over->Angle = 90.0f;
  over->BlendMode = 12;
  over->MasterAlpha = 100;
  TBitmap32 expected(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) expected.SetPixel(x, y, view.Bitmap().Pixel(x / 2, y / 2));
  DrawLayer(expected, under->Bitmap, 1, 1, 0.0f, 0, 255);
  DrawLayer(expected, over->Bitmap, 3, 2, 90.0f, 12, 100);
  EXPECT_TRUE(view.Composed() == expected);

  // The view shows the composed picture one to one.
  const QImage shot = view.grab().toImage();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(At(shot, x, y), expected.Pixel(x, y) | 0xFF000000u) << x << "," << y;
}

TEST(ImageView, LayersStayUsableForTheirHolderWhenRemoved) {
  TImgView32 view;
  auto layer = view.AddLayer();
  layer->Bitmap.SetSize(2, 2);
  auto other = view.AddLayer();
  EXPECT_EQ(view.LayerCount(), 2);
  EXPECT_TRUE(view.RemoveLayer(other.get()));
  EXPECT_FALSE(view.RemoveLayer(other.get()));
  view.ClearLayers();
  EXPECT_EQ(view.LayerCount(), 0);
  // The holder still owns a valid layer.
  layer->Bitmap.Clear(kGreen);
  EXPECT_EQ(layer->Bitmap.Pixel(1, 1), kGreen);
}

TEST(ImageView, SuspendedUpdatesRepaintOnlyWhenResumed) {
  TImgView32 view;
  view.resize(4, 4);
  view.Bitmap().SetSize(4, 4);
  view.show();
  ASSERT_TRUE(WaitUntil([&] { return view.PaintCount() > 0; }));
  Pump(30);
  const int64_t before = view.PaintCount();

  view.BeginUpdate();
  view.BeginUpdate();
  view.Bitmap().Clear(kRed);
  view.Bitmap().Changed();
  Pump(50);
  EXPECT_EQ(view.PaintCount(), before);
  EXPECT_TRUE(view.ChangedWhileSuspended());
  view.EndUpdate();
  Pump(50);
  EXPECT_EQ(view.PaintCount(), before) << "still suspended once";
  view.EndUpdate();
  EXPECT_TRUE(WaitUntil([&] { return view.PaintCount() > before; }));
  EXPECT_FALSE(view.ChangedWhileSuspended());
  EXPECT_EQ(view.UpdateCount(), 0);
  view.EndUpdate();  // unbalanced: stays at zero
  EXPECT_EQ(view.UpdateCount(), 0);
}

TEST(ImageView, ReportsMouseInViewCoordinatesAndClicks) {
  TImgView32 view;
  view.resize(20, 20);
  QList<QString> seen;
  QObject::connect(&view, &TImgView32::MouseDown, [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    seen << QStringLiteral("down %1 %2,%3").arg(b == Qt::LeftButton ? "L" : "R").arg(x).arg(y);
  });
  QObject::connect(&view, &TImgView32::MouseMove, [&](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
    seen << QStringLiteral("move %1,%2").arg(x).arg(y);
  });
  QObject::connect(&view, &TImgView32::MouseUp, [&](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    seen << QStringLiteral("up %1,%2").arg(x).arg(y);
  });
  QObject::connect(&view, &TImgView32::Clicked, [&] { seen << QStringLiteral("click"); });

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
