/*
 * Checks three measures of change inside a rectangle against referenceMeasure, a plain
 * point-by-point version. Each point's intensity difference goes into one of 256 bins that stop at
 * 255, while changedPixels counts every point above the threshold; spreadCount, spread, mean and
 * vector follow from the bins. measureChanges reads a background of the rectangle's size and
 * halves the vector. measureFrameChanges reads a whole or cropped reference at full vector.
 * measureChangesAgainstFrame reads a whole last frame with the halved vector.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "engine/OrvaneError.h"
#include "engine/MotionMeasure.h"

namespace {

// Equal channels make the intensity g itself: (61 + 174 + 21)·g >> 8 = g.
Argb grey(int g) { return color32(static_cast<uint32_t>(g), static_cast<uint32_t>(g), static_cast<uint32_t>(g)); }

// A vector whose every field holds a value no measurement produces, to see
// which fields a call writes.
ChangeVector sentinel() {
  ChangeVector v;
  v.changedPixels = -11;
  v.amount = -12.5f;
  v.maxChangedPixels = 13;
  v.mean = -14.5f;
  v.maxMean = 15.5f;
  v.area = -16;
  v.threshold = 17.5f;
  v.vector = -18.5f;
  v.maxVector = 19.5f;
  v.spreadCount = -20;
  v.spread = -21.5f;
  // A count of -7 in every bin, which no measure can leave, since bins count up from 0.
  v.histogram.fill(-7);
  return v;
}

// Fields that referenceMeasure never writes, such as maxVector, must match as well, so a measure
// that wrote them would show up here.
void expectSame(const ChangeVector& a, const ChangeVector& b) {
  EXPECT_EQ(a.changedPixels, b.changedPixels);
  EXPECT_EQ(a.amount, b.amount);
  EXPECT_EQ(a.maxChangedPixels, b.maxChangedPixels);
  EXPECT_EQ(a.mean, b.mean);
  EXPECT_EQ(a.maxMean, b.maxMean);
  EXPECT_EQ(a.area, b.area);
  EXPECT_EQ(a.threshold, b.threshold);
  EXPECT_EQ(a.vector, b.vector);
  EXPECT_EQ(a.maxVector, b.maxVector);
  EXPECT_EQ(a.spreadCount, b.spreadCount);
  EXPECT_EQ(a.spread, b.spread);
  EXPECT_EQ(a.histogram, b.histogram);
}

// The measurement written out step by step, one point and one bin at a time.
void referenceMeasure(const Image& cur, const Image& ref, const Rect& r, int threshold, bool relative,
                      bool halve, ChangeVector& v) {
  v.changedPixels = 0;
  v.histogram.fill(0);
  // Width times height in 64 bits, taken absolute and capped at INT32_MAX. A rectangle from 4 to 1
  // across and 1 to 3 down has area |-3·2| = 6.
  const int64_t area = std::llabs((static_cast<int64_t>(r.right) - r.left) * (static_cast<int64_t>(r.bottom) - r.top));
  v.area = static_cast<int32_t>(std::min<int64_t>(area, INT32_MAX));
  for (int64_t y = r.top; y < r.bottom; ++y)
    for (int64_t x = r.left; x < r.right; ++x) {
      // A point outside the current picture is skipped, though the area still counts it.
      if (!cur.contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) continue;
      const int c = intensity(cur.pixel(static_cast<int32_t>(x), static_cast<int32_t>(y)));
      // A relative read treats the reference as a cut-out whose (0, 0) is the rectangle's corner.
      const int rr = relative ? intensity(ref.pixel(static_cast<int32_t>(x - r.left), static_cast<int32_t>(y - r.top)))
                              : intensity(ref.pixel(static_cast<int32_t>(x), static_cast<int32_t>(y)));
      const int d = std::abs(c - rr);
      if (d > threshold) ++v.changedPixels;
      // A bin stops at 255, but changedPixels keeps counting.
      if (v.histogram[d] < 255) ++v.histogram[d];
    }
  // A percentage of the area: 400 changed points of 400 gives 100.
  v.amount = static_cast<float>(static_cast<double>(v.changedPixels) / v.area * 100);
  v.spreadCount = 0;
  float sum = 0;
  for (int k = 0; k < 256; ++k) {
    if (v.histogram[k] > 0) ++v.spreadCount;
    sum += static_cast<float>(v.histogram[k]);
  }
  // The sum of the bins is divided by the 256 bins, not by the points. One full bin gives 255 /
  // 256 = 0.99609375.
  v.mean = sum / 256;
  // One used bin gives 1/255 ≈ 0.0039216; all 256 bins give 256/255, which is above 1.
  v.spread = static_cast<float>(v.spreadCount / 255.0);
  const double vec = static_cast<double>(v.spread) * 100 + v.mean;
  // With one full bin the sum is 0.39216 + 0.99609 = 1.38825, halved to 0.69413.
  v.vector = static_cast<float>(halve ? vec / 2 : vec);
}

// Reads b at each point of r into an image of r's size.
Image crop(const Image& b, const Rect& r) {
  Image out(r.width(), r.height());
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) out.setPixel(x, y, b.pixel(x + r.left, y + r.top));
  return out;
}

// Pictures whose differences cluster on a few levels, so that some bins
// saturate and others do not.
Image randomPicture(std::mt19937& rng, int w, int h) {
  Image b(w, h);
  // Every pixel is an independent uniform 32-bit draw, alpha included.
  std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFFu);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel(x, y, any(rng));
  return b;
}

// Each colour channel moves by its own uniform step in [-spread, spread], clamped to 0..255, and
// alpha is kept. A spread of 0 returns an equal copy.
Image jitter(std::mt19937& rng, const Image& b, int spread) {
  Image out = b;
  std::uniform_int_distribution<int> noise(-spread, spread);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const Argb p = b.pixel(x, y);
      auto ch = [&](uint32_t c) { return static_cast<uint32_t>(std::clamp(static_cast<int>(c) + noise(rng), 0, 255)); };
      out.setPixel(x, y, color32(ch(redOf(p)), ch(greenOf(p)), ch(blueOf(p)), alphaOf(p)));
    }
  return out;
}

// The measures of a picture pair whose differences all fall in one saturated bin, at full and at
// half vector.
const float kOneLevelSpread = static_cast<float>(1.0 / 255.0);
const float kOneLevelVectorHalf = static_cast<float>((static_cast<double>(kOneLevelSpread) * 100 + 0.99609375) / 2);
const float kOneLevelVector = static_cast<float>(static_cast<double>(kOneLevelSpread) * 100 + 0.99609375);

}  // namespace

// Uniform pictures: identical, or every point brighter by the same amount.
// Vector sees only the histogram, so both give the same motion measure.
TEST(MotionMeasure, UniformDifferencesGiveOneSaturatedBin) {
  struct Case {
    int curGrey, refGrey, w, h;
    int level;        // the one used bin
    int changed;      // expected ChangedPixels with threshold 2
    float amount;
  };
  // 17 x 15 is exactly 255 points, which fills bin 10 to the brim. The 300 points of the last case
  // fill bin 255 and still all count as changed.
  const Case cases[] = {
      {100, 100, 20, 20, 0, 0, 0.0f},       // identical, 400 points
      {110, 100, 20, 20, 10, 400, 100.0f},  // 10 levels brighter
      {90, 100, 17, 15, 10, 255, 100.0f},   // 10 levels darker, exactly 255 points
      {0, 255, 300, 1, 255, 300, 100.0f},   // the largest level
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.curGrey << " vs " << c.refGrey);
    const Image cur(c.w, c.h, grey(c.curGrey));
    const Image ref(c.w, c.h, grey(c.refGrey));
    const Rect rect = makeRect(0, 0, c.w, c.h);
    ChangeVector area, frame;
    measureChanges(cur, ref, 2, area, rect);
    // The same pair through both entry points must give identical counts. Only the vector differs,
    // and it is halved for the area.
    measureFrameChanges(cur, ref, rect, frame, 2, false);
    for (const ChangeVector* v : {&area, &frame}) {
      EXPECT_EQ(v->changedPixels, c.changed);
      EXPECT_EQ(v->amount, c.amount);
      EXPECT_EQ(v->area, c.w * c.h);
      for (int k = 0; k < 256; ++k) EXPECT_EQ(v->histogram[k], k == c.level ? 255 : 0) << k;
      EXPECT_EQ(v->spreadCount, 1);
      EXPECT_EQ(v->spread, kOneLevelSpread);
      EXPECT_NEAR(v->spread, 0.0039216, 1e-7);
      EXPECT_EQ(v->mean, 0.99609375f);
    }
    EXPECT_EQ(area.vector, kOneLevelVectorHalf);
    EXPECT_NEAR(area.vector, 0.6941253, 1e-7);
    EXPECT_EQ(frame.vector, kOneLevelVector);
    EXPECT_NEAR(frame.vector, 1.3882506, 1e-7);
  }
}

TEST(MotionMeasure, AllLevelsSaturatedGiveTheLargestMeasures) {
  // Column k differs by k levels; 255 rows give each level 255 points.
  Image cur(256, 255), ref(256, 255, grey(0));
  for (int y = 0; y < 255; ++y)
    for (int k = 0; k < 256; ++k) cur.setPixel(k, y, grey(k));
  const Rect rect = cur.boundsRect();
  ChangeVector area, frame;
  measureChanges(cur, ref, 2, area, rect);
  // The reference here is the rectangle's size, with the corner at (0, 0), so the cropped reading
  // agrees with the whole one.
  measureFrameChanges(cur, ref, rect, frame, 2, true);
  const float spread = static_cast<float>(256.0 / 255.0);
  for (const ChangeVector* v : {&area, &frame}) {
    EXPECT_EQ(v->spreadCount, 256);
    EXPECT_EQ(v->mean, 255.0f);
    EXPECT_EQ(v->spread, spread);
    // With threshold 2, levels 3 to 255 count: 253 columns of 255 rows.
    EXPECT_EQ(v->changedPixels, 253 * 255);
    // 253·255 of 256·255 points, about 98.83 percent.
    EXPECT_EQ(v->amount, static_cast<float>(253.0 * 255 / (256.0 * 255) * 100));
    for (int k = 0; k < 256; ++k) EXPECT_EQ(v->histogram[k], 255) << k;
  }
  EXPECT_EQ(area.vector, static_cast<float>((static_cast<double>(spread) * 100 + 255) / 2));
  EXPECT_NEAR(area.vector, 177.69608, 1e-4);
  EXPECT_EQ(frame.vector, static_cast<float>(static_cast<double>(spread) * 100 + 255));
  EXPECT_NEAR(frame.vector, 355.39215, 1e-4);
}

// One point per case: which level it lands on and whether it counts as changed.
TEST(MotionMeasure, LevelAndThresholdOfSinglePoints) {
  struct Case {
    Argb cur, ref;
    int threshold;
    int level;
    bool changed;
  };
  const Case cases[] = {
      {grey(102), grey(100), 2, 2, false},  // exactly the threshold: not changed
      {grey(103), grey(100), 2, 3, true},
      {grey(97), grey(100), 2, 3, true},    // darker counts the same
      {grey(100), grey(100), -1, 0, true},  // a negative threshold counts every point
      {grey(0), grey(255), 255, 255, false},
      {grey(0), grey(255), 254, 255, true},
      {0xFFFF0000u, kOpaqueBlack, 2, 60, true},    // pure red: 61 * 255 >> 8
      {0xFF00FF00u, kOpaqueBlack, 2, 173, true},   // pure green: 174 * 255 >> 8
      {0xFF0000FFu, kOpaqueBlack, 2, 20, true},    // pure blue: 21 * 255 >> 8
      {0x00FFFFFFu, kOpaqueBlack, 2, 255, true},   // alpha plays no part
      {0xFF102030u, 0x7F000000u, 2, 29, true},  // (61*16 + 174*32 + 21*48) >> 8
      {0xFFFF00FFu, 0xFF00FF00u, 2, 92, true},  // |81 - 173|
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cur << " vs " << c.ref << std::dec << " thr " << c.threshold);
    const Image cur(1, 1, c.cur), ref(1, 1, c.ref);
    ChangeVector v;
    measureChanges(cur, ref, c.threshold, v, makeRect(0, 0, 1, 1));
    // The single point fills one bin, so spreadCount is 1 and the mean 1/256 whatever its level.
    EXPECT_EQ(v.histogram[c.level], 1);
    EXPECT_EQ(v.changedPixels, c.changed ? 1 : 0);
    EXPECT_EQ(v.amount, c.changed ? 100.0f : 0.0f);
    EXPECT_EQ(v.spreadCount, 1);
    EXPECT_EQ(v.mean, 1.0f / 256);
  }
}

TEST(MotionMeasure, BinsStopAt255ButChangedPixelsCountsEveryPoint) {
  // One row: 1000 points on level 7, 254 on 8, 255 on 9, 256 on 10.
  const int runs[][2] = {{7, 1000}, {8, 254}, {9, 255}, {10, 256}};
  // 1000 + 254 + 255 + 256 = 1765 points on one row, all at least 7 levels away from the
  // reference.
  Image cur(1765, 1), ref(1765, 1, grey(50));
  int x = 0;
  for (const auto& run : runs)
    for (int i = 0; i < run[1]; ++i) cur.setPixel(x++, 0, grey(50 + run[0]));
  ChangeVector v;
  measureFrameChanges(cur, ref, cur.boundsRect(), v, 2, false);
  EXPECT_EQ(v.histogram[7], 255);
  EXPECT_EQ(v.histogram[8], 254);
  EXPECT_EQ(v.histogram[9], 255);
  // Bins 7 and 10 stop at 255, while the 254 points of bin 8 stay below it.
  EXPECT_EQ(v.histogram[10], 255);
  EXPECT_EQ(v.changedPixels, 1765);
  EXPECT_EQ(v.spreadCount, 4);
  // Three full bins and one of 254, spread over 256 bins.
  EXPECT_EQ(v.mean, (255.0f * 3 + 254) / 256);
}

// The reference is read relative to the rectangle when it is the rectangle's
// size and at the same coordinates when it is a whole picture.
TEST(MotionMeasure, CroppedAndWholeReferencesAreReadAtTheirOwnCoordinates) {
  std::mt19937 rng(7);
  const Image cur = randomPicture(rng, 9, 7);
  const Image whole = jitter(rng, cur, 6);
  // A 5 x 5 rectangle from (2, 1); crop copies it out of the jittered whole.
  const Rect rect = makeRect(2, 1, 7, 6);
  const Image cropped = crop(whole, rect);

  ChangeVector expected;
  referenceMeasure(cur, whole, rect, 2, false, false, expected);
  // More than three used bins, so the comparisons below can tell the readings apart.
  ASSERT_GT(expected.spreadCount, 3);  // the pictures do differ

  ChangeVector uncroppedRun, croppedRun, areaRun, areaAgainstFrameRun;
  measureFrameChanges(cur, whole, rect, uncroppedRun, 2, false);
  // The cut-out with the cropped flag must give exactly what the whole reference gives at its own
  // coordinates.
  measureFrameChanges(cur, cropped, rect, croppedRun, 2, true);
  measureChanges(cur, cropped, 2, areaRun, rect);
  measureChangesAgainstFrame(cur, whole, 2, areaAgainstFrameRun, rect);
  expectSame(uncroppedRun, expected);
  expectSame(croppedRun, expected);
  // Area measures halve the vector; every other field stays the same.
  expected.vector = static_cast<float>((static_cast<double>(expected.spread) * 100 + expected.mean) / 2);
  expectSame(areaRun, expected);
  // An area measured against the whole last frame: the same as against its cut-out.
  expectSame(areaAgainstFrameRun, expected);

  // Reading the whole reference as if it were cropped gives something else.
  ChangeVector misread;
  // Reading the whole reference relative to the corner compares points 2 across and 1 down apart.
  referenceMeasure(cur, whole, rect, 2, true, false, misread);
  EXPECT_NE(misread.histogram, uncroppedRun.histogram);
}

// Counts kept for reuse are taken only for the same two pictures and the same
// points; anything else is counted afresh, and the kept counts follow it.
TEST(MotionMeasure, ReusedCountsServeOnlyTheSamePicturesAndRectangle) {
  std::mt19937 rng(11);
  const Image cur = randomPicture(rng, 12, 9);
  const Image last = jitter(rng, cur, 9);
  const Image other = jitter(rng, cur, 40);
  const Rect rect = makeRect(1, 2, 10, 8);

  MeasureReuse reuse;
  ChangeVector frameRun, areaRun;
  // After a frame measure with reuse, the counts are kept. The area measure of the same pair and
  // rectangle must still come out right, with its halved vector.
  measureFrameChanges(cur, last, rect, frameRun, 2, false, &reuse);
  ASSERT_TRUE(reuse.holds());
  measureChangesAgainstFrame(cur, last, 2, areaRun, rect, &reuse);
  ChangeVector expected;
  referenceMeasure(cur, last, rect, 2, false, false, expected);
  expectSame(frameRun, expected);
  expected.vector = static_cast<float>((static_cast<double>(expected.spread) * 100 + expected.mean) / 2);
  expectSame(areaRun, expected);

  struct Case {
    const char* what;
    const Image* current;
    const Image* reference;
    Rect rect;
  };
  // Each case changes one input from the kept run, or returns to it, and must equal a fresh plain
  // count.
  const Case cases[] = {
      {"another reference", &cur, &other, rect},
      {"another current picture", &other, &last, rect},
      {"another rectangle", &cur, &last, makeRect(0, 0, 6, 5)},
      {"the same rectangle again after the others", &cur, &last, rect},
  };
  for (const Case& c : cases) {
    ChangeVector run, want;
    measureFrameChanges(*c.current, *c.reference, c.rect, run, 2, false, &reuse);
    referenceMeasure(*c.current, *c.reference, c.rect, 2, false, false, want);
    expectSame(run, want);
    if (::testing::Test::HasFailure()) ADD_FAILURE() << c.what;
  }

  // Pictures known by their memory: once one changes, the caller clears, and
  // the next measure counts the changed pixels.
  Image changing = cur;
  measureFrameChanges(changing, last, rect, frameRun, 2, false, &reuse);
  // The rectangle's top row is rewritten in the same memory, which the kept counts cannot notice,
  // hence the clear before measuring again.
  for (int32_t x = rect.left; x < rect.right; ++x) changing.setPixel(x, rect.top, grey(x % 2 ? 255 : 0));
  reuse.clear();
  ChangeVector afterChange, want;
  measureFrameChanges(changing, last, rect, afterChange, 2, false, &reuse);
  referenceMeasure(changing, last, rect, 2, false, false, want);
  expectSame(afterChange, want);

  // A cropped reference never shares counts.
  reuse.clear();
  // A cut-out reference is not kept for reuse.
  measureFrameChanges(cur, crop(last, rect), rect, frameRun, 2, true, &reuse);
  EXPECT_FALSE(reuse.holds());
}

TEST(MotionMeasure, EmptyOrMismatchedPicturesLeaveTheVectorUntouched) {
  enum Kind { kArea, kFrameCropped, kFrameWhole, kAreaAgainstFrame };
  struct Case {
    const char* what;
    Kind kind;
    int curW, curH, refW, refH;
    Rect rect;
  };
  // A whole reference must be the current picture's size, and a cropped one or a background must
  // be the rectangle's size. Any other size, an empty picture or a reversed rectangle is refused.
  const Case cases[] = {
      {"empty current, area", kArea, 0, 0, 4, 4, {0, 0, 4, 4}},
      {"empty current, cropped", kFrameCropped, 0, 0, 4, 4, {0, 0, 4, 4}},
      {"empty current, whole", kFrameWhole, 0, 0, 4, 4, {0, 0, 4, 4}},
      {"empty reference, area", kArea, 4, 4, 0, 0, {0, 0, 0, 0}},
      {"empty reference, whole", kFrameWhole, 4, 4, 0, 0, {0, 0, 4, 4}},
      {"background one row short", kArea, 4, 4, 4, 3, {0, 0, 4, 4}},
      {"background of the picture's size", kArea, 8, 8, 8, 8, {1, 1, 5, 5}},
      {"cropped reference one column short", kFrameCropped, 4, 4, 3, 4, {0, 0, 4, 4}},
      {"whole reference of another size", kFrameWhole, 5, 4, 4, 4, {0, 0, 4, 4}},
      {"whole reference of the rectangle's size", kFrameWhole, 8, 8, 4, 4, {2, 2, 6, 6}},
      {"reversed rectangle, area", kArea, 8, 8, 2, 2, {5, 1, 3, 3}},
      {"empty last frame", kAreaAgainstFrame, 4, 4, 0, 0, {0, 0, 4, 4}},
      {"last frame of another size", kAreaAgainstFrame, 8, 8, 8, 6, {1, 1, 5, 5}},
      {"last frame of the rectangle's size", kAreaAgainstFrame, 8, 8, 4, 4, {2, 2, 6, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Image cur(c.curW, c.curH, grey(30)), ref(c.refW, c.refH, grey(90));
    ChangeVector v = sentinel();
    switch (c.kind) {
      case kArea: measureChanges(cur, ref, 2, v, c.rect); break;
      case kFrameCropped: measureFrameChanges(cur, ref, c.rect, v, 2, true); break;
      case kFrameWhole: measureFrameChanges(cur, ref, c.rect, v, 2, false); break;
      case kAreaAgainstFrame: measureChangesAgainstFrame(cur, ref, 2, v, c.rect); break;
    }
    // Every field, histogram included, must still hold the sentinel.
    expectSame(v, sentinel());
  }
}

TEST(MotionMeasure, ZeroAreaFailsAfterClearingTheCounts) {
  const Image cur(6, 6, grey(10)), ref(6, 6, grey(200));
  // Zero width, zero height, and both.
  for (const Rect rect : {makeRect(2, 1, 2, 5), makeRect(1, 3, 5, 3), makeRect(0, 0, 0, 0)}) {
    ChangeVector v = sentinel();
    // A zero area raises OrvaneError instead of giving a percentage.
    EXPECT_THROW(measureFrameChanges(cur, ref, rect, v, 2, false), OrvaneError);
    // Counts and Area were written before the division; the rest is as it was.
    ChangeVector expected = sentinel();
    expected.changedPixels = 0;
    expected.histogram.fill(0);
    expected.area = 0;
    expectSame(v, expected);
  }
}

TEST(MotionMeasure, ReversedRectangleCoversNoPointsButHasAnArea) {
  const Image cur(6, 6, grey(10)), ref(6, 6, grey(200));
  ChangeVector v = sentinel();
  measureFrameChanges(cur, ref, makeRect(4, 1, 1, 3), v, 2, false);  // W = -3, H = 2
  EXPECT_EQ(v.area, 6);
  EXPECT_EQ(v.changedPixels, 0);
  EXPECT_EQ(v.amount, 0.0f);
  EXPECT_EQ(v.spreadCount, 0);
  EXPECT_EQ(v.mean, 0.0f);
  // No points are visited, so no bins are used: spread, mean and vector are all 0.
  EXPECT_EQ(v.vector, 0.0f);
  EXPECT_EQ(v.maxVector, sentinel().maxVector);
  for (int bin : v.histogram) EXPECT_EQ(bin, 0);
}

TEST(MotionMeasure, PointsOutsideTheCurrentPictureAreSkipped) {
  std::mt19937 rng(11);
  const Image cur = randomPicture(rng, 6, 5);
  struct Case {
    Rect rect;
    int expectedArea, expectedPoints;
  };
  // In the first case, the 5 x 8 rectangle has area 40. Only x 0 to 2 and y 0 to 4 lie in the 6 x
  // 5 picture, which makes 15 points.
  const Case cases[] = {
      {{-2, -1, 3, 7}, 40, 3 * 5},  // over the left, top and bottom edges
      {{4, 3, 9, 6}, 15, 2 * 2},    // over the right and bottom edges
      {{7, 0, 10, 2}, 6, 0},        // wholly outside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
    // A background of the rectangle's size, read relative to its corner.
    const Image background = randomPicture(rng, c.rect.width(), c.rect.height());
    ChangeVector v, expected;
    measureChanges(cur, background, -1, v, c.rect);  // threshold -1: every visited point counts
    referenceMeasure(cur, background, c.rect, -1, true, true, expected);
    expectSame(v, expected);
    EXPECT_EQ(v.area, c.expectedArea);
    EXPECT_EQ(v.changedPixels, c.expectedPoints);

    // A whole reference of the current picture's size, read at the same coordinates.
    const Image whole = randomPicture(rng, 6, 5);
    measureFrameChanges(cur, whole, c.rect, v, -1, false);
    referenceMeasure(cur, whole, c.rect, -1, false, false, expected);
    expectSame(v, expected);
    EXPECT_EQ(v.changedPixels, c.expectedPoints);
  }
}

// The chunked, several-histogram loop against the plain one on random
// pictures, rectangles (some reaching outside) and thresholds.
TEST(MotionMeasure, FastLoopMatchesThePlainLoop) {
  std::mt19937 rng(2024);
  // Sizes run from a single point to rows thousands of points long, plus a frame-sized 320 x 240.
  const int sizes[][2] = {{1, 1}, {3, 2}, {17, 13}, {64, 48}, {2500, 3}, {4100, 2}, {320, 240}};
  // A threshold of -5 counts every point; 255 and 300 count none, since no difference exceeds 255.
  const int thresholds[] = {-5, 0, 2, 7, 254, 255, 300};
  int run = 0;
  for (const auto& s : sizes) {
    const Image cur = randomPicture(rng, s[0], s[1]);
    // Spread 0 leaves every difference in bin 0; larger spreads reach more levels.
    for (int spread : {0, 3, 40, 255}) {
      const Image ref = jitter(rng, cur, spread);
      std::uniform_int_distribution<int> xs(-3, s[0] + 3), ys(-3, s[1] + 3);
      for (int i = 0; i < 4; ++i, ++run) {
        // The first rectangle is the whole picture. The others take random corners up to 3 beyond
        // each edge, are put in order, and fall back to the whole picture when empty.
        Rect rect = i == 0 ? cur.boundsRect() : makeRect(xs(rng), ys(rng), xs(rng), ys(rng));
        if (rect.right < rect.left) std::swap(rect.left, rect.right);
        if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
        if (rect.isEmpty()) rect = cur.boundsRect();
        const int threshold = thresholds[run % std::size(thresholds)];
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " spread " << spread << " rect " << rect.left << ","
                                        << rect.top << "," << rect.right << "," << rect.bottom << " thr " << threshold);
        ChangeVector fast, plain;
        measureFrameChanges(cur, ref, rect, fast, threshold, false);
        referenceMeasure(cur, ref, rect, threshold, false, false, plain);
        expectSame(fast, plain);

        // A fresh background of the rectangle's size for the area measure.
        const Image background = randomPicture(rng, rect.width(), rect.height());
        measureChanges(cur, background, threshold, fast, rect);
        referenceMeasure(cur, background, rect, threshold, true, true, plain);
        expectSame(fast, plain);
      }
    }
  }
}

TEST(TakeBackgroundCopy, CopiesTheRectangleAndZeroesWhatLiesOutside) {
  std::mt19937 rng(3);
  const Image picture = randomPicture(rng, 8, 6);
  struct Case {
    Rect rect;
    int preW, preH;  // the background's size before the call
  };
  // pixelS gives 0 outside the picture, so points of the rectangle beyond the edges must come out
  // as 0.
  const Case cases[] = {
      {{2, 1, 7, 4}, 0, 0},    // grows from empty
      {{2, 1, 7, 4}, 5, 3},    // already the right size: same pixels replaced
      {{0, 0, 8, 6}, 9, 9},    // shrinks
      {{-2, 4, 3, 9}, 5, 5},   // reaches over the left and bottom edges
      {{6, -3, 11, 2}, 1, 1},  // over the top and right edges
      {{20, 20, 23, 22}, 0, 0},  // wholly outside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
    Image background(c.preW, c.preH, 0xFFABCDEFu);  // stale content must not survive
    takeBackgroundCopy(picture, c.rect, background);
    ASSERT_EQ(background.width(), c.rect.width());
    ASSERT_EQ(background.height(), c.rect.height());
    for (int y = 0; y < c.rect.height(); ++y)
      for (int x = 0; x < c.rect.width(); ++x)
        EXPECT_EQ(background.pixel(x, y), picture.pixelS(x + c.rect.left, y + c.rect.top)) << x << "," << y;
  }
}

TEST(TakeBackgroundCopy, RectangleWithoutSizeOrPictureWithoutPixels) {
  Image background(4, 4, kOpaqueWhite);
  // The right edge 1 lies left of the left edge 3, and the negative width gives an empty
  // background.
  takeBackgroundCopy(Image(5, 5, kOpaqueWhite), makeRect(3, 1, 1, 4), background);
  EXPECT_TRUE(background.empty());

  background.setSize(2, 2);
  background.clear(kOpaqueWhite);
  // With no picture pixels, the background still takes the 3 x 2 size, all zeros.
  takeBackgroundCopy(Image(), makeRect(0, 0, 3, 2), background);
  ASSERT_EQ(background.width(), 3);
  ASSERT_EQ(background.height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(background.pixel(x, y), 0u);
}

TEST(TakeBackgroundCopy, TakenBackgroundMeasuresAsNoChange) {
  std::mt19937 rng(5);
  const Image picture = randomPicture(rng, 40, 30);
  const Rect rect = makeRect(5, 4, 35, 24);
  Image background;
  takeBackgroundCopy(picture, rect, background);
  ChangeVector v;
  measureChanges(picture, background, 2, v, rect);
  EXPECT_EQ(v.changedPixels, 0);
  // All 600 points differ by 0, so bin 0 saturates at 255 and the vector is the one-bin half
  // value.
  EXPECT_EQ(v.histogram[0], 255);
  EXPECT_EQ(v.vector, kOneLevelVectorHalf);
}
