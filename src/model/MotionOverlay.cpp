#include "model/MotionOverlay.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

  Argb* const pixels = b.bits();
  const int64_t stride = b.width();
  for (int64_t i = first; i <= last; ++i) {
    // i < 2^32 and minorRun < 2^32, so the product fits 64 bits unsigned.
    const uint64_t p = static_cast<uint64_t>(i) * minorRun;
    const uint64_t q = p / static_cast<uint64_t>(steps);
    const uint64_t rem = p % static_cast<uint64_t>(steps);
    const int64_t offset = static_cast<int64_t>(q + (2 * rem >= static_cast<uint64_t>(steps) ? 1 : 0));
    const int64_t major = major0 + majorSign * i;
    const int64_t minor = minor0 + minorSign * offset;
    const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
    if (x >= 0 && y >= 0 && x < b.width() && y < b.height()) pixels[y * stride + x] = c;
  }
}

void setUpTextPainter(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(motionInfoFont());
}

// The pixels a text sets: the box of its glyph pixels relative to the text's
// top-left corner, one byte per pixel of the box, nonzero on the glyphs.
struct TextMask {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
  uint64_t lastUse = 0;
};

// Drawing a text through QPainter (shaping, then glyph by glyph) costs several
// microseconds, more than all the rest of the overlay together, and the
// threshold, the peaks and a still scene's figures come back frame after
// frame. So each wording is drawn once into a scratch picture and its glyph
// pixels are kept. The texts are
// drawn without anti-aliasing in opaque colours, so each pixel is either the
// text's colour or left as it was, whatever lies below and at any whole-pixel
// position: laying a kept mask in the text's colour gives the very pixels that
// drawing the text there gives.
class TextMasks {
 public:
  // The masks of `texts` in order; nullptr for a text that lies wholly outside
  // a target of width x height, and for every text when there is no
  // QGuiApplication (no fonts). The texts not kept yet are drawn in one painter
  // pass. The pointers hold until the next call.
  std::vector<const TextMask*> masksFor(const std::vector<MotionInfoText>& texts, int32_t width, int32_t height) {
    std::vector<const TextMask*> found(texts.size(), nullptr);
    QCoreApplication* const app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(app)) return found;
    if (app != app_) reset(app);
    ++calls_;

