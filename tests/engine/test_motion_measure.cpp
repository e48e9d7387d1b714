#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "engine/Exceptions.h"
#include "engine/MotionMeasure.h"

namespace {

TColor32 Grey(int g) { return Color32(static_cast<uint32_t>(g), static_cast<uint32_t>(g), static_cast<uint32_t>(g)); }

// A vector whose every field holds a value no measurement produces, to see
// which fields a call writes.
TChangeVector Sentinel() {
  TChangeVector v;
  v.ChangedPixels = -11;
  v.Amount = -12.5f;
  v.MaxChangedPixels = 13;
  v.Mean = -14.5f;
  v.MaxMean = 15.5f;
  v.Area = -16;
  v.Threshold = 17.5f;
  v.Vector = -18.5f;
  v.MaxVector = 19.5f;
  v.SpreadCount = -20;
  v.Spread = -21.5f;
  v.Histogram.fill(-7);
  return v;
}

void ExpectSame(const TChangeVector& a, const TChangeVector& b) {
  EXPECT_EQ(a.ChangedPixels, b.ChangedPixels);
  EXPECT_EQ(a.Amount, b.Amount);
  EXPECT_EQ(a.MaxChangedPixels, b.MaxChangedPixels);
  EXPECT_EQ(a.Mean, b.Mean);
  EXPECT_EQ(a.MaxMean, b.MaxMean);
  EXPECT_EQ(a.Area, b.Area);
  EXPECT_EQ(a.Threshold, b.Threshold);
  EXPECT_EQ(a.Vector, b.Vector);
  EXPECT_EQ(a.MaxVector, b.MaxVector);
  EXPECT_EQ(a.SpreadCount, b.SpreadCount);
  EXPECT_EQ(a.Spread, b.Spread);
  EXPECT_EQ(a.Histogram, b.Histogram);
}

// The measurement written out step by step, one point and one bin at a time.
void ReferenceMeasure(const TBitmap32& cur, const TBitmap32& ref, const TRect& r, int threshold, bool relative,
                      bool halve, TChangeVector& v) {
  v.ChangedPixels = 0;
  v.Histogram.fill(0);
  const int64_t area = std::llabs((static_cast<int64_t>(r.Right) - r.Left) * (static_cast<int64_t>(r.Bottom) - r.Top));
  v.Area = static_cast<int32_t>(std::min<int64_t>(area, INT32_MAX));
  for (int64_t y = r.Top; y < r.Bottom; ++y)
    for (int64_t x = r.Left; x < r.Right; ++x) {
      if (!cur.Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) continue;
      const int c = Intensity(cur.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y)));
      const int rr = relative ? Intensity(ref.Pixel(static_cast<int32_t>(x - r.Left), static_cast<int32_t>(y - r.Top)))
                              : Intensity(ref.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y)));
      const int d = std::abs(c - rr);
      if (d > threshold) ++v.ChangedPixels;
      if (v.Histogram[d] < 255) ++v.Histogram[d];
    }
  v.Amount = static_cast<float>(static_cast<double>(v.ChangedPixels) / v.Area * 100);
  v.SpreadCount = 0;
  float sum = 0;
  for (int k = 0; k < 256; ++k) {
    if (v.Histogram[k] > 0) ++v.SpreadCount;
    sum += static_cast<float>(v.Histogram[k]);
  }
  v.Mean = sum / 256;
  v.Spread = static_cast<float>(v.SpreadCount / 255.0);
  const double vec = static_cast<double>(v.Spread) * 100 + v.Mean;
  v.Vector = static_cast<float>(halve ? vec / 2 : vec);
}

TBitmap32 Crop(const TBitmap32& b, const TRect& r) {
  TBitmap32 out(r.Width(), r.Height());
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) out.SetPixel(x, y, b.Pixel(x + r.Left, y + r.Top));
  return out;
}

// Pictures whose differences cluster on a few levels, so that some bins
// saturate and others do not.
TBitmap32 RandomPicture(std::mt19937& rng, int w, int h) {
  TBitmap32 b(w, h);
  std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFFu);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, any(rng));
  return b;
}

