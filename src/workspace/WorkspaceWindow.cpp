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
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "engine/Blend.h"
#include "engine/Filters.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "ui/AreaFrames.h"
#include "ui/CalibrationPanel.h"
#include "ui/DeviceDialogs.h"
#include "ui/SelectionFrame.h"
#include "ui_WorkspaceWindow.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "ui/MovablePanel.h"

namespace {

// The classic system colours the panel titles are drawn in.
const QColor clGray(0x80, 0x80, 0x80);
const QColor clSilver(0xC0, 0xC0, 0xC0);
const QColor clNavy(0x00, 0x00, 0x80);

// Typing in a picker must not be completed or turned into a new list entry:
// the text is looked up in the list as typed.
void makePlainEditable(QComboBox* box) {
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setCompleter(nullptr);
}

QString pictureFilter() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace

WorkspaceWindow::WorkspaceWindow(QWidget* parent) : WorkspaceWindow(DeviceSources::forProgram(), parent) {}

WorkspaceWindow::WorkspaceWindow(DeviceSources sources, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::WorkspaceWindow>()) {
  ui_->setupUi(this);
  setWindowTitle(captionText());
  formCreate(std::move(sources));
}

WorkspaceWindow::~WorkspaceWindow() {
  // Closing saved already unless the properties were restored after that.
  if (restoredSinceSave_) {
    try {
      saveStoredProperties();
    } catch (...) {
    }
  }
  // The clock's steps call into this form: none may come after it.
  pipeline_->stop();
  // The areas go before the views and the calibration window (which may be a
  // child of this form): unbind it first, as the collection announces no
  // removals when it is freed.
  if (wizard_) wizard_->bindArea(nullptr);
  currentArea_ = nullptr;
  currentCopyArea_ = nullptr;
  nameTag_ = nullptr;
  frames_.reset();
  pipeline_.reset();
}

QString WorkspaceWindow::captionText() { return QStringLiteral("Corvina Beta - https://veltrani.example"); }

// ---- controls --------------------------------------------------------------------------

ImageView* WorkspaceWindow::srcView() const { return ui_->SrcView; }
ImageView* WorkspaceWindow::destView() const { return ui_->DestView; }
ImageView* WorkspaceWindow::crtMask() const { return ui_->CrtMask; }
QComboBox* WorkspaceWindow::cbDevices() const { return ui_->cbDevices; }
DropDownComboBox* WorkspaceWindow::cbModes() const { return ui_->cbModes; }
QLineEdit* WorkspaceWindow::cbFramerate() const { return ui_->cbFramerate; }
QToolButton* WorkspaceWindow::btnSrcCfg() const { return ui_->btnSrcCfg; }
QToolButton* WorkspaceWindow::btnModeCfg() const { return ui_->btnModeCfg; }
QComboBox* WorkspaceWindow::cbResolution() const { return ui_->cbResolution; }
QLabel* WorkspaceWindow::lblStoreResolution() const { return ui_->lblStoreResolution; }
QLineEdit* WorkspaceWindow::capFileName() const { return ui_->capFileName; }
QComboBox* WorkspaceWindow::cbDestBlend() const { return ui_->cbDestBlend; }
MovablePanel* WorkspaceWindow::pnlSource() const { return ui_->pnlSource; }
MovablePanel* WorkspaceWindow::pnlDest() const { return ui_->pnlDest; }
MovablePanel* WorkspaceWindow::pnlMaskEditor() const { return ui_->pnlMaskEditor; }
MovablePanel* WorkspaceWindow::pnlMotionSensor() const { return ui_->pnlMotionSensor; }
GradientCaption* WorkspaceWindow::sourceViewCaption() const { return ui_->SourceViewCaption; }
GradientCaption* WorkspaceWindow::compositionCaption() const { return ui_->CompositionCaption; }
GradientCaption* WorkspaceWindow::maskEditorCaption() const { return ui_->MaskEditorCaption; }
GradientCaption* WorkspaceWindow::sensorCaption() const { return ui_->SensorCaption; }
QStatusBar* WorkspaceWindow::sb() const { return ui_->sb; }

QList<QAction*> WorkspaceWindow::actionList1() const {
  return {ui_->actCameraSettings, ui_->actCaptureSettings, ui_->actCompression,    ui_->actRecording,
          ui_->actViewSelection,  ui_->actLoad,            ui_->actDeleteSelection, ui_->actDeleteAll,
          ui_->actClone,          ui_->actReset,           ui_->actDestScaleToFit, ui_->actSrcScaleToFit,
          ui_->actClear,          ui_->actRecOption,       ui_->actMotion};
}

QList<QAction*> WorkspaceWindow::actionList2() const {
  return {ui_->ActNewMask, ui_->actInvMask,  ui_->actBlurMask, ui_->actBlurMore,
          ui_->actOpenMask, ui_->actSaveMask, ui_->actMaskPen,  ui_->actClearMask};
}

QAction* WorkspaceWindow::action(const QString& name) const { return findChild<QAction*>(name); }

QString WorkspaceWindow::statusText() const { return sbPanel_->text(); }
void WorkspaceWindow::setStatusText(const QString& text) { sbPanel_->setText(text); }

const Image& WorkspaceWindow::maskPicture() const { return ui_->CrtMask->bitmap(); }

// ---- creation ------------------------------------------------------------------------------

void WorkspaceWindow::formCreate(DeviceSources sources) {
  setupMaskEditor(48, 48);

  setupPanel(ui_->pnlSource);
  ui_->pnlSource->setMinimumWidth(324);
  setupPanel(ui_->pnlDest);
  ui_->pnlDest->setMinimumWidth(250);
  setupPanel(ui_->pnlMaskEditor);
  setupPanel(ui_->pnlMotionSensor);

  // The frame that shows a new area while it is drawn on the source view.
  dragFrame_ = new SelectionFrame(ui_->SrcView);
  dragFrame_->setObjectName(QStringLiteral("DragFrame"));
  dragFrame_->setCursor(Qt::PointingHandCursor);
  dragFrame_->setBoundsRect(Rect{0, 0, 10, 10});
  dragFrame_->setVisible(false);

  ui_->cbDestBlend->clear();
  for (std::string_view name : BlendModeNames)
    ui_->cbDestBlend->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));

  capture_ = new CapturePipeline(this, std::move(sources));
  pipeline_ = std::make_unique<FramePipeline>(capture_);
  deviceDialogs_ = std::make_unique<DeviceDialogs>(capture_);
  deviceDialogs_->setParentWindow(this);
  makePlainEditable(ui_->cbDevices);
  makePlainEditable(ui_->cbModes);
  ui_->cbDevices->addItems(capture_->monikers()->names());
  ui_->cbDevices->setCurrentIndex(-1);  // the choice is the text, empty until chosen or restored

  ui_->cbResolution->addItems({QStringLiteral("160x120"), QStringLiteral("320x240"), QStringLiteral("320x180"),
                               QStringLiteral("384x288"), QStringLiteral("384x216"), QStringLiteral("640x480"),
                               QStringLiteral("640x360"), QStringLiteral("768x576"), QStringLiteral("768x432")});
  ui_->cbResolution->setCurrentIndex(-1);

  createAreas();

  setCaptionStyle(false);

  sbPanel_ = new QLabel(ui_->sb);
  sbPanel_->setFixedWidth(300);
  ui_->sb->addWidget(sbPanel_);

  srcView()->setBackground(Qt::black);
  destView()->setBackground(Qt::black);

  openDlg_.title = QStringLiteral("Choose a image");
  openDlg_.defaultExt = QStringLiteral("*.jpg");
  openDlg_.filter = pictureFilter();
  saveDlg_.title = QStringLiteral("Save Picture");
  saveDlg_.defaultExt = QStringLiteral("bmp");
  saveDlg_.filter = QStringLiteral("*.bmp");
  saveDlg_.filterIndex = 7;

  setupActions();
  buildMenus();

  startUpTimer_ = new QTimer(this);
  startUpTimer_->setObjectName(QStringLiteral("StartUpTimer"));
  startUpTimer_->setInterval(500);
  startUpTimer_->setSingleShot(true);
  tmrResize_ = new QTimer(this);
  tmrResize_->setObjectName(QStringLiteral("tmrResize"));
  tmrResize_->setInterval(250);

  // Children keep their design distances to the panel sides from here on.
  for (MovablePanel* panel : {ui_->pnlSource, ui_->pnlDest, ui_->pnlMaskEditor, ui_->pnlMotionSensor})
    panel->captureAnchors();

  connectHandlers();
  actionList1Update();
  // The start step runs whether or not the form is ever shown.
  startUpTimer_->start();
}

