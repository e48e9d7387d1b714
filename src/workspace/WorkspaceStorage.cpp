// The workspace's stored properties, in its own store (Veltrani/Corvina.conf,
// group "MainForm"): dialogs, panel places, the source choice, the recording
// file and the recorder's settings, plus the window's own place and state.
// Restored on the first showing, saved when the window closes.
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
#include <QCheckBox>
#include <QStatusBar>
#include <cmath>

#include "capture/CapturePipeline.h"
#include "capture/DeviceList.h"
#include "platform/SaveFailure.h"
#include "platform/SettingsStore.h"
#include "ui/DropDownComboBox.h"
#include "workspace/CompositionPanel.h"
#include "workspace/MaskEditor.h"
#include "workspace/SensorPanel.h"
#include "workspace/SourcePanel.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "workspace/AreaStore.h"
#include "workspace/WorkspaceWindow.h"

Q_LOGGING_CATEGORY(lcStorage, "orvane.workspace")

namespace {
// The areas' own group in Corvina.conf.
constexpr char kAreasGroup[] = "Areas";
}  // namespace

// The names in the store. They are what earlier versions wrote, and other
// programs and scripts read them: never derive them from the controls' names.
namespace workspace_keys {
constexpr char kOpenDialogFileName[] = "openDlg.FileName";
constexpr char kOpenDialogInitialDir[] = "openDlg.InitialDir";
constexpr char kSaveDialogFileName[] = "SaveDlg.FileName";
constexpr char kSaveDialogFilterIndex[] = "SaveDlg.FilterIndex";
constexpr char kSaveDialogInitialDir[] = "SaveDlg.InitialDir";

constexpr char kCompositionPanelLeft[] = "pnlDest.Left";
constexpr char kCompositionPanelTop[] = "pnlDest.Top";
constexpr char kCompositionPanelWidth[] = "pnlDest.Width";
constexpr char kCompositionPanelHeight[] = "pnlDest.Height";
constexpr char kSourcePanelTop[] = "pnlSource.Top";
constexpr char kSourcePanelLeft[] = "pnlSource.Left";
constexpr char kSourcePanelWidth[] = "pnlSource.Width";
constexpr char kSourcePanelHeight[] = "pnlSource.Height";
constexpr char kMaskEditorLeft[] = "pnlMaskEditor.Left";
constexpr char kMaskEditorTop[] = "pnlMaskEditor.Top";
constexpr char kMaskEditorWidth[] = "pnlMaskEditor.Width";
constexpr char kMaskEditorHeight[] = "pnlMaskEditor.Height";
constexpr char kSensorPanelLeft[] = "pnlMotionSensor.Left";
constexpr char kSensorPanelTop[] = "pnlMotionSensor.Top";

constexpr char kDevice[] = "cbDevices.Text";
constexpr char kFormat[] = "cbModes.Text";
constexpr char kRecordingFileName[] = "capFileName.FileName";
constexpr char kRecordingFileText[] = "capFileName.Text";
// Standalone only: the mirror's hidden workspace neither reads nor writes them.
constexpr char kRecordOnMotion[] = "RecordOnMotion";
constexpr char kPreRollSeconds[] = "RecordOnMotion.PreRollSeconds";
constexpr char kPostRollSeconds[] = "RecordOnMotion.PostRollSeconds";
constexpr char kLongestTakeSeconds[] = "RecordOnMotion.LongestTakeSeconds";

constexpr char kCompressionQuality[] = "ScrCamera.CompressionQuality";
constexpr char kKeyFramesEvery[] = "ScrCamera.KeyFramesEvery";
constexpr char kPlayBackFps[] = "ScrCamera.PlayBack_FPS";
constexpr char kRecordMspf[] = "ScrCamera.Record_MSPF";
constexpr char kSelectedCompressor[] = "ScrCamera.SelectedCompressor";
constexpr char kUseAudioRecord[] = "ScrCamera.UseAudioRecord";
constexpr char kUseColorAdjusting[] = "ScrCamera.UseColorAdjusting";
constexpr char kUseContrast[] = "ScrCamera.UseContrast";
constexpr char kUseNoise[] = "ScrCamera.UseNoise";
constexpr char kUseSaturation[] = "ScrCamera.UseSaturation";
constexpr char kEffectBlueValue[] = "ScrCamera.EffectBlueValue";
constexpr char kEffectBrightness[] = "ScrCamera.EffectBrightness";
constexpr char kEffectContrast[] = "ScrCamera.EffectContrast";
constexpr char kEffectGreenValue[] = "ScrCamera.EffectGreenValue";
constexpr char kEffectNoise[] = "ScrCamera.EffectNoise";
constexpr char kEffectRedValue[] = "ScrCamera.EffectRedValue";
constexpr char kEffectSaturation[] = "ScrCamera.EffectSaturation";
constexpr char kFilterColor[] = "ScrCamera.FilterColor";
constexpr char kGrayScale[] = "ScrCamera.GrayScale";

constexpr char kWindowLeft[] = "Form.Left";
constexpr char kWindowTop[] = "Form.Top";
constexpr char kWindowWidth[] = "Form.Width";
constexpr char kWindowHeight[] = "Form.Height";
constexpr char kWindowState[] = "Form.WindowState";
}  // namespace workspace_keys

