// The calibration panel: tunes the motion detection of one transfer area and
// edits its motion action script.
//
// It shows the area's change histogram (the area draws into histogramView's
// picture) and its background (into backgroundView's), sets the area's motion
// threshold from a slider whose position / 100 is the threshold (by hand, in
// steps or automatically), switches the statistics drawing, edits, loads and
// saves the script, and chooses the MIDI output that the workspace hands to
// the areas' script engines.
//
// Binding: bindArea(area) points the area's histogram and preview pictures at
// this panel's; bindArea(nullptr) takes them back. Whoever removes the bound
// area must unbind first (areaRemoved does it for a given area), and the panel
// unbinds when it is destroyed, so no area ever points at a freed picture and
// the panel never touches a removed area.
//
// Script favourites are not implemented (both actions say so). Should they
// come, they belong beside the settings: $XDG_CONFIG_HOME/Veltrani/OrvaneFavorites.mas.
//
// Everything runs on the UI thread. autoCalibrate only starts the bound area's
// calibration; the area sets its threshold from the frames that follow, and
// the panel shows "Calibrating..." where the threshold is shown until then.
#pragma once
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MidiOutput.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class ColorTrackBar;
class CopyArea;
class FitImageView;
class ImageView;
class ScriptEditor;
class WindowMagnet;
class TransferArea;

namespace Ui {
class CalibrationPanel;
}

class CalibrationPanel : public QWidget {
  Q_OBJECT
 public:
  // Runs a prepared file dialog and returns the chosen file, or "" when the
  // user cancels. The default runs it modally.
  using DialogRunner = std::function<QString(QFileDialog& dialog)>;
  // Shows a message to the user. The default is a message box.
  using MessageFn = std::function<void(const QString& text)>;
  // Blocks the UI thread for a number of milliseconds.
  // Without a MIDI output of its own making, the window uses the system's
  // (RtMidi) ports. The device list is filled here; a failure is dropped.
  explicit CalibrationPanel(QWidget* parent = nullptr, std::unique_ptr<MidiDeviceOutput> midiOutput = nullptr);
  ~CalibrationPanel() override;

  // ---- operations used by the mirror and the workspace ----
  void bindArea(TransferArea* area);
  // Unbinds when `area` is the bound one; for the area collection's removal event.
  void areaRemoved(TransferArea* area);
  // Shows what the bound area drew into the histogram and preview this frame.
  void refreshViews();
  void autoCalibrate();
  void showCalibrating();
  void showCalibratedThreshold(float threshold);
  void showThreshold();
  void fillMidiDevices();
  // The editor's text into the bound source's ActionString, every line ended
  // by CR LF, when the user changed it since the editor was given its text.
  // An editor the user has not touched never overwrites the area's script
  // (which may have been set after the editor was filled).
  void commitScript();
  // Shows the bound source's script again, for a script set after binding.
  void showScript();

  TransferArea* boundArea() const { return boundArea_; }
  CopyArea* boundSource() const { return boundSource_; }
  // The output handed to the areas' script engines. Owned by the window.
  MidiDeviceOutput* midiOutput() const { return mo_.get(); }

  // ---- components ----
  QLabel* histogramLabel() const;
  QPushButton* resetButton() const;
  ImageView* histogramView() const;
  FitImageView* backgroundView() const;
  QLabel* motionLabel() const;
  QLabel* thresholdLabel() const;
  QCheckBox* showStatisticsBox() const;
  ColorTrackBar* thresholdSlider() const;
  QPushButton* minusHalfButton() const;
  QPushButton* minusTenthButton() const;
  QPushButton* minusHundredthButton() const;
  QPushButton* autoButton() const;
  QPushButton* plusHundredthButton() const;
  QPushButton* plusTenthButton() const;
  QPushButton* plusHalfButton() const;
  QTabWidget* pages() const;
  QWidget* scriptPage() const;
  QWidget* midiPage() const;
  QWidget* scriptToolBar() const;
  ScriptEditor* script() const;
  QGroupBox* midiGroup() const;
  QComboBox* midiDeviceBox() const;
  QLabel* midiStateLabel() const;
  QTimer* autoCalibrateTimer() const { return autoc_; }
  QAction* loadAction() const;
  QAction* saveAction() const;
  QAction* clearAction() const;
  QAction* runAction() const;
  QAction* loadFavoritesAction() const;
  QAction* saveFavoritesAction() const;
  QFileDialog* openDialog() const { return od_; }
  QFileDialog* saveDialog() const { return sd_; }

  // ---- platform services, replaceable (tests must never block) ----
  void setDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }
  void setMessageBox(MessageFn messageBox) { messageBox_ = std::move(messageBox); }

  // ---- window magnet ----
  // While the panel is a window of its own, a move by the user that ends
  // within kMagnetDistance pixels of an edge of the screen's work area or of
  // the main window snaps it to that edge.
  static constexpr int kMagnetDistance = 10;
  WindowMagnet* magnet() const { return magnet_; }

  // ---- handlers, named after their controls ----
  void resetPeaks();
  // Adds to the slider position (the step buttons, in hundredths); the slider
  // ignores results outside its range.
  void stepThreshold(int32_t delta);
  void showStatisticsToggled();
  void thresholdSliderMoved();
  void delayedAutoCalibrate();
  void midiDeviceChanged();
  void scriptEditorLeft();
  void giveScript(const std::vector<std::string>& lines);
  // The editor's text into the bound source, touched or not (Load, Clear).
  void handOverScript();
  void loadScript();
  void saveScript();
  void clearScript();
  void runScript();
  void loadFavorites();
  void saveFavorites();
  void updateActions();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The bound area's calibration news reach the threshold display.
  void followCalibration(CopyArea* source);
  // The combo box's change handler as the UI calls it: a failure is reported
  // to the user instead of leaving the event loop.
  void midiDeviceChosen();

  std::unique_ptr<Ui::CalibrationPanel> ui_;
  std::unique_ptr<MidiDeviceOutput> mo_;
  QTimer* autoc_ = nullptr;
  QFileDialog* od_ = nullptr;
  QFileDialog* sd_ = nullptr;
  TransferArea* boundArea_ = nullptr;
  CopyArea* boundSource_ = nullptr;
  // Set while bindArea runs: the editor losing the focus because it is being
  // disabled is no commit.
  bool binding_ = false;
  // The lines the editor was given (by binding, showScript or a commit).
  std::vector<std::string> givenScript_;
  WindowMagnet* magnet_ = nullptr;
  // The editor may live in another window (the mirror moves the pages): its
  // connections are cut by handle when this window goes first.
  std::vector<QMetaObject::Connection> editorConnections_;

  DialogRunner dialogRunner_;
  MessageFn messageBox_;
  std::vector<QMetaObject::Connection> calibrationConnections_;
  bool settingThreshold_ = false;  // the code moves the slider, not the user
};
