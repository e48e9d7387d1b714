// The Motion Sensor panel: a title, the widget embedded below it, and the
// visibility signal the motion overlay follows.
#include "workspace/SensorPanel.h"

#include <QVariant>
#include <algorithm>

#include "ui_SensorPanel.h"
#include "workspace/PanelLook.h"

// The .ui setup comes first because it creates the caption that panel_look::apply colours.
SensorPanel::SensorPanel(QWidget* parent) : MovablePanel(parent), ui_(std::make_unique<Ui::SensorPanel>()) {
  ui_->setupUi(this);
  panel_look::apply(this, ui_->caption, panel_look::Title::StandOut);
}

SensorPanel::~SensorPanel() = default;

GradientCaption* SensorPanel::caption() const { return ui_->caption; }

void SensorPanel::embed(QWidget* content) {
  // A null widget or one already embedded leaves the panel unchanged, so repeated calls don't
  // resize it again.
  if (!content || content->parentWidget() == this) return;
  const QSize size = content->size();
  // Sized from the content's size taken before reparenting, plus the caption's height.
  resize(size.width(), size.height() + ui_->caption->height());
  content->setParent(this, Qt::Widget);
  content->setProperty("anchors", QStringLiteral("left,top,right,bottom"));
  const QRect client = contentsRect();
  // The content starts just under the caption and fills the rest of the contents rectangle; a
  // negative height becomes 0.
  const int top = ui_->caption->geometry().bottom() + 1;
  content->setGeometry(client.left(), top, client.width(), std::max(0, client.bottom() + 1 - top));
  content_ = content;
  // Comes after the geometry is set, since the anchors are taken from the current layout.
  captureAnchors();
  content->show();
}

void SensorPanel::showEvent(QShowEvent* event) {
  MovablePanel::showEvent(event);
  emit visibilityChanged(true);
}

void SensorPanel::hideEvent(QHideEvent* event) {
  MovablePanel::hideEvent(event);
  emit visibilityChanged(false);
}