TBitmap32 Jitter(std::mt19937& rng, const TBitmap32& b, int spread) {
  TBitmap32 out = b;
  std::uniform_int_distribution<int> noise(-spread, spread);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor32 p = b.Pixel(x, y);
      auto ch = [&](uint32_t c) { return static_cast<uint32_t>(std::clamp(static_cast<int>(c) + noise(rng), 0, 255)); };
      out.SetPixel(x, y, Color32(ch(RedOf(p)), ch(GreenOf(p)), ch(BlueOf(p)), AlphaOf(p)));
    }
  return out;
}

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
  const Case cases[] = {
      {100, 100, 20, 20, 0, 0, 0.0f},       // identical, 400 points
      {110, 100, 20, 20, 10, 400, 100.0f},  // 10 levels brighter
      {90, 100, 17, 15, 10, 255, 100.0f},   // 10 levels darker, exactly 255 points
      {0, 255, 300, 1, 255, 300, 100.0f},   // the largest level
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.curGrey << " vs " << c.refGrey);
    const TBitmap32 cur(c.w, c.h, Grey(c.curGrey));
    const TBitmap32 ref(c.w, c.h, Grey(c.refGrey));
    const TRect rect = MakeRect(0, 0, c.w, c.h);
    TChangeVector area, frame;
    MeasureChanges(cur, ref, 2, area, rect);
    MeasureFrameChanges(cur, ref, rect, frame, 2, false);
    for (const TChangeVector* v : {&area, &frame}) {
      EXPECT_EQ(v->ChangedPixels, c.changed);
      EXPECT_EQ(v->Amount, c.amount);
      EXPECT_EQ(v->Area, c.w * c.h);
      for (int k = 0; k < 256; ++k) EXPECT_EQ(v->Histogram[k], k == c.level ? 255 : 0) << k;
      EXPECT_EQ(v->SpreadCount, 1);
      EXPECT_EQ(v->Spread, kOneLevelSpread);
      EXPECT_NEAR(v->Spread, 0.0039216, 1e-7);
      EXPECT_EQ(v->Mean, 0.99609375f);
    }
    EXPECT_EQ(area.Vector, kOneLevelVectorHalf);
    EXPECT_NEAR(area.Vector, 0.6941253, 1e-7);
    EXPECT_EQ(frame.Vector, kOneLevelVector);
    EXPECT_NEAR(frame.Vector, 1.3882506, 1e-7);
  }
}

TEST(MotionMeasure, AllLevelsSaturatedGiveTheLargestMeasures) {
  // Column k differs by k levels; 255 rows give each level 255 points.
  TBitmap32 cur(256, 255), ref(256, 255, Grey(0));
  for (int y = 0; y < 255; ++y)
    for (int k = 0; k < 256; ++k) cur.SetPixel(k, y, Grey(k));
  const TRect rect = cur.BoundsRect();
  TChangeVector area, frame;
  MeasureChanges(cur, ref, 2, area, rect);
  MeasureFrameChanges(cur, ref, rect, frame, 2, true);
  const float spread = static_cast<float>(256.0 / 255.0);
  for (const TChangeVector* v : {&area, &frame}) {
    EXPECT_EQ(v->SpreadCount, 256);
    EXPECT_EQ(v->Mean, 255.0f);
    EXPECT_EQ(v->Spread, spread);
    EXPECT_EQ(v->ChangedPixels, 253 * 255);
    EXPECT_EQ(v->Amount, static_cast<float>(253.0 * 255 / (256.0 * 255) * 100));
    for (int k = 0; k < 256; ++k) EXPECT_EQ(v->Histogram[k], 255) << k;
  }
  EXPECT_EQ(area.Vector, static_cast<float>((static_cast<double>(spread) * 100 + 255) / 2));
  EXPECT_NEAR(area.Vector, 177.69608, 1e-4);
  EXPECT_EQ(frame.Vector, static_cast<float>(static_cast<double>(spread) * 100 + 255));
  EXPECT_NEAR(frame.Vector, 355.39215, 1e-4);
}

