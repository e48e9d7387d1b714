// ImageView: a widget that shows a picture stretched over its whole client
// area with nearest-neighbour sampling, on a black background. It only
// displays: either a picture of its own (the mask editor's mask, the
// calibration panel's histogram) or one that someone else keeps and hands it
// (the frame pipeline's camera picture and composition), repainted when told.
//
// Child widgets (the selection frames) are hosted like in any QWidget.
#pragma once
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "engine/Geometry.h"
#include "engine/Image.h"

class QPainter;
class NativePicturePut;

class ImageView : public QWidget {
  Q_OBJECT
 public:
  explicit ImageView(QWidget* parent = nullptr);
  ~ImageView() override;

  // The view's own picture. Code that edits its pixels calls update() afterwards.
  Image& bitmap() { return own_; }
  const Image& bitmap() const { return own_; }
  // Copies size and pixels of a picture into the view's own, and repaints.
  void setBitmap(const Image& picture);

  // Shows a picture kept elsewhere, which must outlive its showing here; null
  // shows the view's own picture again.
  void showImage(const Image* image);

  // For a live picture shown at the view's own size: each showImage puts it
  // straight into the view's own native window where the window system allows
  // (X11), instead of a repaint through Qt's backing store, which costs far
  // more per frame. Repaints (exposure, a notice, another size, visible child
  // widgets over the picture) still go the usual way.
  void setDirectUpdates(bool on);
  bool directUpdates() const { return direct_ != nullptr; }
  // The picture drawn now: the one handed over, or the view's own.
  const Image& shownImage() const { return shown_ ? *shown_ : own_; }

  // The rectangle, in view coordinates, over which the picture is drawn: the
  // whole client area, or empty when there is no picture.
  Rect pictureRect() const;

  // The view's zoom factor. The picture is always stretched to the client area,
  // so it only records what callers set (1.0 after a reset of the source).
  double scale() const { return scale_; }
  void setScale(double scale) { scale_ = scale; }

  QColor background() const { return background_; }
  void setBackground(const QColor& color);

  // The popup menu shown on a context-menu request; null for none. Not owned.
  QMenu* popupMenu() const { return popupMenu_; }
  void setPopupMenu(QMenu* menu) { popupMenu_ = menu; }

  // A one-line message drawn over the picture (what went wrong with the
  // source); empty for none.
  QString notice() const { return notice_; }
  void setNotice(const QString& text);

  // Number of completed paint events; lets callers see that a repaint happened.
  int64_t paintCount() const { return paintCount_; }

 signals:
  // Positions are view coordinates.
  void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void clicked();
  void doubleClicked();
  void mouseEntered();
  void mouseLeft();
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

  // Counts a paint, for paintCount.
  void countPaint() { ++paintCount_; }
  void drawNotice(QPainter& painter);
  bool putDirectly();

 private:
  Image own_;
  const Image* shown_ = nullptr;
  QColor background_{Qt::black};
  QString notice_;
  double scale_ = 1.0;
  bool pressedInside_ = false;
  QPointer<QMenu> popupMenu_;
  int64_t paintCount_ = 0;
  std::unique_ptr<NativePicturePut> direct_;
};
