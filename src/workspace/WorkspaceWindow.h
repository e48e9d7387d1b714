// WorkspaceWindow, the composition workspace: the corvina program's window,
// and the hidden window whose views and source controls the mirror borrows.
// Four movable panels (SourcePanel, CompositionPanel, MaskEditor,
// SensorPanel), the capture controller, the frame pipeline the grab thread
// runs, view fitting and the stored properties.
//
// The panels hold their own controls; what ties them to the capture, the
// pipeline, the areas and the store is here, split by concern:
//   WorkspaceWindow.cpp   creation, actions and menus, showing, closing, the
//                         recording lock, the frame step
//   WorkspaceSource.cpp   source, format and frame-rate selection
//   WorkspaceLayout.cpp   view scales, picture sizes, Scale to Fit, load/clear
//   WorkspaceStorage.cpp  the stored properties
//   WorkspaceAreas.cpp    the area collection and area editing: drawing new
//                         areas, the frame events, the name box, clone and
//                         delete, the calibration panel's binding and the
//                         motion overlay
//
//   WorkspaceEffects.cpp  the effect controls: showing an area's effects,
//                         writing changes to it, Reset Effects
//   WorkspaceMask.cpp     the mask editor's commands, its dialogs and the
//                         hand-over of the edited mask to the current side
//   WorkspaceRecording.cpp  REC: takes of the composition, the layout lock
//                         while recording, the saving status
//   WorkspaceSetups.cpp   set-up files: the areas with their masks
//
// References to areas (the current area and side, the name box's area, the
// calibration panel's binding) are dropped when the collection announces a
// removal, so nothing keeps using an area after Delete Area, Delete All Areas
// or a source opening.
#pragma once
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "capture/CapturePipeline.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "model/AreaState.h"
#include "model/MotionTakes.h"
#include "workspace/RecorderSettings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QShortcut;
class Recorder;
class RecordingFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class DropDownComboBox;
class ImageView;
class CopyArea;
class SelectionFrame;
class TransferArea;
class AreaFrames;
class DeviceDialogs;
class FramePipeline;
class AreaList;
class CalibrationPanel;
class SourcePanel;
class CompositionPanel;
class MaskEditor;
class SensorPanel;
struct StoredAreas;

namespace Ui {
class WorkspaceWindow;
}

// What a file dialog remembers between uses (and in the stored properties).
struct FileDialogState {
  QString title;
  QString defaultExt;
  QString filter;
  QString fileName;
  QString initialDir;
  int32_t filterIndex = 1;
};

// The window's commands; its menus, toolbars and shortcuts share them.
struct WorkspaceActions {
  QAction* cameraSettings = nullptr;
  QAction* formatSettings = nullptr;
  QAction* compression = nullptr;
  QAction* recording = nullptr;
  QAction* toggleSelections = nullptr;
  QAction* loadPicture = nullptr;
  QAction* deleteArea = nullptr;
  QAction* deleteAllAreas = nullptr;
  QAction* cloneArea = nullptr;
  QAction* resetEffects = nullptr;
  QAction* scaleCompositionToFit = nullptr;
  QAction* scaleSourceToFit = nullptr;
  QAction* clearComposition = nullptr;
  QAction* recordingOptions = nullptr;
  QAction* motion = nullptr;
  QAction* saveSetup = nullptr;
  QAction* openSetup = nullptr;
  // The mask editor's.
  QAction* newMask = nullptr;
  QAction* invertMask = nullptr;
  QAction* blurMask = nullptr;
  QAction* blurMaskMore = nullptr;
  QAction* importMask = nullptr;
  QAction* saveMask = nullptr;
  QAction* paintTool = nullptr;
  QAction* eraserTool = nullptr;
  QAction* undoMask = nullptr;
  QAction* redoMask = nullptr;

  // Every command but the mask editor's, in a fixed order.
  QList<QAction*> windowCommands() const;
  QList<QAction*> maskCommands() const;
};

