// Area editing: the form's area collection, drawing new areas on the source
// view, the frame events, the area-name box, clone and delete, and the
// calibration window's binding to the current area.
//
// The collection announces every pair that leaves it (OnAreaRemoved) while
// the pair still exists; AreaRemoved drops all the form's references to it
// there, so Delete Area, Delete All Areas and a source opening leave nothing
// pointing at a freed area.
#include <QScreen>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <exception>
#include <utility>

#include "model/ScriptEngine.h"
#include "ui/SelectionFrame.h"
#include "model/TransferArea.h"
#include "engine/Rounding.h"
#include "ui/CalibrationPanel.h"
#include "workspace/WorkspaceWindow.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "ui/AreaFrames.h"
#include "ui/DeviceDialogs.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "ui/MovablePanel.h"

Q_LOGGING_CATEGORY(lcAreas, "orvane.areas")

namespace {

// Where the name box keeps an item's area.
constexpr int kAreaRole = Qt::UserRole;

int32_t nearest(double v) { return static_cast<int32_t>(roundHalfEven(v)); }

// One line per new area on the log, for whoever watches the program from outside.
void logAreaCreated(const TransferArea* area, const Rect& s, const Rect& d) {
  qCInfo(lcAreas, "Area created: %s source (%d,%d)-(%d,%d) dest (%d,%d)-(%d,%d)",
         qUtf8Printable(area->name()), s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom);
}

}  // namespace

// ---- the collection --------------------------------------------------------------------------

void WorkspaceWindow::createAreas() {
  AreaList* areas = &pipeline_->areas();
  // By reference: later edits of the mask picture are the mask of later areas.
  areas->setDefaultMask(&crtMask()->bitmap());
  // The views show the pipeline's pictures; the canvases know the views' sizes.
  pipeline_->source().followViewSize([view = srcView()] { return Point{view->width(), view->height()}; });
  pipeline_->composition().followViewSize([view = destView()] { return Point{view->width(), view->height()}; });
  srcView()->showImage(&pipeline_->source().picture());
  destView()->showImage(&pipeline_->composed());
  frames_ = std::make_unique<AreaFrames>(areas, srcView(), destView());
  connect(frames_.get(), &AreaFrames::moving, this, &WorkspaceWindow::selectionMoving);
  connect(frames_.get(), &AreaFrames::sizing, this, &WorkspaceWindow::selectionSizing);
  connect(frames_.get(), &AreaFrames::clicked, this, &WorkspaceWindow::selectionClick);
  connect(frames_.get(), &AreaFrames::doubleClicked, this, &WorkspaceWindow::selectionDblClick);
  connect(areas, &AreaList::areaRemoved, this, &WorkspaceWindow::areaRemoved);
  connect(areas, &AreaList::areasCleared, this, &WorkspaceWindow::actionList1Update);
  connect(pipeline_.get(), &FramePipeline::stepped, this, &WorkspaceWindow::showFrame);
  connect(pipeline_.get(), &FramePipeline::composedAgain, this, &WorkspaceWindow::showFrame);
  connect(pipeline_.get(), &FramePipeline::sourceSized, this, &WorkspaceWindow::showFrameInfo);
  connect(pipeline_.get(), &FramePipeline::firstFrame, this, [this](const Image& frame) {
    if (onFirstFrame) onFirstFrame(frame);
  });
  pipeline_->applyMask = [this] { applyMaskToArea(); };
}

void WorkspaceWindow::connectAreaHandlers() {
  // Focus goes to the panels on a press, so the panels must take it.
  pnlSource()->setFocusPolicy(Qt::ClickFocus);
  pnlDest()->setFocusPolicy(Qt::ClickFocus);
  connect(srcView(), &ImageView::mouseDown, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { srcViewMouseDown(b, x, y); });
  connect(srcView(), &ImageView::mouseMove, this,
          [this](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) { srcViewMouseMove(x, y); });
  connect(srcView(), &ImageView::mouseUp, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { srcViewMouseUp(b, x, y); });
  connect(destView(), &ImageView::mouseDown, this, [this] {
    if (!embedded_) pnlDest()->setFocus(Qt::MouseFocusReason);
  });
  QAction* viewSelection = action(QStringLiteral("actViewSelection"));
  connect(destView(), &ImageView::clicked, viewSelection, &QAction::trigger);
  connect(viewSelection, &QAction::triggered, this, &WorkspaceWindow::actViewSelectionExecute);
  connect(action(QStringLiteral("actClone")), &QAction::triggered, this, &WorkspaceWindow::actCloneExecute);
  connect(action(QStringLiteral("actDeleteSelection")), &QAction::triggered, this,
          &WorkspaceWindow::actDeleteSelectionExecute);
  connect(action(QStringLiteral("actDeleteAll")), &QAction::triggered, this, &WorkspaceWindow::actDeleteAllExecute);

  auto* box = static_cast<DropDownComboBox*>(edtSelectionName_);
  connect(box, &DropDownComboBox::dropDown, this, &WorkspaceWindow::edtSelectionNameDropDown);
  connect(box, &QComboBox::activated, this, &WorkspaceWindow::edtSelectionNameChange);
  // Enter and leaving the box both end the editing: either renames.
  connect(box->lineEdit(), &QLineEdit::editingFinished, this, &WorkspaceWindow::renameArea);
}

