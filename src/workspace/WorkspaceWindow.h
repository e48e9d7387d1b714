// WorkspaceWindow, the composition workspace: four movable panels (Source View,
// Composition View, Mask Editor, Motion Sensor), the capture controller, the
// frame step the grab thread runs, view fitting and the stored properties.
//
// The form is split by concern:
//   CorvinaMainFormImplV3.cpp  creation, panels, actions and menus, showing,
//                              closing, the recording lock, the frame step
//   WorkspaceSource.cpp        source, format and frame-rate selection
//   WorkspaceLayout.cpp        view scales, picture sizes, Scale to Fit, load/clear
//   WorkspaceStorage.cpp       the stored properties
//   WorkspaceAreas.cpp         the area collection and area editing: drawing
//                              new areas, the frame events, the name box,
//                              clone and delete, the calibration window binding
//
// Not here yet: the effect panel's handlers, the mask editor's tools and
// recording. Their controls exist and stay disabled.
//
// References to areas (CurrentArea, CurrentCopyArea, the name box's tag, the
// calibration window's binding) are dropped when the collection announces a
// removal, so nothing keeps using an area after Delete Area, Delete All Areas
// or a source opening.
#pragma once
#include <QHash>
#include <QMainWindow>
#include <QVariant>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "capture/CapturePipeline.h"
#include "engine/Image.h"
#include "engine/Geometry.h"
#include "workspace/RecorderSettings.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTimer;
class QToolButton;
class DropDownComboBox;
class GradientCaption;
class ImageView;
class MovablePanel;
class CopyArea;
class SelectionFrame;
class TransferArea;
class AreaFrames;
class DeviceDialogs;
class FramePipeline;
class AreaList;
class CalibrationPanel;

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

  // ---- controls, by their designer names ----
  ImageView* srcView() const;
  ImageView* destView() const;
  ImageView* crtMask() const;
  QComboBox* cbDevices() const;
  DropDownComboBox* cbModes() const;
  QLineEdit* cbFramerate() const;
  QToolButton* btnSrcCfg() const;
  QToolButton* btnModeCfg() const;
  QComboBox* cbResolution() const;
  QLabel* lblStoreResolution() const;
  QLineEdit* capFileName() const;
  QComboBox* cbDestBlend() const;
  MovablePanel* pnlSource() const;
  MovablePanel* pnlDest() const;
  MovablePanel* pnlMaskEditor() const;
  MovablePanel* pnlMotionSensor() const;
  GradientCaption* sourceViewCaption() const;
  GradientCaption* compositionCaption() const;
  GradientCaption* maskEditorCaption() const;
  GradientCaption* sensorCaption() const;
  QStatusBar* sb() const;
  QTimer* startUpTimer() const { return startUpTimer_; }
  QTimer* tmrResize() const { return tmrResize_; }
  QMenu* popSource() const { return popSource_; }
  QMenu* popDest() const { return popDest_; }
  QMenu* popSelection() const { return popSelection_; }
  QMenu* popMask() const { return popMask_; }

  // The actions of ActionList1 in list order, and the mask actions of ActionList2.
  QList<QAction*> actionList1() const;
  QList<QAction*> actionList2() const;
  QAction* action(const QString& name) const;

  // The text of the status bar's one panel.
  QString statusText() const;
  void setStatusText(const QString& text);

  // ---- state other parts read ----
  CapturePipeline* capture() const { return capture_; }
  FramePipeline* pipeline() const { return pipeline_.get(); }
  AreaFrames* frames() const { return frames_.get(); }
  DeviceDialogs* deviceDialogs() const { return deviceDialogs_.get(); }
  bool frameSizePending() const;
  // Raised once after each source opening, on its first frame; the sender is the frame.
  std::function<void(const Image& frame)> onFirstFrame;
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
  Point destScreenOrigin() const { return destScreenOrigin_; }
  RecorderSettings& scrCamera() { return scrCamera_; }
  const RecorderSettings& scrCamera() const { return scrCamera_; }
  FileDialogState& openDlg() { return openDlg_; }
  FileDialogState& saveDlg() { return saveDlg_; }
  // The mask editor's picture, the default mask of new areas.
  const Image& maskPicture() const;
  // The mask picture becomes the grey level of the picture (opaque).
  void setMaskFromBitmap(const Image& picture);

  // ---- source, format and frame rate ----
  int deviceIndex() const;
  int modeIndex() const;
  int rateFromText();
  void openSource(int device, int format);
  void reopenSource();
  void selectSource(const QString& deviceName, int formatPosition, const QString& rateText);
  void refreshModes();
  void applyRate(int rate);
  void applyRateToRecorder();
  void applyRateText();
  void showFrameInfo();
  void startUp();

  // ---- view fitting and layout ----
  void updateSourceScale();
  void updateCompositionLayout();
  void resetSourcePicture(int32_t width, int32_t height);
  void snapCompositionSize();
  void srcScaleToFit();
  void destScaleToFit();
  // Centres the form on its screen after a Scale to Fit, halving what does not fit.
  void placeForm();
  // The composition's own picture (the layers are blended over it), shown at once.
  void setCompositionPicture(const Image& picture);
  // Loads the composition picture; false (and the picture unchanged) on any failure.
  bool loadCompositionPicture(const QString& fileName);
  void clearComposition();

  // ---- areas ----
  AreaList* areas() const;
  TransferArea* currentArea() const { return currentArea_; }
  CopyArea* currentCopyArea() const { return currentCopyArea_; }
  QComboBox* edtSelectionName() const { return edtSelectionName_; }
  // The calibration window the current area is bound to. Not owned until the
  // form embeds it in the Motion Sensor panel (on show); null for none.
  CalibrationPanel* motionWizard() const;
  void setMotionWizard(CalibrationPanel* wizard);
  SelectionFrame* dragFrame() const { return dragFrame_; }
  bool dragging() const { return dragging_; }
  const Rect& dragViewRect() const { return dragViewRect_; }
  const Rect& dragBitmapRect() const { return dragBitmapRect_; }
  const Rect& dragDestRect() const { return dragDestRect_; }

  TransferArea* createArea(const QString& name, const Rect& sourceRect, const Rect& destRect);
  void cloneArea(const QString& name, TransferArea* area);
  void selectArea(TransferArea* area);
  void setCurrentArea(TransferArea* area);
  void setCurrentCopyArea(CopyArea* area);
  void attachMotionSensor(TransferArea* area);
  void showAreaName(CopyArea* area);
  void showCopyArea(CopyArea* area);
  CopyArea* namedCopyArea() const { return nameTag_; }
  void renameArea();
  static QString rectStatusText(const Rect& r);
  void showRectStatus(const Rect& r);
  // The calibration window goes into the Motion Sensor panel (done on show).
  void embedMotionSensor();

  // Area editing handlers (designer names); the views' and the name box's
  // signals call them, tests may too. Positions are view coordinates.
  void srcViewMouseDown(Qt::MouseButton button, int x, int y);
  void srcViewMouseMove(int x, int y);
  void srcViewMouseUp(Qt::MouseButton button, int x, int y);
  void selectionMoving(CopyArea* sender);
  void selectionSizing(CopyArea* sender);
  void selectionClick(CopyArea* sender);
  void selectionDblClick(CopyArea* sender);
  void edtSelectionNameDropDown();
  void edtSelectionNameChange(int index);
  void actCloneExecute();
  void actDeleteSelectionExecute();
  void actDeleteAllExecute();
  void actViewSelectionExecute();

  // ---- stored properties ----
  static QString storeFilePath();
  void restoreStoredProperties();
  // False when the file could not be written (the reason is reported and kept
  // for the next start).
  bool saveStoredProperties();
  // A save that failed when the program last closed, shown in the status bar.
  void showEarlierSaveFailure();

  // The update rule of ActionList1: area commands follow the current area and
  // the number of areas.
  void actionList1Update();

  // ---- the frame step ----
  // The camera picture and the composition as the pipeline keeps them.
  const Image& sourcePicture() const;
  Image& compositionPicture();
  // The mask editor's picture into the current side (the pipeline's hand-over).
  void applyMaskToArea();

 protected:
  // The area collection's state as the action update reads it.
  virtual bool currentAreaExists() const;
  virtual int areaCount() const;
  // Dialogs, replaceable so tests run without a user.
  virtual QString executeOpenDialog(FileDialogState& dialog);
  virtual void showMessage(const QString& text);
  // A Yes/No question; true for Yes.
  virtual bool askYesNo(const QString& text);
  // The selection popup menu for an area's frame (only unless embedded).
  void attachSelectionMenu(CopyArea* side);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void formCreate(DeviceSources sources);
  void setupPanel(MovablePanel* panel);
  void setCaptionStyle(bool active);
  void setupActions();
  void buildMenus();
  void setupMaskEditor(int32_t width, int32_t height);
  void connectHandlers();
  void formShow();
  void formClose();
  void clearAllAreas();
  // The pipeline's step is done: the views show it.
  void showFrame();
  void createAreas();
  void connectAreaHandlers();
  // Drops every reference the form holds to a pair that leaves the collection.
  void areaRemoved(TransferArea* area);

  // Handlers (designer names).
  void cbDevicesChange();
  void cbModesChange();
  void cbModesDropDown();
  void cbFramerateChange();
  void cbFramerateKeyPress();
  void cbResolutionChange();
  void btnSrcCfgClick();
  void btnModeCfgClick();
  void actCameraSettingsExecute();
  void actCaptureSettingsExecute();
  void actCompressionExecute();
  void actLoadExecute();
  void actClearExecute();
  void actSrcScaleToFitExecute();
  void actDestScaleToFitExecute();
  void startUpTimerTimer();
  void tmrResizeTimer();
  void srcViewResize();
  void destViewResize();
  void pnlDestResize();

  std::unique_ptr<Ui::WorkspaceWindow> ui_;
  CapturePipeline* capture_ = nullptr;
  QLabel* sbPanel_ = nullptr;
  QComboBox* edtSelectionName_ = nullptr;
  QTimer* startUpTimer_ = nullptr;
  QTimer* tmrResize_ = nullptr;
  QMenu* popSource_ = nullptr;
  QMenu* popDest_ = nullptr;
  QMenu* popSelection_ = nullptr;
  QMenu* popMask_ = nullptr;

  bool embedded_ = false;
  bool recordingLock_ = false;
  QPoint lockedPos_;
  QSize unlockedMin_;
  QSize unlockedMax_;
  bool hasArea_ = false;
  bool changingSource_ = false;
  int32_t grabRate_ = 0;
  Point destScreenOrigin_;
  RecorderSettings scrCamera_;
  FileDialogState openDlg_;
  FileDialogState saveDlg_;

  std::unique_ptr<FramePipeline> pipeline_;
  std::unique_ptr<AreaFrames> frames_;
  std::unique_ptr<DeviceDialogs> deviceDialogs_;
  TransferArea* currentArea_ = nullptr;
  CopyArea* currentCopyArea_ = nullptr;
  CopyArea* nameTag_ = nullptr;  // the copy area the name box shows
  QPointer<CalibrationPanel> wizard_;
  SelectionFrame* dragFrame_ = nullptr;
  bool dragging_ = false;
  Rect dragViewRect_;
  Rect dragBitmapRect_;
  Rect dragDestRect_;

  bool restoredOnce_ = false;        // restored on the first showing
  bool restoredSinceSave_ = false;   // a save is due when the form goes
  QHash<QString, QVariant> restoredValues_;  // each stored property as restored

 signals:
  // The user chose a device, chose a format, or edited the frame rate (not
  // when code sets the pickers).
  void deviceChosen();
  void formatChosen();
  void rateEdited();
};
