// The workspace window's creation, its commands and menus, showing and
// closing, the recording lock and the frame step (see WorkspaceWindow.h for
// the other concerns).
#include "workspace/WorkspaceWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "ui/AreaFrames.h"
#include "ui/CalibrationPanel.h"
#include "ui/DeviceDialogs.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "ui/SelectionFrame.h"
#include "capture/Recorder.h"
#include "ui_WorkspaceWindow.h"
#include "workspace/CompositionPanel.h"
#include "workspace/MaskEditor.h"
#include "workspace/MaskView.h"
#include "workspace/SensorPanel.h"
#include "workspace/SourcePanel.h"

namespace {

QString pictureFilter() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace

QList<QAction*> WorkspaceActions::windowCommands() const {
  return {cameraSettings, formatSettings,   compression,           recording,        toggleSelections,
          loadPicture,    deleteArea,       deleteAllAreas,        cloneArea,        resetEffects,
          scaleCompositionToFit, scaleSourceToFit, clearComposition, recordingOptions, motion,
          saveSetup,      openSetup};
}

QList<QAction*> WorkspaceActions::maskCommands() const {
  return {newMask, invertMask, blurMask, blurMaskMore, importMask, saveMask, paintTool, eraserTool, undoMask, redoMask};
}

WorkspaceWindow::WorkspaceWindow(QWidget* parent) : WorkspaceWindow(DeviceSources::forProgram(), parent) {}

WorkspaceWindow::WorkspaceWindow(DeviceSources sources, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::WorkspaceWindow>()) {
  ui_->setupUi(this);
  setWindowTitle(captionText());
  setUp(std::move(sources));
}

WorkspaceWindow::~WorkspaceWindow() {
  // Freeing the window hides the panels afterwards, when this part of it is gone.
  disconnect(sensorPanel(), &SensorPanel::visibilityChanged, this, nullptr);
  // A picker that has the focus loses it while the children are freed, and an
  // editable box then takes its typed text as a choice: that must not reopen
  // the source of a window half gone.
  for (QObject* control : {static_cast<QObject*>(devicePicker()), static_cast<QObject*>(devicePicker()->lineEdit()),
                           static_cast<QObject*>(formatPicker()), static_cast<QObject*>(formatPicker()->lineEdit()),
                           static_cast<QObject*>(rateEdit())})
    disconnect(control, nullptr, this, nullptr);
  // Closing saved already unless the properties were restored after that.
  if (restoredSinceSave_) {
    try {
      saveStoredProperties();
    } catch (...) {
    }
  }
  // The clock's steps call into this window: none may come after it.
  pipeline_->stop();
  // The areas go before the views and the calibration panel (which may be a
  // child of this window): unbind it first, as the collection announces no
  // removals when it is freed.
  if (calibrationPanel_) calibrationPanel_->bindArea(nullptr);
  currentArea_ = nullptr;
  currentSide_ = nullptr;
  namedSide_ = nullptr;
  frames_.reset();
  pipeline_.reset();
}

QString WorkspaceWindow::captionText() { return QStringLiteral("Corvina Beta - https://veltrani.example"); }

// ---- panels and controls ---------------------------------------------------------------

SourcePanel* WorkspaceWindow::sourcePanel() const { return ui_->sourcePanel; }
CompositionPanel* WorkspaceWindow::compositionPanel() const { return ui_->compositionPanel; }
MaskEditor* WorkspaceWindow::maskEditor() const { return ui_->maskEditor; }
SensorPanel* WorkspaceWindow::sensorPanel() const { return ui_->sensorPanel; }
ImageView* WorkspaceWindow::sourceView() const { return ui_->sourcePanel->view(); }
ImageView* WorkspaceWindow::compositionView() const { return ui_->compositionPanel->view(); }
ImageView* WorkspaceWindow::maskView() const { return ui_->maskEditor->view(); }
QComboBox* WorkspaceWindow::devicePicker() const { return ui_->sourcePanel->devicePicker(); }
DropDownComboBox* WorkspaceWindow::formatPicker() const { return ui_->sourcePanel->formatPicker(); }
QLineEdit* WorkspaceWindow::rateEdit() const { return ui_->sourcePanel->rateEdit(); }
QToolButton* WorkspaceWindow::deviceSettingsButton() const { return ui_->sourcePanel->deviceSettingsButton(); }
QToolButton* WorkspaceWindow::formatSettingsButton() const { return ui_->sourcePanel->formatSettingsButton(); }
QComboBox* WorkspaceWindow::areaNameBox() const { return ui_->sourcePanel->areaNameBox(); }

QString WorkspaceWindow::statusText() const { return statusLabel_->text(); }
void WorkspaceWindow::setStatusText(const QString& text) { statusLabel_->setText(text); }

const Image& WorkspaceWindow::maskPicture() const { return ui_->maskEditor->mask(); }
void WorkspaceWindow::setMaskFromPicture(const Image& picture) { ui_->maskEditor->setMaskFromPicture(picture); }

// ---- creation ------------------------------------------------------------------------------

void WorkspaceWindow::setUp(DeviceSources sources) {
  // The frame that shows a new area while it is drawn on the source view.
  dragFrame_ = new SelectionFrame(sourceView());
  dragFrame_->setObjectName(QStringLiteral("dragFrame"));
  dragFrame_->setCursor(Qt::PointingHandCursor);
  dragFrame_->setBoundsRect(Rect{0, 0, 10, 10});
  dragFrame_->setVisible(false);

  capture_ = new CapturePipeline(this, std::move(sources));
  pipeline_ = std::make_unique<FramePipeline>(capture_);
  deviceDialogs_ = std::make_unique<DeviceDialogs>(capture_);
  deviceDialogs_->setParentWindow(this);
  refreshDevices();  // the choice is the text, empty until chosen or restored

  connectPipeline();
  connectCapture();

  statusLabel_ = new QLabel(statusBar());
  statusLabel_->setObjectName(QStringLiteral("statusLabel"));
  statusLabel_->setFixedWidth(300);
  statusBar()->addWidget(statusLabel_);
  // Frames the camera sent that the program never saw (a busy machine, a
  // stalling stream): motion is not measured across them.
  lostFramesLabel_ = new QLabel(statusBar());
  lostFramesLabel_->setObjectName(QStringLiteral("lostFramesLabel"));
  lostFramesLabel_->hide();
  statusBar()->addPermanentWidget(lostFramesLabel_);

  openDialogState_.title = QStringLiteral("Choose a image");
  openDialogState_.defaultExt = QStringLiteral("*.jpg");
  openDialogState_.filter = pictureFilter();
  saveDialogState_.title = QStringLiteral("Save Picture");
  saveDialogState_.defaultExt = QStringLiteral("bmp");
  saveDialogState_.filter = QStringLiteral("*.bmp");
  saveDialogState_.filterIndex = 7;

  setUpActions();
  buildMenus();

  startUpTimer_ = new QTimer(this);
  startUpTimer_->setObjectName(QStringLiteral("startUpTimer"));
  startUpTimer_->setInterval(500);
  startUpTimer_->setSingleShot(true);
  resizeTimer_ = new QTimer(this);
  resizeTimer_->setObjectName(QStringLiteral("resizeTimer"));
  resizeTimer_->setInterval(250);

  // Children keep their design distances to the panel sides from here on.
  sourcePanel()->captureAnchors();
  compositionPanel()->captureAnchors();
  maskEditor()->captureAnchors();
  sensorPanel()->captureAnchors();

  connectControls();
  updateAreaActions();
  // The start step runs whether or not the window is ever shown.
  startUpTimer_->start();
}

void WorkspaceWindow::setUpActions() {
  WorkspaceActions& c = commands_;
  c.cameraSettings = ui_->actionCameraSettings;
  c.formatSettings = ui_->actionFormatSettings;
  c.compression = ui_->actionCompression;
  c.recording = ui_->actionRecording;
  c.toggleSelections = ui_->actionToggleSelections;
  c.loadPicture = ui_->actionLoadPicture;
  c.deleteArea = ui_->actionDeleteArea;
  c.deleteAllAreas = ui_->actionDeleteAllAreas;
  c.cloneArea = ui_->actionCloneArea;
  c.resetEffects = ui_->actionResetEffects;
  c.scaleCompositionToFit = ui_->actionScaleCompositionToFit;
  c.scaleSourceToFit = ui_->actionScaleSourceToFit;
  c.clearComposition = ui_->actionClearComposition;
  c.recordingOptions = ui_->actionRecordingOptions;
  c.motion = ui_->actionMotion;
  c.newMask = ui_->actionNewMask;
  c.invertMask = ui_->actionInvertMask;
  c.blurMask = ui_->actionBlurMask;
  c.blurMaskMore = ui_->actionBlurMaskMore;
  c.importMask = ui_->actionImportMask;
  c.saveMask = ui_->actionSaveMask;
  c.paintTool = ui_->actionPaintTool;
  c.eraserTool = ui_->actionEraserTool;
  c.saveSetup = new QAction(QStringLiteral("Save Set-up As..."), this);
  c.saveSetup->setObjectName(QStringLiteral("actionSaveSetup"));
  c.saveSetup->setStatusTip(QStringLiteral("Save the areas with their masks into a file"));
  c.saveSetup->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")));
  c.openSetup = new QAction(QStringLiteral("Open Set-up..."), this);
  c.openSetup->setObjectName(QStringLiteral("actionOpenSetup"));
  c.openSetup->setStatusTip(QStringLiteral("Replace the areas with those of a set-up file"));
  c.openSetup->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
  c.undoMask = new QAction(QStringLiteral("Undo"), this);
  c.undoMask->setObjectName(QStringLiteral("actionUndoMask"));
  c.undoMask->setShortcut(QKeySequence::Undo);
  c.redoMask = new QAction(QStringLiteral("Redo"), this);
  c.redoMask->setObjectName(QStringLiteral("actionRedoMask"));
  c.redoMask->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));

  QStyle* st = style();
  c.deleteArea->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
  c.deleteAllAreas->setIcon(st->standardIcon(QStyle::SP_TrashIcon));
  c.cloneArea->setIcon(st->standardIcon(QStyle::SP_TitleBarNormalButton));
  c.resetEffects->setIcon(st->standardIcon(QStyle::SP_DialogResetButton));
  c.motion->setIconText(QStringLiteral("Motion"));
  c.loadPicture->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  c.newMask->setIcon(st->standardIcon(QStyle::SP_FileIcon));
  c.importMask->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  c.saveMask->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));

  // Shortcuts work while the window is active.
  addActions(c.windowCommands());
  addActions(c.maskCommands());

  sourcePanel()->setAreaCommands({c.deleteArea, c.deleteAllAreas, c.cloneArea, c.resetEffects}, c.motion);
  sourcePanel()->recordingOptionsButton()->setDefaultAction(c.recordingOptions);

  QToolBar* maskBar = maskEditor()->toolBar();
  maskBar->addAction(c.newMask);
  maskBar->addSeparator();
  maskBar->addAction(c.invertMask);
  maskBar->addAction(c.blurMask);
  maskBar->addAction(c.blurMaskMore);
  maskBar->addSeparator();
  maskBar->addAction(c.importMask);
  maskBar->addAction(c.saveMask);

  c.toggleSelections->setCheckable(true);
  c.toggleSelections->setChecked(false);
}

