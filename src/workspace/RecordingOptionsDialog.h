// RecordingOptionsDialog: the Recording group's Options. What a take holds,
// and the seconds of record on motion: before the motion, after the last
// motion, and the longest take.
#pragma once
#include <QDialog>

#include "model/MotionTakes.h"

class QSpinBox;

class RecordingOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  RecordingOptionsDialog(const MotionTakeSettings& settings, int frameRate, QWidget* parent = nullptr);
  MotionTakeSettings settings() const;

 private:
  QSpinBox* preRoll_ = nullptr;
  QSpinBox* postRoll_ = nullptr;
  QSpinBox* longest_ = nullptr;
};
