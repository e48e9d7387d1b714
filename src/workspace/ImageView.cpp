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
  bitmap_.OnChange = [this] { Changed(); };
}

TImgView32::~TImgView32() { bitmap_.OnChange = nullptr; }

void TImgView32::SetBitmap(const TBitmap32& picture) {
  bitmap_ = picture;  // keeps this view's OnChange
  bitmap_.Changed();
}

TRect TImgView32::GetBitmapRect() const {
  if (bitmap_.Empty()) return TRect{};
  return TRect{0, 0, width(), height()};
}

void TImgView32::SetBackground(const QColor& color) {
  background_ = color;
  Changed();
}

std::shared_ptr<TBitmapLayer> TImgView32::AddLayer() {
  auto layer = std::make_shared<TBitmapLayer>();
  AddLayer(layer);
  return layer;
}

void TImgView32::AddLayer(std::shared_ptr<TBitmapLayer> layer) {
  if (!layer) return;
  layers_.push_back(std::move(layer));
  Changed();
}

bool TImgView32::RemoveLayer(const TBitmapLayer* layer) {
  const auto it = std::find_if(layers_.begin(), layers_.end(), [layer](const auto& l) { return l.get() == layer; });
  if (it == layers_.end()) return false;
  layers_.erase(it);
  Changed();
  return true;
}

void TImgView32::ClearLayers() {
  if (layers_.empty()) return;
  layers_.clear();
  Changed();
}

void TImgView32::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && pendingChange_) ScheduleRepaint();
}

void TImgView32::Changed() {
  if (updateCount_ > 0) {
    pendingChange_ = true;
    return;
  }
  ScheduleRepaint();
}

void TImgView32::ScheduleRepaint() {
  pendingChange_ = false;
  update();
}

bool TImgView32::LayerDraws(const TBitmapLayer& layer) {
  // Master alpha 0 makes every blend weight 0: such a layer leaves the view alone.
  return layer.Visible && !layer.Bitmap.Empty() && layer.MasterAlpha != 0;
}

const TBitmap32& TImgView32::Composed() {
  const int w = width();
  const int h = height();
  const bool anyLayer = std::any_of(layers_.begin(), layers_.end(), [](const auto& l) { return LayerDraws(*l); });
  // Nothing to draw over the picture: the picture itself, stretched by the painter.
  if (!anyLayer) return bitmap_;
  if (w <= 0 || h <= 0) {
    backBuffer_.SetSize(0, 0);
    return backBuffer_;
  }
  // SetSize keeps the storage when the size is unchanged; every pixel is
  // overwritten below.
  backBuffer_.SetSize(w, h);
  if (bitmap_.Empty()) {
    // Without a picture the layers are drawn over the background.
    backBuffer_.Clear(0xFF000000u | (background_.rgb() & 0xFFFFFFu));
  } else {
    ScaledCopyNearest(backBuffer_, backBuffer_.BoundsRect(), bitmap_, bitmap_.BoundsRect());
  }
  for (const auto& layer : layers_) {
    if (!LayerDraws(*layer)) continue;
    DrawLayer(backBuffer_, layer->Bitmap, layer->Position.X, layer->Position.Y, layer->Angle, layer->BlendMode,
              layer->MasterAlpha);
  }
  return backBuffer_;
}

void TImgView32::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const TBitmap32& shown = Composed();
  // An opaque picture ignores its alpha byte, as its draw mode says; a
  // blended one shows over the background.
  const bool blend = !bitmap_.Empty() && bitmap_.DrawMode() == TDrawMode::dmBlend;
  if (shown.Empty() || blend) painter.fillRect(rect(), background_);
  if (!shown.Empty()) {
    const QImage image(reinterpret_cast<const uchar*>(shown.Bits()), shown.Width(), shown.Height(),
                       static_cast<qsizetype>(shown.Width()) * 4, blend ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The back buffer is already at client size (one to one); the bare
    // picture is stretched with nearest sampling.
    painter.drawImage(rect(), image);
  }
  ++paintCount_;
}

void TImgView32::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit Resized();
}

void TImgView32::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) pressedInside_ = true;
  emit MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TImgView32::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit MouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
}

void TImgView32::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit MouseUp(event->button(), event->modifiers(), p.x(), p.y());
  if (event->button() == Qt::LeftButton) {
    const bool click = pressedInside_ && rect().contains(p);
    pressedInside_ = false;
    if (click) emit Clicked();
  }
}

// The second press of a double click is a press as well, after the double click.
void TImgView32::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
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
  emit MouseEntered();
}

void TImgView32::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit MouseLeft();
}
