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

#include "actions/actionEngineImpl.h"
#include "areas/MovableShapeImpl.h"
#include "areas/TransferAreasImpl.h"
#include "engine/Rounding.h"
#include "motion/frmAreaMotionWizardImpl.h"
#include "workspace/CorvinaMainFormImplV3.h"
#include "workspace/DropDownComboBox.h"
#include "workspace/ImageView.h"
#include "workspace/MovablePanel.h"

Q_LOGGING_CATEGORY(lcAreas, "orvane.areas")

namespace {

// Where the name box keeps an item's area.
constexpr int kAreaRole = Qt::UserRole;

int32_t nearest(double v) { return static_cast<int32_t>(roundHalfEven(v)); }

// One line per new area on the log, for whoever watches the program from outside.
void logAreaCreated(const TTransferArea* area, const TRect& s, const TRect& d) {
  qCInfo(lcAreas, "Area created: %s source (%d,%d)-(%d,%d) dest (%d,%d)-(%d,%d)",
         qUtf8Printable(area->resourceName()), s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom);
}

}  // namespace

// ---- the collection --------------------------------------------------------------------------

void TCorvinaForm::createAreas() {
  areas_ = std::make_unique<TTransferAreas>(srcView(), destView());
  // By reference: later edits of the mask picture are the mask of later areas.
  areas_->setDefaultMask(&crtMask()->bitmap());
  areas_->onSelectionMoving = [this](TCopyArea* sender) { selectionMoving(sender); };
  areas_->onSelectionSizing = [this](TCopyArea* sender) { selectionSizing(sender); };
  areas_->onSelectionClick = [this](TCopyArea* sender) { selectionClick(sender); };
  areas_->onSelectionDblClick = [this](TCopyArea* sender) { selectionDblClick(sender); };
  areas_->onAreaRemoved = [this](TTransferArea* area) { areaRemoved(area); };
  areas_->onAreasCleared = [this] { actionList1Update(); };
}

void TCorvinaForm::connectAreaHandlers() {
  // Focus goes to the panels on a press, so the panels must take it.
  pnlSource()->setFocusPolicy(Qt::ClickFocus);
  pnlDest()->setFocusPolicy(Qt::ClickFocus);
  connect(srcView(), &TImgView32::mouseDown, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { srcViewMouseDown(b, x, y); });
  connect(srcView(), &TImgView32::mouseMove, this,
          [this](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) { srcViewMouseMove(x, y); });
  connect(srcView(), &TImgView32::mouseUp, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { srcViewMouseUp(b, x, y); });
  connect(destView(), &TImgView32::mouseDown, this, [this] {
    if (!embedded_) pnlDest()->setFocus(Qt::MouseFocusReason);
  });
  QAction* viewSelection = action(QStringLiteral("actViewSelection"));
  connect(destView(), &TImgView32::clicked, viewSelection, &QAction::trigger);
  connect(viewSelection, &QAction::triggered, this, &TCorvinaForm::actViewSelectionExecute);
  connect(action(QStringLiteral("actClone")), &QAction::triggered, this, &TCorvinaForm::actCloneExecute);
  connect(action(QStringLiteral("actDeleteSelection")), &QAction::triggered, this,
          &TCorvinaForm::actDeleteSelectionExecute);
  connect(action(QStringLiteral("actDeleteAll")), &QAction::triggered, this, &TCorvinaForm::actDeleteAllExecute);

  auto* box = static_cast<TDropDownComboBox*>(edtSelectionName_);
  connect(box, &TDropDownComboBox::dropDown, this, &TCorvinaForm::edtSelectionNameDropDown);
  connect(box, &QComboBox::activated, this, &TCorvinaForm::edtSelectionNameChange);
  // Enter and leaving the box both end the editing: either renames.
  connect(box->lineEdit(), &QLineEdit::editingFinished, this, &TCorvinaForm::renameArea);
}

bool TCorvinaForm::currentAreaExists() const { return currentArea_ != nullptr; }
int TCorvinaForm::areaCount() const { return areas_ ? areas_->count() : 0; }

