/*
 * Builds and runs the composition workspace's main window. The constructors set up the designer
 * form, then formCreate prepares the panels, the drag frame, the blend list, the capture
 * controller, the pickers, the area collection, the status panel, the dialogs, the actions, the
 * menus and the timers, and last starts the one-shot start-up timer. Stored properties are
 * restored on the first showing and saved on close, and saved again in the destructor if they were
 * restored since. Action enabling is recomputed by actionList1Update at creation and whenever a
 * popup menu is about to show. The frame step brackets each grabbed frame with begin and end
 * updates on both views. While set, the recording lock pins the window's size and position.
 */
#include "workspace/CorvinaMainFormImplV3.h"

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
#include "ui_CorvinaMainFormImplV3.h"
#include "areas/MovableShapeImpl.h"
#include "areas/TransferAreasImpl.h"
#include "motion/frmAreaMotionWizardImpl.h"
#include "workspace/DropDownComboBox.h"
#include "workspace/ImageView.h"
#include "workspace/MovablePanel.h"

namespace {

// The classic system colours the panel titles are drawn in.
const QColor clGray(0x80, 0x80, 0x80);
const QColor clSilver(0xC0, 0xC0, 0xC0);
const QColor clNavy(0x00, 0x00, 0x80);

// Typing in a picker must not be completed or turned into a new list entry:
// the text is looked up in the list as typed.
void makePlainEditable(QComboBox* box) {
  box->setEditable(true);
  // NoInsert keeps Enter from adding the typed text as an item, so the list holds only the entries
  // code put there.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setCompleter(nullptr);
}

// One pattern for each format the image reader supports: formats "png" and "jpg" give "Pictures
// (*.png *.jpg);;All files (*)".
QString pictureFilter() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace

// Delegates with the program's own device list, so both constructors share one creation path.
TCorvinaForm::TCorvinaForm(QWidget* parent) : TCorvinaForm(TDeviceSources::forProgram(), parent) {}

TCorvinaForm::TCorvinaForm(TDeviceSources sources, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::CorvinaForm>()) {
  // setupUi must come first: formCreate and every control accessor read the widgets it creates.
  ui_->setupUi(this);
  setWindowTitle(captionText());
  formCreate(std::move(sources));
}

TCorvinaForm::~TCorvinaForm() {
  // Closing saved already unless the properties were restored after that.
  if (restoredSinceSave_) {
    // Errors are swallowed here because a destructor must not throw; closeEvent is the place where
    // a failed save is reported.
    try {
      saveStoredProperties();
    } catch (...) {
    }
  }
  // The grab thread's steps call into this form: never let one outlive it.
  if (GrabThread && GrabThread->workspace() == this) stopGrabbing();
  // The areas go before the views and the calibration window (which may be a
  // child of this form): unbind it first, as the collection announces no
  // removals when it is freed.
  if (wizard_) wizard_->bindArea(nullptr);
  // The raw area pointers are cleared before the collection is freed, so none is left pointing
  // into freed areas while teardown goes on.
  currentArea_ = nullptr;
  currentCopyArea_ = nullptr;
  nameTag_ = nullptr;
  areas_.reset();
}

QString TCorvinaForm::captionText() { return QStringLiteral("Corvina Beta - https://veltrani.example"); }

// ---- controls --------------------------------------------------------------------------

TImgView32* TCorvinaForm::srcView() const { return ui_->SrcView; }
TImgView32* TCorvinaForm::destView() const { return ui_->DestView; }
TImgView32* TCorvinaForm::crtMask() const { return ui_->CrtMask; }
QComboBox* TCorvinaForm::cbDevices() const { return ui_->cbDevices; }
TDropDownComboBox* TCorvinaForm::cbModes() const { return ui_->cbModes; }
QLineEdit* TCorvinaForm::cbFramerate() const { return ui_->cbFramerate; }
QToolButton* TCorvinaForm::btnSrcCfg() const { return ui_->btnSrcCfg; }
QToolButton* TCorvinaForm::btnModeCfg() const { return ui_->btnModeCfg; }
QComboBox* TCorvinaForm::cbResolution() const { return ui_->cbResolution; }
QLabel* TCorvinaForm::lblStoreResolution() const { return ui_->lblStoreResolution; }
QLineEdit* TCorvinaForm::capFileName() const { return ui_->capFileName; }
QComboBox* TCorvinaForm::cbDestBlend() const { return ui_->cbDestBlend; }
TMovablePanel* TCorvinaForm::pnlSource() const { return ui_->pnlSource; }
TMovablePanel* TCorvinaForm::pnlDest() const { return ui_->pnlDest; }
TMovablePanel* TCorvinaForm::pnlMaskEditor() const { return ui_->pnlMaskEditor; }
TMovablePanel* TCorvinaForm::pnlMotionSensor() const { return ui_->pnlMotionSensor; }
TGradientCaption* TCorvinaForm::sourceViewCaption() const { return ui_->SourceViewCaption; }
TGradientCaption* TCorvinaForm::compositionCaption() const { return ui_->CompositionCaption; }
TGradientCaption* TCorvinaForm::maskEditorCaption() const { return ui_->MaskEditorCaption; }
TGradientCaption* TCorvinaForm::sensorCaption() const { return ui_->SensorCaption; }
QStatusBar* TCorvinaForm::sb() const { return ui_->sb; }

QList<QAction*> TCorvinaForm::actionList1() const {
  return {ui_->actCameraSettings, ui_->actCaptureSettings, ui_->actCompression,    ui_->actRecording,
          ui_->actViewSelection,  ui_->actLoad,            ui_->actDeleteSelection, ui_->actDeleteAll,
          ui_->actClone,          ui_->actReset,           ui_->actDestScaleToFit, ui_->actSrcScaleToFit,
          ui_->actClear,          ui_->actRecOption,       ui_->actMotion};
}

QList<QAction*> TCorvinaForm::actionList2() const {
  return {ui_->ActNewMask, ui_->actInvMask,  ui_->actBlurMask, ui_->actBlurMore,
          ui_->actOpenMask, ui_->actSaveMask, ui_->actMaskPen,  ui_->actClearMask};
}

// findChild searches the form's children recursively by object name and returns nullptr when none
// matches.
QAction* TCorvinaForm::action(const QString& name) const { return findChild<QAction*>(name); }

// sbPanel_ is made in formCreate, so these two may only be called after construction has finished.
QString TCorvinaForm::statusText() const { return sbPanel_->text(); }
void TCorvinaForm::setStatusText(const QString& text) { sbPanel_->setText(text); }

// A reference to the mask view's own bitmap, so callers see later edits to the mask without
// copying it.
const TBitmap32& TCorvinaForm::maskPicture() const { return ui_->CrtMask->bitmap(); }

// ---- creation ------------------------------------------------------------------------------

void TCorvinaForm::formCreate(TDeviceSources sources) {
  // Runs first so the mask editor's picture exists before the area collection is created further
  // down.
  setupMaskEditor(48, 48);

  setupPanel(ui_->pnlSource);
  // Set after setupPanel, which sets a 128-pixel minimum; in the other order this width would be
  // overwritten.
  ui_->pnlSource->setMinimumWidth(324);
  setupPanel(ui_->pnlDest);
  ui_->pnlDest->setMinimumWidth(250);
  setupPanel(ui_->pnlMaskEditor);
  setupPanel(ui_->pnlMotionSensor);

  // The frame that shows a new area while it is drawn on the source view.
  dragFrame_ = new TJvMovableBevel(ui_->SrcView);
  dragFrame_->setObjectName(QStringLiteral("DragFrame"));
  dragFrame_->setCursor(Qt::PointingHandCursor);
  dragFrame_->setBoundsRect(TRect{0, 0, 10, 10});
  dragFrame_->setVisibleFlag(false);

  // Cleared first so designer items cannot shift the indices: an item's index is its blend mode in
  // the engine's order.
  ui_->cbDestBlend->clear();
  for (std::string_view name : BlendModeNames)
    ui_->cbDestBlend->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));

  // Must exist before the device picker is filled from its monikers two lines below.
  capture_ = new TCaptureApplication(this, std::move(sources));
  capture_->setParentWindow(this);
  makePlainEditable(ui_->cbDevices);
  makePlainEditable(ui_->cbModes);
  ui_->cbDevices->addItems(capture_->monikers()->names());
  ui_->cbDevices->setCurrentIndex(-1);  // the choice is the text, empty until chosen or restored

  // Each item is a width x height text; index -1 leaves no size chosen until restored or picked.
  ui_->cbResolution->addItems({QStringLiteral("160x120"), QStringLiteral("320x240"), QStringLiteral("320x180"),
                               QStringLiteral("384x288"), QStringLiteral("384x216"), QStringLiteral("640x480"),
                               QStringLiteral("640x360"), QStringLiteral("768x576"), QStringLiteral("768x432")});
  ui_->cbResolution->setCurrentIndex(-1);

  // After the views, the mask and the capture controller are set up, and before connectHandlers,
  // which wires the area handlers.
  createAreas();

  setCaptionStyle(false);

  // A fixed-width label as the status bar's one panel, read and written through statusText and
  // setStatusText.
  sbPanel_ = new QLabel(ui_->sb);
  sbPanel_->setFixedWidth(300);
  ui_->sb->addWidget(sbPanel_);

  srcView()->setBackground(Qt::black);
  destView()->setBackground(Qt::black);

  openDlg_.title = QStringLiteral("Choose a image");
  // executeOpenDialog strips the '*' and the leading dot, so this becomes the default suffix
  // "jpg".
  openDlg_.defaultExt = QStringLiteral("*.jpg");
  openDlg_.filter = pictureFilter();
  saveDlg_.title = QStringLiteral("Save Picture");
  saveDlg_.defaultExt = QStringLiteral("bmp");
  saveDlg_.filter = QStringLiteral("*.bmp");
  saveDlg_.filterIndex = 7;

  setupActions();
  buildMenus();

  // Single-shot, 500 ms: startUp runs once, after construction has returned and the event loop is
  // running.
  startUpTimer_ = new QTimer(this);
  startUpTimer_->setObjectName(QStringLiteral("StartUpTimer"));
  startUpTimer_->setInterval(500);
  startUpTimer_->setSingleShot(true);
  tmrResize_ = new QTimer(this);
  tmrResize_->setObjectName(QStringLiteral("tmrResize"));
  // Not single-shot, so while it runs tmrResizeTimer fires every 250 ms until it is stopped.
  tmrResize_->setInterval(250);

  // Children keep their design distances to the panel sides from here on.
  for (TMovablePanel* panel : {ui_->pnlSource, ui_->pnlDest, ui_->pnlMaskEditor, ui_->pnlMotionSensor})
    panel->captureAnchors();

  // Comes after the timers and menus exist, since it connects their signals; actionList1Update
  // then sets the first enabled states.
  connectHandlers();
  actionList1Update();
  // The start step runs whether or not the form is ever shown.
  startUpTimer_->start();
}

