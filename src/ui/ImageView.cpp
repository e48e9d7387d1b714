#include "ui/ImageView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "engine/DrawLayer.h"
#include "engine/ScaledCopy.h"

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted on each repaint; Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  bitmap_.onChange = [this] { changed(); };
}

ImageView::~ImageView() { bitmap_.onChange = nullptr; }

void ImageView::setBitmap(const Image& picture) {
  bitmap_ = picture;  // keeps this view's OnChange
  bitmap_.changed();
}

Rect ImageView::getBitmapRect() const {
  if (bitmap_.empty()) return Rect{};
  return Rect{0, 0, width(), height()};
}

void ImageView::setBackground(const QColor& color) {
  background_ = color;
  changed();
}

std::shared_ptr<ImageLayer> ImageView::addLayer() {
  auto layer = std::make_shared<ImageLayer>();
  addLayer(layer);
  return layer;
}

void ImageView::addLayer(std::shared_ptr<ImageLayer> layer) {
  if (!layer) return;
  layers_.push_back(std::move(layer));
  changed();
}

bool ImageView::removeLayer(const ImageLayer* layer) {
  const auto it = std::find_if(layers_.begin(), layers_.end(), [layer](const auto& l) { return l.get() == layer; });
  if (it == layers_.end()) return false;
  layers_.erase(it);
  changed();
  return true;
}

void ImageView::clearLayers() {
  if (layers_.empty()) return;
  layers_.clear();
  changed();
}

void ImageView::endUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && pendingChange_) scheduleRepaint();
}

void ImageView::changed() {
  if (updateCount_ > 0) {
    pendingChange_ = true;
    return;
  }
  scheduleRepaint();
}

void ImageView::scheduleRepaint() {
  pendingChange_ = false;
  update();
}

bool ImageView::layerDraws(const ImageLayer& layer) {
  // Master alpha 0 makes every blend weight 0: such a layer leaves the view alone.
  return layer.visible && !layer.bitmap.empty() && layer.masterAlpha != 0;
}

const Image& ImageView::composed() {
  const int w = width();
  const int h = height();
  const bool anyLayer = std::any_of(layers_.begin(), layers_.end(), [](const auto& l) { return layerDraws(*l); });
  // Nothing to draw over the picture: the picture itself, stretched by the painter.
  if (!anyLayer) return bitmap_;
  if (w <= 0 || h <= 0) {
    backBuffer_.setSize(0, 0);
    return backBuffer_;
  }
  // SetSize keeps the storage when the size is unchanged; every pixel is
  // overwritten below.
  backBuffer_.setSize(w, h);
  if (bitmap_.empty()) {
    // Without a picture the layers are drawn over the background.
    backBuffer_.clear(0xFF000000u | (background_.rgb() & 0xFFFFFFu));
  } else {
    scaledCopyNearest(backBuffer_, backBuffer_.boundsRect(), bitmap_, bitmap_.boundsRect());
  }
  for (const auto& layer : layers_) {
    if (!layerDraws(*layer)) continue;
    drawLayer(backBuffer_, layer->bitmap, layer->position.x, layer->position.y, layer->angle, layer->blendMode,
              layer->masterAlpha);
  }
  return backBuffer_;
}

void ImageView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const Image& shown = composed();
  // An opaque picture ignores its alpha byte, as its draw mode says; a
  // blended one shows over the background.
  const bool blend = !bitmap_.empty() && bitmap_.drawMode() == DrawMode::Blend;
  if (shown.empty() || blend) painter.fillRect(rect(), background_);
  if (!shown.empty()) {
    const QImage image(reinterpret_cast<const uchar*>(shown.bits()), shown.width(), shown.height(),
                       static_cast<qsizetype>(shown.width()) * 4, blend ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The back buffer is already at client size (one to one); the bare
    // picture is stretched with nearest sampling.
    painter.drawImage(rect(), image);
  }
  ++paintCount_;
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
