#include "model/MotionOverlay.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "engine/Rounding.h"

namespace {

constexpr Argb kDarkGreen = 0xFF007F00u;
constexpr Argb kGreen = 0xFF00FF00u;
constexpr Argb kCyan = 0xFF00FFFFu;
constexpr Argb kRed = 0xFFFF0000u;
constexpr Argb kWhite = 0xFFFFFFFFu;
constexpr Argb kCapOrange = color32(214, 135, 48);
constexpr Argb kLightRed = color32(255, 100, 100);

constexpr int32_t kBarsTop = 48;    // first row of the histogram bars
constexpr int32_t kBaseFromBottom = 18;  // the level lines are measured up from Ht - 18
constexpr int32_t kLineLeft = 5;
constexpr int32_t kLineRight = 260;  // inclusive
constexpr int32_t kSlopeEndX = 261;  // the sloping line stops just before it

// C's "%.<decimals>f" in the C locale, whatever locale the program runs in:
// the figures read the same everywhere. (The overlay's formats also ask for a
// width of 2, which a number with two or more decimals always exceeds.)
QString fixed(double value, int decimals) {
  char buf[400];  // room for the widest double in fixed notation
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf));
}

// A level line's row: Yb - value, rounded to nearest with halves to even.
int32_t levelRow(int32_t height, double value) {
  return roundHalfEven(static_cast<double>(height - kBaseFromBottom) - value);
}

// The pixels of the segment from (x0, y0) towards (x1, y1) without its end
// point: one pixel per step along the longer axis, the other coordinate the
// one nearest the exact line (halves away from the start). Only the steps that
// fall inside the bitmap are visited, so far-away end points cost nothing.
void lineWithoutEnd(Image& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Argb c) {
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
  const int64_t dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
  const int64_t steps = std::llabs(dMajor);  // the end point is step `steps`, not drawn
  if (steps == 0) return;
  const int64_t majorSign = dMajor > 0 ? 1 : -1;
  const int64_t minorSign = dMinor >= 0 ? 1 : -1;
  const uint64_t minorRun = static_cast<uint64_t>(std::llabs(dMinor));

  // Steps whose major coordinate lies inside the bitmap.
  const int64_t size = xMajor ? b.width() : b.height();
  int64_t first, last;  // inclusive
  if (majorSign > 0) {
    first = -major0;
    last = size - 1 - major0;
  } else {
    first = major0 - (size - 1);
    last = major0;
  }
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, steps - 1);

  for (int64_t i = first; i <= last; ++i) {
    // i < 2^32 and minorRun < 2^32, so the product fits 64 bits unsigned.
    const uint64_t p = static_cast<uint64_t>(i) * minorRun;
    const uint64_t q = p / static_cast<uint64_t>(steps);
    const uint64_t rem = p % static_cast<uint64_t>(steps);
    const int64_t offset = static_cast<int64_t>(q + (2 * rem >= static_cast<uint64_t>(steps) ? 1 : 0));
    const int64_t major = major0 + majorSign * i;
    const int64_t minor = minor0 + minorSign * offset;
    const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
    if (x >= 0 && y >= 0 && x < b.width() && y < b.height())
      b.setPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), c);
  }
}

void drawTexts(Image& target, const std::vector<MotionInfoText>& texts) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;  // no fonts without one
  QImage image(reinterpret_cast<uchar*>(target.bits()), target.width(), target.height(),
               static_cast<qsizetype>(target.width()) * 4, QImage::Format_ARGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(motionInfoFont());
  const QFontMetrics metrics = painter.fontMetrics();
  const int64_t lineHeight = metrics.height();
  for (const MotionInfoText& t : texts) {
    // Texts wholly outside are skipped, which also keeps far-away rows out of
    // the painter's integer arithmetic.
    if (t.x >= target.width() || t.y >= target.height() || static_cast<int64_t>(t.y) + lineHeight <= 0) continue;
    painter.setPen(QColor::fromRgba(t.color));
    painter.drawText(QPoint(t.x, t.y + metrics.ascent()), t.text);  // the point is the text's top-left corner
  }
  painter.end();
}

}  // namespace

std::vector<MotionInfoText> motionInfoTexts(const ChangeVector& v) {
  std::vector<MotionInfoText> texts;
  if (v.maxChangedPixels > 0)
    texts.push_back({5, 3, kDarkGreen,
                     QStringLiteral("Ratio = ") +
                         fixed(static_cast<double>(v.changedPixels) / v.maxChangedPixels * 100.0, 2) +
                         QStringLiteral("%")});
  texts.push_back({5, 15, kDarkGreen,
                   QStringLiteral("Spread = ") + fixed(static_cast<double>(v.spread) / 255.0 * 100.0, 2) +
                       QStringLiteral("%")});
  texts.push_back({5, 27, kDarkGreen,
                   QStringLiteral("Pixels = %1/%2/%3").arg(v.maxChangedPixels).arg(v.area).arg(v.changedPixels)});
  texts.push_back(
      {145, 3, kGreen, QStringLiteral("Amount  = ") + fixed(static_cast<double>(v.amount), 4) + QStringLiteral("%")});
  texts.push_back(
      {145, 15, kCyan, QStringLiteral("MaxMean = ") + fixed(static_cast<double>(v.maxMean), 4) + QStringLiteral("%")});
  texts.push_back(
      {145, 27, kRed, QStringLiteral("Vector  = ") + fixed(static_cast<double>(v.vector), 4) + QStringLiteral("%")});
  return texts;
}

MotionInfoText motionThresholdText(const ChangeVector& v, int32_t height) {
  return {5, levelRow(height, static_cast<double>(v.threshold) + 14.0), kWhite,
          QStringLiteral("Threshold = ") + fixed(static_cast<double>(v.threshold), 2) + QStringLiteral("%")};
}

QFont motionInfoFont() {
  // Ten pixels keep the rows 12 pixels apart readable without anti-aliasing.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(10);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void drawMotionInfo(Image& target, const ChangeVector& v) {
  if (target.empty()) return;
  const int32_t height = target.height();

  target.clear(kOpaqueBlack);
  drawTexts(target, motionInfoTexts(v));

  // Bars stand on the bottom row; the tallest fits rows 48..Ht-1 and one that
  // is cut there gets an orange cap. A bar of one pixel is a white dot (also
  // when the bar area is only one row high: a dot, not a cap).
  const int32_t tallest = height - kBarsTop;
  for (int32_t k = 0; k < 256 && k + 5 < target.width(); ++k) {
    const int32_t x = k + 5;
    const int32_t h = std::min(v.histogram[static_cast<size_t>(k)], tallest);
    if (h == 1) {
      target.setPixelS(x, height - 1, kWhite);
    } else if (h > 0) {
      target.vertLine(x, height - h, height - 1, kDarkGreen);
      if (h == tallest) target.vertLine(x, kBarsTop, kBarsTop + 4, kCapOrange);
    }
  }

  const int32_t meanRow = levelRow(height, v.mean);
  target.horzLine(kLineLeft, kLineRight, meanRow, kGreen);
  drawTexts(target, {motionThresholdText(v, height)});
  target.horzLine(kLineLeft, kLineRight, levelRow(height, v.threshold), kWhite);
  lineWithoutEnd(target, kLineLeft, meanRow, kSlopeEndX, levelRow(height, v.vector), kLightRed);
  target.horzLine(kLineLeft, kLineRight, levelRow(height, v.maxVector), kRed);
}
