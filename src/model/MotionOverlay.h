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

#include "engine/Image.h"
#include "engine/MotionMeasure.h"

// One text of the overlay: its top-left corner, colour and wording.
struct MotionInfoText {
  int32_t x = 0;
  int32_t y = 0;
  Argb color = 0;
  QString text;
};

// The figures at the top, in drawing order: "Ratio" (only when
// MaxChangedPixels > 0), "Spread", "Pixels", "Amount", "MaxMean", "Vector".
std::vector<MotionInfoText> motionInfoTexts(const ChangeVector& v);

// "Threshold = ..." above the threshold line of a bitmap `height` rows high.
MotionInfoText motionThresholdText(const ChangeVector& v, int32_t height);

// The small fixed font of the overlay's texts.
QFont motionInfoFont();

// Draws the overlay over the whole of `target` (clipped to it) and notifies
// its viewers. An empty target is left alone. Texts need a QGuiApplication;
// without one only the pixels are drawn.
void drawMotionInfo(Image& target, const ChangeVector& v);
