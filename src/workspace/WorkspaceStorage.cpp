// The workspace's stored properties, in its own store (Veltrani/Corvina.conf,
// group "MainForm"): dialogs, panel places, the source choice, the recording
// file and the recorder's settings, plus the window's own place and state.
// Restored on the first showing, saved when the form closes.
#include <QComboBox>
#include <QLineEdit>

#include "platform/SettingsStore.h"
#include "workspace/CorvinaMainFormImplV3.h"
#include "workspace/DropDownComboBox.h"
#include "workspace/MovablePanel.h"

namespace {

enum TWindowState : int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// One rule for both directions keeps the names and kinds of restore and save equal.
class TPropertyIO {
 public:
  TPropertyIO(TSettingsStore& store, bool saving) : store_(store), saving_(saving) {}
  void Int(const char* name, int32_t& value) {
    const QString n = QString::fromLatin1(name);
    if (saving_)
      store_.WriteInteger(n, value);
    else
      value = store_.ReadInteger(n, value);
  }
  void Bool(const char* name, bool& value) {
    const QString n = QString::fromLatin1(name);
    if (saving_)
      store_.WriteBool(n, value);
    else
      value = store_.ReadBool(n, value);
  }
  void Text(const char* name, QString& value) {
    const QString n = QString::fromLatin1(name);
    if (saving_)
      store_.WriteString(n, value);
    else
      value = store_.ReadString(n, value);
  }
  bool Saving() const { return saving_; }

 private:
  TSettingsStore& store_;
  bool saving_;
};

struct TPanelPlace {
  int32_t Left, Top, Width, Height;
};

TPanelPlace PlaceOf(const QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

void Transfer(TPropertyIO& io, TCorvinaForm& form, TRecorderSettings& rec, TFileDialogState& open,
              TFileDialogState& save) {
  io.Text("openDlg.FileName", open.FileName);
  io.Text("openDlg.InitialDir", open.InitialDir);
  io.Text("SaveDlg.FileName", save.FileName);
  io.Int("SaveDlg.FilterIndex", save.FilterIndex);
  io.Text("SaveDlg.InitialDir", save.InitialDir);

  TPanelPlace dest = PlaceOf(form.pnlDest());
  TPanelPlace source = PlaceOf(form.pnlSource());
  TPanelPlace mask = PlaceOf(form.pnlMaskEditor());
  TPanelPlace sensor = PlaceOf(form.pnlMotionSensor());
  io.Int("pnlDest.Left", dest.Left);
  io.Int("pnlDest.Top", dest.Top);
  io.Int("pnlDest.Width", dest.Width);
  io.Int("pnlDest.Height", dest.Height);
  io.Int("pnlSource.Top", source.Top);
  io.Int("pnlSource.Left", source.Left);
  io.Int("pnlSource.Width", source.Width);
  io.Int("pnlSource.Height", source.Height);
  io.Int("pnlMaskEditor.Left", mask.Left);
  io.Int("pnlMaskEditor.Top", mask.Top);
  io.Int("pnlMaskEditor.Width", mask.Width);
  io.Int("pnlMaskEditor.Height", mask.Height);
  io.Int("pnlMotionSensor.Left", sensor.Left);
  io.Int("pnlMotionSensor.Top", sensor.Top);

  QString device = form.cbDevices()->currentText();
  QString mode = form.cbModes()->currentText();
  io.Text("cbDevices.Text", device);
  io.Text("cbModes.Text", mode);
  // The file edit has one text; the file name and the text are the same value.
  QString fileName = form.capFileName()->text();
  QString fileText = fileName;
  io.Text("capFileName.FileName", fileName);
  io.Text("capFileName.Text", fileText);

  io.Int("ScrCamera.CompressionQuality", rec.CompressionQuality);
  io.Int("ScrCamera.KeyFramesEvery", rec.KeyFramesEvery);
  io.Int("ScrCamera.PlayBack_FPS", rec.PlayBack_FPS);
  io.Int("ScrCamera.Record_MSPF", rec.Record_MSPF);
  io.Int("ScrCamera.SelectedCompressor", rec.SelectedCompressor);
  io.Bool("ScrCamera.UseAudioRecord", rec.UseAudioRecord);
  io.Bool("ScrCamera.UseColorAdjusting", rec.UseColorAdjusting);
  io.Bool("ScrCamera.UseContrast", rec.UseContrast);
  io.Bool("ScrCamera.UseNoise", rec.UseNoise);
  io.Bool("ScrCamera.UseSaturation", rec.UseSaturation);
  io.Int("ScrCamera.EffectBlueValue", rec.EffectBlueValue);
  io.Int("ScrCamera.EffectBrightness", rec.EffectBrightness);
  io.Int("ScrCamera.EffectContrast", rec.EffectContrast);
  io.Int("ScrCamera.EffectGreenValue", rec.EffectGreenValue);
  io.Int("ScrCamera.EffectNoise", rec.EffectNoise);
  io.Int("ScrCamera.EffectRedValue", rec.EffectRedValue);
  io.Int("ScrCamera.EffectSaturation", rec.EffectSaturation);
  io.Int("ScrCamera.FilterColor", rec.FilterColor);
  io.Bool("ScrCamera.GrayScale", rec.GrayScale);

  // The window's own place, size and state.
  int32_t left = form.x();
  int32_t top = form.y();
  int32_t width = form.width();
  int32_t height = form.height();
  int32_t state = form.isMaximized() ? wsMaximized : form.isMinimized() ? wsMinimized : wsNormal;
  io.Int("Form.Left", left);
  io.Int("Form.Top", top);
  io.Int("Form.Width", width);
  io.Int("Form.Height", height);
  io.Int("Form.WindowState", state);

  if (io.Saving()) return;
  form.pnlDest()->setGeometry(dest.Left, dest.Top, dest.Width, dest.Height);
  form.pnlSource()->setGeometry(source.Left, source.Top, source.Width, source.Height);
  form.pnlMaskEditor()->setGeometry(mask.Left, mask.Top, mask.Width, mask.Height);
  form.pnlMotionSensor()->move(sensor.Left, sensor.Top);
  form.cbDevices()->setEditText(device);
  form.cbModes()->setEditText(mode);
  form.capFileName()->setText(fileText.isEmpty() ? fileName : fileText);
  form.move(left, top);
  form.resize(width, height);
  if (state == wsMaximized) form.setWindowState(form.windowState() | Qt::WindowMaximized);
}

}  // namespace

QString TCorvinaForm::StoreFilePath() {
  return TSettingsStore::UserFilePath(QString::fromLatin1(kSettingsOrganization),
                                      QString::fromLatin1(kWorkspaceSettingsApplication));
}

void TCorvinaForm::RestoreStoredProperties() {
  TSettingsStore store(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kWorkspaceSettingsApplication),
                       QString::fromLatin1(kWorkspaceSettingsGroup));
  TPropertyIO io(store, false);
  Transfer(io, *this, scrCamera_, openDlg_, saveDlg_);
  restoredSinceSave_ = true;
}

void TCorvinaForm::SaveStoredProperties() {
  TSettingsStore store(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kWorkspaceSettingsApplication),
                       QString::fromLatin1(kWorkspaceSettingsGroup));
  TPropertyIO io(store, true);
  Transfer(io, *this, scrCamera_, openDlg_, saveDlg_);
  store.Sync();
  restoredSinceSave_ = false;
}
