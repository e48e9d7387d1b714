#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Rounding.h"
#include "model/MotionOverlay.h"

namespace {

constexpr Argb kDarkGreen = 0xFF007F00u;
constexpr Argb kGreen = 0xFF00FF00u;
constexpr Argb kRed = 0xFFFF0000u;
constexpr Argb kOrange = 0xFFD68730u;  // 214, 135, 48
constexpr Argb kLightRed = 0xFFFF6464u;  // 255, 100, 100

class MotionOverlay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Text drawing needs a GUI application; keep one for the whole program.
    if (!QCoreApplication::instance()) {
      // Drawing needs no display: stay headless however the test is started.
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "motion_tests";
      static char* argv[] = {name, nullptr};
      new QGuiApplication(argc, argv);
    }
    ASSERT_TRUE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
  }

  // Counts the pixels of colour c inside [x0, x1) x [y0, y1), clipped.
  static int countColour(const Image& b, Argb c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, b.height()); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, b.width()); ++x) n += b.pixel(x, y) == c;
    return n;
  }

  // A vector whose lines all lie in `row` of a bitmap `height` high, out of the way of the bars.
  static ChangeVector linesAtRow(int height, int row) {
    ChangeVector v;
    const float level = static_cast<float>(height - 18 - row);
    v.mean = v.threshold = v.vector = v.maxVector = level;
    return v;
  }
};

TEST_F(MotionOverlay, TextsCarryTheirWordingFormatsPointsAndColours) {
  ChangeVector v;
  v.changedPixels = 150;
  v.maxChangedPixels = 120;
  v.area = 76800;
  v.amount = 0.1953125f;
  v.maxMean = 12.5f;
  v.vector = 0.6941253f;
  v.spread = static_cast<float>(1.0 / 255.0);  // one used level
  v.threshold = 1.5f;
  const auto texts = motionInfoTexts(v);
  struct Expected {
    int x, y;
    Argb colour;
    const char* text;
  };
  const Expected expected[] = {
      {5, 3, kDarkGreen, "Ratio = 125.00%"},  // above the stored maximum: over 100
      {5, 15, kDarkGreen, "Spread = 0.00%"},  // 1/255/255*100 = 0.0015
      {5, 27, kDarkGreen, "Pixels = 120/76800/150"},
      {145, 3, kGreen, "Amount  = 0.1953%"},
      {145, 15, 0xFF00FFFFu, "MaxMean = 12.5000%"},
      {145, 27, kRed, "Vector  = 0.6941%"},
  };
  ASSERT_EQ(texts.size(), std::size(expected));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].x, expected[i].x) << i;
    EXPECT_EQ(texts[i].y, expected[i].y) << i;
    EXPECT_EQ(texts[i].color, expected[i].colour) << i;
    EXPECT_EQ(texts[i].text.toStdString(), expected[i].text) << i;
  }

  const MotionInfoText threshold = motionThresholdText(v, 120);
  EXPECT_EQ(threshold.text.toStdString(), "Threshold = 1.50%");
  EXPECT_EQ(threshold.color, 0xFFFFFFFFu);
  EXPECT_EQ(threshold.x, 5);
  EXPECT_EQ(threshold.y, 120 - 18 - 14 - 2);  // 86.5 rounds to the even 86
}

TEST_F(MotionOverlay, FiguresFollowCFormatting) {
  struct Case {
    float value;
    const char* amount;     // "%2.4f"
    const char* threshold;  // "%2f", two decimals
  };
  const Case cases[] = {
      {0.0f, "Amount  = 0.0000%", "Threshold = 0.00%"},
      {100.0f, "Amount  = 100.0000%", "Threshold = 100.00%"},
      {0.125f, "Amount  = 0.1250%", "Threshold = 0.12%"},  // an exact tie goes to even
      {0.375f, "Amount  = 0.3750%", "Threshold = 0.38%"},
      {-2.5f, "Amount  = -2.5000%", "Threshold = -2.50%"},
      {1234567.0f, "Amount  = 1234567.0000%", "Threshold = 1234567.00%"},
  };
  for (const auto& c : cases) {
    ChangeVector v;
    v.amount = v.threshold = c.value;
    EXPECT_EQ(motionInfoTexts(v)[2].text.toStdString(), c.amount);
    EXPECT_EQ(motionThresholdText(v, 100).text.toStdString(), c.threshold);
  }
}