void WorkspaceWindow::buildMenus() {
  const WorkspaceActions& c = commands_;
  sourceMenu_ = new QMenu(this);
  sourceMenu_->setObjectName(QStringLiteral("sourceMenu"));
  sourceMenu_->addAction(c.cameraSettings);
  sourceMenu_->addAction(c.formatSettings);
  sourceMenu_->addSeparator();
  sourceMenu_->addAction(c.deleteAllAreas);
  sourceMenu_->addSeparator();
  sourceMenu_->addAction(c.openSetup);
  sourceMenu_->addAction(c.saveSetup);

  compositionMenu_ = new QMenu(this);
  compositionMenu_->setObjectName(QStringLiteral("compositionMenu"));
  compositionMenu_->addAction(c.loadPicture);
  compositionMenu_->addAction(c.clearComposition);
  compositionMenu_->addSeparator();
  compositionMenu_->addAction(c.recording);

  selectionMenu_ = new QMenu(this);
  selectionMenu_->setObjectName(QStringLiteral("selectionMenu"));
  selectionMenu_->addAction(c.toggleSelections);
  selectionMenu_->addSeparator();
  selectionMenu_->addAction(c.deleteArea);
  selectionMenu_->addAction(c.deleteAllAreas);
  selectionMenu_->addSeparator();
  selectionMenu_->addAction(c.cloneArea);
  selectionMenu_->addSeparator();
  selectionMenu_->addAction(c.resetEffects);
  selectionMenu_->addSeparator();
  QMenu* areaMask = selectionMenu_->addMenu(QStringLiteral("&Mask"));
  areaMask->setObjectName(QStringLiteral("selectionMaskMenu"));
  areaMask->addAction(c.undoMask);
  areaMask->addAction(c.redoMask);
  areaMask->addSeparator();
  areaMask->addAction(c.newMask);
  areaMask->addSeparator();
  areaMask->addAction(c.paintTool);
  areaMask->addAction(c.eraserTool);
  areaMask->addSeparator();
  areaMask->addAction(c.blurMask);
  areaMask->addAction(c.invertMask);
  areaMask->addSeparator();
  areaMask->addAction(c.importMask);
  areaMask->addAction(c.saveMask);
  selectionMenu_->addSeparator();
  selectionMenu_->addAction(c.cameraSettings);
  selectionMenu_->addAction(c.formatSettings);
  selectionMenu_->addSeparator();
  selectionMenu_->addAction(c.recording);

  maskMenu_ = new QMenu(this);
  maskMenu_->setObjectName(QStringLiteral("maskMenu"));
  maskMenu_->addAction(c.undoMask);
  maskMenu_->addAction(c.redoMask);
  maskMenu_->addSeparator();
  maskMenu_->addAction(c.newMask);
  maskMenu_->addSeparator();
  maskMenu_->addAction(c.paintTool);
  maskMenu_->addAction(c.eraserTool);
  maskMenu_->addSeparator();
  maskMenu_->addAction(c.blurMask);
  maskMenu_->addAction(c.invertMask);
  maskMenu_->addAction(c.importMask);
  maskMenu_->addAction(c.saveMask);

  sourceView()->setPopupMenu(sourceMenu_);
  compositionView()->setPopupMenu(compositionMenu_);
  maskView()->setPopupMenu(maskMenu_);
  // Menus show the actions as the update rule leaves them.
  for (QMenu* m : {sourceMenu_, compositionMenu_, selectionMenu_, maskMenu_})
    connect(m, &QMenu::aboutToShow, this, &WorkspaceWindow::updateAreaActions);
}

