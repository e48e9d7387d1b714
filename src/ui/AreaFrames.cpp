/*
 * Keeps one SelectionFrame and one NameLabel on the matching view for each side of each
 * TransferArea in the AreaList, stored in bindings_ and keyed by the side. The constructor binds
 * the areas already in the list, then follows the list's add and remove signals. Each binding
 * holds its side's signal connections, so removal can cut them before the widgets are disposed.
 * Frame callbacks look the side up again through bindingOf, so a callback that fires after removal
 * finds no binding and does nothing. Geometry and name changes on a side reposition its frame and
 * re-centre its label below it.
 */
#include "ui/AreaFrames.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPalette>
#include <functional>
#include <vector>

#include "model/AreaList.h"
#include "model/CopyArea.h"
#include "model/TransferArea.h"
#include "ui/ImageView.h"
#include "ui/SelectionFrame.h"

namespace {

// The area's name under its frame. A click on it counts as a move of the
// frame (the frame may lie under the label and be hard to reach).
class NameLabel final : public QLabel {
 public:
  explicit NameLabel(QWidget* parent) : QLabel(parent) {}
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    QLabel::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A click needs a left press followed by a left release inside the label; pressing, dragging
    // off and releasing elsewhere does not count.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click && onClick) onClick();
  }

 private:
  bool pressed_ = false;
};

// The widgets may be in the middle of their own event when their area goes (a
// popup command deleting the area the frame belongs to), so they are hidden
// now and freed once their event is over.
void dispose(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

}  // namespace

// QPointer members become null if the widget is freed with its view, so every use checks them; the
// two flags hold the visibility last chosen through AreaFrames.
struct AreaFrames::Binding {
  CopyArea* side = nullptr;
  QPointer<SelectionFrame> frame;
  QPointer<NameLabel> label;
  bool selectionVisible = false;
  bool labelVisible = true;
  std::vector<QMetaObject::Connection> connections;
};

AreaFrames::AreaFrames(AreaList* areas, ImageView* sourceView, ImageView* destView, QObject* parent)
    : QObject(parent), areas_(areas), sourceView_(sourceView), destView_(destView) {
  for (const auto& area : areas->areas()) add(area.get());
  connect(areas, &AreaList::areaAdded, this, [this](TransferArea* area) { add(area); });
  connect(areas, &AreaList::areaRemoved, this, [this](TransferArea* area) { remove(area); });
}

// Disconnects and disposes every binding; the AreaList connections made in the constructor end
// with this QObject.
AreaFrames::~AreaFrames() { removeAll(); }

void AreaFrames::add(TransferArea* area) {
  add(area->source(), sourceView_);
  add(area->dest(), destView_);
}

void AreaFrames::add(CopyArea* side, ImageView* view) {
  // A side whose view is gone gets no binding, so bindingOf, frame and label return null for it.
  if (!view) return;
  auto binding = std::make_unique<Binding>();
  binding->side = side;

  auto* frame = new SelectionFrame(view);
  binding->frame = frame;
  frame->setCursor(Qt::PointingHandCursor);
  frame->setBoundsRect(side->frameBounds());
  // Frames are drawn by inverting what lies below: a frame over another of the
  // same place and dash (a clone over its original) would undo it, and both
  // would vanish. One step apart in the dash cycle and stepping together,
  // the two never match.
  for (const auto& [other, b] : bindings_) {
    if (b->frame && b->frame->parentWidget() == view && b->frame->geometry() == frame->geometry()) {
      frame->setDashPosition(b->frame->dashPosition() + 1);
      b->frame->restartAnimation();
      frame->restartAnimation();
    }
  }
  // The frame reports; the side decides (it keeps the frame inside its view).
  const auto moved = [this, side](SelectionFrame*) {
    Binding* b = bindingOf(side);
    // A locked side ignores frame drags: its bounds stay unchanged and no signal is emitted.
    if (!b || !b->frame || side->locked()) return;
    side->setFrameBounds(b->frame->boundsRect());
    emit moving(side);
  };
  const auto sized = [this, side](SelectionFrame*) {
    Binding* b = bindingOf(side);
    if (!b || !b->frame || side->locked()) return;
    side->setFrameBounds(b->frame->boundsRect());
    emit sizing(side);
  };
  // The ongoing and the final move share one handler, as do the two resize callbacks, so the side
  // takes the bounds at every step.
  frame->onMoving = moved;
  frame->onMoved = moved;
  frame->onSizing = sized;
  frame->onSized = sized;
  // While a destination is dragged only its moving picture is shown.
  frame->onStartMoving = [this, side](SelectionFrame*) {
    Binding* b = bindingOf(side);
    // Sources are left alone; for a destination, the label and outline hide when the drag starts.
    if (!b || !b->frame || side->locked() || side->isSource()) return;
    if (b->label) b->label->hide();
    b->frame->setOutlineShown(false);
  };
  frame->onStopMoving = [this, side](SelectionFrame*) {
    Binding* b = bindingOf(side);
    if (!b || !b->frame || side->locked() || side->isSource()) return;
    b->frame->setOutlineShown(true);
    // On stop, the label comes back only if its own labelVisible flag allows it.
    if (b->label) b->label->setVisible(b->labelVisible);
  };
  frame->onClick = [this, side](SelectionFrame*) {
    if (!side->locked()) emit clicked(side);
  };
  frame->onDblClick = [this, side](SelectionFrame*) {
    if (!side->locked()) emit doubleClicked(side);
  };

  auto* label = new NameLabel(view);
  binding->label = label;
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(palette);
  // Qt substitutes a fallback family if this one is not installed; only the 7-point size is
  // certain.
  QFont font(QStringLiteral("Small Fonts"));
  font.setPointSize(7);
  label->setFont(font);
  // The label calls the same moved handler with this frame, so the side takes the frame's current
  // bounds and moving is emitted.
  label->onClick = [moved, frame] { moved(frame); };
  label->setVisible(binding->labelVisible);

  binding->connections.push_back(connect(side, &CopyArea::geometryChanged, this, [this, side] {
    if (Binding* b = bindingOf(side)) follow(*b);
  }));
  binding->connections.push_back(connect(side, &CopyArea::nameChanged, this, [this, side] {
    if (Binding* b = bindingOf(side)) showName(*b);
  }));
  binding->connections.push_back(connect(side, &CopyArea::lockedChanged, this, [this, side] {
    Binding* b = bindingOf(side);
    if (!b || !b->frame) return;
    // A locked frame is both disabled and hidden, so it cannot be dragged or clicked.
    b->frame->setEnabled(!side->locked());
    b->frame->setVisible(!side->locked());
  }));
  // The effect controls are refreshed as after a click on the frame.
  binding->connections.push_back(connect(side, &CopyArea::effectsReset, this, [this, side] { emit clicked(side); }));

  // The reference is taken before the move into the map; unique_ptr keeps the Binding's address
  // unchanged, so added stays valid.
  Binding& added = *binding;
  bindings_[side] = std::move(binding);
  showName(added);
  placeLabel(added);
}