void TCorvinaForm::setupPanel(TMovablePanel* panel) {
  // Every panel can be moved and sized; formCreate may raise the minimum width per panel
  // afterwards.
  panel->setMovable(true);
  panel->setSizeable(true);
  panel->setBorderWidth(3);
  panel->setBorderColor(clSilver);
  panel->setBackgroundRole(QPalette::Window);
  panel->setMinimumSize(128, 148);
}

void TCorvinaForm::setCaptionStyle(bool active) {
  // Only the inactive look is used so far; an active one would mark the panel in use.
  const QColor start = clGray;
  const QColor end = active ? clNavy : clSilver;
  const QColor text = active ? QColor(Qt::white) : QColor(Qt::black);
  for (TGradientCaption* c : {ui_->SourceViewCaption, ui_->CompositionCaption, ui_->MaskEditorCaption})
    c->setColors(start, end, text);
  // The sensor caption always keeps the navy gradient with white text, whatever active is.
  ui_->SensorCaption->setColors(clGray, clNavy, Qt::white);
}

// width and height go to makeInitialMask; changed() then tells the view its bitmap was rewritten.
void TCorvinaForm::setupMaskEditor(int32_t width, int32_t height) {
  TImgView32* view = ui_->CrtMask;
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
  view->bitmap().changed();
}

