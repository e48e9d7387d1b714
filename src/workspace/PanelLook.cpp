// The shared frame and title colours of the workspace panels.
#include "workspace/PanelLook.h"

#include <QPalette>

#include "ui/MovablePanel.h"

namespace panel_look {

void apply(MovablePanel* panel, GradientCaption* title, Title look) {
  panel->setMovable(true);
  panel->setSizeable(true);
  panel->setBorderWidth(3);
  panel->setBorderColor(kFrame);
  panel->setBackgroundRole(QPalette::Window);
  panel->setMinimumSize(128, 148);
  if (look == Title::StandOut)
    title->setColors(kTitleShade, kStandOutTitleEnd, kStandOutTitleText);
  else
    title->setColors(kTitleShade, kTitleEnd, kTitleText);
}

}  // namespace panel_look
