// A canvas: the picture of a view and the layers blended over it in view pixels.
#include <gtest/gtest.h>

#include "engine/Blend.h"
#include "engine/DrawLayer.h"
#include "model/Canvas.h"

namespace {

constexpr Argb kRed = 0xFFFF0000u;
constexpr Argb kGreen = 0xFF00FF00u;
constexpr Argb kBlue = 0xFF0000FFu;
constexpr Argb kWhite = 0xFFFFFFFFu;

TEST(Canvas, LayersAreDrawnInViewPixelsOverTheStretchedPicture) {
  Canvas view;
  view.setViewSize(6, 4);
  // A 3 x 2 picture: each picture pixel is a 2 x 2 block of the view, while
  // layer positions and sizes are view pixels.
  view.picture().setSize(3, 2);
  view.picture().clear(0xFF000000u);
  view.picture().setPixel(2, 0, kGreen);

  auto under = view.addLayer();
  under->image.setSize(3, 2);
  under->image.clear(kRed);
  under->position = Point{1, 1};
  auto over = view.addLayer();
  over->image.setSize(2, 2);
  over->image.clear(kBlue);
  over->position = Point{3, 2};  // overlaps the red layer's last column
  auto hidden = view.addLayer();
  hidden->image.setSize(6, 4);
  hidden->image.clear(kWhite);
  hidden->visible = false;
  auto clear = view.addLayer();  // opacity 0 changes nothing
  clear->image.setSize(6, 4);
  clear->image.clear(kWhite);
  clear->opacity = 0;

  // Normal blending at full alpha, as the blend operations define it.
  const Argb red = blendPixel(0, kRed, 0xFF000000u, 255);
  const Argb blueOverRed = blendPixel(0, kBlue, red, 255);
  const Argb blue = blendPixel(0, kBlue, 0xFF000000u, 255);
  Image buffer;
  const Image composed = view.compose(buffer, kOpaqueBlack);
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
  EXPECT_EQ(view.picture().width(), 3);
  EXPECT_EQ(view.picture().pixel(1, 1), 0xFF000000u);
  EXPECT_EQ(view.picture().pixel(2, 0), kGreen);

  // Rotation, blend mode and opacity reach DrawLayer as the layer says,
  // over the picture stretched to the view.
  over->angle = 90.0f;
  over->blendMode = 12;
  over->opacity = 100;
  Image expected(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) expected.setPixel(x, y, view.picture().pixel(x / 2, y / 2));
  drawLayer(expected, under->image, 1, 1, 0.0f, 0, 255);
  drawLayer(expected, over->image, 3, 2, 90.0f, 12, 100);
  EXPECT_TRUE(view.compose(buffer, kOpaqueBlack) == expected);
  EXPECT_EQ(&view.compose(buffer, kOpaqueBlack), &buffer);

  // With no layer that draws, the picture itself, for the view to stretch;
  // without a picture, the layers over the background.
  for (const auto& layer : {under, over}) layer->visible = false;
  EXPECT_EQ(&view.compose(buffer, kOpaqueBlack), &view.picture());
  under->visible = true;
  view.picture().setSize(0, 0);
  const Image& overBackground = view.compose(buffer, 0xFF000010u);
  EXPECT_EQ(overBackground.pixel(0, 0), 0xFF000010u);
  EXPECT_EQ(overBackground.pixel(1, 1), red);
}

TEST(Canvas, LayersStayUsableForTheirHolderWhenRemovedAndChangesAreTold) {
  Canvas view;
  int changes = 0;
  view.onChange = [&] { ++changes; };
  auto layer = view.addLayer();
  layer->image.setSize(2, 2);
  auto other = view.addLayer();
  EXPECT_EQ(view.layerCount(), 2);
  EXPECT_TRUE(view.hasLayer(other.get()));
  EXPECT_TRUE(view.removeLayer(other.get()));
  EXPECT_FALSE(view.removeLayer(other.get()));
  EXPECT_FALSE(view.hasLayer(other.get()));
  view.clearLayers();
  EXPECT_EQ(view.layerCount(), 0);
  EXPECT_EQ(changes, 4);
  // The holder still owns a valid layer.
  layer->image.clear(kGreen);
  EXPECT_EQ(layer->image.pixel(1, 1), kGreen);
}

// A view that follows the canvas gives its size as it is now.
TEST(Canvas, TheViewSizeIsTheLiveSizeOfAFollowingView) {
  Canvas view;
  view.setViewSize(10, 5);
  EXPECT_TRUE(view.hasView());
  Point live{0, 0};
  view.followViewSize([&] { return live; });
  EXPECT_FALSE(view.hasView());
  live = Point{30, 20};
  EXPECT_EQ(view.viewWidth(), 30);
  EXPECT_EQ(view.viewHeight(), 20);
}

}  // namespace
