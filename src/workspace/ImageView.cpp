#include "workspace/ImageView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "engine/DrawLayer.h"
#include "engine/ScaledCopy.h"

TImgView32::TImgView32(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted on each repaint; Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  bitmap_.onChange = [this] { changed(); };
}

TImgView32::~TImgView32() { bitmap_.onChange = nullptr; }

void TImgView32::setBitmap(const TBitmap32& picture) {
  bitmap_ = picture;  // keeps this view's OnChange
  bitmap_.changed();
}

TRect TImgView32::getBitmapRect() const {
  if (bitmap_.empty()) return TRect{};
  return TRect{0, 0, width(), height()};
}

void TImgView32::setBackground(const QColor& color) {
  background_ = color;
  changed();
}

std::shared_ptr<TBitmapLayer> TImgView32::addLayer() {
  auto layer = std::make_shared<TBitmapLayer>();
  addLayer(layer);
  return layer;
}

void TImgView32::addLayer(std::shared_ptr<TBitmapLayer> layer) {
  if (!layer) return;
  layers_.push_back(std::move(layer));
  changed();
}

bool TImgView32::removeLayer(const TBitmapLayer* layer) {
  const auto it = std::find_if(layers_.begin(), layers_.end(), [layer](const auto& l) { return l.get() == layer; });
  if (it == layers_.end()) return false;
  layers_.erase(it);
  changed();
  return true;
}

void TImgView32::clearLayers() {
  if (layers_.empty()) return;
  layers_.clear();
  changed();
}

void TImgView32::endUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && pendingChange_) scheduleRepaint();
}

void TImgView32::changed() {
  if (updateCount_ > 0) {
    pendingChange_ = true;
    return;
  }
  scheduleRepaint();
}

void TImgView32::scheduleRepaint() {
  pendingChange_ = false;
  update();
}

bool TImgView32::layerDraws(const TBitmapLayer& layer) {
  // Master alpha 0 makes every blend weight 0: such a layer leaves the view alone.
  return layer.visible && !layer.bitmap.empty() && layer.masterAlpha != 0;
}

const TBitmap32& TImgView32::composed() {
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

void TImgView32::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const TBitmap32& shown = composed();
  // An opaque picture ignores its alpha byte, as its draw mode says; a
  // blended one shows over the background.
  const bool blend = !bitmap_.empty() && bitmap_.drawMode() == TDrawMode::dmBlend;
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

void TImgView32::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized();
}

void TImgView32::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) pressedInside_ = true;
  emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TImgView32::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit mouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
}

void TImgView32::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit mouseUp(event->button(), event->modifiers(), p.x(), p.y());
  if (event->button() == Qt::LeftButton) {
    const bool click = pressedInside_ && rect().contains(p);
    pressedInside_ = false;
    if (click) emit clicked();
  }
}

// The second press of a double click is a press as well, after the double click.
void TImgView32::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
  mousePressEvent(event);
}

void TImgView32::contextMenuEvent(QContextMenuEvent* event) {
  if (popupMenu_) {
    popupMenu_->popup(event->globalPos());
    event->accept();
  } else {
    QWidget::contextMenuEvent(event);
  }
}

void TImgView32::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit mouseEntered();
}

void TImgView32::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit mouseLeft();
}
