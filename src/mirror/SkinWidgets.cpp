/*
 * Implements skin pictures and gauges that paint themselves but pass every mouse event to the
 * window, and two helpers: a window region from a mask picture, and a resource picture copied into
 * an engine Image.
 */
#include "mirror/SkinWidgets.h"

#include <QBitmap>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <algorithm>
#include <cstdint>

Q_LOGGING_CATEGORY(lcSkin, "orvane.skin")

SkinImage::SkinImage(QWidget* parent, const QString& name, const QRect& bounds, const QString& resource)
    : QWidget(parent) {
  setObjectName(name);
  setGeometry(bounds);
  // The window decides what a press on the skin means.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // With no resource the picture stays null and paintEvent draws nothing.
  if (!resource.isEmpty()) picture_ = QPixmap(resource);
}

void SkinImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

SkinGauge::SkinGauge(QWidget* parent, const QString& name, const QRect& bounds) : QWidget(parent) {
  setObjectName(name);
  setGeometry(bounds);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SkinGauge::setProgress(int value) {
  // Clamped to the current maximum: 150 with a maximum of 100 stores 100.
  value = std::clamp(value, 0, maxValue_);
  if (value == progress_) return;
  progress_ = value;
  update();
}

void SkinGauge::setMaxValue(int value) {
  // At least 1, so the division in paintEvent never divides by zero.
  value = std::max(value, 1);
  if (value == maxValue_) return;
  maxValue_ = value;
  // A lower maximum pulls progress down with it.
  progress_ = std::min(progress_, maxValue_);
  update();
}

// Unlike the bar colour, these repaint even when the colour is unchanged.
void SkinGauge::setBackColor(const QColor& value) {
  backColor_ = value;
  update();
}

void SkinGauge::setOutlineColor(const QColor& value) {
  outlineColor_ = value;
  update();
}

void SkinGauge::setBarColor(const QColor& value) {
  if (value == barColor_) return;
  barColor_ = value;
  update();
}

void SkinGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  painter.fillRect(all, outlineColor_);
  const QRect inside = all.adjusted(1, 1, -1, -1);
  painter.fillRect(inside, backColor_);
  // The 64-bit product keeps width times progress from overflowing; inside width 98, progress 50,
  // maximum 100 gives 49 filled pixels.
  const int filled = static_cast<int>(static_cast<int64_t>(inside.width()) * progress_ / maxValue_);
  if (filled > 0) painter.fillRect(QRect(inside.x(), inside.y(), filled, inside.height()), barColor_);
}

QRegion regionFromMask(const QImage& mask) {
  // A null mask gives an empty region.
  if (mask.isNull()) return QRegion();
  const QImage rgb = mask.convertToFormat(QImage::Format_RGB32);
  // The top-left pixel's colour is the one every other pixel is compared with; the RGB32 copy
  // makes the comparison ignore alpha.
  const QImage bits = rgb.createMaskFromColor(rgb.pixel(0, 0), Qt::MaskInColor);
  return QRegion(QBitmap::fromImage(bits));
}

Image pictureFromResource(const QString& path, int width, int height) {
  Image picture;
  QImage image(path);
  if (image.isNull()) {
    // A build without its pictures still runs: a plain dark picture stands in.
    qCWarning(lcSkin) << "Missing picture" << path;
    // The requested size is used only here; a loaded picture keeps its own size.
    picture.setSize(width, height);
    picture.clear(0xFF191919u);
    return picture;
  }
  // ARGB32 rows are 32-bit pixels, copied word for word into the Image's rows.
  image = image.convertToFormat(QImage::Format_ARGB32);
  picture.setSize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    std::copy(row, row + image.width(), picture.scanLine(y));
  }
  return picture;
}
