// The Mask Editor panel: its controls from MaskEditor.ui, the brushes and
// their strip, painting on the view, the picture commands and their history.
#include "workspace/MaskEditor.h"

#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSaveFile>
#include <QScrollArea>
#include <QToolBar>
#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/Brushes.h"
#include "engine/Filters.h"
#include "ui_MaskEditor.h"
#include "workspace/MaskView.h"
#include "workspace/PanelLook.h"

namespace {

// Side length, in pixels, of the square mask that the constructor creates.
constexpr int32_t kDefaultMaskSize = 48;
// The brush Paint Tool always takes: the 32 x 32 one.
constexpr int kPaintToolPair = 1;

// The QImage shares the picture's pixels without copying them. The picture must therefore outlive
// the returned image, and each row is taken as width * 4 bytes with no padding.
QImage wrap(const Image& picture, QImage::Format format) {
  return QImage(reinterpret_cast<const uchar*>(picture.bits()), picture.width(), picture.height(),
                static_cast<qsizetype>(picture.width()) * 4, format);
}

// Opaque grey of each pixel's intensity.
Image greyOf(const Image& picture) {
  Image grey(picture.width(), picture.height());
  // The pixel count is computed in size_t, so the product of the two sides is not formed in int.
  const size_t n = static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height());
  const Argb* s = picture.bits();
  Argb* d = grey.bits();
  for (size_t i = 0; i < n; ++i) {
    const auto g = static_cast<uint32_t>(intensity(s[i]));
    d[i] = color32(g, g, g);
  }
  return grey;
}

// A thumbnail shows the colour of the brush it selects: the paint brush's
// entry (even) a dark dot on white, which chooses the eraser; the eraser's
// entry (odd) a white dot on black, which chooses the paint brush. Both are
// drawn on opaque black first, so they look the same on any background.
Image thumbnailOf(const std::vector<Image>& brushes, int index) {
  // Clearing the low bit picks the paint entry of the index's pair, so index 5 and index 4 both
  // draw brush 4.
  const Image& white = brushes[static_cast<size_t>(index & ~1)];
  Image thumb(white.width(), white.height(), color32(0, 0, 0));
  // The brush is stamped onto opaque black. The even (paint) entry is then inverted into its
  // dark-on-white look.
  stampBrush(thumb, white, Point{0, 0});
  if (index % 2 == 0) invertColors(thumb);
  return thumb;
}

}  // namespace

MaskEditor::MaskEditor(QWidget* parent) : MovablePanel(parent), ui_(std::make_unique<Ui::MaskEditor>()) {
  ui_->setupUi(this);
  panel_look::apply(this, ui_->caption);
  ui_->view->setBackground(palette().color(QPalette::Window));

  // The scroll area, its viewport and the strip all get a black, self-filled background, so the
  // thumbnails sit on black.
  QPalette black = ui_->brushArea->palette();
  black.setColor(QPalette::Window, Qt::black);
  ui_->brushArea->setPalette(black);
  ui_->brushArea->viewport()->setPalette(black);
  ui_->brushArea->viewport()->setAutoFillBackground(true);
  ui_->brushStrip->setPalette(black);
  ui_->brushStrip->setAutoFillBackground(true);

  // The six mask commands fit the panel in a slightly smaller font, with
  // narrow buttons.
  QFont small = ui_->toolBar->font();
  // The style sheet repeats the reduced size with one decimal. For example, a 10 pt font becomes
  // 8.5 pt.
  small.setPointSizeF(small.pointSizeF() * 0.85);
  ui_->toolBar->setFont(small);
  ui_->toolBar->setStyleSheet(QStringLiteral("QToolButton { padding: 0px 1px; font-size: %1pt; }")
                                  .arg(small.pointSizeF(), 0, 'f', 1));

  // Brushes are built in pair order: i = 0 is pair 0 paint, i = 1 is pair 0 eraser, i = 2 is pair
  // 1 paint, and so on. This matches the 2 * pair + eraser indexing.
  for (int i = 0; i < kBrushCount; ++i) brushes_.push_back(makeBrush(i / 2, i % 2 == 1));

  MaskView* view = ui_->view;
  connect(view, &ImageView::mouseDown, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { viewPressed(b, x, y); });
  // The buttons held during a move are ignored. painting_ records whether the left button started
  // the stroke.
  connect(view, &ImageView::mouseMove, this, [this](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
    viewMoved(x, y);
  });
  connect(view, &ImageView::mouseUp, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { viewReleased(b, x, y); });
  connect(view, &ImageView::mouseEntered, this, [view] { view->setPreviewShown(true); });
  connect(view, &ImageView::mouseLeft, this, [view] { view->setPreviewShown(false); });

  // This must come after brushes_ is filled, because resetMask ends in selectBrush, which reads
  // brushes_.at().
  resetMask(kDefaultMaskSize, kDefaultMaskSize);
}