class WorkspaceWindow : public QMainWindow {
  Q_OBJECT
 public:
  // The program's own device list: the system's cameras, the Test Pattern and
  // a --video file of the application's arguments.
  explicit WorkspaceWindow(QWidget* parent = nullptr);
  // A device list of the caller's choice (tests use the Test Pattern alone).
  explicit WorkspaceWindow(DeviceSources sources, QWidget* parent = nullptr);
  ~WorkspaceWindow() override;

  static QString captionText();

  // ---- panels and controls ----
  SourcePanel* sourcePanel() const;
  CompositionPanel* compositionPanel() const;
  MaskEditor* maskEditor() const;
  SensorPanel* sensorPanel() const;
  // The controls used most, without going through their panels.
  ImageView* sourceView() const;
  ImageView* compositionView() const;
  ImageView* maskView() const;
  QComboBox* devicePicker() const;
  DropDownComboBox* formatPicker() const;
  QLineEdit* rateEdit() const;
  QToolButton* deviceSettingsButton() const;
  QToolButton* formatSettingsButton() const;
  QComboBox* areaNameBox() const;

  const WorkspaceActions& commands() const { return commands_; }
  QTimer* startUpTimer() const { return startUpTimer_; }
  QTimer* resizeTimer() const { return resizeTimer_; }
  QMenu* sourceMenu() const { return sourceMenu_; }
  QMenu* compositionMenu() const { return compositionMenu_; }
  QMenu* selectionMenu() const { return selectionMenu_; }
  QMenu* maskMenu() const { return maskMenu_; }

  // What went wrong with the source, shown over the source and composition
  // views; empty while it runs.
  QString sourceNotice() const { return sourceNotice_; }
  void setSourceNotice(const QString& text);

  // The pictures lost so far, as the status bar shows them ("Frames lost: N"), hidden while none are.
  QLabel* lostFramesLabel() const { return lostFramesLabel_; }
  // The text of the status bar's one panel.
  QString statusText() const;
  void setStatusText(const QString& text);

  // ---- state other parts read ----
  CapturePipeline* capture() const { return capture_; }
  FramePipeline* pipeline() const { return pipeline_.get(); }
  AreaFrames* frames() const { return frames_.get(); }
  DeviceDialogs* deviceDialogs() const { return deviceDialogs_.get(); }
  // Set from a source opening until its first frame arrives.
  bool firstFramePending() const;
  bool embedded() const { return embedded_; }
  void setEmbedded(bool embedded) { embedded_ = embedded; }
  bool maskChanged() const;
  void setMaskChanged(bool changed);
  // While set, the window can be neither moved nor resized.
  bool recordingLock() const { return recordingLock_; }
  void setRecordingLock(bool locked);
  bool hasArea() const { return hasArea_; }
  bool changingSource() const { return changingSource_; }
  int32_t grabRate() const { return grabRate_; }
  double sourceScaleX() const;
  double sourceScaleY() const;
  Point compositionScreenOrigin() const { return compositionScreenOrigin_; }
  RecorderSettings& recorderSettings() { return recorderSettings_; }
  const RecorderSettings& recorderSettings() const { return recorderSettings_; }
  FileDialogState& openDialogState() { return openDialogState_; }
  FileDialogState& saveDialogState() { return saveDialogState_; }
  // The mask editor's picture, the default mask of new areas.
  const Image& maskPicture() const;
  // The mask picture becomes the grey level of the picture (opaque).
  void setMaskFromPicture(const Image& picture);

  // ---- the effect controls (WorkspaceEffects.cpp) ----
  // The controls take the side's values. A control whose position changes
  // writes its value back to the side (so a value the control cannot show,
  // an angle of 359.5, becomes the one it shows).
  void showAreaEffects(CopyArea* side);
  // Both sides of the current area back to the default effects (flips kept).
  void resetEffects();

