// ImageView: a widget that shows a Image stretched over its whole client
// area with nearest-neighbour sampling on a black background, with an ordered
// list of layers drawn over the picture.
//
// A layer is a bitmap placed at a position in view pixels, turned by an
// angle about its centre, combined with one of the blend operations at a
// master alpha. With layers to draw, a repaint stretches the picture (nearest)
// into a back buffer of the view's client size, draws the layers over it with
// DrawLayer and shows the buffer one to one; without, the painter stretches
// the picture itself. The areas size and place their layers in view
// pixels (their frames), so a layer covers exactly its frame whatever the
// picture's size. Without a picture the layers are drawn over the background. One composition per repaint; nothing per pixel is virtual.
//
// Layers are shared: the view holds them and so may whoever created them, so
// removing all layers (a new source size) never leaves an owner with a dangling
// layer; it only stops being drawn.
//
// Child widgets (the selection frames) are hosted like in any QWidget.
#pragma once
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Image.h"
#include "engine/Geometry.h"

struct ImageLayer {
  Image bitmap;
  Point position;            // top-left corner in view pixels
  float angle = 0.0f;         // degrees, counter-clockwise about the layer's centre
  uint8_t masterAlpha = 255;
  int blendMode = 0;          // 0..27, see engine/Blend.h
  bool visible = true;
};

class ImageView : public QWidget {
  Q_OBJECT
 public:
  explicit ImageView(QWidget* parent = nullptr);
  ~ImageView() override;

  // The picture. Its change notification repaints the view (unless updates are
  // suspended); code that edits the pixels calls Bitmap().Changed() afterwards.
  Image& bitmap() { return bitmap_; }
  const Image& bitmap() const { return bitmap_; }
  // Copies size and pixels of another picture into the view's own.
  void setBitmap(const Image& picture);

  // The rectangle, in view coordinates, over which the picture is drawn: the
  // whole client area, or empty when there is no picture.
  Rect getBitmapRect() const;

  // The view's zoom factor. The picture is always stretched to the client area,
  // so it only records what callers set (1.0 after a reset of the source).
  double scale() const { return scale_; }
  void setScale(double scale) { scale_ = scale; }

  QColor background() const { return background_; }
  void setBackground(const QColor& color);

  // Layers, drawn first to last over the picture.
  std::shared_ptr<ImageLayer> addLayer();
  void addLayer(std::shared_ptr<ImageLayer> layer);
  bool removeLayer(const ImageLayer* layer);
  void clearLayers();
  int layerCount() const { return static_cast<int>(layers_.size()); }
  const std::shared_ptr<ImageLayer>& layer(int i) const { return layers_.at(static_cast<size_t>(i)); }

  // Change notifications: while suspended, Changed() only remembers that
  // something changed; EndUpdate does not repaint by itself (callers that
  // suspend for a whole step repaint at its end).
  void beginUpdate() { ++updateCount_; }
  void endUpdate();
  int updateCount() const { return updateCount_; }
  bool changedWhileSuspended() const { return pendingChange_; }
  void changed();
  // Requests a repaint now (the next paint comes from the event loop).
  void scheduleRepaint();

  // The popup menu shown on a context-menu request; null for none. Not owned.
  QMenu* popupMenu() const { return popupMenu_; }
  void setPopupMenu(QMenu* menu) { popupMenu_ = menu; }

  // What the view draws before putting it on screen: the picture itself while
  // no layer draws (a view that fits rather than stretches uses that), else
  // the picture stretched to the client size with the layers drawn over it in
  // view pixels (empty without a client area).
  const Image& composed();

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

 private:
  // Whether drawing the layer can change a pixel at all.
  static bool layerDraws(const ImageLayer& layer);

  Image bitmap_;
  Image backBuffer_;
  std::vector<std::shared_ptr<ImageLayer>> layers_;
  QColor background_{Qt::black};
  double scale_ = 1.0;
  int updateCount_ = 0;
  bool pendingChange_ = false;
  bool pressedInside_ = false;
  QPointer<QMenu> popupMenu_;
  int64_t paintCount_ = 0;
};
