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

int32_t Nearest(double v) { return static_cast<int32_t>(RoundHalfEven(v)); }

// One line per new area on the log, for whoever watches the program from outside.
void LogAreaCreated(const TTransferArea* area, const TRect& s, const TRect& d) {
  qCInfo(lcAreas, "Area created: %s source (%d,%d)-(%d,%d) dest (%d,%d)-(%d,%d)",
         qUtf8Printable(area->ResourceName()), s.Left, s.Top, s.Right, s.Bottom, d.Left, d.Top, d.Right, d.Bottom);
}

}  // namespace

// ---- the collection --------------------------------------------------------------------------

void TCorvinaForm::CreateAreas() {
  areas_ = std::make_unique<TTransferAreas>(SrcView(), DestView());
  // By reference: later edits of the mask picture are the mask of later areas.
  areas_->SetDefaultMask(&CrtMask()->Bitmap());
  areas_->OnSelectionMoving = [this](TCopyArea* sender) { SelectionMoving(sender); };
  areas_->OnSelectionSizing = [this](TCopyArea* sender) { SelectionSizing(sender); };
  areas_->OnSelectionClick = [this](TCopyArea* sender) { SelectionClick(sender); };
  areas_->OnSelectionDblClick = [this](TCopyArea* sender) { SelectionDblClick(sender); };
  areas_->OnAreaRemoved = [this](TTransferArea* area) { AreaRemoved(area); };
  areas_->OnAreasCleared = [this] { ActionList1Update(); };
}

void TCorvinaForm::ConnectAreaHandlers() {
  // Focus goes to the panels on a press, so the panels must take it.
  pnlSource()->setFocusPolicy(Qt::ClickFocus);
  pnlDest()->setFocusPolicy(Qt::ClickFocus);
  connect(SrcView(), &TImgView32::MouseDown, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { SrcViewMouseDown(b, x, y); });
  connect(SrcView(), &TImgView32::MouseMove, this,
          [this](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) { SrcViewMouseMove(x, y); });
  connect(SrcView(), &TImgView32::MouseUp, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { SrcViewMouseUp(b, x, y); });
  connect(DestView(), &TImgView32::MouseDown, this, [this] {
    if (!embedded_) pnlDest()->setFocus(Qt::MouseFocusReason);
  });
  QAction* viewSelection = Action(QStringLiteral("actViewSelection"));
  connect(DestView(), &TImgView32::Clicked, viewSelection, &QAction::trigger);
  connect(viewSelection, &QAction::triggered, this, &TCorvinaForm::actViewSelectionExecute);
  connect(Action(QStringLiteral("actClone")), &QAction::triggered, this, &TCorvinaForm::actCloneExecute);
  connect(Action(QStringLiteral("actDeleteSelection")), &QAction::triggered, this,
          &TCorvinaForm::actDeleteSelectionExecute);
  connect(Action(QStringLiteral("actDeleteAll")), &QAction::triggered, this, &TCorvinaForm::actDeleteAllExecute);

  auto* box = static_cast<TDropDownComboBox*>(edtSelectionName_);
  connect(box, &TDropDownComboBox::DropDown, this, &TCorvinaForm::edtSelectionNameDropDown);
  connect(box, &QComboBox::activated, this, &TCorvinaForm::edtSelectionNameChange);
  // Enter and leaving the box both end the editing: either renames.
  connect(box->lineEdit(), &QLineEdit::editingFinished, this, &TCorvinaForm::RenameArea);
}

bool TCorvinaForm::CurrentAreaExists() const { return currentArea_ != nullptr; }
int TCorvinaForm::AreaCount() const { return areas_ ? areas_->Count() : 0; }