void WorkspaceWindow::setupPanel(MovablePanel* panel) {
  panel->setMovable(true);
  panel->setSizeable(true);
  panel->setBorderWidth(3);
  panel->setBorderColor(clSilver);
  panel->setBackgroundRole(QPalette::Window);
  panel->setMinimumSize(128, 148);
}

void WorkspaceWindow::setCaptionStyle(bool active) {
  // Only the inactive look is used so far; an active one would mark the panel in use.
  const QColor start = clGray;
  const QColor end = active ? clNavy : clSilver;
  const QColor text = active ? QColor(Qt::white) : QColor(Qt::black);
  for (GradientCaption* c : {ui_->SourceViewCaption, ui_->CompositionCaption, ui_->MaskEditorCaption})
    c->setColors(start, end, text);
  ui_->SensorCaption->setColors(clGray, clNavy, Qt::white);
}

void WorkspaceWindow::setupMaskEditor(int32_t width, int32_t height) {
  ImageView* view = ui_->CrtMask;
  view->setBackground(palette().color(QPalette::Window));
  // The brush strip is black behind its thumbnails.
  QPalette black = ui_->sbBrushes->palette();
  black.setColor(QPalette::Window, Qt::black);
  ui_->sbBrushes->setPalette(black);
  ui_->sbBrushes->viewport()->setPalette(black);
  ui_->sbBrushes->viewport()->setAutoFillBackground(true);
  ui_->sbBrushesContents->setPalette(black);
  ui_->sbBrushesContents->setAutoFillBackground(true);
  makeInitialMask(view->bitmap(), width, height);
  view->update();
}