MaskEditor::~MaskEditor() = default;

GradientCaption* MaskEditor::caption() const { return ui_->caption; }
QToolBar* MaskEditor::toolBar() const { return ui_->toolBar; }
MaskView* MaskEditor::view() const { return ui_->view; }
QScrollArea* MaskEditor::brushArea() const { return ui_->brushArea; }
const Image& MaskEditor::mask() const { return ui_->view->bitmap(); }
Image& MaskEditor::picture() { return ui_->view->bitmap(); }
const Image& MaskEditor::brush(int index) const { return brushes_.at(static_cast<size_t>(index)); }

// ---- the picture ------------------------------------------------------------------------------------

void MaskEditor::commit(const Image& before) {
  // commit records a history step and repaints, but emits only historyChanged. Loads go through it
  // directly and so are not edits.
  history_.record(before, mask());
  ui_->view->update();
  emit historyChanged();
}

void MaskEditor::finishEdit(const Image& before) {
  // Commands go through finishEdit, which adds edited() so the window passes the new picture on.
  commit(before);
  emit edited();
}

void MaskEditor::resetMask(int32_t width, int32_t height) {
  // The old mask is copied before makeInitialMask overwrites the view's picture in place.
  const Image before = mask();
  makeInitialMask(picture(), width, height);
  commit(before);
  ui_->view->setPreviewShown(false);
  // The paint brush of the current choice is selected, so the preview matches the brush in hand.
  selectBrush(brushChoice_, false);
}

void MaskEditor::setMaskFromPicture(const Image& picture) {
  const Image before = mask();
  // The view's bitmap is the same object that picture() returns.
  ui_->view->bitmap() = greyOf(picture);
  commit(before);
}

void MaskEditor::loadAreaMask(const Image& areaMask) {
  const Image before = mask();
  picture() = areaMask;
  commit(before);
}

void MaskEditor::invert() {
  const Image before = mask();
  invertColors(picture());
  finishEdit(before);
}

void MaskEditor::blur(int32_t passes) {
  const Image before = mask();
  // One repaint when all passes are done, also when one fails.
  ui_->view->setUpdatesEnabled(false);
  // If a pass throws, the partly blurred picture is still recorded and emitted as an edit before
  // the exception propagates.
  try {
    ::blur(picture(), passes);
  } catch (...) {
    ui_->view->setUpdatesEnabled(true);
    finishEdit(before);
    throw;
  }
  ui_->view->setUpdatesEnabled(true);
  finishEdit(before);
}

void MaskEditor::replaceMask(const Image& replacement) {
  const Image before = mask();
  picture() = replacement;
  finishEdit(before);
}

