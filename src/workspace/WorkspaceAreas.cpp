// Area editing: the window's area collection, drawing new areas on the
// source view, the frame events, the area-name box, clone and delete, the
// calibration panel's binding to the current area, and the motion overlay,
// drawn only while the sensor panel shows.
//
// The collection announces every pair that leaves it (AreaList::areaRemoved)
// while the pair still exists; areaRemoved drops all the window's references
// to it there, so Delete Area, Delete All Areas and a source opening leave
// nothing pointing at a freed area.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScreen>
#include <exception>
#include <utility>

#include "engine/Rounding.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "model/ScriptEngine.h"
#include "model/TransferArea.h"
#include "ui/AreaFrames.h"
#include "ui/CalibrationPanel.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "ui/SelectionFrame.h"
#include "workspace/CompositionPanel.h"
#include "workspace/MaskEditor.h"
#include "workspace/SensorPanel.h"
#include "workspace/SourcePanel.h"
#include "workspace/WorkspaceWindow.h"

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

void WorkspaceWindow::connectPipeline() {
  AreaList* areas = &pipeline_->areas();
  // By reference: later edits of the mask picture are the mask of later areas.
  areas->setDefaultMask(&maskView()->bitmap());
  // The views show the pipeline's pictures; the canvases know the views' sizes.
  pipeline_->source().followViewSize([view = sourceView()] { return Point{view->width(), view->height()}; });
  pipeline_->composition().followViewSize([view = compositionView()] { return Point{view->width(), view->height()}; });
  sourceView()->showImage(&pipeline_->source().picture());
  compositionView()->showImage(&pipeline_->composed());
  frames_ = std::make_unique<AreaFrames>(areas, sourceView(), compositionView());
  connect(frames_.get(), &AreaFrames::moving, this, &WorkspaceWindow::areaFrameMoving);
  connect(frames_.get(), &AreaFrames::sizing, this, &WorkspaceWindow::areaFrameSizing);
  connect(frames_.get(), &AreaFrames::clicked, this, &WorkspaceWindow::areaFrameClicked);
  connect(frames_.get(), &AreaFrames::doubleClicked, this, &WorkspaceWindow::areaFrameDoubleClicked);
  connect(areas, &AreaList::areaRemoved, this, &WorkspaceWindow::areaRemoved);
  connect(areas, &AreaList::areasCleared, this, &WorkspaceWindow::updateAreaActions);
  connect(pipeline_.get(), &FramePipeline::stepped, this, &WorkspaceWindow::showFrame);
  connect(pipeline_.get(), &FramePipeline::composedAgain, this, &WorkspaceWindow::showFrame);
  connect(pipeline_.get(), &FramePipeline::sourceSized, this, &WorkspaceWindow::showFrameInfo);
  // The kept areas come back before anyone else hears of the first frame.
  connect(pipeline_.get(), &FramePipeline::firstFrame, this, &WorkspaceWindow::rebuildKeptAreas);
  connect(pipeline_.get(), &FramePipeline::firstFrame, this, &WorkspaceWindow::firstFrame);
  connect(pipeline_.get(), &FramePipeline::pictureSizeChanged, this, &WorkspaceWindow::dropAreasForReopen);
  pipeline_->applyMask = [this] { applyMaskToArea(); };
}

void WorkspaceWindow::connectAreaEditing() {
  // Focus goes to the panels on a press, so the panels must take it.
  sourcePanel()->setFocusPolicy(Qt::ClickFocus);
  compositionPanel()->setFocusPolicy(Qt::ClickFocus);
  connect(sourceView(), &ImageView::mouseDown, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { sourceViewPressed(b, x, y); });
  connect(sourceView(), &ImageView::mouseMove, this,
          [this](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) { sourceViewMoved(x, y); });
  connect(sourceView(), &ImageView::mouseUp, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { sourceViewReleased(b, x, y); });
  connect(compositionView(), &ImageView::mouseDown, this, [this] {
    if (!embedded_) compositionPanel()->setFocus(Qt::MouseFocusReason);
  });
  connect(compositionView(), &ImageView::clicked, commands_.toggleSelections, &QAction::trigger);
  connect(commands_.toggleSelections, &QAction::triggered, this, &WorkspaceWindow::applySelectionVisibility);
  connect(commands_.cloneArea, &QAction::triggered, this, &WorkspaceWindow::cloneCurrentArea);
  connect(commands_.deleteArea, &QAction::triggered, this, &WorkspaceWindow::deleteSelectedArea);
  connect(commands_.deleteAllAreas, &QAction::triggered, this, &WorkspaceWindow::deleteAllAreas);
  connect(sensorPanel(), &SensorPanel::visibilityChanged, this, &WorkspaceWindow::showMotionOverlay);

  DropDownComboBox* box = sourcePanel()->areaNameBox();
  connect(box, &DropDownComboBox::dropDown, this, &WorkspaceWindow::fillAreaNameBox);
  connect(box, &QComboBox::activated, this, &WorkspaceWindow::areaNameChosen);
  // Enter and leaving the box both end the editing: either renames.
  connect(box->lineEdit(), &QLineEdit::editingFinished, this, &WorkspaceWindow::renameArea);
}

