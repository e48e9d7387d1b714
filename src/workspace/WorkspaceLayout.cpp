// View fitting and layout: both views stretch their picture over the whole
// view, so the areas need the scale between picture and view pixels; the
// composition view snaps to multiples of 16 pixels; Scale to Fit sizes the
// window to a picture; the composition picture is loaded or cleared.
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <cstring>
#include <new>

#include "engine/Rounding.h"
#include "model/FramePipeline.h"
#include "ui/ImageView.h"
#include "workspace/CompositionPanel.h"
#include "workspace/SourcePanel.h"
#include "workspace/WorkspaceWindow.h"

namespace {
// Scale to Fit never makes the source view wider than this.
constexpr int kMaxFitWidth = 415;
constexpr int kSnap = 16;
}  // namespace

void WorkspaceWindow::updateSourceScale() {
  if (sourcePicture().empty() || sourceView()->width() == 0 || sourceView()->height() == 0) return;
  pipeline_->rescaleSources();
  showFrameInfo();
}

void WorkspaceWindow::updateCompositionLayout() {
  ImageView* view = compositionView();
  const QPoint origin = view->mapToGlobal(QPoint(0, 0));
  compositionScreenOrigin_ = Point{origin.x(), origin.y()};
  recorderSettings_.screenLeft = origin.x();
  recorderSettings_.screenTop = origin.y();
  recorderSettings_.screenWidth = view->width();
  recorderSettings_.screenHeight = view->height();
  // The view's own size, not its picture rectangle.
  pipeline_->rescaleDests();
  sourcePanel()->showResolution(view->width(), view->height());
}

void WorkspaceWindow::resetSourcePicture(int32_t width, int32_t height) {
  sourceView()->setScale(1.0);
  pipeline_->resetSourcePicture(width, height);
  sourceView()->update();
}

void WorkspaceWindow::snapCompositionSize() {
  CompositionPanel* panel = compositionPanel();
  // The view is anchored to all sides of its panel and grows with it.
  const int rw = compositionView()->width() % kSnap;
  if (rw != 0) panel->resize(panel->width() + kSnap - rw, panel->height());
  const int rh = compositionView()->height() % kSnap;
  if (rh != 0) panel->resize(panel->width(), panel->height() + kSnap - rh);
}

void WorkspaceWindow::scaleSourceToFit() {
  const Rect r = sourceView()->pictureRect();
  const int dw = r.right - r.left;
  const int dh = r.bottom - r.top;
  const Image& picture = sourcePicture();
  int tw = picture.width();
  int th = picture.height();
  if (tw > kMaxFitWidth) {
    tw = kMaxFitWidth;
    th = roundHalfEven(static_cast<double>(picture.height()) * kMaxFitWidth / picture.width());
  }
  resize(width() + tw - dw, height() + th - dh);
  sourcePanel()->resize(sourcePanel()->width(), sourcePanel()->height() + th - dh);
  centreOnScreen();
}

void WorkspaceWindow::scaleCompositionToFit() {
  const Rect r = compositionView()->pictureRect();
  const Image& picture = compositionPicture();
  resize(width() + picture.width() - (r.right - r.left), height() + picture.height() - (r.bottom - r.top));
  centreOnScreen();
}

void WorkspaceWindow::centreOnScreen() {
  const QScreen* s = screen();
  if (!s) return;
  const QRect desk = s->geometry();
  // Sizes with the window frame, as the user sees the window.
  const QRect frame = frameGeometry();
  const int extraW = frame.width() - width();
  const int extraH = frame.height() - height();
  int left = desk.width() / 2 - frame.width() / 2;
  int top = desk.height() / 2 - frame.height() / 2;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  move(desk.left() + left, desk.top() + top);
  int w = frame.width();
  int h = frame.height();
  if (desk.width() < w) w = w / 2;
  if (desk.height() < h) h = h / 2;
  if (w != frame.width() || h != frame.height()) resize(w - extraW, h - extraH);
}

bool WorkspaceWindow::loadCompositionPicture(const QString& fileName) {
  if (fileName.isEmpty()) return false;
  try {
    QImage image;
    if (!image.load(fileName)) return false;
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return false;
    Image loaded(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
      std::memcpy(loaded.scanLine(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
    setCompositionPicture(loaded);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void WorkspaceWindow::setCompositionPicture(const Image& picture) {
  compositionPicture() = picture;
  pipeline_->compose();
  showFrame();
}

void WorkspaceWindow::clearComposition() {
  Image& picture = compositionPicture();
  picture.setSize(compositionView()->width(), compositionView()->height());
  picture.clear(kOpaqueWhite);
  updateCompositionLayout();
  pipeline_->compose();
  showFrame();
}

void WorkspaceWindow::loadPicture() {
  const QString name = runOpenDialog(openDialogState_);
  if (!name.isEmpty()) loadCompositionPicture(name);
}

void WorkspaceWindow::compositionPanelResized() {
  // A burst of resizes snaps once, 250 ms after its first one.
  if (!resizeTimer_->isActive()) resizeTimer_->start();
  updateCompositionLayout();
}