// The mask takes the picture's size, and each pixel becomes its intensity g in all three channels:
// an intensity of 128 gives (128, 128, 128).
void TCorvinaForm::setMaskFromBitmap(const TBitmap32& picture) {
  TBitmap32& mask = ui_->CrtMask->bitmap();
  mask.setSize(picture.width(), picture.height());
  // The pixel count is multiplied in size_t so large pictures cannot overflow int.
  const size_t n = static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height());
  const TColor32* s = picture.bits();
  TColor32* d = mask.bits();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t g = static_cast<uint32_t>(intensity(s[i]));
    d[i] = color32(g, g, g);
  }
  mask.changed();
}

void TCorvinaForm::setupActions() {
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
  // The area-name box sits between the two separators, a widget of the toolbar rather than an
  // action.
  edtSelectionName_ = new TDropDownComboBox(bar);
  edtSelectionName_->setObjectName(QStringLiteral("edtSelectionName"));
  makePlainEditable(edtSelectionName_);
  edtSelectionName_->setMinimumWidth(120);
  edtSelectionName_->setToolTip(QStringLiteral("Area name"));
  bar->addWidget(edtSelectionName_);
  bar->addSeparator();
  bar->addAction(ui_->actMotion);
  // The button shows and triggers actRecOption and follows its enabled state, so it is disabled
  // with it below.
  ui_->btnRecOptions->setDefaultAction(ui_->actRecOption);

  // Commands that arrive with areas, the effect panel, the mask editor and
  // recording: present, not yet usable.
  for (QAction* a : {ui_->actRecording, ui_->actRecOption}) a->setEnabled(false);
  // Checkable, so the action carries an on/off state that starts off.
  ui_->actViewSelection->setCheckable(true);
  ui_->actViewSelection->setChecked(false);
  // The mask commands stay disabled here; actionList1Update never touches them.
  for (QAction* a : actionList2()) a->setEnabled(false);
  // The mask toolbar's six commands fit the panel in a slightly smaller font.
  QFont small = ui_->ToolBar1->font();
  // Scales the toolbar's point size, for example 10 pt to 8.5 pt.
  small.setPointSizeF(small.pointSizeF() * 0.85);
  ui_->ToolBar1->setFont(small);
  ui_->tbrSelection->setEnabled(false);
  ui_->pageImageControl->setEnabled(false);
  ui_->RECSwitch->setEnabled(false);
  ui_->btnCapFileName->setEnabled(false);
}