namespace {

namespace keys = workspace_keys;

// How the window's state is stored.
enum StoredWindowState : int32_t { kStateNormal = 0, kStateMinimized = 1, kStateMaximized = 2 };

// The values the mirror sets on its hidden workspace: the source choice and
// what follows from the frame rate.
const char* const kMirrorOwnedKeys[] = {keys::kDevice, keys::kFormat, keys::kKeyFramesEvery, keys::kPlayBackFps,
                                        keys::kRecordMspf};

bool mirrorOwned(const QString& name) {
  for (const char* owned : kMirrorOwnedKeys)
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

void transfer(PropertyIO& io, WorkspaceWindow& window, RecorderSettings& rec, FileDialogState& open,
              FileDialogState& save) {
  io.text(keys::kOpenDialogFileName, open.fileName);
  io.text(keys::kOpenDialogInitialDir, open.initialDir);
  io.text(keys::kSaveDialogFileName, save.fileName);
  io.integer(keys::kSaveDialogFilterIndex, save.filterIndex);
  io.text(keys::kSaveDialogInitialDir, save.initialDir);

  PanelPlace composition = placeOf(window.compositionPanel());
  PanelPlace source = placeOf(window.sourcePanel());
  PanelPlace mask = placeOf(window.maskEditor());
  PanelPlace sensor = placeOf(window.sensorPanel());
  io.integer(keys::kCompositionPanelLeft, composition.left);
  io.integer(keys::kCompositionPanelTop, composition.top);
  io.integer(keys::kCompositionPanelWidth, composition.width);
  io.integer(keys::kCompositionPanelHeight, composition.height);
  io.integer(keys::kSourcePanelTop, source.top);
  io.integer(keys::kSourcePanelLeft, source.left);
  io.integer(keys::kSourcePanelWidth, source.width);
  io.integer(keys::kSourcePanelHeight, source.height);
  io.integer(keys::kMaskEditorLeft, mask.left);
  io.integer(keys::kMaskEditorTop, mask.top);
  io.integer(keys::kMaskEditorWidth, mask.width);
  io.integer(keys::kMaskEditorHeight, mask.height);
  io.integer(keys::kSensorPanelLeft, sensor.left);
  io.integer(keys::kSensorPanelTop, sensor.top);

  QString device = window.devicePicker()->currentText();
  QString format = window.formatPicker()->currentText();
  io.text(keys::kDevice, device);
  io.text(keys::kFormat, format);
  // The file edit has one text; the file name and the text are the same value.
  QLineEdit* fileEdit = window.sourcePanel()->recordingFileEdit();
  QString fileName = fileEdit->text();
  QString fileText = fileName;
  io.text(keys::kRecordingFileName, fileName);
  io.text(keys::kRecordingFileText, fileText);

  io.integer(keys::kCompressionQuality, rec.compressionQuality);
  io.integer(keys::kKeyFramesEvery, rec.keyFramesEvery);
  io.integer(keys::kPlayBackFps, rec.playBackFps);
  io.integer(keys::kRecordMspf, rec.recordMspf);
  io.integer(keys::kSelectedCompressor, rec.selectedCompressor);
  io.boolean(keys::kUseAudioRecord, rec.useAudioRecord);
  io.boolean(keys::kUseColorAdjusting, rec.useColorAdjusting);
  io.boolean(keys::kUseContrast, rec.useContrast);
  io.boolean(keys::kUseNoise, rec.useNoise);
  io.boolean(keys::kUseSaturation, rec.useSaturation);
  io.integer(keys::kEffectBlueValue, rec.effectBlueValue);
  io.integer(keys::kEffectBrightness, rec.effectBrightness);
  io.integer(keys::kEffectContrast, rec.effectContrast);
  io.integer(keys::kEffectGreenValue, rec.effectGreenValue);
  io.integer(keys::kEffectNoise, rec.effectNoise);
  io.integer(keys::kEffectRedValue, rec.effectRedValue);
  io.integer(keys::kEffectSaturation, rec.effectSaturation);
  io.integer(keys::kFilterColor, rec.filterColor);
  io.boolean(keys::kGrayScale, rec.grayScale);

  // Record on motion, in corvina alone.
  bool onMotion = window.recordOnMotionBox()->isChecked();
  const MotionTakeSettings motion = window.motionTakeSettings();
  auto preRoll = static_cast<int32_t>(std::lround(motion.preRoll));
  auto postRoll = static_cast<int32_t>(std::lround(motion.postRoll));
  auto longest = static_cast<int32_t>(std::lround(motion.maxLength));
  if (!window.embedded()) {
    io.boolean(keys::kRecordOnMotion, onMotion);
    io.integer(keys::kPreRollSeconds, preRoll);
    io.integer(keys::kPostRollSeconds, postRoll);
    io.integer(keys::kLongestTakeSeconds, longest);
  }

  // The window's own place, size and state.
  int32_t left = window.x();
  int32_t top = window.y();
  int32_t width = window.width();
  int32_t height = window.height();
  int32_t state = window.isMaximized() ? kStateMaximized : window.isMinimized() ? kStateMinimized : kStateNormal;
  io.integer(keys::kWindowLeft, left);
  io.integer(keys::kWindowTop, top);
  io.integer(keys::kWindowWidth, width);
  io.integer(keys::kWindowHeight, height);
  io.integer(keys::kWindowState, state);

  if (io.saving()) return;
  window.compositionPanel()->setGeometry(composition.left, composition.top, composition.width, composition.height);
  window.sourcePanel()->setGeometry(source.left, source.top, source.width, source.height);
  window.maskEditor()->setGeometry(mask.left, mask.top, mask.width, mask.height);
  window.sensorPanel()->move(sensor.left, sensor.top);
  // A first start (no source stored) opens the source named on the command
  // line rather than leaving the user to pick it from the list. The mirror's
  // hidden workspace leaves that to the mirror.
  if (device.isEmpty() && !window.embedded()) device = window.capture()->monikers()->videoArgumentName();
  window.devicePicker()->setEditText(device);
  window.formatPicker()->setEditText(format);
  fileEdit->setText(fileText.isEmpty() ? fileName : fileText);
  if (!window.embedded()) {
    // Out-of-range values are brought within bounds.
    window.setMotionTakeSettings({static_cast<double>(preRoll), static_cast<double>(postRoll), static_cast<double>(longest)});
    window.recordOnMotionBox()->setChecked(onMotion);
  }
  window.move(left, top);
  window.resize(width, height);
  if (state == kStateMaximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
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
  transfer(io, *this, recorderSettings_, openDialogState_, saveDialogState_);
  restoredSinceSave_ = true;
  restoreAreas();
}

void WorkspaceWindow::restoreAreas() {
  // corvina's own: the mirror's hidden workspace neither reads nor writes them.
  if (embedded_) return;
  SettingsStore store(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kWorkspaceSettingsApplication),
                      QString::fromLatin1(kAreasGroup));
  QStringList warnings;
  StoredAreas stored = area_store::read(store, area_store::defaultMaskFolder(), maskPicture(), &warnings);
  for (const QString& w : warnings) qCWarning(lcStorage).noquote() << "Stored areas:" << w;
  // Areas of a newer version are left as they are in the file.
  areasRestored_ = !stored.refused;
  if (stored.areas.empty()) return;
  // Rebuilt on the first frame, as after a reopening.
  keptAreas_ = std::move(stored.areas);
  keptCurrentArea_ = stored.current;
}

int WorkspaceWindow::currentAreaPosition() const {
  const auto& list = pipeline_->areas().areas();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == currentArea_) return static_cast<int>(i);
  return -1;
}

StoredAreas WorkspaceWindow::areasToStore() const {
  // Not rebuilt yet (no first frame, or the source missing): as they were read.
  if (!keptAreas_.empty()) return {keptAreas_, keptCurrentArea_};
  return {rememberAreas(pipeline_->areas()), currentAreaPosition()};
}

bool WorkspaceWindow::saveAreas(QString* reason) {
  if (embedded_ || !areasRestored_) return true;
  const StoredAreas stored = areasToStore();
  SettingsStore store(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kWorkspaceSettingsApplication),
                      QString::fromLatin1(kAreasGroup));
  QStringList problems;
  area_store::write(store, stored, area_store::defaultMaskFolder(), &problems);
  for (const QString& p : problems) qCWarning(lcStorage).noquote() << p;
  return store.sync(reason);
}

bool WorkspaceWindow::saveStoredProperties() {
  SettingsStore store(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kWorkspaceSettingsApplication),
                       QString::fromLatin1(kWorkspaceSettingsGroup));
  PropertyIO io(store, embedded_ ? PropertyIO::Mode::SaveMissingOnly : PropertyIO::Mode::Save, restoredValues_);
  transfer(io, *this, recorderSettings_, openDialogState_, saveDialogState_);
  QString reason;
  bool saved = store.sync(&reason);
  QString areasReason;
  if (saved && !saveAreas(&areasReason)) {
    saved = false;
    reason = areasReason;
  }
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
  statusBar()->showMessage(text, 60000);
}