void WorkspaceWindow::connectControls() {
  // Pickers react to the user's choices and typing, not to texts set by code.
  // A choice from the list shows the beginning of its text.
  QComboBox* devices = devicePicker();
  DropDownComboBox* formats = formatPicker();
  connect(devices, &QComboBox::activated, this, [this, devices] {
    deviceChanged();
    devices->lineEdit()->setCursorPosition(0);
    emit deviceChosen();
  });
  connect(devices->lineEdit(), &QLineEdit::textEdited, this, [this] {
    deviceChanged();
    emit deviceChosen();
  });
  connect(formats, &QComboBox::activated, this, [this, formats] {
    formatChanged();
    formats->lineEdit()->setCursorPosition(0);
    emit formatChosen();
  });
  connect(formats->lineEdit(), &QLineEdit::textEdited, this, [this] {
    formatChanged();
    emit formatChosen();
  });
  connect(formats, &DropDownComboBox::dropDown, this, &WorkspaceWindow::refreshFormats);
  // The rate edit reacts to every change of its text, also one made by code.
  connect(rateEdit(), &QLineEdit::textChanged, this, &WorkspaceWindow::rateChanged);
  // Queued: the edit's own change (and a normalised text written back) comes first.
  connect(rateEdit(), &QLineEdit::textEdited, this, &WorkspaceWindow::rateEdited, Qt::QueuedConnection);
  connect(rateEdit(), &QLineEdit::returnPressed, this, &WorkspaceWindow::applyRateText);
  connect(deviceSettingsButton(), &QToolButton::clicked, commands_.cameraSettings, &QAction::trigger);
  connect(formatSettingsButton(), &QToolButton::clicked, commands_.formatSettings, &QAction::trigger);

  const WorkspaceActions& c = commands_;
  connect(c.cameraSettings, &QAction::triggered, this, &WorkspaceWindow::showCameraSettings);
  connect(c.formatSettings, &QAction::triggered, this, &WorkspaceWindow::showFormatSettings);
  connect(c.compression, &QAction::triggered, this, &WorkspaceWindow::showCompressionSettings);
  connect(c.loadPicture, &QAction::triggered, this, &WorkspaceWindow::loadPicture);
  connect(c.clearComposition, &QAction::triggered, this, &WorkspaceWindow::clearComposition);
  connect(c.scaleSourceToFit, &QAction::triggered, this, &WorkspaceWindow::scaleSourceToFit);
  connect(c.scaleCompositionToFit, &QAction::triggered, this, &WorkspaceWindow::scaleCompositionToFit);
  connect(c.saveSetup, &QAction::triggered, this, &WorkspaceWindow::saveSetup);
  connect(c.openSetup, &QAction::triggered, this, &WorkspaceWindow::openSetup);

  connect(startUpTimer_, &QTimer::timeout, this, &WorkspaceWindow::startUp);
  connect(resizeTimer_, &QTimer::timeout, this, [this] {
    snapCompositionSize();
    // Stopped after the snap, so that the snap's own resize does not start it again.
    resizeTimer_->stop();
  });
  // Double-clicking the composition view loads a picture. The mirror puts its
  // own handler in place by disconnecting the view's doubleClicked from this window.
  connect(compositionView(), &ImageView::doubleClicked, this, &WorkspaceWindow::loadPicture);
  connect(sourceView(), &ImageView::resized, this, &WorkspaceWindow::updateSourceScale);
  connect(compositionView(), &ImageView::resized, this, &WorkspaceWindow::updateCompositionLayout);
  connect(compositionPanel(), &MovablePanel::resized, this, &WorkspaceWindow::compositionPanelResized);
  connectAreaEditing();
  connectEffects();
  connectMaskEditor();
  connectRecording();
}

