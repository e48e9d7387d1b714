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
#include "workspace/WorkspaceWindow.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "ui/AreaFrames.h"
#include "ui/DeviceDialogs.h"
#include "ui/DropDownComboBox.h"
#include "ui/MovablePanel.h"

namespace {

enum WindowState : int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// The values the mirror sets on its hidden workspace: the source choice and
// what follows from the frame rate.
const char* const kMirrorOwnedNames[] = {"cbDevices.Text", "cbModes.Text", "ScrCamera.KeyFramesEvery",
                                         "ScrCamera.PlayBack_FPS", "ScrCamera.Record_MSPF"};

bool mirrorOwned(const QString& name) {
  for (const char* owned : kMirrorOwnedNames)
    if (name == QLatin1String(owned)) return true;
  return false;
}

// One rule for both directions keeps the names and kinds of restore and save equal.
class PropertyIO {
 public:
  enum class Mode { Restore, Save, SaveMissingOnly };
  PropertyIO(SettingsStore& store, Mode mode, QHash<QString, QVariant>& restored)
      : store_(store), mode_(mode), restored_(restored) {}
  void integer(const char* name, int32_t& value) {
    const QString n = QString::fromLatin1(name);
    if (mode_ == Mode::Restore)
      restored(n, value = store_.readInteger(n, value));
    else if (due(n, value))
      store_.writeInteger(n, value);
  }
  void boolean(const char* name, bool& value) {
    const QString n = QString::fromLatin1(name);
    if (mode_ == Mode::Restore)
      restored(n, value = store_.readBool(n, value));
    else if (due(n, value))
      store_.writeBool(n, value);
  }
  void text(const char* name, QString& value) {
    const QString n = QString::fromLatin1(name);
    if (mode_ == Mode::Restore)
      restored(n, value = store_.readString(n, value));
    else if (due(n, value))
      store_.writeString(n, value);
  }
  bool saving() const { return mode_ != Mode::Restore; }

 private:
  void restored(const QString& name, const QVariant& value) { restored_.insert(name, value); }
  bool due(const QString& name, const QVariant& value) const {
    if (mode_ == Mode::SaveMissingOnly && mirrorOwned(name)) return false;
    if (!store_.valueExists(name)) return true;
    if (mode_ == Mode::SaveMissingOnly) return false;
    // Never restored: the file's value stands.
    const auto it = restored_.constFind(name);
    return it != restored_.constEnd() && *it != value;
  }

