// TCorvinaForm, the composition workspace: four movable panels (Source View,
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

#include "capture/GrabThread.h"
#include "capture/captureUtilsImpl.h"
#include "engine/Bitmap32.h"
#include "engine/Types.h"
#include "workspace/RecorderSettings.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTimer;
class QToolButton;
class TDropDownComboBox;
class TGradientCaption;
class TImgView32;
class TMovablePanel;
class TCopyArea;
class TJvMovableBevel;
class TTransferArea;
class TTransferAreas;
class TfrmAreaMotionWizard;

namespace Ui {
class CorvinaForm;
}

// What a file dialog remembers between uses (and in the stored properties).
struct TFileDialogState {
  QString Title;
  QString DefaultExt;
  QString Filter;
  QString FileName;
  QString InitialDir;
  int32_t FilterIndex = 1;
};

class TCorvinaForm : public QMainWindow, public IGrabWorkspace {
  Q_OBJECT
 public:
  // The program's own device list: the system's cameras, the Test Pattern and
  // a --video file of the application's arguments.
  explicit TCorvinaForm(QWidget* parent = nullptr);
  // A device list of the caller's choice (tests use the Test Pattern alone).
  explicit TCorvinaForm(TDeviceSources sources, QWidget* parent = nullptr);
  ~TCorvinaForm() override;

  static QString CaptionText();

  // ---- controls, by their designer names ----
  TImgView32* SrcView() const;
  TImgView32* DestView() const;
  TImgView32* CrtMask() const;
  QComboBox* cbDevices() const;
  TDropDownComboBox* cbModes() const;
  QLineEdit* cbFramerate() const;
  QToolButton* btnSrcCfg() const;
  QToolButton* btnModeCfg() const;
  QComboBox* cbResolution() const;
  QLabel* lblStoreResolution() const;
  QLineEdit* capFileName() const;
  QComboBox* cbDestBlend() const;
  TMovablePanel* pnlSource() const;
  TMovablePanel* pnlDest() const;
  TMovablePanel* pnlMaskEditor() const;
  TMovablePanel* pnlMotionSensor() const;
  TGradientCaption* SourceViewCaption() const;
  TGradientCaption* CompositionCaption() const;
  TGradientCaption* MaskEditorCaption() const;
  TGradientCaption* SensorCaption() const;
  QStatusBar* sb() const;
  QTimer* StartUpTimer() const { return startUpTimer_; }
  QTimer* tmrResize() const { return tmrResize_; }
  QMenu* popSource() const { return popSource_; }
  QMenu* popDest() const { return popDest_; }
  QMenu* popSelection() const { return popSelection_; }
  QMenu* popMask() const { return popMask_; }

  // The actions of ActionList1 in list order, and the mask actions of ActionList2.
  QList<QAction*> ActionList1() const;
  QList<QAction*> ActionList2() const;
  QAction* Action(const QString& name) const;

  // The text of the status bar's one panel.
  QString StatusText() const;
  void SetStatusText(const QString& text);

  // ---- state other parts read ----
  TCaptureApplication* Capture() override { return capture_; }
  bool FrameSizePending() const override { return frameSizePending_; }
  void SetFrameSizePending(bool pending) override { frameSizePending_ = pending; }
  // Raised once after each source opening, on its first frame; the sender is the frame.
  std::function<void(const TBitmap32& frame)> OnFirstFrame;
  bool Embedded() const { return embedded_; }
  void SetEmbedded(bool embedded) { embedded_ = embedded; }
  bool MaskChanged() const override { return maskChanged_; }
  void SetMaskChanged(bool changed) override { maskChanged_ = changed; }
  // While set, the window can be neither moved nor resized.
  bool RecordingLock() const { return recordingLock_; }
  void SetRecordingLock(bool locked);
  bool HasArea() const { return hasArea_; }
  bool ChangingSource() const { return changingSource_; }
  int32_t GrabRate() const { return grabRate_; }
  double SourceScaleX() const { return sourceScaleX_; }
  double SourceScaleY() const { return sourceScaleY_; }
  TPoint DestScreenOrigin() const { return destScreenOrigin_; }
  TRecorderSettings& ScrCamera() { return scrCamera_; }
  const TRecorderSettings& ScrCamera() const { return scrCamera_; }
  TFileDialogState& openDlg() { return openDlg_; }
  TFileDialogState& SaveDlg() { return saveDlg_; }
  // The mask editor's picture, the default mask of new areas.
  const TBitmap32& MaskPicture() const;
  // The mask picture becomes the grey level of the picture (opaque).
  void SetMaskFromBitmap(const TBitmap32& picture);

