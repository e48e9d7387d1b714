// The frame-level detector: its initial values, the watched rectangle, and
// the upkeep of its reference in each mode.
#include <gtest/gtest.h>

#include <random>

#include "engine/OrvaneError.h"
#include "model/FrameMotion.h"

namespace {

Image solid(int w, int h, Argb c) { return Image(w, h, c); }

Image noise(int w, int h, unsigned seed) {
  Image b(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
  return b;
}

TEST(FrameMotion, StartsFromItsInitialValues) {
  FrameMotion m;
  EXPECT_FALSE(m.enabled());
  EXPECT_EQ(m.referenceInterval(), 0);
  EXPECT_EQ(m.watchRect(), Rect{});
  EXPECT_TRUE(m.reference().empty());
  EXPECT_EQ(m.peakPixels(), 0);
  EXPECT_EQ(m.peakMean(), 0.0f);
  EXPECT_EQ(m.peakVector(), 0.0f);
  EXPECT_EQ(m.frameThreshold(), 100.0f);
  EXPECT_EQ(m.countdown(), 0);
  EXPECT_FALSE(m.takeReference());

  m.setReferenceInterval(3);
  EXPECT_EQ(m.referenceInterval(), 3);
  EXPECT_EQ(m.countdown(), 3);
}

TEST(FrameMotion, WatchRectSetsTheAbsoluteAreaAndResetsThePeaks) {
  struct Case {
    Rect rect;
    int32_t area;
  };
  const Case cases[] = {
      {{10, 20, 110, 70}, 5000},  // 100 x 50
      {{110, 20, 10, 70}, 5000},  // right before left
      {{10, 70, 110, 20}, 5000},  // bottom above top
      {{110, 70, 10, 20}, 5000},  // both
      {{5, 5, 5, 40}, 0},
  };
  for (const Case& c : cases) {
    FrameMotion m;
    m.setWatchRect({0, 0, 64, 48});
    m.setEnabled(true);
    m.setReferenceInterval(1);
    m.measure(noise(64, 48, 1));
    m.measure(noise(64, 48, 2));
    ASSERT_GT(m.peakPixels(), 0);
    ASSERT_GT(m.peakMean(), 0.0f);
    ASSERT_GT(m.peakVector(), 0.0f);

    m.setWatchRect(c.rect);
    EXPECT_EQ(m.watchRect(), c.rect);
    EXPECT_EQ(m.changes().area, c.area);
    EXPECT_EQ(m.peakPixels(), 0);
    EXPECT_EQ(m.peakMean(), 0.0f);
    EXPECT_EQ(m.peakVector(), 0.0f);
    // The copies of the maxima in the change vector stay until a new maximum.
    EXPECT_GT(m.changes().maxChangedPixels, 0);
  }
}

TEST(FrameMotion, LastFrameModeMeasuresNothingFirstThenComparesWithThePreviousFrame) {
  FrameMotion m;
  const Image frame = noise(40, 30, 3);  // the same frame every step
  m.setWatchRect({0, 0, 40, 30});
  m.setEnabled(true);
  m.setReferenceInterval(1);

  m.measure(frame);
  EXPECT_EQ(m.changes().changedPixels, 0);
  EXPECT_EQ(m.changes().histogram[0], 0);  // nothing was measured
  EXPECT_EQ(m.changes().vector, 0.0f);
  EXPECT_EQ(m.reference(), frame);
  EXPECT_EQ(m.countdown(), 1);

  for (int step = 2; step <= 4; ++step) {
    m.measure(frame);
    EXPECT_EQ(m.changes().changedPixels, 0) << step;
    EXPECT_EQ(m.changes().histogram[0], 255) << step;
    EXPECT_EQ(m.changes().spreadCount, 1) << step;
    EXPECT_FLOAT_EQ(m.changes().vector, 1.3882506f) << step;
    EXPECT_FLOAT_EQ(m.peakVector(), 1.3882506f) << step;
    EXPECT_FLOAT_EQ(m.changes().maxVector, 1.3882506f) << step;
  }
}

// A camera frame is borrowed; taking it as the reference shares its pixels.
TEST(FrameMotion, ABorrowedFrameBecomesTheReferenceWithoutACopy) {
  auto pixels = std::make_shared<Image>(noise(40, 30, 9));
  const Image frame = Image::borrowing(std::as_const(*pixels).bits(), 40, 30, pixels);
  FrameMotion m;
  m.setWatchRect({0, 0, 40, 30});
  m.setReferenceInterval(1);
  m.measure(frame);
  EXPECT_EQ(std::as_const(m.reference()).bits(), std::as_const(*pixels).bits());
}

TEST(FrameMotion, ReferenceIsRetakenEveryNFramesAfterMeasuring) {
  FrameMotion m;
  m.setWatchRect({0, 0, 20, 20});
  m.setEnabled(true);
  m.setReferenceInterval(2);
  // Frames 0..5 each 10 levels of grey apart. Reference after each step, by
  // frame number (-1: empty); changed pixels measured.
  const int expectedReference[] = {-1, 1, 1, 3, 3, 5};
  const int expectedChanged[] = {0, 0, 400, 400, 400, 400};
  for (int i = 0; i < 6; ++i) {
    m.measure(solid(20, 20, color32(10 * i, 10 * i, 10 * i)));
    EXPECT_EQ(m.changes().changedPixels, expectedChanged[i]) << "step " << i;
    const int v = 10 * expectedReference[i];
    if (expectedReference[i] < 0) {
      EXPECT_TRUE(m.reference().empty()) << "step " << i;
    } else {
      EXPECT_EQ(m.reference(), solid(20, 20, color32(v, v, v))) << "step " << i;
    }
  }
  EXPECT_EQ(m.peakPixels(), 400);
  EXPECT_EQ(m.changes().maxChangedPixels, 400);
}

TEST(FrameMotion, BackgroundModeTakesANewBackgroundAtTheNextStepEachTimeItIsChosen) {
  FrameMotion m;
  const Image a = solid(20, 20, 0xFF202020u);
  const Image b = solid(20, 20, 0xFF808080u);
  m.setWatchRect({0, 0, 20, 20});
  auto chooseBackgroundMode = [&] {
    m.setEnabled(true);
    m.setReferenceInterval(0);
    m.setTakeReference(true);
  };
  auto stepWith = [&](const Image& frame) {
    m.measure(frame);
    return m.changes().changedPixels;
  };

  chooseBackgroundMode();
  EXPECT_EQ(stepWith(a), 0);  // no background yet: nothing measured, a becomes it
  EXPECT_EQ(m.reference(), a);
  EXPECT_FALSE(m.takeReference());
  EXPECT_EQ(stepWith(b), 400);
  EXPECT_EQ(stepWith(b), 400);  // the background stays a
  EXPECT_EQ(m.reference(), a);

  chooseBackgroundMode();
  EXPECT_EQ(stepWith(b), 400);  // measured against the old background, then b is taken
  EXPECT_EQ(m.reference(), b);
  EXPECT_EQ(stepWith(b), 0);

  chooseBackgroundMode();
  EXPECT_EQ(stepWith(a), 400);  // against b, then a is taken
  EXPECT_EQ(m.reference(), a);
  EXPECT_EQ(stepWith(a), 0);

  // A negative interval keeps the reference whatever comes.
  m.setReferenceInterval(-1);
  EXPECT_EQ(stepWith(b), 400);
  EXPECT_EQ(stepWith(b), 400);
  EXPECT_EQ(m.reference(), a);
}

// A watched rectangle without area divides by zero once both pictures exist.
TEST(FrameMotion, AWatchedRectangleWithoutAreaFailsTheMeasure) {
  FrameMotion m;
  m.setEnabled(true);
  m.setReferenceInterval(0);
  m.measure(solid(32, 32, 0xFF102030u));  // takes the reference
  m.setWatchRect({4, 4, 4, 20});
  EXPECT_THROW(m.measure(solid(32, 32, 0xFF102030u)), OrvaneError);
}

}  // namespace