// One point per case: which level it lands on and whether it counts as changed.
TEST(MotionMeasure, LevelAndThresholdOfSinglePoints) {
  struct Case {
    TColor32 cur, ref;
    int threshold;
    int level;
    bool changed;
  };
  const Case cases[] = {
      {Grey(102), Grey(100), 2, 2, false},  // exactly the threshold: not changed
      {Grey(103), Grey(100), 2, 3, true},
      {Grey(97), Grey(100), 2, 3, true},    // darker counts the same
      {Grey(100), Grey(100), -1, 0, true},  // a negative threshold counts every point
      {Grey(0), Grey(255), 255, 255, false},
      {Grey(0), Grey(255), 254, 255, true},
      {0xFFFF0000u, clBlack32, 2, 60, true},    // pure red: 61 * 255 >> 8
      {0xFF00FF00u, clBlack32, 2, 173, true},   // pure green: 174 * 255 >> 8
      {0xFF0000FFu, clBlack32, 2, 20, true},    // pure blue: 21 * 255 >> 8
      {0x00FFFFFFu, clBlack32, 2, 255, true},   // alpha plays no part
      {0xFF102030u, 0x7F000000u, 2, 29, true},  // (61*16 + 174*32 + 21*48) >> 8
      {0xFFFF00FFu, 0xFF00FF00u, 2, 92, true},  // |81 - 173|
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cur << " vs " << c.ref << std::dec << " thr " << c.threshold);
    const TBitmap32 cur(1, 1, c.cur), ref(1, 1, c.ref);
    TChangeVector v;
    MeasureChanges(cur, ref, c.threshold, v, MakeRect(0, 0, 1, 1));
    EXPECT_EQ(v.Histogram[c.level], 1);
    EXPECT_EQ(v.ChangedPixels, c.changed ? 1 : 0);
    EXPECT_EQ(v.Amount, c.changed ? 100.0f : 0.0f);
    EXPECT_EQ(v.SpreadCount, 1);
    EXPECT_EQ(v.Mean, 1.0f / 256);
  }
}

TEST(MotionMeasure, BinsStopAt255ButChangedPixelsCountsEveryPoint) {
  // One row: 1000 points on level 7, 254 on 8, 255 on 9, 256 on 10.
  const int runs[][2] = {{7, 1000}, {8, 254}, {9, 255}, {10, 256}};
  TBitmap32 cur(1765, 1), ref(1765, 1, Grey(50));
  int x = 0;
  for (const auto& run : runs)
    for (int i = 0; i < run[1]; ++i) cur.SetPixel(x++, 0, Grey(50 + run[0]));
  TChangeVector v;
  MeasureFrameChanges(cur, ref, cur.BoundsRect(), v, 2, false);
  EXPECT_EQ(v.Histogram[7], 255);
  EXPECT_EQ(v.Histogram[8], 254);
  EXPECT_EQ(v.Histogram[9], 255);
  EXPECT_EQ(v.Histogram[10], 255);
  EXPECT_EQ(v.ChangedPixels, 1765);
  EXPECT_EQ(v.SpreadCount, 4);
  EXPECT_EQ(v.Mean, (255.0f * 3 + 254) / 256);
}

// The reference is read relative to the rectangle when it is the rectangle's
// size and at the same coordinates when it is a whole picture.
TEST(MotionMeasure, CroppedAndWholeReferencesAreReadAtTheirOwnCoordinates) {
  std::mt19937 rng(7);
  const TBitmap32 cur = RandomPicture(rng, 9, 7);
  const TBitmap32 whole = Jitter(rng, cur, 6);
  const TRect rect = MakeRect(2, 1, 7, 6);
  const TBitmap32 cropped = Crop(whole, rect);

  TChangeVector expected;
  ReferenceMeasure(cur, whole, rect, 2, false, false, expected);
  ASSERT_GT(expected.SpreadCount, 3);  // the pictures do differ

  TChangeVector uncroppedRun, croppedRun, areaRun;
  MeasureFrameChanges(cur, whole, rect, uncroppedRun, 2, false);
  MeasureFrameChanges(cur, cropped, rect, croppedRun, 2, true);
  MeasureChanges(cur, cropped, 2, areaRun, rect);
  ExpectSame(uncroppedRun, expected);
  ExpectSame(croppedRun, expected);
  expected.Vector = static_cast<float>((static_cast<double>(expected.Spread) * 100 + expected.Mean) / 2);
  ExpectSame(areaRun, expected);

  // Reading the whole reference as if it were cropped gives something else.
  TChangeVector misread;
  ReferenceMeasure(cur, whole, rect, 2, true, false, misread);
  EXPECT_NE(misread.Histogram, uncroppedRun.Histogram);
}