void WorkspaceWindow::setMaskFromBitmap(const Image& picture) {
  Image& mask = ui_->CrtMask->bitmap();
  mask.setSize(picture.width(), picture.height());
  const size_t n = static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height());
  const Argb* s = picture.bits();
  Argb* d = mask.bits();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t g = static_cast<uint32_t>(intensity(s[i]));
    d[i] = color32(g, g, g);
  }
  ui_->CrtMask->update();
}

void WorkspaceWindow::setupActions() {
  QStyle* st = style();
  ui_->actDeleteSelection->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
  ui_->actDeleteAll->setIcon(st->standardIcon(QStyle::SP_TrashIcon));
  ui_->actClone->setIcon(st->standardIcon(QStyle::SP_TitleBarNormalButton));
  ui_->actReset->setIcon(st->standardIcon(QStyle::SP_DialogResetButton));
  ui_->actMotion->setIconText(QStringLiteral("Motion"));
  ui_->actLoad->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  ui_->ActNewMask->setIcon(st->standardIcon(QStyle::SP_FileIcon));
  ui_->actOpenMask->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  ui_->actSaveMask->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));

  // Shortcuts work while the form is active.
  addActions(actionList1());
  addActions(actionList2());

  // The area toolbar: commands, the area-name box, the motion button.
  QToolBar* bar = ui_->ToolBar2;
  bar->setIconSize(QSize(16, 16));
  bar->addAction(ui_->actDeleteSelection);
  bar->addAction(ui_->actDeleteAll);
  bar->addAction(ui_->actClone);
  bar->addAction(ui_->actReset);
  bar->addSeparator();
  edtSelectionName_ = new DropDownComboBox(bar);
  edtSelectionName_->setObjectName(QStringLiteral("edtSelectionName"));
  makePlainEditable(edtSelectionName_);
  edtSelectionName_->setMinimumWidth(120);
  edtSelectionName_->setToolTip(QStringLiteral("Area name"));
  bar->addWidget(edtSelectionName_);
  bar->addSeparator();
  bar->addAction(ui_->actMotion);
  ui_->btnRecOptions->setDefaultAction(ui_->actRecOption);

  // Commands that arrive with areas, the effect panel, the mask editor and
  // recording: present, not yet usable.
  for (QAction* a : {ui_->actRecording, ui_->actRecOption}) a->setEnabled(false);
  ui_->actViewSelection->setCheckable(true);
  ui_->actViewSelection->setChecked(false);
  for (QAction* a : actionList2()) a->setEnabled(false);
  // The mask toolbar's six commands fit the panel in a slightly smaller font.
  QFont small = ui_->ToolBar1->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  ui_->ToolBar1->setFont(small);
  ui_->tbrSelection->setEnabled(false);
  ui_->pageImageControl->setEnabled(false);
  ui_->RECSwitch->setEnabled(false);
  ui_->btnCapFileName->setEnabled(false);
}

