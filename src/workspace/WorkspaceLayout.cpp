// View fitting and layout: both views stretch their picture over the whole
// view, so the areas need the scale between picture and view pixels; the
// composition view snaps to multiples of 16 pixels; Scale to Fit sizes the
// form to a picture; the composition picture is loaded or cleared.
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <cstring>
#include <new>

#include "engine/Rounding.h"
#include "model/FramePipeline.h"
#include "workspace/WorkspaceWindow.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "ui/AreaFrames.h"
#include "ui/DeviceDialogs.h"
#include "ui/ImageView.h"
#include "ui/MovablePanel.h"

namespace {
// Scale to Fit never makes the source view wider than this.
constexpr int kMaxFitWidth = 415;
constexpr int kSnap = 16;
}  // namespace

void WorkspaceWindow::updateSourceScale() {
  if (sourcePicture().empty() || srcView()->width() == 0 || srcView()->height() == 0) return;
  pipeline_->rescaleSources();
  showFrameInfo();
}

void WorkspaceWindow::updateCompositionLayout() {
  ImageView* view = destView();
  const QPoint origin = view->mapToGlobal(QPoint(0, 0));
  destScreenOrigin_ = Point{origin.x(), origin.y()};
  scrCamera_.screenLeft = origin.x();
  scrCamera_.screenTop = origin.y();
  scrCamera_.screenWidth = view->width();
  scrCamera_.screenHeight = view->height();
  // The view's own size, not its picture rectangle.
  pipeline_->rescaleDests();
  lblStoreResolution()->setText(QString::asprintf("%dx%d", view->width(), view->height()));
}

void WorkspaceWindow::resetSourcePicture(int32_t width, int32_t height) {
  srcView()->setScale(1.0);
  pipeline_->resetSourcePicture(width, height);
  srcView()->update();
}

void WorkspaceWindow::snapCompositionSize() {
  MovablePanel* panel = pnlDest();
  // The view is anchored to all sides of its panel and grows with it.
  const int rw = destView()->width() % kSnap;
  if (rw != 0) panel->resize(panel->width() + kSnap - rw, panel->height());
  const int rh = destView()->height() % kSnap;
  if (rh != 0) panel->resize(panel->width(), panel->height() + kSnap - rh);
}

void WorkspaceWindow::srcScaleToFit() {
  const Rect r = srcView()->pictureRect();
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
  pnlSource()->resize(pnlSource()->width(), pnlSource()->height() + th - dh);
  placeForm();
}

void WorkspaceWindow::destScaleToFit() {
  const Rect r = destView()->pictureRect();
  const Image& picture = compositionPicture();
  resize(width() + picture.width() - (r.right - r.left), height() + picture.height() - (r.bottom - r.top));
  placeForm();
}

void WorkspaceWindow::placeForm() {
  const QScreen* s = screen();
  if (!s) return;
  const QRect desk = s->geometry();
  // Sizes with the window frame, as the user sees the form.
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
  picture.setSize(destView()->width(), destView()->height());
  picture.clear(kOpaqueWhite);
  updateCompositionLayout();
  pipeline_->compose();
  showFrame();
}

// ---- handlers ------------------------------------------------------------------------------------

void WorkspaceWindow::actLoadExecute() {
  const QString name = executeOpenDialog(openDlg_);
  if (!name.isEmpty()) loadCompositionPicture(name);
}

void WorkspaceWindow::actClearExecute() { clearComposition(); }
void WorkspaceWindow::actSrcScaleToFitExecute() { srcScaleToFit(); }
void WorkspaceWindow::actDestScaleToFitExecute() { destScaleToFit(); }

void WorkspaceWindow::srcViewResize() { updateSourceScale(); }
void WorkspaceWindow::destViewResize() { updateCompositionLayout(); }

void WorkspaceWindow::pnlDestResize() {
  // A burst of resizes snaps once, 250 ms after its first one.
  if (!tmrResize_->isActive()) tmrResize_->start();
  updateCompositionLayout();
}

void WorkspaceWindow::tmrResizeTimer() {
  snapCompositionSize();
  tmrResize_->stop();
}