TEST(MotionMeasure, EmptyOrMismatchedPicturesLeaveTheVectorUntouched) {
  enum Kind { kArea, kFrameCropped, kFrameWhole };
  struct Case {
    const char* what;
    Kind kind;
    int curW, curH, refW, refH;
    TRect rect;
  };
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TBitmap32 cur(c.curW, c.curH, Grey(30)), ref(c.refW, c.refH, Grey(90));
    TChangeVector v = Sentinel();
    switch (c.kind) {
      case kArea: MeasureChanges(cur, ref, 2, v, c.rect); break;
      case kFrameCropped: MeasureFrameChanges(cur, ref, c.rect, v, 2, true); break;
      case kFrameWhole: MeasureFrameChanges(cur, ref, c.rect, v, 2, false); break;
    }
    ExpectSame(v, Sentinel());
  }
}

TEST(MotionMeasure, ZeroAreaFailsAfterClearingTheCounts) {
  const TBitmap32 cur(6, 6, Grey(10)), ref(6, 6, Grey(200));
  for (const TRect rect : {MakeRect(2, 1, 2, 5), MakeRect(1, 3, 5, 3), MakeRect(0, 0, 0, 0)}) {
    TChangeVector v = Sentinel();
    EXPECT_THROW(MeasureFrameChanges(cur, ref, rect, v, 2, false), EOrvaneError);
    // Counts and Area were written before the division; the rest is as it was.
    TChangeVector expected = Sentinel();
    expected.ChangedPixels = 0;
    expected.Histogram.fill(0);
    expected.Area = 0;
    ExpectSame(v, expected);
  }
}

TEST(MotionMeasure, ReversedRectangleCoversNoPointsButHasAnArea) {
  const TBitmap32 cur(6, 6, Grey(10)), ref(6, 6, Grey(200));
  TChangeVector v = Sentinel();
  MeasureFrameChanges(cur, ref, MakeRect(4, 1, 1, 3), v, 2, false);  // W = -3, H = 2
  EXPECT_EQ(v.Area, 6);
  EXPECT_EQ(v.ChangedPixels, 0);
  EXPECT_EQ(v.Amount, 0.0f);
  EXPECT_EQ(v.SpreadCount, 0);
  EXPECT_EQ(v.Mean, 0.0f);
  EXPECT_EQ(v.Vector, 0.0f);
  EXPECT_EQ(v.MaxVector, Sentinel().MaxVector);
  for (int bin : v.Histogram) EXPECT_EQ(bin, 0);
}

TEST(MotionMeasure, PointsOutsideTheCurrentPictureAreSkipped) {
  std::mt19937 rng(11);
  const TBitmap32 cur = RandomPicture(rng, 6, 5);
  struct Case {
    TRect rect;
    int expectedArea, expectedPoints;
  };
  const Case cases[] = {
      {{-2, -1, 3, 7}, 40, 3 * 5},  // over the left, top and bottom edges
      {{4, 3, 9, 6}, 15, 2 * 2},    // over the right and bottom edges
      {{7, 0, 10, 2}, 6, 0},        // wholly outside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right << "," << c.rect.Bottom);
    const TBitmap32 background = RandomPicture(rng, c.rect.Width(), c.rect.Height());
    TChangeVector v, expected;
    MeasureChanges(cur, background, -1, v, c.rect);  // threshold -1: every visited point counts
    ReferenceMeasure(cur, background, c.rect, -1, true, true, expected);
    ExpectSame(v, expected);
    EXPECT_EQ(v.Area, c.expectedArea);
    EXPECT_EQ(v.ChangedPixels, c.expectedPoints);

    const TBitmap32 whole = RandomPicture(rng, 6, 5);
    MeasureFrameChanges(cur, whole, c.rect, v, -1, false);
    ReferenceMeasure(cur, whole, c.rect, -1, false, false, expected);
    ExpectSame(v, expected);
    EXPECT_EQ(v.ChangedPixels, c.expectedPoints);
  }
}

