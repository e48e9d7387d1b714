// The look the workspace's four panels share: a silver frame the user grabs
// to size the panel, and a title shaded from grey to silver with black text,
// or to navy with white text for the one that stands out (the sensor's).
#pragma once
#include <QColor>

class GradientCaption;
class MovablePanel;

namespace panel_look {

inline const QColor kFrame{0xC0, 0xC0, 0xC0};
inline const QColor kTitleShade{0x80, 0x80, 0x80};
inline const QColor kTitleEnd{0xC0, 0xC0, 0xC0};
inline const QColor kTitleText{Qt::black};
inline const QColor kStandOutTitleEnd{0x00, 0x00, 0x80};
inline const QColor kStandOutTitleText{Qt::white};

enum class Title { Plain, StandOut };

// Movable and sizeable, the shared frame and smallest size, and the title's colours.
void apply(MovablePanel* panel, GradientCaption* title, Title look = Title::Plain);

}  // namespace panel_look