TEST_F(MotionOverlay, RatioLineOnlyWithAStoredMaximum) {
  for (int maxChanged : {0, -3, 40}) {
    SCOPED_TRACE(maxChanged);
    ChangeVector v = linesAtRow(120, 100);
    v.changedPixels = 10;
    v.maxChangedPixels = maxChanged;
    const auto texts = motionInfoTexts(v);
    ASSERT_EQ(texts.size(), maxChanged > 0 ? 6u : 5u);
    EXPECT_EQ(texts[0].text.startsWith(QStringLiteral("Ratio = ")), maxChanged > 0);

    Image b(300, 120);
    drawMotionInfo(b, v);
    const int ratioBox = countColour(b, kDarkGreen, 5, 3, 145, 15);
    if (maxChanged > 0)
      EXPECT_GT(ratioBox, 0);
    else
      EXPECT_EQ(ratioBox, 0);
    EXPECT_GT(countColour(b, kDarkGreen, 5, 15, 145, 27), 0);  // the Spread line is always there
  }
}

TEST_F(MotionOverlay, TextsStartAtTheirTopLeftCorner) {
  Image b(300, 120);
  ChangeVector v = linesAtRow(120, 100);
  v.amount = 88.8888f;
  drawMotionInfo(b, v);
  const int lineHeight = QFontMetrics(motionInfoFont()).height();
  ASSERT_LE(lineHeight, 14);  // keeps the rows 3, 15, 27 apart enough to read
  // The Amount text is the only bright green above the bars.
  const int inside = countColour(b, kGreen, 145, 3, 300, 3 + lineHeight);
  EXPECT_GT(inside, 20);
  EXPECT_EQ(countColour(b, kGreen, 0, 0, 300, 48), inside);
}

TEST_F(MotionOverlay, FillBarsCapAndSinglePixelDot) {
  const int height = 120;  // bar area rows 48..119, tallest bar 72
  Image b(300, height, 0x12345678u);
  ChangeVector v = linesAtRow(height, 30);
  v.histogram[0] = 1;    // a white dot
  v.histogram[2] = 10;   // rows 110..119
  v.histogram[3] = 72;   // exactly the tallest: cut, capped
  v.histogram[4] = 255;  // cut, capped
  v.histogram[5] = 71;   // one short of cut: no cap
  v.histogram[255] = 2;  // the last column, x = 260
  drawMotionInfo(b, v);

  struct Column {
    int k;
    int barTop;  // first green row, or height when none
    bool cap;
  };
  const Column columns[] = {{1, height, false}, {2, 110, false}, {3, 53, true},
                            {4, 53, true},      {5, 49, false},  {255, 118, false}};
  for (const auto& c : columns) {
    SCOPED_TRACE(c.k);
    const int x = c.k + 5;
    for (int y = 48; y < height; ++y) {
      Argb want = y >= c.barTop ? kDarkGreen : kOpaqueBlack;
      if (c.cap && y <= 52) want = kOrange;
      EXPECT_EQ(b.pixel(x, y), want) << y;
    }
  }
  EXPECT_EQ(b.pixel(5, height - 1), 0xFFFFFFFFu);  // the dot
  EXPECT_EQ(countColour(b, 0xFFFFFFFFu, 5, 48, 6, height), 1);
  // Everything else below the texts is the black fill.
  EXPECT_EQ(countColour(b, kOpaqueBlack, 0, 48, 5, height), 5 * (height - 48));
  EXPECT_EQ(countColour(b, kOpaqueBlack, 261, 48, 300, height), 39 * (height - 48));
  EXPECT_EQ(countColour(b, kOpaqueBlack, 11, 48, 260, height), 249 * (height - 48));
  EXPECT_EQ(b.pixel(0, 0), kOpaqueBlack);
}