void TCorvinaForm::AreaRemoved(TTransferArea* area) {
  if (wizard_) wizard_->AreaRemoved(area);
  if (currentArea_ == area) currentArea_ = nullptr;
  if (area->Owns(currentCopyArea_)) currentCopyArea_ = nullptr;
  if (area->Owns(nameTag_)) {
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
  ActionList1Update();
}

void TCorvinaForm::ClearAllAreas() {
  if (areas_) areas_->ClearAll();
  ActionList1Update();
}

void TCorvinaForm::RescaleSources(double scaleX, double scaleY) {
  if (areas_) areas_->RescaleSources(scaleX, scaleY);
}

void TCorvinaForm::RescaleDests(double scaleX, double scaleY) {
  if (areas_) areas_->RescaleDests(scaleX, scaleY);
}

void TCorvinaForm::TransferAll() {
  if (areas_) areas_->TransferAll();
}

void TCorvinaForm::ApplyMaskToArea() {
  if (!currentCopyArea_) return;
  currentCopyArea_->SetAlphaBitmap(MaskPicture());
  currentCopyArea_->RefreshRescaledAlpha();
}

// ---- the calibration window ------------------------------------------------------------------------

TfrmAreaMotionWizard* TCorvinaForm::MotionWizard() const { return wizard_.data(); }

void TCorvinaForm::SetMotionWizard(TfrmAreaMotionWizard* wizard) {
  if (wizard_ == wizard) return;
  if (wizard_) wizard_->BindArea(nullptr);
  wizard_ = wizard;
  if (wizard_ && currentArea_) wizard_->BindArea(currentArea_);
}

void TCorvinaForm::EmbedMotionSensor() {
  TfrmAreaMotionWizard* wizard = wizard_;
  if (!wizard) return;
  TMovablePanel* panel = pnlMotionSensor();
  if (wizard->parentWidget() == panel) return;
  const int captionHeight = SensorCaption()->height();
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
  const int top = SensorCaption()->geometry().bottom() + 1;
  wizard->setGeometry(client.left(), top, client.width(), std::max(0, client.bottom() + 1 - top));
  panel->CaptureAnchors();
  wizard->show();
}

void TCorvinaForm::AttachMotionSensor(TTransferArea* area) {
  if (!area || !area->Source()) return;
  TfrmAreaMotionWizard* wizard = wizard_;
  TSourceCopyArea* source = area->Source();
  // Set before the binding, so the window's switches show these values.
  source->SetDisplayMotion(true);
  // Each frame is compared with the one before.
  source->SetDetectionMode(1);
  source->SetOptimizeLevel(2);
  if (wizard) wizard->BindArea(area);
  if (wizard && source->MotionAction()) source->MotionAction()->SetMidiOutput(wizard->mo());
  SensorCaption()->SetCaption(source->ResourceName() + QStringLiteral(" - Motion Sensor"));
  if (wizard && !wizard->isVisible()) wizard->show();
}

// ---- current area ----------------------------------------------------------------------------------

void TCorvinaForm::AttachSelectionMenu(TCopyArea* side) {
  if (side && side->Selection()) side->Selection()->SetPopUpMenu(popSelection_);
}

void TCorvinaForm::SetCurrentArea(TTransferArea* area) {
  if (currentArea_ && wizard_) wizard_->BindArea(nullptr);
  currentArea_ = area;
  if (area) {
    if (area->Source()) {
      if (!embedded_) AttachSelectionMenu(area->Source());
      AttachMotionSensor(area);
    }
    if (area->Dest() && !embedded_) AttachSelectionMenu(area->Dest());
  }
  ActionList1Update();
}

void TCorvinaForm::SetCurrentCopyArea(TCopyArea* area) { currentCopyArea_ = area; }

void TCorvinaForm::SelectArea(TTransferArea* area) {
  if (!area) return;
  SetCurrentArea(area);
  UpdateSourceScale();
  UpdateCompositionLayout();
  // The area may have gone meanwhile (a handler deleting it): then stop here.
  if (currentArea_ != area) return;
  SetCurrentCopyArea(area->Dest());
  ShowAreaName(currentCopyArea_);
  // The rectangle of the last drag, not the area's.
  ShowRectStatus(dragFrame_->BoundsRect());
}

TTransferArea* TCorvinaForm::CreateArea(const QString& name, const TRect& sourceRect, const TRect& destRect) {
  TTransferArea* area = areas_->AddArea(name, sourceRect, destRect);
  LogAreaCreated(area, sourceRect, destRect);
  SelectArea(area);
  return area;
}

void TCorvinaForm::CloneArea(const QString& name, TTransferArea* area) {
  if (!area) return;
  TTransferArea* clone = areas_->AddArea(name, area->Source()->FrameBounds(), area->Dest()->FrameBounds());
  // Colour, tone, angle, alpha and blend only: flips and masks stay as any new area has them.
  clone->Dest()->CopyEffectsFrom(area->Dest());
  SelectArea(clone);
}

// ---- the name box and the status text --------------------------------------------------------------

void TCorvinaForm::ShowAreaName(TCopyArea* area) {
  if (!area) return;
  edtSelectionName_->setEditText(area->ResourceName());
  nameTag_ = area;
}

void TCorvinaForm::ShowCopyArea(TCopyArea* area) {
  if (!area) return;
  if (dynamic_cast<TSourceCopyArea*>(area)) {
    // Nothing before the pair's first transfer: the source has no party yet.
    ShowAreaName(area->TransferParty());
  } else if (dynamic_cast<TDestCopyArea*>(area)) {
    // The effect controls would show the destination's values here; the effect
    // panel's handlers do not exist yet.
    ShowAreaName(area);
  }
}

void TCorvinaForm::RenameArea() {
  TCopyArea* area = NamedCopyArea();
  if (!area) return;
  const QString text = edtSelectionName_->currentText();
  area->SetResourceName(text);
  if (area->TransferParty()) area->TransferParty()->SetResourceName(text);
}

void TCorvinaForm::edtSelectionNameDropDown() {
  std::vector<TAreaName> names;
  areas_->ListNames(&names);
  const QString text = edtSelectionName_->currentText();
  const QSignalBlocker block(edtSelectionName_);
  edtSelectionName_->clear();
  for (const TAreaName& entry : names)
    edtSelectionName_->addItem(entry.Name, QVariant::fromValue(reinterpret_cast<quintptr>(entry.Area)));
  edtSelectionName_->setCurrentIndex(-1);
  edtSelectionName_->setEditText(text);
}

void TCorvinaForm::edtSelectionNameChange(int index) {
  // Typing selects no item: nothing to look up.
  if (index < 0 || index >= edtSelectionName_->count()) return;
  const auto wanted = edtSelectionName_->itemData(index, kAreaRole).value<quintptr>();
  // Only an area still in the collection; the list may be older than a deletion.
  for (const auto& area : areas_->TransferAreasList()) {
    if (reinterpret_cast<quintptr>(area.get()) == wanted) {
      SelectArea(area.get());
      return;
    }
  }
}

QString TCorvinaForm::RectStatusText(const TRect& r) {
  return QString::asprintf("(%d-%d) - (%dx%d)", r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void TCorvinaForm::ShowRectStatus(const TRect& r) { SetStatusText(RectStatusText(r)); }

// ---- drawing a new area on the source view -------------------------------------------------------------

void TCorvinaForm::SrcViewMouseDown(Qt::MouseButton button, int x, int y) {
  if (embedded_) return;
  pnlSource()->setFocus(Qt::MouseFocusReason);
  // A press of another button ends a drag.
  dragging_ = button == Qt::LeftButton;
  if (button == Qt::LeftButton) {
    const int32_t bx = Nearest(x * sourceScaleX_);
    const int32_t by = Nearest(y * sourceScaleY_);
    dragBitmapRect_ = TRect{bx, by, bx, by};
    dragViewRect_ = TRect{x, y, x, y};
    dragFrame_->SetBoundsRect(dragViewRect_);
    dragFrame_->SetVisibleFlag(true);
    dragFrame_->raise();
  }
  ShowRectStatus(dragFrame_->BoundsRect());
}

void TCorvinaForm::SrcViewMouseMove(int x, int y) {
  if (embedded_ || !dragging_) return;
  dragBitmapRect_.Right = Nearest(x * sourceScaleX_);
  dragBitmapRect_.Bottom = Nearest(y * sourceScaleY_);
  dragViewRect_.Right = x;
  dragViewRect_.Bottom = y;
  // Left of or above the press point the frame is inverted.
  dragFrame_->SetBoundsRect(dragViewRect_);
  ShowRectStatus(dragFrame_->BoundsRect());
}

void TCorvinaForm::SrcViewMouseUp(Qt::MouseButton button, int x, int y) {
  if (embedded_ || button != Qt::LeftButton) return;
  dragging_ = false;
  if (dragViewRect_.Right < dragViewRect_.Left) std::swap(dragViewRect_.Left, dragViewRect_.Right);
  if (dragViewRect_.Bottom < dragViewRect_.Top) std::swap(dragViewRect_.Top, dragViewRect_.Bottom);
  dragBitmapRect_.Right = Nearest(x * sourceScaleX_);
  dragBitmapRect_.Bottom = Nearest(y * sourceScaleY_);
  dragViewRect_.Right = x;
  dragViewRect_.Bottom = y;
  dragFrame_->SetBoundsRect(dragViewRect_);
  // Less than 2 x 2 picture pixels (an upward or leftward drag included): no area.
  if (dragBitmapRect_.Right - dragBitmapRect_.Left < 2 || dragBitmapRect_.Bottom - dragBitmapRect_.Top < 2) return;

  const double dw = DestView()->width();
  const double dh = DestView()->height();
  const double sw = SrcView()->width();
  const double sh = SrcView()->height();
  if (sw <= 0 || sh <= 0) return;
  const TRect& v = dragViewRect_;
  dragDestRect_ = TRect{Nearest(dw * v.Left / sw), Nearest(dh * v.Top / sh), Nearest(dw * v.Right / sw),
                        Nearest(dh * v.Bottom / sh)};

  TTransferArea* area = nullptr;
  try {
    area = areas_->AddArea(QStringLiteral("AREA"), dragViewRect_, dragDestRect_);
  } catch (const std::exception& e) {
    // A view without a client area refuses areas; the drag is then only a drag.
    qCWarning(lcAreas, "No area made: %s", e.what());
    return;
  }
  LogAreaCreated(area, dragViewRect_, dragDestRect_);
  SetCurrentArea(area);
  UpdateSourceScale();
  UpdateCompositionLayout();
  dragFrame_->SetVisibleFlag(false);
  if (currentArea_ != area) return;
  SetCurrentCopyArea(area->Dest());
  ShowAreaName(currentCopyArea_);
  ShowRectStatus(dragFrame_->BoundsRect());
}

// ---- frame events ---------------------------------------------------------------------------------------

void TCorvinaForm::SelectionMoving(TCopyArea* sender) {
  if (sender && sender->Selection()) ShowRectStatus(sender->Selection()->BoundsRect());
}

void TCorvinaForm::SelectionSizing(TCopyArea* sender) {
  if (!sender) return;
  SetCurrentCopyArea(sender);
  ShowCopyArea(sender);
  if (sender->Selection()) ShowRectStatus(sender->Selection()->BoundsRect());
}

void TCorvinaForm::SelectionClick(TCopyArea* sender) {
  if (!sender) return;
  SetCurrentCopyArea(sender);
  SetCurrentArea(sender->TransferArea());
  ShowCopyArea(sender);
  if (sender->Selection()) ShowRectStatus(sender->Selection()->BoundsRect());
}

void TCorvinaForm::SelectionDblClick(TCopyArea* /*sender*/) {
  // The mask editor would show the side's mask here; its tools do not exist yet.
}

// ---- commands ---------------------------------------------------------------------------------------------

void TCorvinaForm::actCloneExecute() {
  if (currentArea_) CloneArea(QStringLiteral("CLONE"), currentArea_);
}

void TCorvinaForm::actDeleteSelectionExecute() {
  if (currentCopyArea_) areas_->DeleteArea(currentCopyArea_);
  ActionList1Update();
}

bool TCorvinaForm::AskYesNo(const QString& text) {
  return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void TCorvinaForm::actDeleteAllExecute() {
  if (AskYesNo(QStringLiteral("Do you really want to delete all existing selections?"))) ClearAllAreas();
}

void TCorvinaForm::actViewSelectionExecute() {
  // The action is checkable: triggering it has inverted its state already.
  const bool shown = Action(QStringLiteral("actViewSelection"))->isChecked();
  areas_->ShowSelections(shown, shown);
}