// The chunked, several-histogram loop against the plain one on random
// pictures, rectangles (some reaching outside) and thresholds.
TEST(MotionMeasure, FastLoopMatchesThePlainLoop) {
  std::mt19937 rng(2024);
  const int sizes[][2] = {{1, 1}, {3, 2}, {17, 13}, {64, 48}, {2500, 3}, {4100, 2}, {320, 240}};
  const int thresholds[] = {-5, 0, 2, 7, 254, 255, 300};
  int run = 0;
  for (const auto& s : sizes) {
    const TBitmap32 cur = RandomPicture(rng, s[0], s[1]);
    for (int spread : {0, 3, 40, 255}) {
      const TBitmap32 ref = Jitter(rng, cur, spread);
      std::uniform_int_distribution<int> xs(-3, s[0] + 3), ys(-3, s[1] + 3);
      for (int i = 0; i < 4; ++i, ++run) {
        TRect rect = i == 0 ? cur.BoundsRect() : MakeRect(xs(rng), ys(rng), xs(rng), ys(rng));
        if (rect.Right < rect.Left) std::swap(rect.Left, rect.Right);
        if (rect.Bottom < rect.Top) std::swap(rect.Top, rect.Bottom);
        if (rect.IsEmpty()) rect = cur.BoundsRect();
        const int threshold = thresholds[run % std::size(thresholds)];
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " spread " << spread << " rect " << rect.Left << ","
                                        << rect.Top << "," << rect.Right << "," << rect.Bottom << " thr " << threshold);
        TChangeVector fast, plain;
        MeasureFrameChanges(cur, ref, rect, fast, threshold, false);
        ReferenceMeasure(cur, ref, rect, threshold, false, false, plain);
        ExpectSame(fast, plain);

        const TBitmap32 background = RandomPicture(rng, rect.Width(), rect.Height());
        MeasureChanges(cur, background, threshold, fast, rect);
        ReferenceMeasure(cur, background, rect, threshold, true, true, plain);
        ExpectSame(fast, plain);
      }
    }
  }
}

TEST(TakeBackgroundCopy, CopiesTheRectangleAndZeroesWhatLiesOutside) {
  std::mt19937 rng(3);
  const TBitmap32 picture = RandomPicture(rng, 8, 6);
  struct Case {
    TRect rect;
    int preW, preH;  // the background's size before the call
  };
  const Case cases[] = {
      {{2, 1, 7, 4}, 0, 0},    // grows from empty
      {{2, 1, 7, 4}, 5, 3},    // already the right size: same pixels replaced
      {{0, 0, 8, 6}, 9, 9},    // shrinks
      {{-2, 4, 3, 9}, 5, 5},   // reaches over the left and bottom edges
      {{6, -3, 11, 2}, 1, 1},  // over the top and right edges
      {{20, 20, 23, 22}, 0, 0},  // wholly outside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right << "," << c.rect.Bottom);
    TBitmap32 background(c.preW, c.preH, 0xFFABCDEFu);  // stale content must not survive
    TakeBackgroundCopy(picture, c.rect, background);
    ASSERT_EQ(background.Width(), c.rect.Width());
    ASSERT_EQ(background.Height(), c.rect.Height());
    for (int y = 0; y < c.rect.Height(); ++y)
      for (int x = 0; x < c.rect.Width(); ++x)
        EXPECT_EQ(background.Pixel(x, y), picture.PixelS(x + c.rect.Left, y + c.rect.Top)) << x << "," << y;
  }
}

TEST(TakeBackgroundCopy, RectangleWithoutSizeOrPictureWithoutPixels) {
  TBitmap32 background(4, 4, clWhite32);
  TakeBackgroundCopy(TBitmap32(5, 5, clWhite32), MakeRect(3, 1, 1, 4), background);
  EXPECT_TRUE(background.Empty());

  background.SetSize(2, 2);
  background.Clear(clWhite32);
  TakeBackgroundCopy(TBitmap32(), MakeRect(0, 0, 3, 2), background);
  ASSERT_EQ(background.Width(), 3);
  ASSERT_EQ(background.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(background.Pixel(x, y), 0u);
}

TEST(TakeBackgroundCopy, TakenBackgroundMeasuresAsNoChange) {
  std::mt19937 rng(5);
  const TBitmap32 picture = RandomPicture(rng, 40, 30);
  const TRect rect = MakeRect(5, 4, 35, 24);
  TBitmap32 background;
  TakeBackgroundCopy(picture, rect, background);
  TChangeVector v;
  MeasureChanges(picture, background, 2, v, rect);
  EXPECT_EQ(v.ChangedPixels, 0);
  EXPECT_EQ(v.Histogram[0], 255);
  EXPECT_EQ(v.Vector, kOneLevelVectorHalf);
}