void TCorvinaForm::buildMenus() {
  // The same action objects sit in several menus, so an enabled state set once shows in every
  // menu.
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

  // Not attached to a view here; attachSelectionMenu hands it to area frames.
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

  // Each view shows its own menu; the selection menu belongs to area frames instead.
  ui_->SrcView->setPopupMenu(popSource_);
  ui_->DestView->setPopupMenu(popDest_);
  ui_->CrtMask->setPopupMenu(popMask_);
  // Menus show the actions as the update rule leaves them.
  for (QMenu* m : {popSource_, popDest_, popSelection_, popMask_})
    connect(m, &QMenu::aboutToShow, this, &TCorvinaForm::actionList1Update);
}

void TCorvinaForm::connectHandlers() {
  // Pickers react to the user's choices and typing, not to texts set by code.
  // A choice from the list shows the beginning of its text.
  connect(ui_->cbDevices, &QComboBox::activated, this, [this] {
    cbDevicesChange();
    ui_->cbDevices->lineEdit()->setCursorPosition(0);
    emit deviceChosen();
  });
  // textEdited fires only for typing, unlike textChanged, so texts set by code do not reach
  // cbDevicesChange.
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
  // The format list is refreshed through cbModesDropDown when its list is opened.
  connect(ui_->cbModes, &TDropDownComboBox::dropDown, this, &TCorvinaForm::cbModesDropDown);
  // The rate edit reacts to every change of its text, also one made by code.
  connect(ui_->cbFramerate, &QLineEdit::textChanged, this, &TCorvinaForm::cbFramerateChange);
  // Queued: the edit's own change (and a normalised text written back) comes first.
  connect(ui_->cbFramerate, &QLineEdit::textEdited, this, &TCorvinaForm::rateEdited, Qt::QueuedConnection);
  connect(ui_->cbFramerate, &QLineEdit::returnPressed, this, &TCorvinaForm::cbFramerateKeyPress);
  connect(ui_->cbResolution, &QComboBox::activated, this, &TCorvinaForm::cbResolutionChange);
  connect(ui_->btnSrcCfg, &QToolButton::clicked, this, &TCorvinaForm::btnSrcCfgClick);
  connect(ui_->btnModeCfg, &QToolButton::clicked, this, &TCorvinaForm::btnModeCfgClick);

  connect(ui_->actCameraSettings, &QAction::triggered, this, &TCorvinaForm::actCameraSettingsExecute);
  connect(ui_->actCaptureSettings, &QAction::triggered, this, &TCorvinaForm::actCaptureSettingsExecute);
  connect(ui_->actCompression, &QAction::triggered, this, &TCorvinaForm::actCompressionExecute);
  connect(ui_->actLoad, &QAction::triggered, this, &TCorvinaForm::actLoadExecute);
  connect(ui_->actClear, &QAction::triggered, this, &TCorvinaForm::actClearExecute);
  connect(ui_->actSrcScaleToFit, &QAction::triggered, this, &TCorvinaForm::actSrcScaleToFitExecute);
  connect(ui_->actDestScaleToFit, &QAction::triggered, this, &TCorvinaForm::actDestScaleToFitExecute);

  connect(startUpTimer_, &QTimer::timeout, this, &TCorvinaForm::startUpTimerTimer);
  connect(tmrResize_, &QTimer::timeout, this, &TCorvinaForm::tmrResizeTimer);
  // Double-clicking the composition view loads a picture. The mirror puts its
  // own handler in place: disconnect(DestView(), &TImgView32::DoubleClicked, form, nullptr).
  connect(ui_->DestView, &TImgView32::doubleClicked, this, &TCorvinaForm::actLoadExecute);
  connect(ui_->SrcView, &TImgView32::resized, this, &TCorvinaForm::srcViewResize);
  connect(ui_->DestView, &TImgView32::resized, this, &TCorvinaForm::destViewResize);
  connect(ui_->pnlDest, &TMovablePanel::resized, this, &TCorvinaForm::pnlDestResize);
  // Last, after createAreas has made the collection these handlers connect to.
  connectAreaHandlers();
}

