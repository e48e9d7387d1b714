/*
 * Draws the mask through the base ImageView, then paints the brush preview on top inside
 * previewRect_ while it is shown, has a picture and has a non-empty rectangle. A right-button
 * release opens the popup menu, and the mouse's context-menu event is swallowed. The setters
 * repaint only when something changed.
 */
#include "workspace/MaskView.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

MaskView::MaskView(QWidget* parent) : ImageView(parent) { setMouseTracking(true); }

void MaskView::setPreview(const Image& picture) {
  preview_ = picture;
  if (previewShown_) update();
}

void MaskView::setPreviewRect(const Rect& where) {
  // An unchanged rectangle needs no repaint.
  if (where == previewRect_) return;
  const Rect old = previewRect_;
  previewRect_ = where;
  if (previewShown_) {
    // Both the old and the new place are repainted, so the preview leaves no trace where it was.
    update(QRect(old.left, old.top, old.width(), old.height()));
    update(QRect(where.left, where.top, where.width(), where.height()));
  }
}

void MaskView::setPreviewShown(bool shown) {
  if (shown == previewShown_) return;
  previewShown_ = shown;
  update();
}

void MaskView::paintEvent(QPaintEvent* event) {
  ImageView::paintEvent(event);
  if (!previewShown_ || preview_.empty() || previewRect_.isEmpty()) return;
  QPainter painter(this);
  // Reads preview_'s pixels in place as ARGB32 so that its alpha blends over the mask.
  const QImage brush(reinterpret_cast<const uchar*>(preview_.bits()), preview_.width(), preview_.height(),
                     static_cast<qsizetype>(preview_.width()) * 4, QImage::Format_ARGB32);
  // Without smoothing, the scaled brush pixels stay sharp.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(previewRect_.left, previewRect_.top, previewRect_.width(), previewRect_.height()), brush);
}

void MaskView::mouseReleaseEvent(QMouseEvent* event) {
  ImageView::mouseReleaseEvent(event);
  if (event->button() == Qt::RightButton && popupMenu()) popupMenu()->popup(event->globalPosition().toPoint());
}

void MaskView::contextMenuEvent(QContextMenuEvent* event) {
  // The mouse's menu opens on the release; the keyboard's at once.
  if (event->reason() == QContextMenuEvent::Mouse) {
    event->accept();
    return;
  }
  ImageView::contextMenuEvent(event);
}
