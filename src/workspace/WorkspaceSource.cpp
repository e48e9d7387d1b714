// Source, format and frame-rate selection. The choice lives in the texts of
// the three pickers; positions are looked up from the texts when needed
// (case-insensitive, first match, -1 when absent).
#include <QComboBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

#include "capture/GrabThread.h"
#include "capture/captureUtilsImpl.h"
#include "workspace/CorvinaMainFormImplV3.h"
#include "workspace/DropDownComboBox.h"
#include "workspace/ImageView.h"

namespace {

int IndexOfText(const QStringList& list, const QString& text) {
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].compare(text, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// A long format line set by code shows its beginning, where the kind of format stands.
void ShowStartOf(QComboBox* box) {
  if (QLineEdit* edit = box->lineEdit()) edit->setCursorPosition(0);
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

constexpr int kMinRate = 1;
constexpr int kMaxRate = 90;

// Clears a flag on every way out of a scope.
class TFlagGuard {
 public:
  explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagGuard() { flag_ = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

int TCorvinaForm::DeviceIndex() const { return IndexOfText(Items(cbDevices()), cbDevices()->currentText()); }

int TCorvinaForm::ModeIndex() const { return IndexOfText(capture_->MediaFormats(), cbModes()->currentText()); }

int TCorvinaForm::RateFromText() {
  bool ok = false;
  const int rate = cbFramerate()->text().toInt(&ok, 10);
  if (ok) return rate;
  // Writing the text is a change of the edit like any other.
  cbFramerate()->setText(QStringLiteral("15"));
  return 15;
}

void TCorvinaForm::OpenSource(int device, int format) {
  if (device < 0 || device >= capture_->Monikers()->Count()) return;
  StopGrabbing();
  ClearAllAreas();
  capture_->Monikers()->Device(device)->Select();
  capture_->SetFrameRate(RateFromText());
  if (format < 0) format = ModeIndex();
  capture_->ApplyFormat(format);
  capture_->Restart();  // raises when the device does not start: no grab thread then
  frameSizePending_ = true;
  StartGrabbing(this, std::clamp(RateFromText(), kMinRate, kMaxRate));
}

void TCorvinaForm::ReopenSource() {
  // Both positions are taken before anything is reopened: a device change keeps
  // the format position the old device's list gave.
  const int format = ModeIndex();
  const int device = DeviceIndex();
  try {
    OpenSource(device, format);
  } catch (const std::exception& e) {
    qCDebug(lcCapture) << "Reopening the source failed:" << e.what();
  } catch (...) {
  }
}

void TCorvinaForm::SelectSource(const QString& deviceName, int formatPosition, const QString& rateText) {
  TFlagGuard guard(changingSource_);
  cbDevices()->setEditText(deviceName);
  const int device = IndexOfText(Items(cbDevices()), deviceName);
  cbFramerate()->setText(rateText);
  try {
    OpenSource(device, formatPosition);
  } catch (const std::exception& e) {
    qCDebug(lcCapture) << "Opening" << deviceName << "failed:" << e.what();
  } catch (...) {
  }
  RefreshModes();
  const bool inList = formatPosition >= 0 && formatPosition < cbModes()->count();
  cbModes()->setCurrentIndex(inList ? formatPosition : -1);
  ShowStartOf(cbModes());
  ShowStartOf(cbDevices());
}

void TCorvinaForm::RefreshModes() {
  const QString text = cbModes()->currentText();
  try {
    cbModes()->clear();
    cbModes()->addItems(capture_->MediaFormats());
    // The list is as wide as its longest line, even when the box is narrower.
    int widest = 0;
    for (const QString& line : capture_->MediaFormats())
      widest = std::max(widest, cbModes()->fontMetrics().horizontalAdvance(line));
    cbModes()->view()->setMinimumWidth(widest + 32);
  } catch (...) {
  }
  cbModes()->setEditText(text);
  ShowStartOf(cbModes());
}

void TCorvinaForm::ApplyRate(int rate) {
  grabRate_ = std::clamp(rate, kMinRate, kMaxRate);
  StopGrabbing();
  StartGrabbing(this, grabRate_);
  ApplyRateToRecorder();
}

void TCorvinaForm::ApplyRateToRecorder() {
  scrCamera_.KeyFramesEvery = grabRate_ * 10;
  scrCamera_.PlayBack_FPS = grabRate_;
  // The same number as the rate, not a period in milliseconds.
  scrCamera_.Record_MSPF = grabRate_;
}

void TCorvinaForm::ApplyRateText() {
  bool ok = false;
  const int rate = cbFramerate()->text().toInt(&ok, 10);
  if (!ok) return;
  ApplyRate(rate);
  // A clamped or normalised text is written back, which is a change in its turn.
  cbFramerate()->setText(QString::number(grabRate_));
}

void TCorvinaForm::ShowFrameInfo() {
  const TBitmap32& picture = SrcView()->Bitmap();
  const int w = picture.Width();
  const int h = picture.Height();
  if (w == 0 || h == 0) return;
  const double aspect = (static_cast<double>(SrcView()->width()) / w) / (static_cast<double>(SrcView()->height()) / h);
  SetStatusText(QString::asprintf(" %dx%d Aspect : %.2f - ", w, h, aspect));
}

void TCorvinaForm::StartUp() {
  const int resolution = cbResolution()->findText(lblStoreResolution()->text(), Qt::MatchExactly);
  cbResolution()->setCurrentIndex(resolution >= 0 ? resolution : 1);
  ReopenSource();
  // The brush strip of the mask editor is built here once the mask tools exist.
  LoadCompositionPicture(openDlg_.FileName);
  ResetSourcePicture(320, 240);
  UpdateCompositionLayout();
  ApplyRateText();
}

// ---- handlers -------------------------------------------------------------------------------------

void TCorvinaForm::cbDevicesChange() {
  if (changingSource_) return;
  ReopenSource();
}

void TCorvinaForm::cbModesChange() {
  if (changingSource_) return;
  ReopenSource();
  // The typed text takes the letter case of the list's entry.
  const int i = ModeIndex();
  if (i >= 0 && i < cbModes()->count() && cbModes()->currentText() != cbModes()->itemText(i))
    cbModes()->setEditText(cbModes()->itemText(i));
}

void TCorvinaForm::cbModesDropDown() { RefreshModes(); }

void TCorvinaForm::cbFramerateChange() {
  if (changingSource_) return;
  ApplyRateText();
}

void TCorvinaForm::cbFramerateKeyPress() { ApplyRateText(); }

void TCorvinaForm::cbResolutionChange() { lblStoreResolution()->setText(cbResolution()->currentText()); }

void TCorvinaForm::btnSrcCfgClick() { Action(QStringLiteral("actCameraSettings"))->trigger(); }

void TCorvinaForm::btnModeCfgClick() { Action(QStringLiteral("actCaptureSettings"))->trigger(); }

void TCorvinaForm::actCameraSettingsExecute() { capture_->ShowCameraSettings(); }

void TCorvinaForm::actCaptureSettingsExecute() {
  // A format the device refuses raises here; the user sees why.
  try {
    capture_->ShowFormatSettings();
  } catch (const std::exception& e) {
    ShowMessage(QString::fromStdString(e.what()));
  }
}
