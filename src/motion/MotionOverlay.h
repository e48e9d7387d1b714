// The statistics overlay: a change vector drawn into a bitmap as six lines of
// figures, the difference histogram and the level lines of Mean, Threshold,
// Vector and MaxVector. The calibration window shows it.
//
// Bars and lines are written straight into the bitmap's pixels so that every
// pixel is exact; only the texts go through QPainter, without anti-aliasing.
#pragma once
#include <QFont>
#include <QString>
#include <vector>

#include "engine/Bitmap32.h"
#include "engine/MotionMeasure.h"

// One text of the overlay: its top-left corner, colour and wording.
struct TMotionInfoText {
  int32_t x = 0;
  int32_t y = 0;
  TColor32 color = 0;
  QString text;
};

// The figures at the top, in drawing order: "Ratio" (only when
// MaxChangedPixels > 0), "Spread", "Pixels", "Amount", "MaxMean", "Vector".
std::vector<TMotionInfoText> motionInfoTexts(const TChangeVector& v);

// "Threshold = ..." above the threshold line of a bitmap `height` rows high.
TMotionInfoText motionThresholdText(const TChangeVector& v, int32_t height);

// The small fixed font of the overlay's texts.
QFont motionInfoFont();

// Draws the overlay over the whole of `target` (clipped to it) and notifies
// its viewers. An empty target is left alone. Texts need a QGuiApplication;
// without one only the pixels are drawn.
void drawMotionInfo(TBitmap32& target, const TChangeVector& v);