bool WorkspaceWindow::currentAreaExists() const { return currentArea_ != nullptr; }
int WorkspaceWindow::areaCount() const { return pipeline_ ? pipeline_->areas().count() : 0; }

void WorkspaceWindow::areaRemoved(TransferArea* area) {
  if (calibrationPanel_) calibrationPanel_->areaRemoved(area);
  if (currentArea_ == area) currentArea_ = nullptr;
  if (area->owns(currentSide_)) currentSide_ = nullptr;
  QComboBox* box = areaNameBox();
  if (area->owns(namedSide_)) {
    namedSide_ = nullptr;
    box->setEditText(QString());
  }
  // The list's items carry their areas: none may carry a freed one.
  for (int i = box->count() - 1; i >= 0; --i) {
    if (box->itemData(i, kAreaRole).value<quintptr>() == reinterpret_cast<quintptr>(area)) {
      const QString text = box->currentText();
      box->removeItem(i);
      box->setEditText(text);
    }
  }
  updateAreaActions();
}

void WorkspaceWindow::clearAllAreas() {
  pipeline_->areas().clearAll();
  updateAreaActions();
}

// ---- the calibration panel and the motion overlay ------------------------------------------------

CalibrationPanel* WorkspaceWindow::calibrationPanel() const { return calibrationPanel_.data(); }

void WorkspaceWindow::setCalibrationPanel(CalibrationPanel* panel) {
  if (calibrationPanel_ == panel) return;
  if (calibrationPanel_) calibrationPanel_->bindArea(nullptr);
  calibrationPanel_ = panel;
  if (calibrationPanel_ && currentArea_) calibrationPanel_->bindArea(currentArea_);
}

void WorkspaceWindow::embedCalibrationPanel() {
  CalibrationPanel* panel = calibrationPanel_;
  if (!panel || panel->parentWidget() == sensorPanel()) return;
  sensorPanel()->embed(panel);
  growToShowSensor();
}

void WorkspaceWindow::growToShowSensor() {
  // The calibration panel is taller than the sensor panel's design place.
  const QWidget* area = sensorPanel()->parentWidget();
  if (!area) return;
  const int missing = sensorPanel()->geometry().bottom() + 3 - area->height();
  if (missing <= 0) return;
  int target = height() + missing;
  if (const QScreen* screen = this->screen()) target = std::min(target, screen->availableGeometry().height());
  if (target > height()) resize(width(), target);
}

void WorkspaceWindow::attachCalibrationPanel(TransferArea* area) {
  if (!area || !area->source()) return;
  CalibrationPanel* panel = calibrationPanel_;
  CopyArea* source = area->source();
  // Set before the binding, so the calibration panel's switches show these
  // values. The overlay costs time on every frame: only while the sensor panel
  // shows. The mirror sets it itself right after, from its settings window.
  source->setDisplayMotion(embedded_ || sensorPanel()->isVisible());
  // Each frame is compared with the one before.
  source->setDetectionMode(1);
  source->setOptimizeLevel(2);
  if (panel) panel->bindArea(area);
  if (panel && source->scriptEngine()) source->scriptEngine()->setMidiOutput(panel->midiOutput());
  sensorPanel()->caption()->setCaption(source->name() + QStringLiteral(" - Motion Sensor"));
  if (panel && !panel->isVisible()) panel->show();
}

void WorkspaceWindow::showMotionOverlay(bool shown) {
  // The mirror shows the overlay where its own calibration panel is.
  if (embedded_) return;
  if (!shown) {
    for (const auto& area : pipeline_->areas().areas())
      if (area->source()) area->source()->setDisplayMotion(false);
  }
  CopyArea* source = currentArea_ ? currentArea_->source() : nullptr;
  if (!source) return;
  source->setDisplayMotion(shown);
  // The calibration panel's switch shows the overlay's state.
  if (calibrationPanel_ && calibrationPanel_->boundSource() == source)
    calibrationPanel_->showStatisticsBox()->setChecked(shown);
}

// ---- current area ----------------------------------------------------------------------------------

void WorkspaceWindow::attachSelectionMenu(CopyArea* side) {
  if (side) frames_->setPopupMenu(side, selectionMenu_);
}

void WorkspaceWindow::setCurrentArea(TransferArea* area) {
  if (currentArea_ && calibrationPanel_) calibrationPanel_->bindArea(nullptr);
  currentArea_ = area;
  if (area) {
    if (area->source()) {
      if (!embedded_) attachSelectionMenu(area->source());
      attachCalibrationPanel(area);
    }
    if (area->dest() && !embedded_) attachSelectionMenu(area->dest());
  }
  updateAreaActions();
}

void WorkspaceWindow::setCurrentSide(CopyArea* side) { currentSide_ = side; }