bool WorkspaceWindow::currentAreaExists() const { return currentArea_ != nullptr; }
int WorkspaceWindow::areaCount() const { return pipeline_ ? pipeline_->areas().count() : 0; }

void WorkspaceWindow::areaRemoved(TransferArea* area) {
  if (wizard_) wizard_->areaRemoved(area);
  if (currentArea_ == area) currentArea_ = nullptr;
  if (area->owns(currentCopyArea_)) currentCopyArea_ = nullptr;
  if (area->owns(nameTag_)) {
    nameTag_ = nullptr;
    edtSelectionName_->setEditText(QString());
  }
  // The list's items carry their areas: none may carry a freed one.
  for (int i = edtSelectionName_->count() - 1; i >= 0; --i) {
    if (edtSelectionName_->itemData(i, kAreaRole).value<quintptr>() == reinterpret_cast<quintptr>(area)) {
      const QString text = edtSelectionName_->currentText();
      edtSelectionName_->removeItem(i);
      edtSelectionName_->setEditText(text);
    }
  }
  actionList1Update();
}

void WorkspaceWindow::clearAllAreas() {
  pipeline_->areas().clearAll();
  actionList1Update();
}

void WorkspaceWindow::applyMaskToArea() {
  if (!currentCopyArea_) return;
  currentCopyArea_->setMask(maskPicture());
  currentCopyArea_->refreshScaledMask();
}

// ---- the calibration window ------------------------------------------------------------------------

CalibrationPanel* WorkspaceWindow::motionWizard() const { return wizard_.data(); }

void WorkspaceWindow::setMotionWizard(CalibrationPanel* wizard) {
  if (wizard_ == wizard) return;
  if (wizard_) wizard_->bindArea(nullptr);
  wizard_ = wizard;
  if (wizard_ && currentArea_) wizard_->bindArea(currentArea_);
}

void WorkspaceWindow::embedMotionSensor() {
  CalibrationPanel* wizard = wizard_;
  if (!wizard) return;
  MovablePanel* panel = pnlMotionSensor();
  if (wizard->parentWidget() == panel) return;
  const int captionHeight = sensorCaption()->height();
  const QSize size = wizard->size();
  panel->resize(size.width(), size.height() + captionHeight);
  // The sensor is taller than its panel's design place: let the window grow so
  // the whole sensor shows, as far as the screen allows.
  if (QWidget* area = panel->parentWidget()) {
    const int missing = panel->geometry().bottom() + 3 - area->height();
    if (missing > 0) {
      int target = height() + missing;
      if (const QScreen* screen = this->screen()) target = std::min(target, screen->availableGeometry().height());
      if (target > height()) resize(width(), target);
    }
  }
  // No border: a plain child filling the panel below its title.
  wizard->setParent(panel, Qt::Widget);
  wizard->setProperty("anchors", QStringLiteral("left,top,right,bottom"));
  const QRect client = panel->contentsRect();
  const int top = sensorCaption()->geometry().bottom() + 1;
  wizard->setGeometry(client.left(), top, client.width(), std::max(0, client.bottom() + 1 - top));
  panel->captureAnchors();
  wizard->show();
}

void WorkspaceWindow::attachMotionSensor(TransferArea* area) {
  if (!area || !area->source()) return;
  CalibrationPanel* wizard = wizard_;
  CopyArea* source = area->source();
  // Set before the binding, so the window's switches show these values.
  source->setDisplayMotion(true);
  // Each frame is compared with the one before.
  source->setDetectionMode(1);
  source->setOptimizeLevel(2);
  if (wizard) wizard->bindArea(area);
  if (wizard && source->scriptEngine()) source->scriptEngine()->setMidiOutput(wizard->midiOutput());
  sensorCaption()->setCaption(source->name() + QStringLiteral(" - Motion Sensor"));
  if (wizard && !wizard->isVisible()) wizard->show();
}

// ---- current area ----------------------------------------------------------------------------------

void WorkspaceWindow::attachSelectionMenu(CopyArea* side) {
  if (side) frames_->setPopupMenu(side, popSelection_);
}