void WorkspaceWindow::buildMenus() {
  popSource_ = new QMenu(this);
  popSource_->setObjectName(QStringLiteral("popSource"));
  popSource_->addAction(ui_->actCameraSettings);
  popSource_->addAction(ui_->actCaptureSettings);
  popSource_->addSeparator();
  popSource_->addAction(ui_->actDeleteAll);

  popDest_ = new QMenu(this);
  popDest_->setObjectName(QStringLiteral("popDest"));
  popDest_->addAction(ui_->actLoad);
  popDest_->addAction(ui_->actClear);
  popDest_->addSeparator();
  popDest_->addAction(ui_->actRecording);

  popSelection_ = new QMenu(this);
  popSelection_->setObjectName(QStringLiteral("popSelection"));
  popSelection_->addAction(ui_->actViewSelection);
  popSelection_->addSeparator();
  popSelection_->addAction(ui_->actDeleteSelection);
  popSelection_->addAction(ui_->actDeleteAll);
  popSelection_->addSeparator();
  popSelection_->addAction(ui_->actClone);
  popSelection_->addSeparator();
  popSelection_->addAction(ui_->actReset);
  popSelection_->addSeparator();
  QMenu* maskMenu = popSelection_->addMenu(QStringLiteral("&Mask"));
  maskMenu->setObjectName(QStringLiteral("popSelectionMask"));
  maskMenu->addAction(ui_->ActNewMask);
  maskMenu->addSeparator();
  maskMenu->addAction(ui_->actMaskPen);
  maskMenu->addAction(ui_->actClearMask);
  maskMenu->addSeparator();
  maskMenu->addAction(ui_->actBlurMask);
  maskMenu->addAction(ui_->actInvMask);
  maskMenu->addSeparator();
  maskMenu->addAction(ui_->actOpenMask);
  maskMenu->addAction(ui_->actSaveMask);
  popSelection_->addSeparator();
  popSelection_->addAction(ui_->actCameraSettings);
  popSelection_->addAction(ui_->actCaptureSettings);
  popSelection_->addSeparator();
  popSelection_->addAction(ui_->actRecording);

  popMask_ = new QMenu(this);
  popMask_->setObjectName(QStringLiteral("popMask"));
  popMask_->addAction(ui_->ActNewMask);
  popMask_->addSeparator();
  popMask_->addAction(ui_->actMaskPen);
  popMask_->addAction(ui_->actClearMask);
  popMask_->addSeparator();
  popMask_->addAction(ui_->actBlurMask);
  popMask_->addAction(ui_->actInvMask);
  popMask_->addAction(ui_->actOpenMask);
  popMask_->addAction(ui_->actSaveMask);

  ui_->SrcView->setPopupMenu(popSource_);
  ui_->DestView->setPopupMenu(popDest_);
  ui_->CrtMask->setPopupMenu(popMask_);
  // Menus show the actions as the update rule leaves them.
  for (QMenu* m : {popSource_, popDest_, popSelection_, popMask_})
    connect(m, &QMenu::aboutToShow, this, &WorkspaceWindow::actionList1Update);
}

