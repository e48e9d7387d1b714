// Source, format and frame-rate selection. The choice lives in the texts of
// the three pickers; positions are looked up from the texts when needed
// (case-insensitive, first match, -1 when absent).
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>

#include "capture/CapturePipeline.h"
#include "model/FramePipeline.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "workspace/MaskEditor.h"
#include "workspace/WorkspaceWindow.h"

namespace {

int indexOfText(const QStringList& list, const QString& text) {
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].compare(text, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// A long format line set by code shows its beginning, where the kind of format stands.
void showStartOf(QComboBox* box) {
  if (QLineEdit* edit = box->lineEdit()) edit->setCursorPosition(0);
}

QStringList items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

constexpr int kMinRate = 1;
constexpr int kMaxRate = 90;

// Clears a flag on every way out of a scope.
class FlagGuard {
 public:
  explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
};

// A stored source that is not there: a file or stream by its name, else a camera.
QString missingSourceText(const QString& name) {
  static const QRegularExpression fileOrUrl(QStringLiteral("(\\.\\w{2,4}$)|(://)|(/)"));
  if (fileOrUrl.match(name).hasMatch()) return QStringLiteral("Source '%1' is not available").arg(name);
  return QStringLiteral("Camera '%1' is not connected").arg(name);
}

}  // namespace

int WorkspaceWindow::deviceIndex() const { return indexOfText(items(devicePicker()), devicePicker()->currentText()); }

int WorkspaceWindow::formatIndex() const {
  return indexOfText(capture_->mediaFormats(), formatPicker()->currentText());
}

int WorkspaceWindow::rateFromText() {
  bool ok = false;
  const int rate = rateEdit()->text().toInt(&ok, 10);
  if (ok) return rate;
  // Writing the text is a change of the edit like any other.
  rateEdit()->setText(QStringLiteral("15"));
  return 15;
}

void WorkspaceWindow::openSource(int device, int format) {
  if (device < 0 || device >= capture_->monikers()->count()) return;
  pipeline_->stop();
  dropAreasForReopen();
  capture_->monikers()->device(device)->select();
  capture_->setFrameRate(rateFromText());
  if (format < 0) format = formatIndex();
  capture_->applyFormat(format);
  try {
    capture_->restart();
  } catch (const std::exception& e) {
    // No frame clock then; the capture layer's status says why, or its error does.
    if (capture_->statusText().isEmpty()) {
      const QString text = QString::fromUtf8(e.what()).trimmed();
      if (text != sourceNotice()) qCWarning(lcCapture).noquote() << text;
      setSourceNotice(text);
    } else {
      setSourceNotice(capture_->statusText());
    }
    throw;
  }
  setSourceNotice(capture_->statusText());
  pipeline_->expectFirstFrame();
  pipeline_->start(std::clamp(rateFromText(), kMinRate, kMaxRate));
}

void WorkspaceWindow::reopenSource() {
  // Both positions are taken before anything is reopened: a device change keeps
  // the format position the old device's list gave.
  const int format = formatIndex();
  const int device = deviceIndex();
  try {
    openSource(device, format);
  } catch (const std::exception& e) {
    qCDebug(lcCapture) << "Reopening the source failed:" << e.what();
  } catch (...) {
  }
}

void WorkspaceWindow::selectSource(const QString& deviceName, int formatPosition, const QString& rateText) {
  FlagGuard guard(changingSource_);
  devicePicker()->setEditText(deviceName);
  const int device = indexOfText(items(devicePicker()), deviceName);
  rateEdit()->setText(rateText);
  if (device < 0 && !deviceName.isEmpty()) {
    const QString text = missingSourceText(deviceName);
    qCWarning(lcCapture).noquote() << text;
    setSourceNotice(text);
  }
  try {
    openSource(device, formatPosition);
  } catch (const std::exception& e) {
    qCDebug(lcCapture) << "Opening" << deviceName << "failed:" << e.what();
  } catch (...) {
  }
  refreshFormats();
  const bool inList = formatPosition >= 0 && formatPosition < formatPicker()->count();
  formatPicker()->setCurrentIndex(inList ? formatPosition : -1);
  showStartOf(formatPicker());
  showStartOf(devicePicker());
}

void WorkspaceWindow::refreshFormats() {
  const QString text = formatPicker()->currentText();
  try {
    formatPicker()->clear();
    formatPicker()->addItems(capture_->mediaFormats());
    // The list is as wide as its longest line, even when the box is narrower.
    int widest = 0;
    for (const QString& line : capture_->mediaFormats())
      widest = std::max(widest, formatPicker()->fontMetrics().horizontalAdvance(line));
    formatPicker()->view()->setMinimumWidth(widest + 32);
  } catch (...) {
  }
  formatPicker()->setEditText(text);
  showStartOf(formatPicker());
}

void WorkspaceWindow::applyRate(int rate) {
  grabRate_ = std::clamp(rate, kMinRate, kMaxRate);
  pipeline_->start(grabRate_);
  applyRateToRecorder();
}

void WorkspaceWindow::applyRateToRecorder() {
  recorderSettings_.keyFramesEvery = grabRate_ * 10;
  recorderSettings_.playBackFps = grabRate_;
  // The same number as the rate, not a period in milliseconds.
  recorderSettings_.recordMspf = grabRate_;
}

void WorkspaceWindow::applyRateText() {
  bool ok = false;
  const int rate = rateEdit()->text().toInt(&ok, 10);
  if (!ok) return;
  applyRate(rate);
  // A clamped or normalised text is written back, which is a change in its turn.
  rateEdit()->setText(QString::number(grabRate_));
}

void WorkspaceWindow::showFrameInfo() {
  const Image& picture = sourcePicture();
  const int w = picture.width();
  const int h = picture.height();
  if (w == 0 || h == 0) return;
  const ImageView* view = sourceView();
  const double aspect = (static_cast<double>(view->width()) / w) / (static_cast<double>(view->height()) / h);
  setStatusText(QString::asprintf(" %dx%d Aspect : %.2f - ", w, h, aspect));
}

void WorkspaceWindow::startUp() {
  reopenSource();
  maskEditor()->buildBrushPalette();
  loadCompositionPicture(openDialogState_.fileName);
  resetSourcePicture(320, 240);
  updateCompositionLayout();
  applyRateText();
}

// ---- handlers -------------------------------------------------------------------------------------

void WorkspaceWindow::deviceChanged() {
  if (changingSource_) return;
  reopenSource();
}

void WorkspaceWindow::formatChanged() {
  if (changingSource_) return;
  reopenSource();
  // The typed text takes the letter case of the list's entry.
  const int i = formatIndex();
  if (i >= 0 && i < formatPicker()->count() && formatPicker()->currentText() != formatPicker()->itemText(i))
    formatPicker()->setEditText(formatPicker()->itemText(i));
}

void WorkspaceWindow::rateChanged() {
  if (changingSource_) return;
  applyRateText();
}