void TCorvinaForm::areaRemoved(TTransferArea* area) {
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

void TCorvinaForm::clearAllAreas() {
  if (areas_) areas_->clearAll();
  actionList1Update();
}

void TCorvinaForm::rescaleSources(double scaleX, double scaleY) {
  if (areas_) areas_->rescaleSources(scaleX, scaleY);
}

void TCorvinaForm::rescaleDests(double scaleX, double scaleY) {
  if (areas_) areas_->rescaleDests(scaleX, scaleY);
}

void TCorvinaForm::transferAll() {
  if (areas_) areas_->transferAll();
}

void TCorvinaForm::applyMaskToArea() {
  if (!currentCopyArea_) return;
  currentCopyArea_->setAlphaBitmap(maskPicture());
  currentCopyArea_->refreshRescaledAlpha();
}

// ---- the calibration window ------------------------------------------------------------------------

TfrmAreaMotionWizard* TCorvinaForm::motionWizard() const { return wizard_.data(); }

void TCorvinaForm::setMotionWizard(TfrmAreaMotionWizard* wizard) {
  if (wizard_ == wizard) return;
  if (wizard_) wizard_->bindArea(nullptr);
  wizard_ = wizard;
  if (wizard_ && currentArea_) wizard_->bindArea(currentArea_);
}

void TCorvinaForm::embedMotionSensor() {
  TfrmAreaMotionWizard* wizard = wizard_;
  if (!wizard) return;
  TMovablePanel* panel = pnlMotionSensor();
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

void TCorvinaForm::attachMotionSensor(TTransferArea* area) {
  if (!area || !area->source()) return;
  TfrmAreaMotionWizard* wizard = wizard_;
  TSourceCopyArea* source = area->source();
  // Set before the binding, so the window's switches show these values.
  source->setDisplayMotion(true);
  // Each frame is compared with the one before.
  source->setDetectionMode(1);
  source->setOptimizeLevel(2);
  if (wizard) wizard->bindArea(area);
  if (wizard && source->motionAction()) source->motionAction()->setMidiOutput(wizard->mo());
  sensorCaption()->setCaption(source->resourceName() + QStringLiteral(" - Motion Sensor"));
  if (wizard && !wizard->isVisible()) wizard->show();
}

// ---- current area ----------------------------------------------------------------------------------

void TCorvinaForm::attachSelectionMenu(TCopyArea* side) {
  if (side && side->selection()) side->selection()->setPopUpMenu(popSelection_);
}

void TCorvinaForm::setCurrentArea(TTransferArea* area) {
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

void TCorvinaForm::setCurrentCopyArea(TCopyArea* area) { currentCopyArea_ = area; }

void TCorvinaForm::selectArea(TTransferArea* area) {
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

TTransferArea* TCorvinaForm::createArea(const QString& name, const TRect& sourceRect, const TRect& destRect) {
  TTransferArea* area = areas_->addArea(name, sourceRect, destRect);
  logAreaCreated(area, sourceRect, destRect);
  selectArea(area);
  return area;
}

void TCorvinaForm::cloneArea(const QString& name, TTransferArea* area) {
  if (!area) return;
  TTransferArea* clone = areas_->addArea(name, area->source()->frameBounds(), area->dest()->frameBounds());
  // Colour, tone, angle, alpha and blend only: flips and masks stay as any new area has them.
  clone->dest()->copyEffectsFrom(area->dest());
  selectArea(clone);
}

// ---- the name box and the status text --------------------------------------------------------------

void TCorvinaForm::showAreaName(TCopyArea* area) {
  if (!area) return;
  edtSelectionName_->setEditText(area->resourceName());
  nameTag_ = area;
}

void TCorvinaForm::showCopyArea(TCopyArea* area) {
  if (!area) return;
  if (dynamic_cast<TSourceCopyArea*>(area)) {
    // Nothing before the pair's first transfer: the source has no party yet.
    showAreaName(area->transferParty());
  } else if (dynamic_cast<TDestCopyArea*>(area)) {
    // The effect controls would show the destination's values here; the effect
    // panel's handlers do not exist yet.
    showAreaName(area);
  }
}

void TCorvinaForm::renameArea() {
  TCopyArea* area = namedCopyArea();
  if (!area) return;
  const QString text = edtSelectionName_->currentText();
  area->setResourceName(text);
  if (area->transferParty()) area->transferParty()->setResourceName(text);
}

void TCorvinaForm::edtSelectionNameDropDown() {
  std::vector<TAreaName> names;
  areas_->listNames(&names);
  const QString text = edtSelectionName_->currentText();
  const QSignalBlocker block(edtSelectionName_);
  edtSelectionName_->clear();
  for (const TAreaName& entry : names)
    edtSelectionName_->addItem(entry.name, QVariant::fromValue(reinterpret_cast<quintptr>(entry.area)));
  edtSelectionName_->setCurrentIndex(-1);
  edtSelectionName_->setEditText(text);
}

void TCorvinaForm::edtSelectionNameChange(int index) {
  // Typing selects no item: nothing to look up.
  if (index < 0 || index >= edtSelectionName_->count()) return;
  const auto wanted = edtSelectionName_->itemData(index, kAreaRole).value<quintptr>();
  // Only an area still in the collection; the list may be older than a deletion.
  for (const auto& area : areas_->transferAreasList()) {
    if (reinterpret_cast<quintptr>(area.get()) == wanted) {
      selectArea(area.get());
      return;
    }
  }
}

QString TCorvinaForm::rectStatusText(const TRect& r) {
  return QString::asprintf("(%d-%d) - (%dx%d)", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TCorvinaForm::showRectStatus(const TRect& r) { setStatusText(rectStatusText(r)); }

// ---- drawing a new area on the source view -------------------------------------------------------------

void TCorvinaForm::srcViewMouseDown(Qt::MouseButton button, int x, int y) {
  if (embedded_) return;
  pnlSource()->setFocus(Qt::MouseFocusReason);
  // A press of another button ends a drag.
  dragging_ = button == Qt::LeftButton;
  if (button == Qt::LeftButton) {
    const int32_t bx = nearest(x * sourceScaleX_);
    const int32_t by = nearest(y * sourceScaleY_);
    dragBitmapRect_ = TRect{bx, by, bx, by};
    dragViewRect_ = TRect{x, y, x, y};
    dragFrame_->setBoundsRect(dragViewRect_);
    dragFrame_->setVisibleFlag(true);
    dragFrame_->raise();
  }
  showRectStatus(dragFrame_->boundsRect());
}

void TCorvinaForm::srcViewMouseMove(int x, int y) {
  if (embedded_ || !dragging_) return;
  dragBitmapRect_.right = nearest(x * sourceScaleX_);
  dragBitmapRect_.bottom = nearest(y * sourceScaleY_);
  dragViewRect_.right = x;
  dragViewRect_.bottom = y;
  // Left of or above the press point the frame is inverted.
  dragFrame_->setBoundsRect(dragViewRect_);
  showRectStatus(dragFrame_->boundsRect());
}

void TCorvinaForm::srcViewMouseUp(Qt::MouseButton button, int x, int y) {
  if (embedded_ || button != Qt::LeftButton) return;
  dragging_ = false;
  if (dragViewRect_.right < dragViewRect_.left) std::swap(dragViewRect_.left, dragViewRect_.right);
  if (dragViewRect_.bottom < dragViewRect_.top) std::swap(dragViewRect_.top, dragViewRect_.bottom);
  dragBitmapRect_.right = nearest(x * sourceScaleX_);
  dragBitmapRect_.bottom = nearest(y * sourceScaleY_);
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
  const TRect& v = dragViewRect_;
  dragDestRect_ = TRect{nearest(dw * v.left / sw), nearest(dh * v.top / sh), nearest(dw * v.right / sw),
                        nearest(dh * v.bottom / sh)};

  TTransferArea* area = nullptr;
  try {
    area = areas_->addArea(QStringLiteral("AREA"), dragViewRect_, dragDestRect_);
  } catch (const std::exception& e) {
    // A view without a client area refuses areas; the drag is then only a drag.
    qCWarning(lcAreas, "No area made: %s", e.what());
    return;
  }
  logAreaCreated(area, dragViewRect_, dragDestRect_);
  setCurrentArea(area);
  updateSourceScale();
  updateCompositionLayout();
  dragFrame_->setVisibleFlag(false);
  if (currentArea_ != area) return;
  setCurrentCopyArea(area->dest());
  showAreaName(currentCopyArea_);
  showRectStatus(dragFrame_->boundsRect());
}

// ---- frame events ---------------------------------------------------------------------------------------

void TCorvinaForm::selectionMoving(TCopyArea* sender) {
  if (sender && sender->selection()) showRectStatus(sender->selection()->boundsRect());
}

void TCorvinaForm::selectionSizing(TCopyArea* sender) {
  if (!sender) return;
  setCurrentCopyArea(sender);
  showCopyArea(sender);
  if (sender->selection()) showRectStatus(sender->selection()->boundsRect());
}

void TCorvinaForm::selectionClick(TCopyArea* sender) {
  if (!sender) return;
  setCurrentCopyArea(sender);
  setCurrentArea(sender->transferArea());
  showCopyArea(sender);
  if (sender->selection()) showRectStatus(sender->selection()->boundsRect());
}

void TCorvinaForm::selectionDblClick(TCopyArea* /*sender*/) {
  // The mask editor would show the side's mask here; its tools do not exist yet.
}

// ---- commands ---------------------------------------------------------------------------------------------

void TCorvinaForm::actCloneExecute() {
  if (currentArea_) cloneArea(QStringLiteral("CLONE"), currentArea_);
}

void TCorvinaForm::actDeleteSelectionExecute() {
  if (currentCopyArea_) areas_->deleteArea(currentCopyArea_);
  actionList1Update();
}

bool TCorvinaForm::askYesNo(const QString& text) {
  return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void TCorvinaForm::actDeleteAllExecute() {
  if (askYesNo(QStringLiteral("Do you really want to delete all existing selections?"))) clearAllAreas();
}

void TCorvinaForm::actViewSelectionExecute() {
  // The action is checkable: triggering it has inverted its state already.
  const bool shown = action(QStringLiteral("actViewSelection"))->isChecked();
  areas_->showSelections(shown, shown);
}