void WorkspaceWindow::setCurrentArea(TransferArea* area) {
  if (currentArea_ && wizard_) wizard_->bindArea(nullptr);
  currentArea_ = area;
  if (area) {
    if (area->source()) {
      if (!embedded_) attachSelectionMenu(area->source());
      attachMotionSensor(area);
    }
    if (area->dest() && !embedded_) attachSelectionMenu(area->dest());
  }
  actionList1Update();
}

void WorkspaceWindow::setCurrentCopyArea(CopyArea* area) { currentCopyArea_ = area; }

void WorkspaceWindow::selectArea(TransferArea* area) {
  if (!area) return;
  setCurrentArea(area);
  updateSourceScale();
  updateCompositionLayout();
  // The area may have gone meanwhile (a handler deleting it): then stop here.
  if (currentArea_ != area) return;
  setCurrentCopyArea(area->dest());
  showAreaName(currentCopyArea_);
  // The rectangle of the last drag, not the area's.
  showRectStatus(dragFrame_->boundsRect());
}

TransferArea* WorkspaceWindow::createArea(const QString& name, const Rect& sourceRect, const Rect& destRect) {
  TransferArea* area = pipeline_->areas().addArea(name, sourceRect, destRect);
  logAreaCreated(area, sourceRect, destRect);
  selectArea(area);
  return area;
}

void WorkspaceWindow::cloneArea(const QString& name, TransferArea* area) {
  if (!area) return;
  TransferArea* clone = pipeline_->areas().addArea(name, area->source()->frameBounds(), area->dest()->frameBounds());
  // Colour, tone, angle, alpha and blend only: flips and masks stay as any new area has them.
  clone->dest()->copyEffectsFrom(area->dest());
  selectArea(clone);
}

// ---- the name box and the status text --------------------------------------------------------------

void WorkspaceWindow::showAreaName(CopyArea* area) {
  if (!area) return;
  edtSelectionName_->setEditText(area->name());
  nameTag_ = area;
}

void WorkspaceWindow::showCopyArea(CopyArea* area) {
  if (!area) return;
  if (area->isSource()) {
    // Nothing before the pair's first transfer: the source has no party yet.
    showAreaName(area->transferParty());
  } else {
    // The effect controls would show the destination's values here; the effect
    // panel's handlers do not exist yet.
    showAreaName(area);
  }
}

void WorkspaceWindow::renameArea() {
  CopyArea* area = namedCopyArea();
  if (!area) return;
  const QString text = edtSelectionName_->currentText();
  area->setName(text);
  if (area->transferParty()) area->transferParty()->setName(text);
}

void WorkspaceWindow::edtSelectionNameDropDown() {
  const std::vector<AreaName> names = pipeline_->areas().names();
  const QString text = edtSelectionName_->currentText();
  const QSignalBlocker block(edtSelectionName_);
  edtSelectionName_->clear();
  for (const AreaName& entry : names)
    edtSelectionName_->addItem(entry.name, QVariant::fromValue(reinterpret_cast<quintptr>(entry.area)));
  edtSelectionName_->setCurrentIndex(-1);
  edtSelectionName_->setEditText(text);
}

void WorkspaceWindow::edtSelectionNameChange(int index) {
  // Typing selects no item: nothing to look up.
  if (index < 0 || index >= edtSelectionName_->count()) return;
  const auto wanted = edtSelectionName_->itemData(index, kAreaRole).value<quintptr>();
  // Only an area still in the collection; the list may be older than a deletion.
  for (const auto& area : pipeline_->areas().areas()) {
    if (reinterpret_cast<quintptr>(area.get()) == wanted) {
      selectArea(area.get());
      return;
    }
  }
}