  // ---- recording (WorkspaceRecording.cpp) ----
  // The recorder, made at the first recording; null before (and always in the mirror).
  Recorder* recorder() const { return recorder_.get(); }
  bool recording() const;
  QString recordFileName() const { return recordFileName_; }
  int takeCount() const { return takeCount_; }
  // Turns REC on or off, as the switch does.
  void setRecording(bool on);
  // The take's name for a start at `when`: the file edit's name with
  // "_take_<stamp>.avi" in place of its ending.
  QString takeNameFor(const QDateTime& when) const;
  void lockForRecording();
  void unlockAfterRecording();
  // Takes that start themselves when a watched area sees motion (not in the
  // mirror's hidden workspace, which neither reads nor writes this choice).
  QCheckBox* recordOnMotionBox() const { return recordOnMotionBox_; }
  MotionTakeSettings motionTakeSettings() const { return motionTakes_.settings(); }
  void setMotionTakeSettings(const MotionTakeSettings& settings);
  bool motionTakeRunning() const { return motionTakes_.running(); }
  // The status panel inside the composition view while a take is saved.
  QLabel* savingPanel() const { return savingPanel_; }
  RecordingFrame* recordingFrame() const { return recordingFrame_; }

  // ---- set-up files (WorkspaceSetups.cpp) ----
  void saveSetup();
  void openSetup();

  // ---- the mask editor's commands (WorkspaceMask.cpp) ----
  void newMask();
  void importMask();
  void saveMask();
  // The side's mask into the mask editor, as no edit.
  void loadAreaMask(CopyArea* side);

  // ---- source, format and frame rate ----
  int deviceIndex() const;
  int formatIndex() const;
  int rateFromText();
  void openSource(int device, int format);
  void reopenSource();
  void selectSource(const QString& deviceName, int formatPosition, const QString& rateText);
  void refreshFormats();
  void applyRate(int rate);
  void applyRateToRecorder();
  void applyRateText();
  void showFrameInfo();
  // The first step, half a second after creation, shown or not.
  void startUp();

  // ---- view fitting and layout ----
  void updateSourceScale();
  void updateCompositionLayout();
  void resetSourcePicture(int32_t width, int32_t height);
  void snapCompositionSize();
  void scaleSourceToFit();
  void scaleCompositionToFit();
  // Centres the window on its screen after a Scale to Fit, halving what does not fit.
  void centreOnScreen();
  // The composition's own picture (the layers are blended over it), shown at once.
  void setCompositionPicture(const Image& picture);
  // Loads the composition picture; false (and the picture unchanged) on any failure.
  bool loadCompositionPicture(const QString& fileName);
  // Asks for a picture file and loads it.
  void loadPicture();
  void clearComposition();

  // ---- areas ----
  AreaList* areas() const;
  TransferArea* currentArea() const { return currentArea_; }
  // The side of an area last picked (a frame clicked or sized), or the new area's destination.
  CopyArea* currentSide() const { return currentSide_; }
  // The calibration panel the current area is bound to. Not owned until the
  // window embeds it in the sensor panel (on show); null for none.
  CalibrationPanel* calibrationPanel() const;
  void setCalibrationPanel(CalibrationPanel* panel);
  SelectionFrame* dragFrame() const { return dragFrame_; }
  bool dragging() const { return dragging_; }
  const Rect& dragViewRect() const { return dragViewRect_; }
  const Rect& dragBitmapRect() const { return dragBitmapRect_; }
  const Rect& dragDestRect() const { return dragDestRect_; }

  // A restored area (after a reopening, a restart, a set-up) is given its
  // kept values before it is announced, so that it is announced by its own name.
  TransferArea* createArea(const QString& name, const Rect& sourceRect, const Rect& destRect,
                           const AreaState* restored = nullptr);
  void cloneArea(const QString& name, TransferArea* area);
  void selectArea(TransferArea* area);
  void setCurrentArea(TransferArea* area);
  void setCurrentSide(CopyArea* side);
  // Sets the area up for motion sensing and binds the calibration panel to it.
  void attachCalibrationPanel(TransferArea* area);
  void showAreaName(CopyArea* side);
  void showSide(CopyArea* side);
  // The side whose name the name box shows.
  CopyArea* namedSide() const { return namedSide_; }
  void renameArea();
  static QString rectStatusText(const Rect& r);
  void showRectStatus(const Rect& r);
  // The calibration panel goes into the sensor panel (done on show).
  void embedCalibrationPanel();

