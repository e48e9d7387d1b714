// Keeping a window on its screen. A window designed for a 100 % screen can be
// larger than the whole screen at a scale factor of 2 (the mirror's settings
// window is 1332 x 1160 device pixels then): such a window is shrunk to the
// screen's available area and moved inside it.
//
// A window that fits is left where it is, even partly outside the screen:
// that is a place the user or the program chose.
#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The frame rectangle for a window whose frame is `frame` on a screen whose
// available area is `available`: unchanged when it fits in both directions;
// otherwise no larger than the area (but not below `minimum`, a frame size)
// and moved the least distance that brings it inside, its top-left corner
// first where it is larger still.
QRect fitFrame(const QRect& frame, const QRect& available, const QSize& minimum = QSize());

// Applies fitFrame to a top-level window, frame included, on the screen that
// holds the centre of its frame (its own screen when none does). A window of
// variable size is not made smaller than its minimum size; one of fixed size
// keeps a fixed size, the smaller one (it must be able to show its content
// smaller, as the mirror's settings window does with scroll bars).
// Returns whether it changed the window's size or place.
bool fitToScreen(QWidget* window);

// Fits the window when it is first shown (before it appears, and once more
// after its own show handling, which may restore a stored size), and again
// once the window manager has framed it: only then is the frame's size known.
// The window owns what watches it. Call it once, before the first showing.
void keepOnScreen(QWidget* window);