// Each level line lies on the rounded row (halves to even) from x = 5 to 260.
TEST_F(MotionOverlay, LevelLinesOnRoundedRows) {
  const int height = 120;  // Yb = 102
  struct Case {
    const char* what;
    float mean, threshold, maxVector;
    int meanRow, thresholdRow, maxVectorRow;
  };
  const Case cases[] = {
      {"ties to even", 21.5f, 29.5f, 40.5f, 80, 72, 62},  // 80.5, 72.5, 61.5
      {"plain rounding", 20.4f, 29.6f, 7.0f, 82, 72, 95},
      {"outside the bitmap", -40.0f, 200.0f, 1e9f, -1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeVector v;
    v.mean = c.mean;
    v.threshold = c.threshold;
    v.maxVector = c.maxVector;
    v.vector = -400.0f;  // the sloping line runs steeply down, out of the way
    Image b(300, height);
    drawMotionInfo(b, v);
    const struct {
      int row;
      Argb colour;
    } lines[] = {{c.meanRow, kGreen}, {c.thresholdRow, 0xFFFFFFFFu}, {c.maxVectorRow, kRed}};
    for (const auto& line : lines) {
      if (line.row < 0) continue;
      EXPECT_EQ(countColour(b, line.colour, 20, line.row, 261, line.row + 1), 241) << line.row;
      EXPECT_EQ(b.pixel(260, line.row), line.colour);
      EXPECT_EQ(b.pixel(261, line.row), kOpaqueBlack);
      EXPECT_EQ(b.pixel(4, line.row), kOpaqueBlack);
      EXPECT_NE(b.pixel(200, line.row - 1), line.colour);
      EXPECT_NE(b.pixel(200, line.row + 1), line.colour);
    }
    if (c.meanRow < 0) {
      // No line anywhere in the bar area's columns beyond the black fill.
      EXPECT_EQ(countColour(b, kGreen, 0, 48, 300, height), 0);
      EXPECT_EQ(countColour(b, kRed, 0, 48, 300, height), 0);
    }
  }
}

// The sloping line goes from (5, Yb - Mean) towards (261, Yb - Vector), one
// pixel per step along its longer axis, and stops before its end point.
TEST_F(MotionOverlay, SlopingLineExcludesItsEndPoint) {
  struct Case {
    const char* what;
    int height;
    float mean, vector;
    int startRow, endRow;
  };
  const Case cases[] = {
      {"shallow, rising", 300, 10.0f, 100.0f, 272, 182},
      {"shallow, falling", 300, 100.0f, 20.0f, 182, 262},
      {"flat", 300, 50.0f, 50.0f, 232, 232},
      {"steep", 600, 0.0f, 400.0f, 582, 182},  // more rows than columns
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeVector v;
    v.mean = c.mean;
    v.vector = c.vector;
    v.threshold = v.maxVector = -1000.0f;  // below the bitmap
    Image b(300, c.height);
    drawMotionInfo(b, v);
    EXPECT_EQ(b.pixel(5, c.startRow), kLightRed);
    EXPECT_EQ(b.pixel(261, c.endRow), kOpaqueBlack);
    EXPECT_EQ(countColour(b, kLightRed, 261, 0, 300, c.height), 0);
    const int rows = std::abs(c.endRow - c.startRow);
    if (rows <= 256) {
      for (int x = 5; x <= 260; ++x) EXPECT_EQ(countColour(b, kLightRed, x, 0, x + 1, c.height), 1) << x;
      // The last drawn pixel is the neighbour of the end point.
      EXPECT_EQ(countColour(b, kLightRed, 260, c.endRow - 1, 261, c.endRow + 2), 1);
    } else {
      const int step = c.endRow > c.startRow ? 1 : -1;
      for (int y = c.startRow; y != c.endRow; y += step)
        EXPECT_EQ(countColour(b, kLightRed, 0, y, 300, y + 1), 1) << y;
      EXPECT_EQ(countColour(b, kLightRed, 0, c.endRow, 300, c.endRow + 1), 0);
    }
  }
}

TEST_F(MotionOverlay, SmallBitmapsAndWildFiguresAreClipped) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int sizes[][2] = {{1, 1}, {10, 10}, {260, 52}, {300, 20}, {5, 300}, {400, 49}, {262, 400}};
  const float wild[][4] = {{0, 0, 0, 0}, {inf, -inf, nan, 1e30f}, {-1e30f, 1e30f, -inf, inf}, {255, 177, 5000, -5000}};
  for (const auto& s : sizes)
    for (const auto& w : wild) {
      SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " " << w[0] << " " << w[1] << " " << w[2]);
      ChangeVector v;
      v.mean = w[0];
      v.vector = w[1];
      v.threshold = w[2];
      v.maxVector = w[3];
      v.histogram.fill(255);
      v.maxChangedPixels = 1;
      v.changedPixels = std::numeric_limits<int32_t>::max();
      Image b(s[0], s[1], 0x11111111u);
      drawMotionInfo(b, v);
      // Nothing is ever drawn left of x = 5: that strip shows the fill.
      EXPECT_EQ(countColour(b, kOpaqueBlack, 0, 0, 5, s[1]), std::min(5, s[0]) * s[1]);
    }
}