  SettingsStore& store_;
  Mode mode_;
  QHash<QString, QVariant>& restored_;
};

struct PanelPlace {
  int32_t left, top, width, height;
};

PanelPlace placeOf(const QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

void transfer(PropertyIO& io, WorkspaceWindow& form, RecorderSettings& rec, FileDialogState& open,
              FileDialogState& save) {
  io.text("openDlg.FileName", open.fileName);
  io.text("openDlg.InitialDir", open.initialDir);
  io.text("SaveDlg.FileName", save.fileName);
  io.integer("SaveDlg.FilterIndex", save.filterIndex);
  io.text("SaveDlg.InitialDir", save.initialDir);

  PanelPlace dest = placeOf(form.pnlDest());
  PanelPlace source = placeOf(form.pnlSource());
  PanelPlace mask = placeOf(form.pnlMaskEditor());
  PanelPlace sensor = placeOf(form.pnlMotionSensor());
  io.integer("pnlDest.Left", dest.left);
  io.integer("pnlDest.Top", dest.top);
  io.integer("pnlDest.Width", dest.width);
  io.integer("pnlDest.Height", dest.height);
  io.integer("pnlSource.Top", source.top);
  io.integer("pnlSource.Left", source.left);
  io.integer("pnlSource.Width", source.width);
  io.integer("pnlSource.Height", source.height);
  io.integer("pnlMaskEditor.Left", mask.left);
  io.integer("pnlMaskEditor.Top", mask.top);
  io.integer("pnlMaskEditor.Width", mask.width);
  io.integer("pnlMaskEditor.Height", mask.height);
  io.integer("pnlMotionSensor.Left", sensor.left);
  io.integer("pnlMotionSensor.Top", sensor.top);

  QString device = form.cbDevices()->currentText();
  QString mode = form.cbModes()->currentText();
  io.text("cbDevices.Text", device);
  io.text("cbModes.Text", mode);
  // The file edit has one text; the file name and the text are the same value.
  QString fileName = form.capFileName()->text();
  QString fileText = fileName;
  io.text("capFileName.FileName", fileName);
  io.text("capFileName.Text", fileText);

  io.integer("ScrCamera.CompressionQuality", rec.compressionQuality);
  io.integer("ScrCamera.KeyFramesEvery", rec.keyFramesEvery);
  io.integer("ScrCamera.PlayBack_FPS", rec.playBackFps);
  io.integer("ScrCamera.Record_MSPF", rec.recordMspf);
  io.integer("ScrCamera.SelectedCompressor", rec.selectedCompressor);
  io.boolean("ScrCamera.UseAudioRecord", rec.useAudioRecord);
  io.boolean("ScrCamera.UseColorAdjusting", rec.useColorAdjusting);
  io.boolean("ScrCamera.UseContrast", rec.useContrast);
  io.boolean("ScrCamera.UseNoise", rec.useNoise);
  io.boolean("ScrCamera.UseSaturation", rec.useSaturation);
  io.integer("ScrCamera.EffectBlueValue", rec.effectBlueValue);
  io.integer("ScrCamera.EffectBrightness", rec.effectBrightness);
  io.integer("ScrCamera.EffectContrast", rec.effectContrast);
  io.integer("ScrCamera.EffectGreenValue", rec.effectGreenValue);
  io.integer("ScrCamera.EffectNoise", rec.effectNoise);
  io.integer("ScrCamera.EffectRedValue", rec.effectRedValue);
  io.integer("ScrCamera.EffectSaturation", rec.effectSaturation);
  io.integer("ScrCamera.FilterColor", rec.filterColor);
  io.boolean("ScrCamera.GrayScale", rec.grayScale);

  // The window's own place, size and state.
  int32_t left = form.x();
  int32_t top = form.y();
  int32_t width = form.width();
  int32_t height = form.height();
  int32_t state = form.isMaximized() ? wsMaximized : form.isMinimized() ? wsMinimized : wsNormal;
  io.integer("Form.Left", left);
  io.integer("Form.Top", top);
  io.integer("Form.Width", width);
  io.integer("Form.Height", height);
  io.integer("Form.WindowState", state);

  if (io.saving()) return;
  form.pnlDest()->setGeometry(dest.left, dest.top, dest.width, dest.height);
  form.pnlSource()->setGeometry(source.left, source.top, source.width, source.height);
  form.pnlMaskEditor()->setGeometry(mask.left, mask.top, mask.width, mask.height);
  form.pnlMotionSensor()->move(sensor.left, sensor.top);
  form.cbDevices()->setEditText(device);
  form.cbModes()->setEditText(mode);
  form.capFileName()->setText(fileText.isEmpty() ? fileName : fileText);
  form.move(left, top);
  form.resize(width, height);
  if (state == wsMaximized) form.setWindowState(form.windowState() | Qt::WindowMaximized);
}

}  // namespace

QString WorkspaceWindow::storeFilePath() {
  return SettingsStore::userFilePath(QString::fromLatin1(kSettingsOrganization),
                                      QString::fromLatin1(kWorkspaceSettingsApplication));
}

void WorkspaceWindow::restoreStoredProperties() {
  SettingsStore store(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kWorkspaceSettingsApplication),
                       QString::fromLatin1(kWorkspaceSettingsGroup));
  restoredValues_.clear();
  PropertyIO io(store, PropertyIO::Mode::Restore, restoredValues_);
  transfer(io, *this, scrCamera_, openDlg_, saveDlg_);
  restoredSinceSave_ = true;
}

bool WorkspaceWindow::saveStoredProperties() {
  SettingsStore store(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kWorkspaceSettingsApplication),
                       QString::fromLatin1(kWorkspaceSettingsGroup));
  PropertyIO io(store, embedded_ ? PropertyIO::Mode::SaveMissingOnly : PropertyIO::Mode::Save, restoredValues_);
  transfer(io, *this, scrCamera_, openDlg_, saveDlg_);
  QString reason;
  const bool saved = store.sync(&reason);
  // The hidden workspace's failure belongs to the mirror, which tells it at its next start.
  if (!saved)
    save_failure::report(QString::fromLatin1(embedded_ ? kMirrorSettingsApplication : kWorkspaceSettingsApplication),
                         reason);
  restoredSinceSave_ = false;
  return saved;
}

void WorkspaceWindow::showEarlierSaveFailure() {
  const std::optional<QString> reason = save_failure::take(QString::fromLatin1(kWorkspaceSettingsApplication));
  if (!reason) return;
  const QString text = QStringLiteral("The settings could not be saved when Corvina last closed: %1").arg(*reason);
  qWarning().noquote() << text;
  sb()->showMessage(text, 60000);
}