  // Area editing; the views' and the name box's signals call these, tests may
  // too. Positions are view coordinates.
  void sourceViewPressed(Qt::MouseButton button, int x, int y);
  void sourceViewMoved(int x, int y);
  void sourceViewReleased(Qt::MouseButton button, int x, int y);
  void areaFrameMoving(CopyArea* side);
  void areaFrameSizing(CopyArea* side);
  void areaFrameClicked(CopyArea* side);
  void areaFrameDoubleClicked(CopyArea* side);
  // Fills the name box's list with the areas' names as it drops down.
  void fillAreaNameBox();
  void areaNameChosen(int index);
  void cloneCurrentArea();
  void deleteSelectedArea();
  // Asks first.
  void deleteAllAreas();
  // Shows or hides every area frame as the Toggle View Selection command is checked.
  void applySelectionVisibility();

  // ---- stored properties ----
  static QString storeFilePath();
  void restoreStoredProperties();
  // False when the file could not be written (the reason is reported and kept
  // for the next start).
  bool saveStoredProperties();
  // The areas of the last session: read into the areas kept for the first
  // frame (corvina only), written at every save (the kept ones while they
  // have not been rebuilt yet).
  void restoreAreas();
  bool saveAreas(QString* reason);
  // The areas as a save or a set-up keeps them: those not rebuilt yet as
  // they were read, else the live ones; and the current one's position.
  StoredAreas areasToStore() const;
  int currentAreaPosition() const;
  // A save that failed when the program last closed, shown in the status bar.
  void showEarlierSaveFailure();

  // Area commands follow the current area and the number of areas.
  void updateAreaActions();

  // ---- the frame step ----
  // The camera picture and the composition as the pipeline keeps them.
  const Image& sourcePicture() const;
  Image& compositionPicture();
  // The mask editor's picture into the current side (the pipeline's hand-over).
  void applyMaskToArea();

 signals:
  // The user chose a device, chose a format, or edited the frame rate (not
  // when code sets the pickers).
  void deviceChosen();
  void formatChosen();
  void rateEdited();
  // Once after each source opening, on its first frame.
  void firstFrame(const Image& frame);
  // The source notice changed (also back to empty).
  void sourceNoticeChanged(const QString& text);

 protected:
  // The area collection's state as the action update reads it.
  virtual bool currentAreaExists() const;
  virtual int areaCount() const;
  // Dialogs, replaceable so tests run without a user.
  virtual QString runOpenDialog(FileDialogState& dialog);
  virtual void showMessage(const QString& text);
  // A Yes/No question; true for Yes.
  virtual bool askYesNo(const QString& text);
  // The save dialog: the chosen name, or empty for Cancel; the dialog's
  // filterIndex tells the type chosen (2 PNG, any other BMP).
  virtual QString runSaveDialog(FileDialogState& dialog);
  // The shape dialog: its picture on OK, nothing on Cancel.
  virtual std::optional<Image> runShapeDialog();
  // The file a recording goes to, from the save dialog "Capture to file";
  // empty for Cancel.
  virtual QString runCaptureFileDialog(const QString& current);
  // Opens a saved take with the desktop's default program.
  virtual void openRecordedFile(const QString& fileName);
  // The set-up file to save to or open; empty for Cancel.
  virtual QString runSetupDialog(bool save);
  // The selection popup menu for an area's frame (only unless embedded).
  void attachSelectionMenu(CopyArea* side);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void setUp(DeviceSources sources);
  void setUpActions();
  void buildMenus();
  void connectControls();
  void clearAllAreas();
  // ---- the source starting again (WorkspaceReopen.cpp) ----
  // The areas are dropped with the old picture; outside the mirror their
  // values are kept first and the areas rebuilt on the new source's first frame.
  void dropAreasForReopen();
  void rebuildKeptAreas();
  // The capture pipeline opened its source again by itself, or the source
  // changed its picture size: the next frame is a first frame.
  void sourceStartsAgain();
  // The capture layer's news: its status, a source back, a source added to the list.
  void connectCapture();
  void refreshDevices();
  // The pipeline's step is done: the views show it.
  void showFrame();
  void connectPipeline();
  void connectAreaEditing();
  void connectEffects();
  void connectMaskEditor();
  void connectRecording();
  void recordSwitchOn();
  void recordSwitchOff();
  void startScreenRecording();
  // takeNameFor now, with the default videos folder made when missing.
  QString nextTakeName() const;
  void recorderFailed(const QString& message);
  void showSavingProgress(int percent, const QString& caption);
  // Every composed picture goes to the recorder while it records.
  void recordFrame();
  // Record on motion: the encoder runs while it is on; motion starts takes.
  void recordOnMotionChanged(bool on);
  bool ensureEncoder();
  void followMotion();
  void startMotionTake();
  void showRecordingOptions();
  // The size takes have: the composition's own picture's.
  int recordingWidth();
  int recordingHeight();
  void chooseCaptureFile();
  // Where an effect control writes: the side being shown while showAreaEffects
  // runs, else the current area's destination; null for none.
  CopyArea* effectsTarget() const;
  // Drops every reference the window holds to a pair that leaves the collection.
  void areaRemoved(TransferArea* area);
  // The sensor panel was shown or hidden: the motion overlay follows it.
  void showMotionOverlay(bool shown);
  // Lets the window grow so that the whole sensor panel shows, as far as the screen allows.
  void growToShowSensor();