  // ---- source, format and frame rate ----
  int DeviceIndex() const;
  int ModeIndex() const;
  int RateFromText();
  void OpenSource(int device, int format);
  void ReopenSource();
  void SelectSource(const QString& deviceName, int formatPosition, const QString& rateText);
  void RefreshModes();
  void ApplyRate(int rate);
  void ApplyRateToRecorder();
  void ApplyRateText();
  void ShowFrameInfo() override;
  void StartUp();

  // ---- view fitting and layout ----
  void UpdateSourceScale() override;
  void UpdateCompositionLayout();
  void ResetSourcePicture(int32_t width, int32_t height) override;
  void SnapCompositionSize();
  void SrcScaleToFit();
  void DestScaleToFit();
  // Centres the form on its screen after a Scale to Fit, halving what does not fit.
  void PlaceForm();
  // Loads the composition picture; false (and the picture unchanged) on any failure.
  bool LoadCompositionPicture(const QString& fileName);
  void ClearComposition();

  // ---- areas ----
  TTransferAreas* Areas() const { return areas_.get(); }
  TTransferArea* CurrentArea() const { return currentArea_; }
  TCopyArea* CurrentCopyArea() const { return currentCopyArea_; }
  QComboBox* edtSelectionName() const { return edtSelectionName_; }
  // The calibration window the current area is bound to. Not owned until the
  // form embeds it in the Motion Sensor panel (on show); null for none.
  TfrmAreaMotionWizard* MotionWizard() const;
  void SetMotionWizard(TfrmAreaMotionWizard* wizard);
  TJvMovableBevel* DragFrame() const { return dragFrame_; }
  bool Dragging() const { return dragging_; }
  const TRect& DragViewRect() const { return dragViewRect_; }
  const TRect& DragBitmapRect() const { return dragBitmapRect_; }
  const TRect& DragDestRect() const { return dragDestRect_; }

  TTransferArea* CreateArea(const QString& name, const TRect& sourceRect, const TRect& destRect);
  void CloneArea(const QString& name, TTransferArea* area);
  void SelectArea(TTransferArea* area);
  void SetCurrentArea(TTransferArea* area);
  void SetCurrentCopyArea(TCopyArea* area);
  void AttachMotionSensor(TTransferArea* area);
  void ShowAreaName(TCopyArea* area);
  void ShowCopyArea(TCopyArea* area);
  TCopyArea* NamedCopyArea() const { return nameTag_; }
  void RenameArea();
  static QString RectStatusText(const TRect& r);
  void ShowRectStatus(const TRect& r);
  // The calibration window goes into the Motion Sensor panel (done on show).
  void EmbedMotionSensor();

  // Area editing handlers (designer names); the views' and the name box's
  // signals call them, tests may too. Positions are view coordinates.
  void SrcViewMouseDown(Qt::MouseButton button, int x, int y);
  void SrcViewMouseMove(int x, int y);
  void SrcViewMouseUp(Qt::MouseButton button, int x, int y);
  void SelectionMoving(TCopyArea* sender);
  void SelectionSizing(TCopyArea* sender);
  void SelectionClick(TCopyArea* sender);
  void SelectionDblClick(TCopyArea* sender);
  void edtSelectionNameDropDown();
  void edtSelectionNameChange(int index);
  void actCloneExecute();
  void actDeleteSelectionExecute();
  void actDeleteAllExecute();
  void actViewSelectionExecute();

