// Recorder: turns the pictures handed to it into takes, AVI files of MJPEG
// video with sound when there is a sound source.
//
// Two GStreamer pipelines. The encoder runs while recording is possible: the
// pictures (handed in on the UI thread, copied, never waited for) go through
// videorate to a steady frame rate and are encoded to JPEG; the sound is
// read alongside. Its output is kept for the pre-roll (the seconds before a
// take starts) and handed to the take writer, a second pipeline that muxes
// one take into its AVI file. A take therefore starts with what happened
// before it was asked for, and ending one never stops the encoder.
//
// Everything the recorder reports (errors, saving progress, a saved file)
// arrives as signals on the thread that made it.
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "engine/Image.h"

class QTimer;

struct RecordingFormat {
  int width = 0;
  int height = 0;
  int frameRate = 25;
  friend bool operator==(const RecordingFormat&, const RecordingFormat&) = default;
};

class Recorder : public QObject {
  Q_OBJECT
 public:
  // Where the sound comes from: the desktop's default sound input when one
  // exists; "test" (a tone) or "none" through ORVANE_RECORD_AUDIO.
  enum class Sound { Default, Test, None };
  static Sound soundFromEnvironment();

  explicit Recorder(QObject* parent = nullptr);
  explicit Recorder(Sound sound, QObject* parent = nullptr);
  // A take still running is finished first (waiting a few seconds at most),
  // so the file is complete.
  ~Recorder() override;

  // Starts the encoder for pictures of this size and rate; false, with
  // error(), when it cannot run. A running encoder of another format is
  // stopped first (and its take ended).
  bool startEncoding(const RecordingFormat& format);
  void stopEncoding();
  bool encoding() const;
  RecordingFormat format() const;
  // Whether the takes have sound, and from which source ("" for none).
  bool hasSound() const;
  QString soundSourceName() const;

  // One picture of the encoder's size; copied. A picture the encoder has no
  // room for is dropped and counted; pictures of another size are refused.
  void addPicture(const Image& picture);
  int64_t droppedPictures() const;

  // Seconds of the past each take starts with; 0 keeps none.
  void setPreRollSeconds(double seconds);
  double preRollSeconds() const;

  // Starts a take in the file, with the pre-roll before it when withPast;
  // false, with error(), when it cannot be written. A take still running or
  // being saved is completed first.
  bool startTake(const QString& fileName, bool withPast = true);
  // Ends the take: the file is completed in the background; savingProgress
  // and then saved() follow. Nothing happens while no take runs.
  void stopTake();
  bool takeRunning() const;
  bool saving() const;
  QString takeFileName() const;
  // Ends the take and the encoder now, waiting at most timeoutMs for the file.
  void finish(int timeoutMs = 5000);

 signals:
  // Something failed; the take, if any, was closed as far as it got.
  void error(const QString& message);
  void savingProgress(int percent, const QString& caption);
  void saved(const QString& fileName);
  // A note for the status line (recording without sound, ...).
  void notice(const QString& text);

 private:
  struct Shared;
  void poll();
  // Ends the take and waits at most timeoutMs for its file to be complete.
  void completeTake(int timeoutMs);
  void closeTake(bool reportSaved);
  void failed(const QString& message);

  std::shared_ptr<Shared> shared_;
  QTimer* pollTimer_ = nullptr;
  Sound sound_ = Sound::Default;
};
