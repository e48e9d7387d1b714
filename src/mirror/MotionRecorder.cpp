/*
 * Crops, scales and flips each frame's watched rectangle into a continuously encoding Recorder,
 * and lets MotionTakes decide from the elapsed clock and the motion flag when a take file begins
 * and ends. setEnabled starts the clock or stops the encoder. frame() restarts the encoder when
 * the sizes call for it, adds the picture, then steps the takes. The Recorder is created on the
 * first encoder start and kept; its error signal switches recording off.
 */
#include "mirror/MotionRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "capture/Recorder.h"
#include "capture/TakeNames.h"
#include "engine/Flip.h"
#include "engine/ScaledCopy.h"

MotionRecorder::MotionRecorder(QObject* parent) : QObject(parent) {}

MotionRecorder::~MotionRecorder() = default;

QString MotionRecorder::takeFolder() { return QDir(videosFolder()).filePath(QStringLiteral("Orvane")); }

void MotionRecorder::setSettings(const MotionTakeSettings& settings) {
  takes_.setSettings(settings);
  // With no recorder yet, the pre-roll reaches it in startEncoder instead.
  if (recorder_) recorder_->setPreRollSeconds(takes_.settings().preRoll);
}

void MotionRecorder::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  // Both directions reset the takes, so turning it on again never resumes an old take; the clock
  // restarts from zero.
  takes_.reset();
  if (on)
    clock_.start();
  else
    stopEncoder();
}

void MotionRecorder::finish() {
  if (recorder_) recorder_->finish();
  takes_.reset();
}

// A false return makes frame() drop the frame. The frame rate is held at 1 or more, so 0 or a
// negative rate never reaches the encoder.
bool MotionRecorder::startEncoder(const QSize& size, int frameRate) {
  if (!recorder_) {
    recorder_ = std::make_unique<Recorder>();
    // Connected once only, because the recorder is reused across encoder restarts.
    connect(recorder_.get(), &Recorder::saved, this, &MotionRecorder::takeSaved);
    connect(recorder_.get(), &Recorder::error, this, [this](const QString& message) {
      // What failed would fail again at the next motion: off, said once.
      enabled_ = false;
      takes_.reset();
      stopEncoder();
      emit failed(message);
    });
  }
  recorder_->setPreRollSeconds(takes_.settings().preRoll);
  return recorder_->startEncoding({size.width(), size.height(), std::max(frameRate, 1)});
}

void MotionRecorder::stopEncoder() {
  if (!recorder_) return;
  recorder_->stopTake();
  recorder_->stopEncoding();
}

// Needs a running encoder. withPast is true for a take begun by motion and false for one continued
// after a resolution change.
void MotionRecorder::startTake(bool withPast) {
  const QString folder = takeFolder();
  QDir().mkpath(folder);
  const QString file = takeFileName(QDir(folder).filePath(QStringLiteral("orvane.avi")), QDateTime::currentDateTime(),
                                    [](const QString& name) { return QFileInfo::exists(name); });
  if (recorder_->startTake(file, withPast)) emit takeStarted(file);
}

void MotionRecorder::frame(const Image& picture, const Rect& watched, bool flip, bool motion, int frameRate) {
  // Off or no picture: nothing is encoded and the takes are not stepped.
  if (!enabled_ || picture.empty()) return;
  // Each edge is clamped into the picture; for example left -10 and right 700 on a 640-wide
  // picture give 0..640. A rectangle wholly outside ends up empty and is skipped.
  const Rect r{std::clamp(watched.left, 0, picture.width()), std::clamp(watched.top, 0, picture.height()),
               std::clamp(watched.right, 0, picture.width()), std::clamp(watched.bottom, 0, picture.height())};
  if (r.isEmpty()) return;
  const QSize camera(picture.width(), picture.height());
  const bool running = recorder_ && recorder_->encoding();
  if (running && camera != cameraSize_) {
    // AVI keeps one picture size: a new resolution ends the take, and a new
    // one goes on at the new size.
    const bool wasTaking = takes_.running();
    stopEncoder();
    cameraSize_ = camera;
    if (!startEncoder(QSize(r.width(), r.height()), frameRate)) return;
    if (wasTaking) startTake(false);
  } else if (!running || (!takes_.running() && (r.width() != recorder_->format().width ||
                                                r.height() != recorder_->format().height))) {
    // Between takes the encoder follows the watched rectangle's size; during
    // a take the rectangle is scaled into the take's.
    stopEncoder();
    cameraSize_ = camera;
    if (!startEncoder(QSize(r.width(), r.height()), frameRate)) return;
  }

  // The buffer always has the encoder's size, so a 320x240 rectangle during a 160x120 take is
  // halved by the nearest-pixel copy.
  const RecordingFormat format = recorder_->format();
  buffer_.setSize(format.width, format.height);
  scaledCopyNearest(buffer_, buffer_.boundsRect(), picture, r);
  // Flipped after scaling, so the recording matches the mirror.
  if (flip) flipHorz(buffer_);
  recorder_->addPicture(buffer_);

  // Clock in seconds; step returns what the take should do now.
  switch (takes_.step(clock_.elapsed() / 1000.0, motion)) {
    case MotionTakes::Action::Start:
      startTake(true);
      break;
    case MotionTakes::Action::Stop:
      recorder_->stopTake();
      break;
    case MotionTakes::Action::None:
      break;
  }
}