// ---- commands ---------------------------------------------------------------------------------

void WorkspaceWindow::updateAreaActions() {
  hasArea_ = currentAreaExists();
  for (QAction* a : {commands_.deleteArea, commands_.cloneArea, commands_.resetEffects, commands_.motion})
    a->setEnabled(hasArea_);
  commands_.deleteAllAreas->setEnabled(areaCount() >= 1);
}

void WorkspaceWindow::showCameraSettings() { deviceDialogs_->showCameraSettings(); }

void WorkspaceWindow::showFormatSettings() {
  // A format the device refuses raises here; the user sees why.
  try {
    deviceDialogs_->showFormatSettings();
  } catch (const std::exception& e) {
    showMessage(QString::fromStdString(e.what()));
  }
}

void WorkspaceWindow::showCompressionSettings() {
  showMessage(QStringLiteral("This functionality is not implemented yet."));
}

void WorkspaceWindow::showMessage(const QString& text) { QMessageBox::information(this, QString(), text); }

QString WorkspaceWindow::runOpenDialog(FileDialogState& dialog) {
  QFileDialog box(this, dialog.title, dialog.initialDir, dialog.filter);
  box.setFileMode(QFileDialog::ExistingFile);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  QString suffix = dialog.defaultExt;
  suffix.remove(QLatin1Char('*'));
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  box.setDefaultSuffix(suffix);
  if (!dialog.fileName.isEmpty()) box.selectFile(dialog.fileName);
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  dialog.fileName = box.selectedFiles().first();
  return dialog.fileName;
}