    std::vector<bool> shown(texts.size(), false);
    std::vector<const QString*> missing;
    for (size_t i = 0; i < texts.size(); ++i) {
      const MotionInfoText& t = texts[i];
      // A text whose line lies wholly outside is left out, as it always was
      // (then also a glyph pixel reaching past the line is not drawn).
      if (t.x >= width || t.y >= height || static_cast<int64_t>(t.y) + lineHeight_ <= 0) continue;
      shown[i] = true;
      const auto kept = masks_.find(t.text);
      if (kept != masks_.end())
        kept->lastUse = calls_;
      else if (std::none_of(missing.begin(), missing.end(), [&](const QString* s) { return *s == t.text; }))
        missing.push_back(&t.text);
    }
    if (!missing.empty()) {
      // Make room among the masks of earlier calls before adding new ones.
      if (masks_.size() + static_cast<qsizetype>(missing.size()) > kKeptMasks)
        masks_.removeIf([this](const QHash<QString, TextMask>::iterator& it) { return it->lastUse != calls_; });
      draw(missing);
    }
    for (size_t i = 0; i < texts.size(); ++i)
      if (shown[i]) found[i] = &masks_.find(texts[i].text).value();
    return found;
  }

 private:
  static constexpr qsizetype kKeptMasks = 32;

  void reset(QCoreApplication* app) {
    app_ = app;
    masks_.clear();
    QImage probe(1, 1, QImage::Format_ARGB32);
    QPainter painter(&probe);
    setUpTextPainter(painter);
    const QFontMetrics metrics = painter.fontMetrics();
    ascent_ = metrics.ascent();
    lineHeight_ = metrics.height();
    widest_ = metrics.maxWidth();
    const QFontMetricsF exact(painter.font(), &probe);
    for (char16_t c = 0; c < advances_.size(); ++c)
      advances_[c] = static_cast<int32_t>(std::ceil(exact.horizontalAdvance(QChar(c))));
  }

  // At least the width of the text's advances, without laying it out.
  int32_t widthBound(const QString& text) const {
    int64_t w = 0;
    for (const QChar ch : text) w += ch.unicode() < advances_.size() ? advances_[ch.unicode()] : widest_;
    return static_cast<int32_t>(std::min<int64_t>(w, 1 << 20));
  }

  // Draws the texts into slots of the scratch picture, each with a margin of
  // at least a line height round its line, and keeps their pixels. A text
  // whose pixels reach the edge of its slot may have lost some, so it is drawn
  // again with twice the margin.
  void draw(std::vector<const QString*> texts) {
    for (int32_t margin = std::max(lineHeight_, 1); !texts.empty(); margin *= 2)
      texts = drawPass(texts, margin, margin >= kLastMargin);
  }

  static constexpr int32_t kLastMargin = 256;

  std::vector<const QString*> drawPass(const std::vector<const QString*>& texts, int32_t margin, bool lastTry) {
    const int32_t slotHeight = lineHeight_ + 2 * margin;
    int32_t width = 0;
    for (const QString* text : texts) width = std::max(width, widthBound(*text));
    width += 2 * margin;
    const int32_t height = slotHeight * static_cast<int32_t>(texts.size());
    // The scratch is all zero between passes: each pass clears what it drew.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (scratch_.size() < count) scratch_.resize(count, 0);
    {
      QImage image(reinterpret_cast<uchar*>(scratch_.data()), width, height, static_cast<qsizetype>(width) * 4,
                   QImage::Format_ARGB32);
      QPainter painter(&image);
      setUpTextPainter(painter);
      painter.setPen(QColor::fromRgba(kWhite));
      for (size_t i = 0; i < texts.size(); ++i)
        painter.drawText(QPoint(margin, static_cast<int32_t>(i) * slotHeight + margin + ascent_), *texts[i]);
    }

    std::vector<const QString*> again;
    for (size_t i = 0; i < texts.size(); ++i) {
      Argb* const slot = scratch_.data() + i * static_cast<size_t>(slotHeight) * static_cast<size_t>(width);
      int32_t x0 = width, x1 = 0, y0 = slotHeight, y1 = 0;  // the box of the glyph pixels, ends exclusive
      for (int32_t y = 0; y < slotHeight; ++y) {
        const Argb* row = slot + static_cast<size_t>(y) * static_cast<size_t>(width);
        Argb any = 0;
        for (int32_t x = 0; x < width; ++x) any |= row[x];
        if (!any) continue;
        int32_t first = 0, last = width - 1;
        while (!row[first]) ++first;
        while (!row[last]) --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last + 1);
        y0 = std::min(y0, y);
        y1 = y + 1;
      }
      const bool reachesEdge = x0 < x1 && (x0 == 0 || y0 == 0 || x1 == width || y1 == slotHeight);
      if (reachesEdge && !lastTry) {
        again.push_back(texts[i]);
      } else {
        TextMask mask;
        if (x0 < x1) {
          mask.left = x0 - margin;
          mask.top = y0 - margin;
          mask.width = x1 - x0;
          mask.height = y1 - y0;
          mask.bits.resize(static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height));
          for (int32_t y = y0; y < y1; ++y) {
            const Argb* row = slot + static_cast<size_t>(y) * static_cast<size_t>(width);
            uint8_t* out = mask.bits.data() + static_cast<size_t>(y - y0) * static_cast<size_t>(mask.width);
            for (int32_t x = x0; x < x1; ++x) out[x - x0] = row[x] != 0;
          }
        }
        mask.lastUse = calls_;
        masks_.insert(*texts[i], std::move(mask));
      }
      for (int32_t y = y0; y < y1; ++y)
        std::fill_n(slot + static_cast<size_t>(y) * static_cast<size_t>(width) + x0, x1 - x0, Argb{0});
    }
    return again;
  }

  QCoreApplication* app_ = nullptr;  // the masks and metrics belong to this application's fonts
  int32_t ascent_ = 0;
  int32_t lineHeight_ = 0;
  int32_t widest_ = 0;
  std::array<int32_t, 128> advances_{};
  QHash<QString, TextMask> masks_;
  uint64_t calls_ = 0;
  std::vector<Argb> scratch_;
};

