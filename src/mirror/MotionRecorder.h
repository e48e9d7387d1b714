// MotionRecorder: the mirror's Record on Motion. While it is on, the watched
// rectangle of the camera picture (at the camera's resolution, flipped as the
// mirror shows it) is encoded continuously, so that a take started by motion
// holds the seconds before it; the take ends after the quiet or at the
// longest length (MotionTakes). Takes go to the videos folder under Orvane/.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

#include "engine/Geometry.h"
#include "engine/Image.h"
#include "model/MotionTakes.h"

class Recorder;

class MotionRecorder : public QObject {
  Q_OBJECT
 public:
  explicit MotionRecorder(QObject* parent = nullptr);
  ~MotionRecorder() override;

  bool enabled() const { return enabled_; }
  // Off ends a running take (it is saved) and the encoder.
  void setEnabled(bool on);
  const MotionTakeSettings& settings() const { return takes_.settings(); }
  void setSettings(const MotionTakeSettings& settings);
  bool takeRunning() const { return takes_.running(); }

  // One frame: the camera picture, the watched rectangle in it, whether the
  // mirror shows it flipped, whether the area's detector saw motion, and the
  // frame rate.
  void frame(const Image& picture, const Rect& watched, bool flip, bool motion, int frameRate);
  // Ends a running take now and waits for its file (the program is closing).
  void finish();

  // <videos folder>/Orvane
  static QString takeFolder();

 signals:
  void takeStarted(const QString& file);
  void takeSaved(const QString& file);
  // Recording failed; it is switched off.
  void failed(const QString& message);

 private:
  bool startEncoder(const QSize& size, int frameRate);
  void stopEncoder();
  void startTake(bool withPast);

  std::unique_ptr<Recorder> recorder_;
  MotionTakes takes_;
  QElapsedTimer clock_;
  bool enabled_ = false;
  QSize cameraSize_;  // the camera's resolution the encoder was started for
  Image buffer_;
};