// ---- actions ---------------------------------------------------------------------------------

void TCorvinaForm::actionList1Update() {
  // Cached in hasArea_, which hasArea returns without asking the collection again.
  hasArea_ = currentAreaExists();
  // These four act on the current area; Delete All below needs only at least one area.
  for (QAction* a : {ui_->actDeleteSelection, ui_->actClone, ui_->actReset, ui_->actMotion}) a->setEnabled(hasArea_);
  ui_->actDeleteAll->setEnabled(areaCount() >= 1);
}

// A placeholder command: it only shows the message.
void TCorvinaForm::actCompressionExecute() { showMessage(QStringLiteral("This functionality is not implemented yet.")); }

void TCorvinaForm::showMessage(const QString& text) { QMessageBox::information(this, QString(), text); }

QString TCorvinaForm::executeOpenDialog(TFileDialogState& dialog) {
  // The dialog opens in initialDir with the stored filter, and only an existing file can be
  // chosen.
  QFileDialog box(this, dialog.title, dialog.initialDir, dialog.filter);
  box.setFileMode(QFileDialog::ExistingFile);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  QString suffix = dialog.defaultExt;
  suffix.remove(QLatin1Char('*'));
  // Examples: "*.jpg" and ".jpg" both become "jpg"; "bmp" stays as it is.
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  box.setDefaultSuffix(suffix);
  if (!dialog.fileName.isEmpty()) box.selectFile(dialog.fileName);
  // An empty string means cancelled; dialog.fileName then keeps the earlier choice.
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  // Kept so the next opening preselects the same file.
  dialog.fileName = box.selectedFiles().first();
  return dialog.fileName;
}