QString MaskEditor::importFile(const QString& fileName) {
  QImageReader reader(fileName);
  const QSize size = reader.size();
  // Checking the header size first keeps oversized files from being decoded. For example, 5000 x
  // 300 is refused. An invalid size means the reader could not tell, so the check is repeated
  // after reading.
  if (size.isValid() && (size.width() > kMaxImportSide || size.height() > kMaxImportSide)) {
    return QStringLiteral("The picture '%1' is %2 x %3 pixels; a mask can be at most %4 x %4 pixels.")
        .arg(fileName)
        .arg(size.width())
        .arg(size.height())
        .arg(kMaxImportSide);
  }
  QImage image;
  if (!reader.read(&image)) {
    return QStringLiteral("The picture '%1' could not be read: %2").arg(fileName, reader.errorString());
  }
  if (image.width() > kMaxImportSide || image.height() > kMaxImportSide) {
    return QStringLiteral("The picture '%1' is %2 x %3 pixels; a mask can be at most %4 x %4 pixels.")
        .arg(fileName)
        .arg(image.width())
        .arg(image.height())
        .arg(kMaxImportSide);
  }
  // Converting to ARGB32 gives four bytes per pixel, which matches Argb. Each row is then copied
  // through both images' own scanline addresses.
  image.convertTo(QImage::Format_ARGB32);
  Image loaded(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(loaded.scanLine(y), image.constScanLine(y), static_cast<size_t>(image.width()) * sizeof(Argb));
  // The old mask is taken only after every check has passed. A failed import therefore leaves the
  // mask and the history untouched.
  const Image before = mask();
  picture() = greyOf(loaded);
  finishEdit(before);
  return {};
}

QString MaskEditor::saveFile(const QString& fileName, const char* format) const {
  const auto failed = [&fileName](const QString& why) {
    return QStringLiteral("The mask could not be saved to '%1': %2").arg(fileName, why);
  };
  // QSaveFile writes to a temporary file. Only commit() replaces the target, and cancelWriting()
  // discards the partial output.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
  QImageWriter writer(&file, format);
  // The mask is opaque: no alpha channel in the file.
  if (!writer.write(wrap(mask(), QImage::Format_RGB32))) {
    file.cancelWriting();
    return failed(writer.errorString());
  }
  if (!file.commit()) return failed(file.errorString());
  return {};
}

void MaskEditor::undo() {
  // undo returns false when there is no step, and nothing is emitted then. Otherwise the restored
  // picture counts as an edit, so the current area gets it.
  if (!history_.undo(picture())) return;
  ui_->view->update();
  emit historyChanged();
  emit edited();
}

void MaskEditor::redo() {
  if (!history_.redo(picture())) return;
  ui_->view->update();
  emit historyChanged();
  emit edited();
}

// ---- brushes --------------------------------------------------------------------------------------------

void MaskEditor::selectBrush(int pair, bool eraser) {
  // Out-of-range pairs are ignored. brushChoice_ is not touched here, only the brush in hand.
  if (pair < 0 || pair >= kBrushPairs) return;
  // For example, pair 2 with eraser gives entry 5.
  currentBrush_ = 2 * pair + (eraser ? 1 : 0);
  ui_->view->setPreview(brush(currentBrush_));
}

void MaskEditor::buildBrushPalette() {
  // A non-empty thumbnail list means the strip already exists, so repeated calls do nothing.
  if (!thumbnails_.empty()) return;
  QWidget* strip = ui_->brushStrip;
  // The highlight is created first and then raised in highlightBrush, so it draws above the labels
  // created later. It lets clicks pass through to the thumbnail beneath.
  highlight_ = new QFrame(strip);
  highlight_->setObjectName(QStringLiteral("brushHighlight"));
  highlight_->setStyleSheet(QStringLiteral("#brushHighlight { border: 1px dotted #800000; background: transparent; }"));
  highlight_->setAttribute(Qt::WA_TransparentForMouseEvents);
  highlight_->hide();
  // Thumbnails start at 1, 1 with 2-pixel gaps, leaving room for the highlight's 1-pixel border on
  // each side. For widths 16 and 32, they sit at x = 1 and x = 19, and x ends at 53.
  int x = 1;
  int bottom = 0;
  for (int i = 0; i < kBrushCount; ++i) {
    const Image thumb = thumbnailOf(brushes_, i);
    auto* label = new QLabel(strip);
    label->setObjectName(QStringLiteral("brushThumbnail%1").arg(i));
    // The pixmap is built from a copy, because wrap() shares the buffer of thumb, which is
    // destroyed at the end of the iteration.
    label->setPixmap(QPixmap::fromImage(wrap(thumb, QImage::Format_RGB32).copy()));
    label->setGeometry(x, 1, thumb.width(), thumb.height());
    label->setCursor(Qt::PointingHandCursor);
    // The filter routes releases on each label to eventFilter.
    label->installEventFilter(this);
    label->show();
    thumbnails_.push_back(label);
    x += thumb.width() + 2;
    bottom = std::max(bottom, 1 + thumb.height());
    // At build time, thumbnail 1 is outlined unless some thumbnail is already highlighted.
    if (i == 1 && highlight_->isHidden()) highlightBrush(i);
  }
  strip->resize(x, bottom + 2);
  strip->update();
}

void MaskEditor::highlightBrush(int index) {
  if (!highlight_ || index < 0 || index >= static_cast<int>(thumbnails_.size())) return;
  // The outline is one pixel outside the thumbnail, inside the gap left by the layout.
  highlight_->setGeometry(thumbnails_[static_cast<size_t>(index)]->geometry().adjusted(-1, -1, 1, 1));
  highlight_->show();
  highlight_->raise();
}

void MaskEditor::brushThumbnailClicked(int index) {
  if (index < 0 || index >= kBrushCount) return;
  // The choice is the pair, but the brush selected is the opposite of the thumbnail's parity. For
  // example, thumbnail 4 (dark dot) selects pair 2's eraser, brush 5.
  brushChoice_ = index / 2;
  highlightBrush(index);
  // The thumbnail's dot has the colour of the brush it selects.
  selectBrush(index / 2, index % 2 == 0);
}

// This selects brush 2 * kPaintToolPair, which is 2.
void MaskEditor::usePaintTool() { selectBrush(kPaintToolPair, false); }

void MaskEditor::useEraserTool() {
  selectBrush(brushChoice_, true);
  // The picture is unchanged, but edited() makes the window send the mask to the current area
  // again.
  emit edited();
}

bool MaskEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    for (size_t i = 0; i < thumbnails_.size(); ++i) {
      QLabel* thumb = thumbnails_[i];
      // A release counts only if it lands inside the label, so dragging off a thumbnail selects
      // nothing. A matched release is consumed.
      if (watched == thumb && mouse->button() == Qt::LeftButton && thumb->rect().contains(mouse->position().toPoint())) {
        brushThumbnailClicked(static_cast<int>(i));
        return true;
      }
    }
  }
  return MovablePanel::eventFilter(watched, event);
}