QString WorkspaceWindow::rectStatusText(const Rect& r) {
  return QString::asprintf("(%d-%d) - (%dx%d)", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void WorkspaceWindow::showRectStatus(const Rect& r) { setStatusText(rectStatusText(r)); }

// ---- drawing a new area on the source view -------------------------------------------------------------

void WorkspaceWindow::srcViewMouseDown(Qt::MouseButton button, int x, int y) {
  if (embedded_) return;
  pnlSource()->setFocus(Qt::MouseFocusReason);
  // A press of another button ends a drag.
  dragging_ = button == Qt::LeftButton;
  if (button == Qt::LeftButton) {
    const int32_t bx = nearest(x * sourceScaleX());
    const int32_t by = nearest(y * sourceScaleY());
    dragBitmapRect_ = Rect{bx, by, bx, by};
    dragViewRect_ = Rect{x, y, x, y};
    dragFrame_->setBoundsRect(dragViewRect_);
    dragFrame_->setVisible(true);
    dragFrame_->raise();
  }
  showRectStatus(dragFrame_->boundsRect());
}

void WorkspaceWindow::srcViewMouseMove(int x, int y) {
  if (embedded_ || !dragging_) return;
  dragBitmapRect_.right = nearest(x * sourceScaleX());
  dragBitmapRect_.bottom = nearest(y * sourceScaleY());
  dragViewRect_.right = x;
  dragViewRect_.bottom = y;
  // Left of or above the press point the frame is inverted.
  dragFrame_->setBoundsRect(dragViewRect_);
  showRectStatus(dragFrame_->boundsRect());
}

void WorkspaceWindow::srcViewMouseUp(Qt::MouseButton button, int x, int y) {
  if (embedded_ || button != Qt::LeftButton) return;
  dragging_ = false;
  if (dragViewRect_.right < dragViewRect_.left) std::swap(dragViewRect_.left, dragViewRect_.right);
  if (dragViewRect_.bottom < dragViewRect_.top) std::swap(dragViewRect_.top, dragViewRect_.bottom);
  dragBitmapRect_.right = nearest(x * sourceScaleX());
  dragBitmapRect_.bottom = nearest(y * sourceScaleY());
  dragViewRect_.right = x;
  dragViewRect_.bottom = y;
  dragFrame_->setBoundsRect(dragViewRect_);
  // Less than 2 x 2 picture pixels (an upward or leftward drag included): no area.
  if (dragBitmapRect_.right - dragBitmapRect_.left < 2 || dragBitmapRect_.bottom - dragBitmapRect_.top < 2) return;

  const double dw = destView()->width();
  const double dh = destView()->height();
  const double sw = srcView()->width();
  const double sh = srcView()->height();
  if (sw <= 0 || sh <= 0) return;
  const Rect& v = dragViewRect_;
  dragDestRect_ = Rect{nearest(dw * v.left / sw), nearest(dh * v.top / sh), nearest(dw * v.right / sw),
                        nearest(dh * v.bottom / sh)};

  TransferArea* area = nullptr;
  try {
    area = pipeline_->areas().addArea(QStringLiteral("AREA"), dragViewRect_, dragDestRect_);
  } catch (const std::exception& e) {
    // A view without a client area refuses areas; the drag is then only a drag.
    qCWarning(lcAreas, "No area made: %s", e.what());
    return;
  }
  logAreaCreated(area, dragViewRect_, dragDestRect_);
  setCurrentArea(area);
  updateSourceScale();
  updateCompositionLayout();
  dragFrame_->setVisible(false);
  if (currentArea_ != area) return;
  setCurrentCopyArea(area->dest());
  showAreaName(currentCopyArea_);
  showRectStatus(dragFrame_->boundsRect());
}

// ---- frame events ---------------------------------------------------------------------------------------

void WorkspaceWindow::selectionMoving(CopyArea* sender) {
  if (SelectionFrame* frame = sender ? frames_->frame(sender) : nullptr) showRectStatus(frame->boundsRect());
}

void WorkspaceWindow::selectionSizing(CopyArea* sender) {
  if (!sender) return;
  setCurrentCopyArea(sender);
  showCopyArea(sender);
  if (SelectionFrame* frame = frames_->frame(sender)) showRectStatus(frame->boundsRect());
}

void WorkspaceWindow::selectionClick(CopyArea* sender) {
  if (!sender) return;
  setCurrentCopyArea(sender);
  setCurrentArea(sender->transferArea());
  showCopyArea(sender);
  if (SelectionFrame* frame = frames_->frame(sender)) showRectStatus(frame->boundsRect());
}

void WorkspaceWindow::selectionDblClick(CopyArea* /*sender*/) {
  // The mask editor would show the side's mask here; its tools do not exist yet.
}

// ---- commands ---------------------------------------------------------------------------------------------

void WorkspaceWindow::actCloneExecute() {
  if (currentArea_) cloneArea(QStringLiteral("CLONE"), currentArea_);
}

void WorkspaceWindow::actDeleteSelectionExecute() {
  if (currentCopyArea_) pipeline_->areas().deleteArea(currentCopyArea_);
  actionList1Update();
}

bool WorkspaceWindow::askYesNo(const QString& text) {
  return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void WorkspaceWindow::actDeleteAllExecute() {
  if (askYesNo(QStringLiteral("Do you really want to delete all existing selections?"))) clearAllAreas();
}

void WorkspaceWindow::actViewSelectionExecute() {
  // The action is checkable: triggering it has inverted its state already.
  const bool shown = action(QStringLiteral("actViewSelection"))->isChecked();
  frames_->showSelections(shown, shown);
}
