// CalibrationPanel, the calibration window: tunes the motion detection of
// one transfer area and edits its motion action script.
//
// It shows the area's change histogram (the area draws into imgSensor's
// picture) and its background (into imgPreview's), sets the area's
// MotionThreshold from a slider whose position / 100 is the threshold (by
// hand, in steps or automatically), switches the statistics drawing, edits,
// loads and saves the script, and chooses the MIDI output `mo` that the
// workspace hands to the areas' script engines.
//
// Binding: BindArea(area) points the area's HistogramBitmap and PreviewBitmap
// at this window's pictures; BindArea(nullptr) takes them back. Whoever removes
// the bound area must unbind first (AreaRemoved does it for a given area), and
// the window unbinds when it is destroyed, so no area ever points at a freed
// picture and the window never touches a removed area.
//
// Script favourites are not implemented (both actions say so). Should they
// come, they belong beside the settings: $XDG_CONFIG_HOME/Veltrani/OrvaneFavorites.mas.
//
// Everything runs on the UI thread. AutoCalibrate blocks for its pause and
// then processes pending events, so frames handed over meanwhile are measured
// before it reads the motion measure.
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
  using PauseFn = std::function<void(int milliseconds)>;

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
  MidiDeviceOutput* mo() const { return mo_.get(); }

  // ---- components ----
  QLabel* label3() const;
  QPushButton* button2() const;
  ImageView* imgSensor() const;
  FitImageView* imgPreview() const;
  QLabel* pnlSensor() const;
  QLabel* label1() const;
  QCheckBox* cbShow() const;
  ColorTrackBar* motionThresholdSlider() const;
  QPushButton* button7() const;
  QPushButton* button3() const;
  QPushButton* button5() const;
  QPushButton* button1() const;
  QPushButton* button6() const;
  QPushButton* button4() const;
  QPushButton* button8() const;
  QTabWidget* pages() const;
  QWidget* soundpage() const;
  QWidget* tabSheet2() const;
  QWidget* toolBar1() const;
  ScriptEditor* script() const;
  QGroupBox* gbmidisettings() const;
  QComboBox* cbmididevs() const;
  QLabel* lblok() const;
  QTimer* autoc() const { return autoc_; }
  QAction* actload() const;
  QAction* actsave() const;
  QAction* actclear() const;
  QAction* actrun() const;
  QAction* actloadfav() const;
  QAction* actsavefav() const;
  QFileDialog* od() const { return od_; }
  QFileDialog* sd() const { return sd_; }

  // ---- platform services, replaceable (tests must never block) ----
  void setDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }
  void setMessageBox(MessageFn messageBox) { messageBox_ = std::move(messageBox); }
  void setPause(PauseFn pause) { pause_ = std::move(pause); }

  // ---- window magnet ----
  // While the panel is a window of its own, a move by the user that ends
  // within kMagnetDistance pixels of an edge of the screen's work area or of
  // the main window snaps it to that edge.
  static constexpr int kMagnetDistance = 10;
  WindowMagnet* magnet() const { return magnet_; }

  // ---- handlers, named after their controls ----
  void button2Click();
  void cbShowClick();
  void motionThresholdSliderPosChange();
  void button7Click();
  void button3Click();
  void button5Click();
  void button1Click();
  void button6Click();
  void button4Click();
  void button8Click();
  void autocTimer();
  void cbmididevsChange();
  void scriptExit();
  void giveScript(const std::vector<std::string>& lines);
  // The editor's text into the bound source, touched or not (Load, Clear).
  void handOverScript();
  void actloadExecute();
  void actsaveExecute();
  void actclearExecute();
  void actrunExecute();
  void actloadfavExecute();
  void actsavefavExecute();
  void actionList1Update();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Adds to the slider position; the slider ignores results outside its range.
  void stepThreshold(int32_t delta);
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
  // Set while BindArea runs: the editor losing the focus because it is being
  // disabled is no commit.
  bool binding_ = false;
  // The lines the editor was given (by binding, ShowScript or a commit).
  std::vector<std::string> givenScript_;
  WindowMagnet* magnet_ = nullptr;
  // The editor may live in another window (the mirror moves the pages): its
  // connections are cut by handle when this window goes first.
  std::vector<QMetaObject::Connection> editorConnections_;

  DialogRunner dialogRunner_;
  MessageFn messageBox_;
  PauseFn pause_;
};