void WorkspaceWindow::selectArea(TransferArea* area) {
  if (!area) return;
  setCurrentArea(area);
  updateSourceScale();
  updateCompositionLayout();
  // The area may have gone meanwhile (a handler deleting it): then stop here.
  if (currentArea_ != area) return;
  setCurrentSide(area->dest());
  // The controls show the area the user now works on.
  showAreaEffects(currentSide_);
  showAreaName(currentSide_);
  // The rectangle of the last drag, not the area's.
  showRectStatus(dragFrame_->boundsRect());
}

TransferArea* WorkspaceWindow::createArea(const QString& name, const Rect& sourceRect, const Rect& destRect,
                                          const AreaState* restored) {
  TransferArea* area = pipeline_->areas().addArea(name, sourceRect, destRect);
  if (restored) restored->applyTo(*area);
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

void WorkspaceWindow::showAreaName(CopyArea* side) {
  if (!side) return;
  areaNameBox()->setEditText(side->name());
  namedSide_ = side;
}

void WorkspaceWindow::showSide(CopyArea* side) {
  if (!side) return;
  if (side->isSource()) {
    // Nothing before the pair's first transfer: the source has no party yet.
    showAreaName(side->transferParty());
  } else {
    showAreaEffects(side);
    showAreaName(side);
  }
}

void WorkspaceWindow::renameArea() {
  CopyArea* side = namedSide();
  if (!side) return;
  const QString text = areaNameBox()->currentText();
  side->setName(text);
  if (side->transferParty()) side->transferParty()->setName(text);
}

void WorkspaceWindow::fillAreaNameBox() {
  const std::vector<AreaName> names = pipeline_->areas().names();
  QComboBox* box = areaNameBox();
  const QString text = box->currentText();
  const QSignalBlocker block(box);
  box->clear();
  for (const AreaName& entry : names)
    box->addItem(entry.name, QVariant::fromValue(reinterpret_cast<quintptr>(entry.area)));
  box->setCurrentIndex(-1);
  box->setEditText(text);
}

void WorkspaceWindow::areaNameChosen(int index) {
  // Typing selects no item: nothing to look up.
  QComboBox* box = areaNameBox();
  if (index < 0 || index >= box->count()) return;
  const auto wanted = box->itemData(index, kAreaRole).value<quintptr>();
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

void WorkspaceWindow::sourceViewPressed(Qt::MouseButton button, int x, int y) {
  if (embedded_) return;
  sourcePanel()->setFocus(Qt::MouseFocusReason);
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

void WorkspaceWindow::sourceViewMoved(int x, int y) {
  if (embedded_ || !dragging_) return;
  dragBitmapRect_.right = nearest(x * sourceScaleX());
  dragBitmapRect_.bottom = nearest(y * sourceScaleY());
  dragViewRect_.right = x;
  dragViewRect_.bottom = y;
  // Left of or above the press point the frame is inverted.
  dragFrame_->setBoundsRect(dragViewRect_);
  showRectStatus(dragFrame_->boundsRect());
}

void WorkspaceWindow::sourceViewReleased(Qt::MouseButton button, int x, int y) {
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

  const double dw = compositionView()->width();
  const double dh = compositionView()->height();
  const double sw = sourceView()->width();
  const double sh = sourceView()->height();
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
  setCurrentSide(area->dest());
  showAreaEffects(currentSide_);
  showAreaName(currentSide_);
  showRectStatus(dragFrame_->boundsRect());
}

// ---- frame events ---------------------------------------------------------------------------------------

void WorkspaceWindow::areaFrameMoving(CopyArea* side) {
  if (SelectionFrame* frame = side ? frames_->frame(side) : nullptr) showRectStatus(frame->boundsRect());
}

void WorkspaceWindow::areaFrameSizing(CopyArea* side) {
  if (!side) return;
  setCurrentSide(side);
  showSide(side);
  if (SelectionFrame* frame = frames_->frame(side)) showRectStatus(frame->boundsRect());
}

void WorkspaceWindow::areaFrameClicked(CopyArea* side) {
  if (!side) return;
  setCurrentSide(side);
  setCurrentArea(side->transferArea());
  showSide(side);
  if (SelectionFrame* frame = frames_->frame(side)) showRectStatus(frame->boundsRect());
}

void WorkspaceWindow::areaFrameDoubleClicked(CopyArea* side) {
  // The click before it has made the side current already.
  loadAreaMask(side);
}

// ---- commands ---------------------------------------------------------------------------------------------

void WorkspaceWindow::cloneCurrentArea() {
  if (currentArea_) cloneArea(QStringLiteral("CLONE"), currentArea_);
}

void WorkspaceWindow::deleteSelectedArea() {
  if (currentSide_) pipeline_->areas().deleteArea(currentSide_);
  updateAreaActions();
}

bool WorkspaceWindow::askYesNo(const QString& text) {
  return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void WorkspaceWindow::deleteAllAreas() {
  if (askYesNo(QStringLiteral("Do you really want to delete all existing selections?"))) clearAllAreas();
}

void WorkspaceWindow::applySelectionVisibility() {
  // The action is checkable: triggering it has inverted its state already.
  const bool shown = commands_.toggleSelections->isChecked();
  frames_->showSelections(shown, shown);
}