// ---- showing, closing, the recording lock ----------------------------------------------------------

void TCorvinaForm::showEvent(QShowEvent* event) {
  // Restoring only on the first showing means a later hide and show does not read the stored
  // properties again.
  if (!restoredOnce_) {
    restoredOnce_ = true;
    restoreStoredProperties();
    showEarlierSaveFailure();
  }
  QMainWindow::showEvent(event);
  // formShow runs on every showing, after the base class has handled the event.
  formShow();
}

void TCorvinaForm::formShow() {
  // The appsink needs no video window, so there is none to zero-size.
  embedMotionSensor();
}

void TCorvinaForm::closeEvent(QCloseEvent* event) {
  // The close goes on even when the save throws: the failure is only logged and the event is still
  // accepted.
  try {
    saveStoredProperties();
  } catch (const std::exception& e) {
    qWarning("Corvina: the form's properties were not saved: %s", e.what());
  }
  event->accept();
  formClose();
}

void TCorvinaForm::formClose() {
  // Grabbing stops on close, before the window is gone, so the grab thread's steps no longer call
  // into the form.
  stopGrabbing();
  // The capture controller reads frames by polling; it has no push event to clear.
  QThread::msleep(50);
}

void TCorvinaForm::setRecordingLock(bool locked) {
  // Locking twice would otherwise store the fixed size as the unlocked limits, and unlocking could
  // never give the old range back.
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
    // Only the size limits come back; the window stays where it is, and moveEvent stops moving it
    // because the flag is now clear.
    setMinimumSize(unlockedMin_);
    setMaximumSize(unlockedMax_);
  }
}

void TCorvinaForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (recordingLock_ && pos() != lockedPos_) {
    // Moving back inside the move event would fight the window manager's own move.
    QTimer::singleShot(0, this, [this] {
      // Checked again because the lock may be released, or the window put back, before this queued
      // call runs.
      if (recordingLock_ && pos() != lockedPos_) move(lockedPos_);
    });
  }
}

// ---- the frame step ----------------------------------------------------------------------------------

void TCorvinaForm::beginFrameUpdate() {
  // Both views are held for the whole frame; endFrameUpdate releases them in reverse order.
  ui_->SrcView->beginUpdate();
  ui_->DestView->beginUpdate();
}

void TCorvinaForm::endFrameUpdate() {
  ui_->DestView->endUpdate();
  ui_->SrcView->endUpdate();
  // One repaint is scheduled per view after the frame's updates, rather than one for each change
  // during the frame.
  ui_->DestView->scheduleRepaint();
  ui_->SrcView->scheduleRepaint();
}

void TCorvinaForm::raiseFirstFrame(const TBitmap32& frame) {
  // With no handler set, the first frame raises nothing.
  if (onFirstFrame) onFirstFrame(frame);
}

// The source view's own bitmap, returned by reference so the frame step writes each frame straight
// into it.
TBitmap32& TCorvinaForm::sourcePicture() { return ui_->SrcView->bitmap(); }


// ---- timers ---------------------------------------------------------------------------------------

void TCorvinaForm::startUpTimerTimer() {
  // Stopped before startUp so the step cannot fire twice, whatever the timer's single-shot
  // setting.
  startUpTimer_->stop();
  startUp();
}