TEST_F(MotionOverlay, EmptyTargetIsLeftAlone) {
  Image b;
  drawMotionInfo(b, ChangeVector{});
  EXPECT_TRUE(b.empty());
}

// The overlay drawn the plain way: each text straight onto the bitmap by
// QPainter, bars column by column, the lines in their order. The vector must
// equal the mean, so that the sloping line is the flat row from x = 5 to 260.
Image plainOverlay(int width, int height, const ChangeVector& v) {
  Image b(width, height, kOpaqueBlack);
  auto paint = [&](const std::vector<MotionInfoText>& texts) {
    QImage image(reinterpret_cast<uchar*>(b.bits()), width, height, width * 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(motionInfoFont());
    const QFontMetrics metrics = painter.fontMetrics();
    for (const MotionInfoText& t : texts) {
      if (t.x >= width || t.y >= height || t.y + metrics.height() <= 0) continue;  // wholly outside: left out
      painter.setPen(QColor::fromRgba(t.color));
      painter.drawText(QPoint(t.x, t.y + metrics.ascent()), t.text);
    }
  };
  auto row = [&](float value) { return roundHalfEven(height - 18.0 - value); };

  paint(motionInfoTexts(v));
  const int tallest = height - 48;
  for (int k = 0; k < 256 && k + 5 < width; ++k) {
    const int h = std::min(v.histogram[static_cast<size_t>(k)], tallest);
    if (h == 1) b.setPixelS(k + 5, height - 1, 0xFFFFFFFFu);
    if (h < 2) continue;
    for (int y = height - h; y < height; ++y) b.setPixelS(k + 5, y, kDarkGreen);
    if (h == tallest)
      for (int y = 48; y <= 52; ++y) b.setPixelS(k + 5, y, kOrange);
  }
  b.horzLine(5, 260, row(v.mean), kGreen);
  paint({motionThresholdText(v, height)});
  b.horzLine(5, 260, row(v.threshold), 0xFFFFFFFFu);
  b.horzLine(5, 260, row(v.vector), kLightRed);
  b.horzLine(5, 260, row(v.maxVector), kRed);
  return b;
}

// Figures as a camera area gives them: the noise fills the low bins up to the
// 255 stop, a moving block spreads a few counts over the higher ones.
ChangeVector cameraLikeVector() {
  ChangeVector v;
  for (int k = 0; k < 256; ++k)
    v.histogram[static_cast<size_t>(k)] = k < 9 ? 255 : k < 80 ? 90 - k : k % 11 == 0 ? 2 : 0;
  v.histogram[200] = 1;
  v.changedPixels = 5312;
  v.maxChangedPixels = 6120;
  v.area = 76800;
  v.amount = 6.9166665f;
  v.maxMean = 31.25f;
  v.mean = v.vector = 47.5f;
  v.maxVector = 58.0f;
  v.spread = 0.3372549f;
  v.threshold = 40.0f;  // its text (from row 193) lies on the bars, the mean line (row 200) runs through it
  return v;
}

std::string firstDifference(const Image& got, const Image& want) {
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x)
      if (got.pixel(x, y) != want.pixel(x, y))
        return testing::PrintToString(x) + "," + testing::PrintToString(y) + ": " +
               testing::PrintToString(got.pixel(x, y)) + " instead of " + testing::PrintToString(want.pixel(x, y));
  return "none";
}

