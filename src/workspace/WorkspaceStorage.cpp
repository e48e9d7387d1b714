// The workspace's stored properties, in its own store (Veltrani/Corvina.conf,
// group "MainForm"): dialogs, panel places, the source choice, the recording
// file and the recorder's settings, plus the window's own place and state.
// Restored on the first showing, saved when the form closes.
//
// A save writes the values that changed since they were restored, and every
// value missing from the file; a value that still holds what was restored is
// left alone, so a second program writing the same file (the mirror's hidden
// workspace beside corvina) does not overwrite what the other one changed.
// The hidden workspace writes only missing values: nothing in it can be
// changed by a user, and the source choice and the frame rate in it are the
// mirror's, kept in the mirror's own settings.
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStatusBar>

#include "platform/SaveFailure.h"
#include "platform/SettingsStore.h"
#include "workspace/CorvinaMainFormImplV3.h"
#include "workspace/DropDownComboBox.h"
#include "workspace/MovablePanel.h"

namespace {

enum TWindowState : int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// The values the mirror sets on its hidden workspace: the source choice and
// what follows from the frame rate.
const char* const kMirrorOwnedNames[] = {"cbDevices.Text", "cbModes.Text", "ScrCamera.KeyFramesEvery",
                                         "ScrCamera.PlayBack_FPS", "ScrCamera.Record_MSPF"};

bool MirrorOwned(const QString& name) {
  for (const char* owned : kMirrorOwnedNames)
    if (name == QLatin1String(owned)) return true;
  return false;
}

// One rule for both directions keeps the names and kinds of restore and save equal.
class TPropertyIO {
 public:
  enum class TMode { Restore, Save, SaveMissingOnly };
  TPropertyIO(TSettingsStore& store, TMode mode, QHash<QString, QVariant>& restored)
      : store_(store), mode_(mode), restored_(restored) {}
  void Int(const char* name, int32_t& value) {
    const QString n = QString::fromLatin1(name);
    if (mode_ == TMode::Restore)
      Restored(n, value = store_.ReadInteger(n, value));
    else if (Due(n, value))
      store_.WriteInteger(n, value);
  }
  void Bool(const char* name, bool& value) {
    const QString n = QString::fromLatin1(name);
    if (mode_ == TMode::Restore)
      Restored(n, value = store_.ReadBool(n, value));
    else if (Due(n, value))
      store_.WriteBool(n, value);
  }
  void Text(const char* name, QString& value) {
    const QString n = QString::fromLatin1(name);
    if (mode_ == TMode::Restore)
      Restored(n, value = store_.ReadString(n, value));
    else if (Due(n, value))
      store_.WriteString(n, value);
  }
  bool Saving() const { return mode_ != TMode::Restore; }

 private:
  void Restored(const QString& name, const QVariant& value) { restored_.insert(name, value); }
  bool Due(const QString& name, const QVariant& value) const {
    if (mode_ == TMode::SaveMissingOnly && MirrorOwned(name)) return false;
    if (!store_.ValueExists(name)) return true;
    if (mode_ == TMode::SaveMissingOnly) return false;
    // Never restored: the file's value stands.
    const auto it = restored_.constFind(name);
    return it != restored_.constEnd() && *it != value;
  }

  TSettingsStore& store_;
  TMode mode_;
  QHash<QString, QVariant>& restored_;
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
  restoredValues_.clear();
  TPropertyIO io(store, TPropertyIO::TMode::Restore, restoredValues_);
  Transfer(io, *this, scrCamera_, openDlg_, saveDlg_);
  restoredSinceSave_ = true;
}

bool TCorvinaForm::SaveStoredProperties() {
  TSettingsStore store(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kWorkspaceSettingsApplication),
                       QString::fromLatin1(kWorkspaceSettingsGroup));
  TPropertyIO io(store, embedded_ ? TPropertyIO::TMode::SaveMissingOnly : TPropertyIO::TMode::Save, restoredValues_);
  Transfer(io, *this, scrCamera_, openDlg_, saveDlg_);
  QString reason;
  const bool saved = store.Sync(&reason);
  // The hidden workspace's failure belongs to the mirror, which tells it at its next start.
  if (!saved)
    save_failure::Report(QString::fromLatin1(embedded_ ? kMirrorSettingsApplication : kWorkspaceSettingsApplication),
                         reason);
  restoredSinceSave_ = false;
  return saved;
}

void TCorvinaForm::ShowEarlierSaveFailure() {
  const std::optional<QString> reason = save_failure::Take(QString::fromLatin1(kWorkspaceSettingsApplication));
  if (!reason) return;
  const QString text = QStringLiteral("The settings could not be saved when Corvina last closed: %1").arg(*reason);
  qWarning().noquote() << text;
  sb()->showMessage(text, 60000);
}
