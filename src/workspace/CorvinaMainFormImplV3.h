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
//
// Not here yet: transfer areas and their editing, the effect panel's
// handlers, the mask editor's tools and recording. Their controls and commands
// exist and stay disabled; the frame step and the layout code call the area
// hooks (TransferAll, RescaleSources, ...) which do nothing until areas exist.
#pragma once
#include <QMainWindow>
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

  // ---- stored properties ----
  static QString StoreFilePath();
  void RestoreStoredProperties();
  void SaveStoredProperties();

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
  // The area collection's state as the action update reads it. No area model
  // exists yet: no current area and no areas.
  virtual bool CurrentAreaExists() const { return false; }
  virtual int AreaCount() const { return 0; }
  // Dialogs, replaceable so tests run without a user.
  virtual QString ExecuteOpenDialog(TFileDialogState& dialog);
  virtual void ShowMessage(const QString& text);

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
  // Area hooks: the area collection's rescale operations, nothing until areas exist.
  void RescaleSources(double scaleX, double scaleY);
  void RescaleDests(double scaleX, double scaleY);
  void ClearAllAreas();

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

  bool restoredOnce_ = false;        // restored on the first showing
  bool restoredSinceSave_ = false;   // a save is due when the form goes
};
