// The shape pictures of a new mask and the undo history of mask edits.
#include <gtest/gtest.h>

#include "engine/Brushes.h"
#include "engine/Filters.h"
#include "engine/MaskHistory.h"
#include "engine/MaskShapes.h"

namespace {

constexpr Argb kBlack = 0xFF000000u;

int countOf(const Image& picture, Argb value) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) n += picture.pixel(x, y) == value;
  return n;
}

}  // namespace

TEST(MaskShapes, ShapesFillTheirPartWithTheLevelInsideTheMargin) {
  const Argb grey = color32(200, 200, 200);
  struct Case {
    MaskShape shape;
    int margin;
    int inside;  // pixels of the level
    Point in, out;
  };
  // 100 x 100 with a 10 % margin: 5 pixels free on each side, 90 x 90 inside.
  const Case cases[] = {
      {MaskShape::Black, 10, 0, {-1, -1}, {50, 50}},
      {MaskShape::WhiteRectangle, 10, 90 * 90, {5, 5}, {4, 50}},
      {MaskShape::WhiteRectangle, 0, 100 * 100, {0, 99}, {-1, -1}},
      {MaskShape::HalfHorizontal, 10, 90 * 45, {50, 49}, {50, 50}},
      {MaskShape::HalfVertical, 10, 45 * 90, {49, 50}, {50, 50}},
      {MaskShape::WhiteRectangle, 100, 0, {-1, -1}, {50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.shape) << " margin " << c.margin);
    const Image p = drawMaskShape(100, c.shape, c.margin, 200);
    ASSERT_EQ(p.width(), 100);
    EXPECT_EQ(countOf(p, grey), c.inside);
    EXPECT_EQ(countOf(p, grey) + countOf(p, kBlack), 100 * 100);
    if (c.in.x >= 0) EXPECT_EQ(p.pixel(c.in.x, c.in.y), grey);
    if (c.out.x >= 0) EXPECT_EQ(p.pixel(c.out.x, c.out.y), kBlack);
  }
  // The ellipse: about pi/4 of its box, centred, the corners black.
  const Image e = drawMaskShape(127, MaskShape::WhiteEllipse, 2, 255);
  const int white = countOf(e, color32(255, 255, 255));
  // A margin of 2 % of 127 leaves 1 pixel on each side: a 125 x 125 box.
  EXPECT_NEAR(white, 3.14159 / 4 * 125 * 125, 200);
  EXPECT_EQ(e.pixel(63, 63), color32(255, 255, 255));
  EXPECT_EQ(e.pixel(10, 10), kBlack);
}

TEST(MaskHistory, UndoAndRedoWalkBackAndForthThroughEveryStep) {
  Image picture(48, 48, kBlack);
  makeInitialMask(picture, 48, 48);
  MaskHistory history;
  std::vector<Image> states{picture};
  const Image brush = makeBrush(1, false);
  // 25 strokes, then a whole-picture command and a change of size.
  for (int i = 0; i < 25; ++i) {
    const Image before = picture;
    stampBrush(picture, brush, Point{i * 2 - 10, i});
    history.record(before, picture);
    states.push_back(picture);
  }
  {
    const Image before = picture;
    invertColors(picture);
    history.record(before, picture);
    states.push_back(picture);
  }
  {
    const Image before = picture;
    picture = Image(31, 31, color32(10, 20, 30));
    history.record(before, picture);
    states.push_back(picture);
  }
  ASSERT_EQ(history.stepCount(), 27u);
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(history.undo(picture));
    ASSERT_EQ(picture, states[i - 1]) << "after undoing step " << i;
  }
  EXPECT_FALSE(history.canUndo());
  EXPECT_FALSE(history.undo(picture));
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(history.redo(picture));
    ASSERT_EQ(picture, states[i]);
  }
  EXPECT_FALSE(history.redo(picture));

  // A new edit after undoing drops what could have been redone.
  history.undo(picture);
  history.undo(picture);
  const Image before = picture;
  invertColors(picture);
  history.record(before, picture);
  EXPECT_FALSE(history.canRedo());
  ASSERT_TRUE(history.undo(picture));
  EXPECT_EQ(picture, before);

  // An edit that changed nothing is no step.
  const size_t steps = history.stepCount();
  history.record(picture, picture);
  EXPECT_EQ(history.stepCount(), steps);
}

TEST(MaskHistory, StrokesCostTheirRegionAndOldStepsGoFirst) {
  Image picture(1000, 1000, kBlack);
  MaskHistory history(30, size_t{8} << 20);
  const Image brush = makeBrush(0, false);
  Image before = picture;
  stampBrush(picture, brush, Point{500, 500});
  history.record(before, picture);
  // Only the 16 x 16 the brush touched, before and after.
  EXPECT_EQ(history.bytes(), 2u * 16 * 16 * 4);

  // Whole-picture steps of 8 MB: the budget keeps only the newest.
  for (int i = 0; i < 3; ++i) {
    before = picture;
    invertColors(picture);
    history.record(before, picture);
  }
  EXPECT_EQ(history.stepCount(), 1u);
  EXPECT_TRUE(history.undo(picture));
  EXPECT_FALSE(history.canUndo());

  // The step count limit.
  MaskHistory few(20);
  Image small(8, 8, kBlack);
  for (int i = 0; i < 25; ++i) {
    before = small;
    small.setPixel(i % 8, i / 8, color32(255, 255, 255));
    few.record(before, small);
  }
  EXPECT_EQ(few.stepCount(), 20u);
  int undone = 0;
  while (few.undo(small)) ++undone;
  EXPECT_EQ(undone, 20);
  EXPECT_EQ(small.pixel(4, 0), color32(255, 255, 255)) << "the five oldest steps stay done";
  EXPECT_EQ(small.pixel(5, 0), kBlack);
}
