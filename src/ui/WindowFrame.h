// Where a top-level window really is on an X11 desktop.
#pragma once
#include <QPoint>
#include <QRect>
#include <optional>

class QWidget;
class QWindow;

// Where the X server has the window's client area, in screen pixels; nothing
// off X11 or when the server does not answer.
std::optional<QPoint> serverClientOrigin(const QWindow* window);

// A window's outer rectangle (frame included). Qt's own idea of where a framed
// window is can lag behind the window manager's reparenting by the frame's
// border; the server's answer for the client origin, less the frame's
// margins, is exact. Qt's frame geometry where the server cannot be asked.
QRect windowFrame(const QWidget* window);

// Puts a control where a placeholder shape lies: it takes the shape's parent
// and bounds, and the shape hides. A window placed so loses its border.
void placeOnShape(QWidget* control, QWidget* shape);