  // ---- stored properties ----
  static QString StoreFilePath();
  void RestoreStoredProperties();
  // False when the file could not be written (the reason is reported and kept
  // for the next start).
  bool SaveStoredProperties();
  // A save that failed when the program last closed, shown in the status bar.
  void ShowEarlierSaveFailure();

  // The update rule of ActionList1: area commands follow the current area and
  // the number of areas.
  void ActionList1Update();

  // ---- the frame step (TGrabThread::ProcessFrame) ----
  void BeginFrameUpdate() override;
  void EndFrameUpdate() override;
  void RaiseFirstFrame(const TBitmap32& frame) override;
  TBitmap32& SourcePicture() override;
  void TransferAll() override;
  void ApplyMaskToArea() override;

 protected:
  // The area collection's state as the action update reads it.
  virtual bool CurrentAreaExists() const;
  virtual int AreaCount() const;
  // Dialogs, replaceable so tests run without a user.
  virtual QString ExecuteOpenDialog(TFileDialogState& dialog);
  virtual void ShowMessage(const QString& text);
  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(const QString& text);
  // The selection popup menu for an area's frame (only unless embedded).
  void AttachSelectionMenu(TCopyArea* side);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void FormCreate(TDeviceSources sources);
  void SetupPanel(TMovablePanel* panel);
  void SetCaptionStyle(bool active);
  void SetupActions();
  void BuildMenus();
  void SetupMaskEditor(int32_t width, int32_t height);
  void ConnectHandlers();
  void FormShow();
  void FormClose();
  // Area hooks: the area collection's rescale operations.
  void RescaleSources(double scaleX, double scaleY);
  void RescaleDests(double scaleX, double scaleY);
  void ClearAllAreas();
  void CreateAreas();
  void ConnectAreaHandlers();
  // Drops every reference the form holds to a pair that leaves the collection.
  void AreaRemoved(TTransferArea* area);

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
  void StartUpTimerTimer();
  void tmrResizeTimer();
  void SrcViewResize();
  void DestViewResize();
  void pnlDestResize();

  std::unique_ptr<Ui::CorvinaForm> ui_;
  TCaptureApplication* capture_ = nullptr;
  QLabel* sbPanel_ = nullptr;
  QComboBox* edtSelectionName_ = nullptr;
  QTimer* startUpTimer_ = nullptr;
  QTimer* tmrResize_ = nullptr;
  QMenu* popSource_ = nullptr;
  QMenu* popDest_ = nullptr;
  QMenu* popSelection_ = nullptr;
  QMenu* popMask_ = nullptr;

  bool frameSizePending_ = false;
  bool embedded_ = false;
  bool maskChanged_ = false;
  bool recordingLock_ = false;
  QPoint lockedPos_;
  QSize unlockedMin_;
  QSize unlockedMax_;
  bool hasArea_ = false;
  bool changingSource_ = false;
  int32_t grabRate_ = 0;
  double sourceScaleX_ = 0.0;
  double sourceScaleY_ = 0.0;
  TPoint destScreenOrigin_;
  TRecorderSettings scrCamera_;
  TFileDialogState openDlg_;
  TFileDialogState saveDlg_;

  std::unique_ptr<TTransferAreas> areas_;
  TTransferArea* currentArea_ = nullptr;
  TCopyArea* currentCopyArea_ = nullptr;
  TCopyArea* nameTag_ = nullptr;  // the copy area the name box shows
  QPointer<TfrmAreaMotionWizard> wizard_;
  TJvMovableBevel* dragFrame_ = nullptr;
  bool dragging_ = false;
  TRect dragViewRect_;
  TRect dragBitmapRect_;
  TRect dragDestRect_;

  bool restoredOnce_ = false;        // restored on the first showing
  bool restoredSinceSave_ = false;   // a save is due when the form goes
  QHash<QString, QVariant> restoredValues_;  // each stored property as restored

 signals:
  // The user chose a device, chose a format, or edited the frame rate (not
  // when code sets the pickers).
  void DeviceChosen();
  void FormatChosen();
  void RateEdited();
};