// Per thread, so that no lock is needed.
TextMasks& textMasks() {
  thread_local TextMasks masks;
  return masks;
}

// Lays a text's mask onto the target in the text's colour, clipped.
void drawText(Image& target, const MotionInfoText& t, const TextMask* mask) {
  if (!mask || mask->bits.empty()) return;
  const int64_t left = static_cast<int64_t>(t.x) + mask->left;
  const int64_t top = static_cast<int64_t>(t.y) + mask->top;
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + mask->width, target.width());
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + mask->height, target.height());
  if (x0 >= x1 || y0 >= y1) return;
  Argb* const pixels = target.bits();
  const Argb colour = t.color;
  for (int64_t y = y0; y < y1; ++y) {
    Argb* row = pixels + y * target.width() + x0;
    const uint8_t* bits = mask->bits.data() + (y - top) * mask->width + (x0 - left);
    for (int64_t i = 0; i < x1 - x0; ++i) row[i] = bits[i] ? colour : row[i];
  }
}

// Bars stand on the bottom row; the tallest fits rows 48..Ht-1 and one that
// is cut there gets an orange cap. A bar of one pixel is a white dot (also
// when the bar area is only one row high: a dot, not a cap). Drawn row by row:
// a row of the bitmap is contiguous, a column is not.
void drawBars(Image& target, const ChangeVector& v) {
  const int32_t height = target.height();
  const int32_t tallest = height - kBarsTop;
  const int32_t columns = std::clamp(target.width() - kLineLeft, 0, 256);
  if (tallest < 1 || columns == 0) return;

  std::array<int32_t, 256> barTop;  // first green row; `height` for a column without green
  int32_t firstTop = height;
  for (int32_t k = 0; k < columns; ++k) {
    const int32_t h = std::min(v.histogram[static_cast<size_t>(k)], tallest);
    barTop[static_cast<size_t>(k)] = h > 1 ? height - h : height;
    firstTop = std::min(firstTop, barTop[static_cast<size_t>(k)]);
  }

  Argb* const pixels = target.bits();
  const size_t stride = static_cast<size_t>(target.width());
  for (int32_t y = firstTop; y < height; ++y) {
    Argb* row = pixels + static_cast<size_t>(y) * stride + kLineLeft;
    for (int32_t k = 0; k < columns; ++k) row[k] = y >= barTop[static_cast<size_t>(k)] ? kDarkGreen : row[k];
  }

  const int32_t capEnd = std::min(kBarsTop + 5, height);
  for (int32_t k = 0; k < columns; ++k) {
    const int32_t h = std::min(v.histogram[static_cast<size_t>(k)], tallest);
    if (h == 1) {
      pixels[static_cast<size_t>(height - 1) * stride + static_cast<size_t>(k + kLineLeft)] = kWhite;
    } else if (h > 1 && h == tallest) {
      for (int32_t y = kBarsTop; y < capEnd; ++y)
        pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(k + kLineLeft)] = kCapOrange;
    }
  }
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
  // All texts are looked up (and the new ones drawn) at once; the threshold
  // text is laid over the bars and the mean line, under the other lines.
  std::vector<MotionInfoText> texts = motionInfoTexts(v);
  texts.push_back(motionThresholdText(v, height));
  const std::vector<const TextMask*> masks = textMasks().masksFor(texts, target.width(), height);
  const size_t threshold = texts.size() - 1;
  for (size_t i = 0; i < threshold; ++i) drawText(target, texts[i], masks[i]);

  drawBars(target, v);
  const int32_t meanRow = levelRow(height, v.mean);
  target.horzLine(kLineLeft, kLineRight, meanRow, kGreen);
  drawText(target, texts[threshold], masks[threshold]);
  target.horzLine(kLineLeft, kLineRight, levelRow(height, v.threshold), kWhite);
  lineWithoutEnd(target, kLineLeft, meanRow, kSlopeEndX, levelRow(height, v.vector), kLightRed);
  target.horzLine(kLineLeft, kLineRight, levelRow(height, v.maxVector), kRed);
}