void WorkspaceWindow::connectHandlers() {
  // Pickers react to the user's choices and typing, not to texts set by code.
  // A choice from the list shows the beginning of its text.
  connect(ui_->cbDevices, &QComboBox::activated, this, [this] {
    cbDevicesChange();
    ui_->cbDevices->lineEdit()->setCursorPosition(0);
    emit deviceChosen();
  });
  connect(ui_->cbDevices->lineEdit(), &QLineEdit::textEdited, this, [this] {
    cbDevicesChange();
    emit deviceChosen();
  });
  connect(ui_->cbModes, &QComboBox::activated, this, [this] {
    cbModesChange();
    ui_->cbModes->lineEdit()->setCursorPosition(0);
    emit formatChosen();
  });
  connect(ui_->cbModes->lineEdit(), &QLineEdit::textEdited, this, [this] {
    cbModesChange();
    emit formatChosen();
  });
  connect(ui_->cbModes, &DropDownComboBox::dropDown, this, &WorkspaceWindow::cbModesDropDown);
  // The rate edit reacts to every change of its text, also one made by code.
  connect(ui_->cbFramerate, &QLineEdit::textChanged, this, &WorkspaceWindow::cbFramerateChange);
  // Queued: the edit's own change (and a normalised text written back) comes first.
  connect(ui_->cbFramerate, &QLineEdit::textEdited, this, &WorkspaceWindow::rateEdited, Qt::QueuedConnection);
  connect(ui_->cbFramerate, &QLineEdit::returnPressed, this, &WorkspaceWindow::cbFramerateKeyPress);
  connect(ui_->cbResolution, &QComboBox::activated, this, &WorkspaceWindow::cbResolutionChange);
  connect(ui_->btnSrcCfg, &QToolButton::clicked, this, &WorkspaceWindow::btnSrcCfgClick);
  connect(ui_->btnModeCfg, &QToolButton::clicked, this, &WorkspaceWindow::btnModeCfgClick);

  connect(ui_->actCameraSettings, &QAction::triggered, this, &WorkspaceWindow::actCameraSettingsExecute);
  connect(ui_->actCaptureSettings, &QAction::triggered, this, &WorkspaceWindow::actCaptureSettingsExecute);
  connect(ui_->actCompression, &QAction::triggered, this, &WorkspaceWindow::actCompressionExecute);
  connect(ui_->actLoad, &QAction::triggered, this, &WorkspaceWindow::actLoadExecute);
  connect(ui_->actClear, &QAction::triggered, this, &WorkspaceWindow::actClearExecute);
  connect(ui_->actSrcScaleToFit, &QAction::triggered, this, &WorkspaceWindow::actSrcScaleToFitExecute);
  connect(ui_->actDestScaleToFit, &QAction::triggered, this, &WorkspaceWindow::actDestScaleToFitExecute);

  connect(startUpTimer_, &QTimer::timeout, this, &WorkspaceWindow::startUpTimerTimer);
  connect(tmrResize_, &QTimer::timeout, this, &WorkspaceWindow::tmrResizeTimer);
  // Double-clicking the composition view loads a picture. The mirror puts its
  // own handler in place: disconnect(DestView(), &ImageView::DoubleClicked, form, nullptr).
  connect(ui_->DestView, &ImageView::doubleClicked, this, &WorkspaceWindow::actLoadExecute);
  connect(ui_->SrcView, &ImageView::resized, this, &WorkspaceWindow::srcViewResize);
  connect(ui_->DestView, &ImageView::resized, this, &WorkspaceWindow::destViewResize);
  connect(ui_->pnlDest, &MovablePanel::resized, this, &WorkspaceWindow::pnlDestResize);
  connectAreaHandlers();
}

// ---- actions ---------------------------------------------------------------------------------

void WorkspaceWindow::actionList1Update() {
  hasArea_ = currentAreaExists();
  for (QAction* a : {ui_->actDeleteSelection, ui_->actClone, ui_->actReset, ui_->actMotion}) a->setEnabled(hasArea_);
  ui_->actDeleteAll->setEnabled(areaCount() >= 1);
}

void WorkspaceWindow::actCompressionExecute() { showMessage(QStringLiteral("This functionality is not implemented yet.")); }

void WorkspaceWindow::showMessage(const QString& text) { QMessageBox::information(this, QString(), text); }

QString WorkspaceWindow::executeOpenDialog(FileDialogState& dialog) {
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
  formShow();
}

void WorkspaceWindow::formShow() {
  // The appsink needs no video window, so there is none to zero-size.
  embedMotionSensor();
}

void WorkspaceWindow::closeEvent(QCloseEvent* event) {
  try {
    saveStoredProperties();
  } catch (const std::exception& e) {
    qWarning("Corvina: the form's properties were not saved: %s", e.what());
  }
  event->accept();
  formClose();
}

void WorkspaceWindow::formClose() {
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

bool WorkspaceWindow::frameSizePending() const { return pipeline_->firstFramePending(); }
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
  ui_->DestView->showImage(&pipeline_->composed());
  ui_->SrcView->update();
  if (wizard_) wizard_->refreshViews();
}

// ---- timers ---------------------------------------------------------------------------------------

void WorkspaceWindow::startUpTimerTimer() {
  startUpTimer_->stop();
  startUp();
}