  // Handlers of the controls and commands.
  void deviceChanged();
  void formatChanged();
  void rateChanged();
  void showCameraSettings();
  void showFormatSettings();
  void showCompressionSettings();
  void compositionPanelResized();

  std::unique_ptr<Ui::WorkspaceWindow> ui_;
  WorkspaceActions commands_;
  CapturePipeline* capture_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QLabel* lostFramesLabel_ = nullptr;
  int64_t shownLostFrames_ = 0;
  QTimer* startUpTimer_ = nullptr;
  QTimer* resizeTimer_ = nullptr;
  QMenu* sourceMenu_ = nullptr;
  QMenu* compositionMenu_ = nullptr;
  QMenu* selectionMenu_ = nullptr;
  QMenu* maskMenu_ = nullptr;

  bool embedded_ = false;
  bool recordingLock_ = false;
  QPoint lockedPos_;
  QSize unlockedMin_;
  QSize unlockedMax_;
  bool hasArea_ = false;
  bool changingSource_ = false;
  int32_t grabRate_ = 0;
  Point compositionScreenOrigin_;
  RecorderSettings recorderSettings_;
  FileDialogState openDialogState_;
  FileDialogState saveDialogState_;

  std::unique_ptr<FramePipeline> pipeline_;
  std::unique_ptr<AreaFrames> frames_;
  std::unique_ptr<DeviceDialogs> deviceDialogs_;
  TransferArea* currentArea_ = nullptr;
  // The areas as they were when the source last closed, until its first frame rebuilds them.
  std::vector<AreaState> keptAreas_;
  QString sourceNotice_;
  int keptCurrentArea_ = -1;
  CopyArea* currentSide_ = nullptr;
  CopyArea* namedSide_ = nullptr;
  CopyArea* effectsShown_ = nullptr;  // set while showAreaEffects runs
  std::unique_ptr<Recorder> recorder_;
  QString recordFileName_;
  int takeCount_ = 0;
  int64_t shownDropped_ = 0;
  Image recordBuffer_;  // the composed picture scaled to the take's size
  QCheckBox* recordOnMotionBox_ = nullptr;
  MotionTakes motionTakes_;
  QElapsedTimer motionClock_;
  int64_t seenMotionEvents_ = 0;
  bool manualTake_ = false;
  QStringList motionTakeFiles_;  // saved without opening a player
  QLabel* savingPanel_ = nullptr;
  RecordingFrame* recordingFrame_ = nullptr;
  QShortcut* stopShortcut_ = nullptr;
  QPointer<CalibrationPanel> calibrationPanel_;
  SelectionFrame* dragFrame_ = nullptr;
  bool dragging_ = false;
  Rect dragViewRect_;
  Rect dragBitmapRect_;
  Rect dragDestRect_;

  bool restoredOnce_ = false;        // restored on the first showing
  bool areasRestored_ = false;       // the stored areas were read: saving them is safe
  bool restoredSinceSave_ = false;   // a save is due when the window goes
  QHash<QString, QVariant> restoredValues_;  // each stored property as restored
};
