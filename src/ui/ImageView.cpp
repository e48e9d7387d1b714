#include "ui/ImageView.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "ui/NativePicturePut.h"

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted on each repaint; Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

ImageView::~ImageView() = default;

void ImageView::setBitmap(const Image& picture) {
  own_ = picture;
  update();
}

void ImageView::showImage(const Image* image) {
  shown_ = image;
  if (direct_ && putDirectly()) return;
  update();
}

void ImageView::setDirectUpdates(bool on) {
  if (!on) {
    direct_.reset();
    return;
  }
  if (direct_ || !NativePicturePut::available()) return;
  // A window of its own, without making the ancestors native too.
  setAttribute(Qt::WA_DontCreateNativeAncestors);
  setAttribute(Qt::WA_NativeWindow);
  direct_ = std::make_unique<NativePicturePut>();
}

bool ImageView::putDirectly() {
  const Image& shown = shownImage();
  if (!isVisible() || !notice_.isEmpty() || shown.width() != width() || shown.height() != height() ||
      devicePixelRatioF() != 1.0)
    return false;
  // Selection frames and other children are drawn over the picture by Qt.
  for (const QObject* child : children())
    if (const auto* widget = qobject_cast<const QWidget*>(child); widget && widget->isVisible()) return false;
  if (!direct_->put(winId(), shown)) return false;
  countPaint();
  return true;
}

Rect ImageView::pictureRect() const {
  if (shownImage().empty()) return Rect{};
  return Rect{0, 0, width(), height()};
}

void ImageView::setBackground(const QColor& color) {
  background_ = color;
  update();
}

void ImageView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const Image& shown = shownImage();
  if (shown.empty()) {
    painter.fillRect(rect(), background_);
  } else {
    // The pictures are opaque: their alpha byte is not shown.
    const QImage image(reinterpret_cast<const uchar*>(shown.bits()), shown.width(), shown.height(),
                       static_cast<qsizetype>(shown.width()) * 4, QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), image);
  }
  if (!notice_.isEmpty()) drawNotice(painter);
  countPaint();
}

void ImageView::setNotice(const QString& text) {
  if (notice_ == text) return;
  notice_ = text;
  update();
}

void ImageView::drawNotice(QPainter& painter) {
  // Across the middle, where a shaped window (the mirror) still shows it;
  // wrapped, since the views can be small.
  const QRect inner = rect().adjusted(6, 0, -6, 0);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  QRect text = painter.fontMetrics().boundingRect(inner, flags, notice_);
  text.setLeft(inner.left());
  text.setRight(inner.right());
  const QRect band = text.adjusted(-6, -4, 6, 4);
  painter.fillRect(band, QColor(0, 0, 0, 190));
  painter.setPen(QColor(255, 210, 80));
  painter.drawText(text, flags, notice_);
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized();
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) pressedInside_ = true;
  emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit mouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit mouseUp(event->button(), event->modifiers(), p.x(), p.y());
  if (event->button() == Qt::LeftButton) {
    const bool click = pressedInside_ && rect().contains(p);
    pressedInside_ = false;
    if (click) emit clicked();
  }
}

// The second press of a double click is a press as well, after the double click.
void ImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
  mousePressEvent(event);
}

void ImageView::contextMenuEvent(QContextMenuEvent* event) {
  if (popupMenu_) {
    popupMenu_->popup(event->globalPos());
    event->accept();
  } else {
    QWidget::contextMenuEvent(event);
  }
}

void ImageView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit mouseEntered();
}

void ImageView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit mouseLeft();
}