void AreaFrames::remove(TransferArea* area) {
  // Each side of the area is looked up in turn; a side that never got a binding because its view
  // was null is skipped.
  for (const CopyArea* side : {static_cast<const CopyArea*>(area->source()), static_cast<const CopyArea*>(area->dest())}) {
    const auto it = bindings_.find(side);
    if (it == bindings_.end()) continue;
    // Connections are cut first so that no side signal reaches a binding that is being erased.
    for (const auto& c : it->second->connections) disconnect(c);
    dispose(it->second->frame.data());
    dispose(it->second->label.data());
    bindings_.erase(it);
  }
}

void AreaFrames::removeAll() {
  for (auto& [side, b] : bindings_) {
    for (const auto& c : b->connections) disconnect(c);
    dispose(b->frame.data());
    dispose(b->label.data());
  }
  bindings_.clear();
}

// The one lookup that every callback uses; it returns null once the side's binding has been
// erased.
AreaFrames::Binding* AreaFrames::bindingOf(const CopyArea* side) const {
  const auto it = bindings_.find(side);
  return it == bindings_.end() ? nullptr : it->second.get();
}

SelectionFrame* AreaFrames::frame(const CopyArea* side) const {
  const Binding* b = bindingOf(side);
  return b ? b->frame.data() : nullptr;
}

QLabel* AreaFrames::label(const CopyArea* side) const {
  const Binding* b = bindingOf(side);
  return b ? b->label.data() : nullptr;
}

void AreaFrames::follow(Binding& b) {
  if (b.frame) b.frame->setBoundsRect(b.side->frameBounds());
  placeLabel(b);
}

void AreaFrames::placeLabel(Binding& b) {
  if (!b.frame || !b.label) return;
  SelectionFrame* frame = b.frame;
  const int textWidth = QFontMetrics(b.label->font()).horizontalAdvance(b.label->text());
  // Centres the text under the frame's band, one pixel below it: a band left of 100, a width of 60
  // and a text width of 40 give x = 100 + 30 - 20 = 110.
  b.label->move(frame->bandLeft() + frame->bandWidth() / 2 - textWidth / 2,
                frame->bandTop() + frame->bandHeight() + 1);
}

void AreaFrames::showName(Binding& b) {
  const QString& name = b.side->name();
  if (b.frame) b.frame->setToolTip(name);
  if (b.label) {
    // The name is upper-cased and padded with a space on each side inside the white-filled
    // background; adjustSize fits the label to the new text.
    b.label->setText(QLatin1Char(' ') + name.toUpper() + QLatin1Char(' '));
    b.label->adjustSize();
  }
  placeLabel(b);
}

bool AreaFrames::selectionVisible(const CopyArea* side) const {
  const Binding* b = bindingOf(side);
  return b && b->selectionVisible;
}

void AreaFrames::setSelectionVisible(const CopyArea* side, bool visible) {
  Binding* b = bindingOf(side);
  if (!b) return;
  b->selectionVisible = visible;
  if (b->frame) b->frame->setVisible(visible);
  // The label keeps its own flag, not the frame's, so hiding a selection leaves its label showing
  // when labelVisible is true.
  if (b->label) b->label->setVisible(b->labelVisible);
}

bool AreaFrames::labelVisible(const CopyArea* side) const {
  const Binding* b = bindingOf(side);
  return b && b->labelVisible;
}

void AreaFrames::setLabelVisible(const CopyArea* side, bool visible) {
  Binding* b = bindingOf(side);
  if (!b) return;
  b->labelVisible = visible;
  if (b->label) b->label->setVisible(visible);
}

void AreaFrames::showSelections(bool sourceVisible, bool destVisible) {
  // Walks the list rather than bindings_; sides without a binding are skipped inside
  // setSelectionVisible.
  for (const auto& area : areas_->areas()) {
    setSelectionVisible(area->source(), sourceVisible);
    setSelectionVisible(area->dest(), destVisible);
  }
}

void AreaFrames::setPopupMenu(const CopyArea* side, QMenu* menu) {
  // A side without a frame drops the menu without any effect.
  if (SelectionFrame* f = frame(side)) f->setPopUpMenu(menu);
}
