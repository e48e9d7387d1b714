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
#include "workspace/CorvinaMainFormImplV3.h"
#include "workspace/ImageView.h"
#include "workspace/MovablePanel.h"

namespace {
// Scale to Fit never makes the source view wider than this.
constexpr int kMaxFitWidth = 415;
constexpr int kSnap = 16;
}  // namespace

void TCorvinaForm::UpdateSourceScale() {
  const TBitmap32& picture = SrcView()->Bitmap();
  if (picture.Empty()) return;
  const TRect r = SrcView()->GetBitmapRect();
  const int rw = r.Right - r.Left;
  const int rh = r.Bottom - r.Top;
  if (rw == 0 || rh == 0) return;
  sourceScaleX_ = static_cast<double>(picture.Width()) / rw;
  sourceScaleY_ = static_cast<double>(picture.Height()) / rh;
  RescaleSources(sourceScaleX_, sourceScaleY_);
  ShowFrameInfo();
}

void TCorvinaForm::UpdateCompositionLayout() {
  TImgView32* view = DestView();
  const QPoint origin = view->mapToGlobal(QPoint(0, 0));
  destScreenOrigin_ = TPoint{origin.x(), origin.y()};
  scrCamera_.ScreenLeft = origin.x();
  scrCamera_.ScreenTop = origin.y();
  scrCamera_.ScreenWidth = view->width();
  scrCamera_.ScreenHeight = view->height();
  // The view's own size, not its picture rectangle.
  if (view->width() > 0 && view->height() > 0) {
    RescaleDests(static_cast<double>(view->Bitmap().Width()) / view->width(),
                 static_cast<double>(view->Bitmap().Height()) / view->height());
  }
  lblStoreResolution()->setText(QString::asprintf("%dx%d", view->width(), view->height()));
}

void TCorvinaForm::ResetSourcePicture(int32_t width, int32_t height) {
  TImgView32* view = SrcView();
  // Layers are shared with their owners, so an owner keeps a usable layer; it
  // is only no longer drawn here.
  view->ClearLayers();
  view->SetScale(1.0);
  TBitmap32& picture = view->Bitmap();
  picture.SetSize(width, height);
  picture.Clear(clBlack32);
  picture.Changed();
}

void TCorvinaForm::SnapCompositionSize() {
  TMovablePanel* panel = pnlDest();
  // The view is anchored to all sides of its panel and grows with it.
  const int rw = DestView()->width() % kSnap;
  if (rw != 0) panel->resize(panel->width() + kSnap - rw, panel->height());
  const int rh = DestView()->height() % kSnap;
  if (rh != 0) panel->resize(panel->width(), panel->height() + kSnap - rh);
}

void TCorvinaForm::SrcScaleToFit() {
  const TRect r = SrcView()->GetBitmapRect();
  const int dw = r.Right - r.Left;
  const int dh = r.Bottom - r.Top;
  const TBitmap32& picture = SrcView()->Bitmap();
  int tw = picture.Width();
  int th = picture.Height();
  if (tw > kMaxFitWidth) {
    tw = kMaxFitWidth;
    th = RoundHalfEven(static_cast<double>(picture.Height()) * kMaxFitWidth / picture.Width());
  }
  resize(width() + tw - dw, height() + th - dh);
  pnlSource()->resize(pnlSource()->width(), pnlSource()->height() + th - dh);
  PlaceForm();
}

void TCorvinaForm::DestScaleToFit() {
  const TRect r = DestView()->GetBitmapRect();
  const TBitmap32& picture = DestView()->Bitmap();
  resize(width() + picture.Width() - (r.Right - r.Left), height() + picture.Height() - (r.Bottom - r.Top));
  PlaceForm();
}

void TCorvinaForm::PlaceForm() {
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

bool TCorvinaForm::LoadCompositionPicture(const QString& fileName) {
  if (fileName.isEmpty()) return false;
  try {
    QImage image;
    if (!image.load(fileName)) return false;
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return false;
    TBitmap32 loaded(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
      std::memcpy(loaded.ScanLine(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
    DestView()->SetBitmap(loaded);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TCorvinaForm::ClearComposition() {
  TBitmap32& picture = DestView()->Bitmap();
  picture.SetSize(DestView()->width(), DestView()->height());
  picture.Clear(clWhite32);
  picture.Changed();
  UpdateCompositionLayout();
}

// ---- handlers ------------------------------------------------------------------------------------

void TCorvinaForm::actLoadExecute() {
  const QString name = ExecuteOpenDialog(openDlg_);
  if (!name.isEmpty()) LoadCompositionPicture(name);
}

void TCorvinaForm::actClearExecute() { ClearComposition(); }
void TCorvinaForm::actSrcScaleToFitExecute() { SrcScaleToFit(); }
void TCorvinaForm::actDestScaleToFitExecute() { DestScaleToFit(); }

void TCorvinaForm::SrcViewResize() { UpdateSourceScale(); }
void TCorvinaForm::DestViewResize() { UpdateCompositionLayout(); }

void TCorvinaForm::pnlDestResize() {
  // A burst of resizes snaps once, 250 ms after its first one.
  if (!tmrResize_->isActive()) tmrResize_->start();
  UpdateCompositionLayout();
}

void TCorvinaForm::tmrResizeTimer() {
  SnapCompositionSize();
  tmrResize_->stop();
}