// ---- showing, closing, the recording lock ----------------------------------------------------------

void WorkspaceWindow::showEvent(QShowEvent* event) {
  if (!restoredOnce_) {
    restoredOnce_ = true;
    restoreStoredProperties();
    showEarlierSaveFailure();
  }
  QMainWindow::showEvent(event);
  // The appsink needs no video window, so there is none to zero-size.
  embedCalibrationPanel();
}

void WorkspaceWindow::closeEvent(QCloseEvent* event) {
  // A take is finished, with its index, before the program goes; no player is opened then.
  if (recorder_) {
    const bool running = recorder_->takeRunning() || recorder_->saving();
    const QString file = recorder_->takeFileName();
    recorder_->blockSignals(true);
    recorder_->finish();
    if (running) qInfo("Corvina: the recording %s was finished before closing", qUtf8Printable(file));
  }
  try {
    saveStoredProperties();
  } catch (const std::exception& e) {
    qWarning("Corvina: the window's properties were not saved: %s", e.what());
  }
  event->accept();
  pipeline_->stop();
  // The capture controller reads frames by polling; it has no push event to clear.
  QThread::msleep(50);
}

void WorkspaceWindow::setRecordingLock(bool locked) {
  if (locked == recordingLock_) return;
  recordingLock_ = locked;
  if (locked) {
    // The window keeps its place and size: a fixed size refuses resizing, and
    // a move (by the window manager or by code) is undone in moveEvent.
    lockedPos_ = pos();
    unlockedMin_ = minimumSize();
    unlockedMax_ = maximumSize();
    setFixedSize(size());
  } else {
    setMinimumSize(unlockedMin_);
    setMaximumSize(unlockedMax_);
  }
}

void WorkspaceWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (recordingLock_ && pos() != lockedPos_) {
    // Moving back inside the move event would fight the window manager's own move.
    QTimer::singleShot(0, this, [this] {
      if (recordingLock_ && pos() != lockedPos_) move(lockedPos_);
    });
  }
}

// ---- the frame step ----------------------------------------------------------------------------------

bool WorkspaceWindow::firstFramePending() const { return pipeline_->firstFramePending(); }
bool WorkspaceWindow::maskChanged() const { return pipeline_->maskChanged(); }
void WorkspaceWindow::setMaskChanged(bool changed) { pipeline_->setMaskChanged(changed); }
AreaList* WorkspaceWindow::areas() const { return &pipeline_->areas(); }
const Image& WorkspaceWindow::sourcePicture() const { return pipeline_->source().picture(); }
Image& WorkspaceWindow::compositionPicture() { return pipeline_->composition().picture(); }
double WorkspaceWindow::sourceScaleX() const { return pipeline_->sourceScaleX(); }
double WorkspaceWindow::sourceScaleY() const { return pipeline_->sourceScaleY(); }

void WorkspaceWindow::showFrame() {
  // The composed picture is the composition's own or the pipeline's buffer,
  // whichever the step produced.
  compositionView()->showImage(&pipeline_->composed());
  sourceView()->update();
  if (calibrationPanel_) calibrationPanel_->refreshViews();
  const int64_t lost = pipeline_->framesLost();
  if (lost != shownLostFrames_) {
    shownLostFrames_ = lost;
    lostFramesLabel_->setText(QStringLiteral("Frames lost: %1").arg(lost));
    lostFramesLabel_->setVisible(lost > 0);
  }
}