// ---- painting --------------------------------------------------------------------------------------------

Point MaskEditor::brushOrigin(int x, int y) const {
  const Rect shown = ui_->view->pictureRect();
  const Image& b = brush(currentBrush_);
  // The mapping from view point to mask pixel is done by the engine function. It uses the mask
  // size, the size the view shows it at, and the brush size.
  return ::brushOrigin(x, y, mask().width(), mask().height(), shown.width(), shown.height(), b.width(), b.height());
}

void MaskEditor::stampBrush(int x, int y) {
  ::stampBrush(picture(), brush(currentBrush_), brushOrigin(x, y));
  ui_->view->update();
}

void MaskEditor::moveBrushPreview(int x, int y) {
  const Rect shown = ui_->view->pictureRect();
  const Image& b = brush(currentBrush_);
  ui_->view->setPreviewRect(
      brushPreviewRect(x, y, mask().width(), mask().height(), shown.width(), shown.height(), b.width(), b.height()));
}

void MaskEditor::viewPressed(Qt::MouseButton button, int x, int y) {
  // The cursor is hidden while a button is down and restored on release.
  ui_->view->setCursor(Qt::BlankCursor);
  painting_ = button == Qt::LeftButton;
  // A second press during an open stroke keeps the first start picture, so the stroke stays one
  // step.
  if (!stroking_) {
    strokeBefore_ = mask();
    stroking_ = true;
  }
  // Only the left button stamps on press. Other buttons open a stroke that stamps only at release.
  if (painting_) {
    stampBrush(x, y);
    ui_->view->setPreviewShown(false);
  }
}

void MaskEditor::viewMoved(int x, int y) {
  if (painting_) {
    stampBrush(x, y);
    // Each stamped move emits edited(), so the area follows the stroke live. The history step
    // still waits for release.
    emit edited();
  } else {
    moveBrushPreview(x, y);
  }
}

void MaskEditor::viewReleased(Qt::MouseButton /*button*/, int x, int y) {
  // A release with no recorded press still opens a stroke here, so its stamp becomes a history
  // step.
  if (!stroking_) {
    strokeBefore_ = mask();
    stroking_ = true;
  }
  // Every release stamps once, whatever the button.
  stampBrush(x, y);
  painting_ = false;
  // The whole stroke, from its press to this release, is one step.
  stroking_ = false;
  const Image before = std::move(strokeBefore_);
  // The moved-from member is reset to an empty Image, so no start picture lingers until the next
  // press.
  strokeBefore_ = Image{};
  finishEdit(before);
  ui_->view->unsetCursor();
  // After the release, the preview is placed at the release point and shown again.
  moveBrushPreview(x, y);
  ui_->view->setPreviewShown(true);
}