// Every pixel as the plain drawing gives it, also where texts overlap one
// another, lie on bars and lines or are cut by an edge, and when the same
// bitmap is drawn again and again with other figures and at other sizes.
TEST_F(MotionOverlay, SameAsDrawingEachTextStraightOntoTheBitmap) {
  const int lineHeight = QFontMetrics(motionInfoFont()).height();
  struct Case {
    const char* what;
    int width, height;
    ChangeVector v;
  };
  std::vector<Case> cases;
  cases.push_back({"camera-like, the calibration panel's size", 268, 265, cameraLikeVector()});
  {
    ChangeVector v = cameraLikeVector();
    v.amount = 6.9168f;  // only the last digit of one text changes
    cases.push_back({"one figure changed", 268, 265, v});
  }
  {
    ChangeVector v = cameraLikeVector();
    v.changedPixels = v.maxChangedPixels = v.area = std::numeric_limits<int32_t>::min();
    v.amount = v.maxMean = 3e38f;  // runs past the right edge
    cases.push_back({"texts overlapping each other and the edge", 300, 120, v});
  }
  {
    ChangeVector v = cameraLikeVector();
    v.threshold = 92.0f;  // text 4 rows above the top, its line through the figures
    cases.push_back({"threshold text cut at the top", 300, 120, v});
  }
  {
    ChangeVector v = cameraLikeVector();
    v.threshold = -27.0f;  // text at row 115 of 120
    cases.push_back({"threshold text cut at the bottom", 300, 120, v});
  }
  for (int visibleRows : {0, 1}) {
    ChangeVector v = cameraLikeVector();
    v.threshold = static_cast<float>(102 - 14 + lineHeight - visibleRows);
    cases.push_back({"threshold text just above the top", 300, 120, v});
  }
  cases.push_back({"narrow and low", 150, 60, cameraLikeVector()});
  cases.push_back({"tiny", 30, 15, cameraLikeVector()});
  {
    ChangeVector v = linesAtRow(120, 100);
    v.maxChangedPixels = 0;  // no Ratio text: the other texts move up a place in the list
    cases.push_back({"without the ratio", 300, 120, v});
  }
  // Most of these keep the threshold and the peaks, as a running detector
  // does, while the other figures change: texts seen before mix with new ones.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> figure(-20.0f, 400.0f);
  for (int i = 0; i < 30; ++i) {
    const bool newPeaks = i % 4 == 0;
    ChangeVector v = cameraLikeVector();
    for (auto& bin : v.histogram) bin = static_cast<int32_t>(rng() % 300) - 20;
    v.changedPixels = static_cast<int32_t>(rng() % 200000);
    v.area = static_cast<int32_t>(rng() % 2000000);
    v.amount = figure(rng);
    v.mean = v.vector = figure(rng) / 2;
    v.spread = static_cast<float>(rng() % 4) / 255.0f;
    if (newPeaks) {
      v.maxChangedPixels = static_cast<int32_t>(rng() % 200000) - 1000;
      v.maxMean = figure(rng);
      v.maxVector = figure(rng);
      v.threshold = figure(rng) / 2;
    }
    cases.push_back({"random figures", 268, 265, v});
  }

  Image b;  // one bitmap for every drawing
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << c.width << "x" << c.height << ", round " << round);
      b.setSize(c.width, c.height);
      drawMotionInfo(b, c.v);
      const Image want = plainOverlay(c.width, c.height, c.v);
      EXPECT_TRUE(b == want) << "first difference at " << firstDifference(b, want);
    }
}

// A bitmap that borrows someone's pixels gets pixels of its own; the lender's
// are never written.
TEST_F(MotionOverlay, BorrowedBitmapIsNotWrittenThrough) {
  auto lent = std::make_shared<std::vector<Argb>>(268 * 265, 0x12345678u);
  Image b = Image::borrowing(lent->data(), 268, 265, lent);
  drawMotionInfo(b, cameraLikeVector());
  EXPECT_FALSE(b.isBorrowed());
  EXPECT_TRUE(b == plainOverlay(268, 265, cameraLikeVector()));
  EXPECT_EQ(std::count(lent->begin(), lent->end(), 0x12345678u), 268 * 265);
}

}  // namespace
