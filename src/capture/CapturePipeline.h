// Capture devices and the capture pipeline on GStreamer.
//
// DeviceList lists the video sources: the system's cameras (GstDeviceMonitor,
// "Video/Source", sorted by device path so the order is stable within a run), then
// the built-in "Test Pattern" (videotestsrc), then the --video FILE or URL and
// the sources added while running: files played in a loop as if they were
// cameras, and RTSP or HTTP network cameras.
//
// CapturePipeline runs one pipeline at a time:
//   source ! capsfilter(chosen format) ! [jpegdec | decodebin] ! videoconvert
//          ! appsink(caps=video/x-raw,format=BGRA, max-buffers=1, drop=true)
// The appsink keeps only the newest frame; the frame step polls it from the UI
// thread and borrows its pixels (BGRA is an Image's own layout), so a frame is
// neither converted nor copied. The appsink takes any size: a file or stream
// whose picture size changes while it plays goes on at the new size.
//
// Errors reach a bus watch on the UI thread (Qt runs on the GLib main loop),
// which stops the pipeline and turns them into one line for the user
// (statusText, with one warning under "orvane.capture" per cause). A lost
// camera, a dropped stream or a removed file is waited for: every 2 s (and at
// once when the device monitor reports a device) it is reopened without
// blocking the UI thread, and its first picture announces restarted().
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/CapsRef.h"
#include "capture/CaptureDevice.h"
#include "capture/DeviceList.h"
#include "capture/VideoFormat.h"
#include "engine/Image.h"

typedef struct _GstSample GstSample;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;
typedef struct _GstVideoInfo GstVideoInfo;
class QTimer;
struct BusError;

class CapturePipeline : public QObject {
  Q_OBJECT
 public:
  explicit CapturePipeline(QObject* owner = nullptr);
  CapturePipeline(QObject* owner, DeviceSources sources);
  ~CapturePipeline() override;

  DeviceList* monikers() const { return monikers_; }
  const std::vector<CapsRef>& mediaTypes() const { return mediaTypes_; }
  const QStringList& mediaFormats() const { return mediaFormats_; }
  double frameRate() const { return frameRate_; }
  void setFrameRate(double rate) { frameRate_ = rate; }
  bool graphCompleted() const { return graphCompleted_; }
  void setGraphCompleted(bool value) { graphCompleted_ = value; }

  // Tears the old pipeline down and opens the device now at the position; lists
  // its formats. False when no device is there or its source cannot be made.
  // A file that will not play (missing, empty, not a video, no decoder) opens,
  // with its reason in statusText; its start then fails.
  bool openDevice(int position);
  // Chooses a format of the open device with the frame rate nearest FrameRate;
  // a position outside the list keeps the device's own choice.
  void applyFormat(int position);
  // Builds the chain behind the source for the chosen format (stops the pipeline).
  void renderGraph();
  // Renders and runs; raises OrvaneError "<GStreamer's message> ($<code>)." when
  // the pipeline does not start (statusText says why; a camera, a stream or a
  // missing file is then waited for). A network stream is not waited for: it
  // connects in the background and reports through statusText.
  void restart();
  // Stops the pipeline, and any waiting for a lost source.
  void stopGraph();

  // One line for the user about the source: empty while it runs fine, else e.g.
  // "Camera 'USB Camera' was disconnected - waiting for it".
  QString statusText() const { return status_; }
  // The source was lost and is being waited for.
  bool isRecovering() const { return recovering_; }

  // The newest frame as opaque ARGB, borrowing the sample's memory where its
  // rows are not padded; false (target unchanged) before the first one.
  bool readLatestSample(Image& target);

  // State beyond the published properties, for the workspace and for tests.
  bool isOpen() const { return pipeline_ != nullptr; }
  bool isRunning() const;
  QString deviceName() const { return deviceName_; }
  GstElement* source() const { return source_; }
  GstElement* pipeline() const { return pipeline_; }
  const CapsRef& appliedFormat() const { return appliedFormat_; }
  int64_t newSamples() const { return newSamples_; }  // distinct samples pulled since the open
  // The newest sample's presentation time in nanoseconds (-1 when it has none),
  // and the frame rate its caps announce (0 when they announce none, as
  // network streams often do).
  int64_t lastSampleTime() const { return lastSampleTime_; }
  double sampleFrameRate() const;
  QString lastError() const { return lastError_; }
  // The position of the applied format in the format list; -1 when none applies.
  int appliedFormatIndex() const;

 signals:
  // statusText changed (also back to empty).
  void statusChanged(const QString& text);
  // A lost source was reopened by itself and sends pictures again: the next
  // frame readLatestSample gives is the first of a new source (its size may differ).
  void restarted();

 private:
  void init(DeviceSources sources);
  void tearDown();
  void releasePipeline();
  void clearChain();
  bool openDescription(const CaptureDevice& device, bool keepSampleCount);
  // Sets the pipeline going. `wait`: until it runs or fails (a file: until its
  // first seek); otherwise only a refusal at once counts as failure.
  bool startPipeline(bool wait, BusError& failure);
  // A prerolled file: a flushing segment seek to its start, so that its end
  // loops (or, where it cannot seek so, a plain start).
  void startLoop();
  void handleBusMessage(GstMessage* message);
  [[noreturn]] void raiseStartFailure(const BusError& failure, const char* fallback);
  static int busWatch(GstBus* bus, GstMessage* message, void* self);

  // Recovery (CaptureRecovery.cpp).
  void setStatus(const QString& text, const QString& detail = {});
  void failWith(const SourceFailure& failure, const QString& detail);
  void beginRecovery();
  void stopRecovery();
  void updatePollTimer();
  void poll();
  void tryReopen();
  void onFirstPicture(uint64_t generation);
  void fileLoopEnded(bool endOfStream);
  void reloadFile();
  QString redacted(const QString& text) const;
  static void countPicture(CapturePipeline* self, uint64_t generation);

  DeviceList* monikers_ = nullptr;
  std::vector<CapsRef> mediaTypes_;
  QStringList mediaFormats_;
  double frameRate_ = 30.0;
  bool graphCompleted_ = false;

  GstElement* pipeline_ = nullptr;
  GstElement* source_ = nullptr;       // owned by pipeline_
  GstElement* appsink_ = nullptr;      // owned by pipeline_
  std::vector<GstElement*> chain_;     // elements behind the source, owned by pipeline_
  unsigned busWatch_ = 0;
  bool loops_ = false;
  QString deviceName_;
  CapsRef appliedFormat_;
  GstSample* lastSample_ = nullptr;
  // The last sample's picture, borrowed from the sample while it is the newest.
  Image lastFrame_;
  int64_t newSamples_ = 0;
  int64_t lastSampleTime_ = -1;
  // The video layout of the last caps seen: samples share their caps, and
  // parsing them again for every frame shows in the profile.
  CapsRef sampleCaps_;
  std::shared_ptr<GstVideoInfo> sampleInfo_;
  QString lastError_;

  // The open device as it was described, to open it again.
  CaptureDevice device_;
  QString status_;
  QTimer* pollTimer_ = nullptr;
  bool recovering_ = false;
  bool watchingStream_ = false;       // a started stream: silence counts as a drop
  bool awaitingFirstPicture_ = false;  // a reopen by itself, until its first picture
  bool pendingFileSeek_ = false;       // a file started without waiting: seek at its preroll
  QElapsedTimer attemptClock_;
  CapsRef keptFormat_;                 // the format to choose again after a reopen
  std::shared_ptr<void> deviceWatch_;
  std::vector<MissingDecoder> missing_;  // decoders asked for since the pipeline was built
  // Pictures that reached the appsink since the pipeline was built (streaming threads).
  std::atomic<int64_t> picturesIn_{0};
  std::atomic<uint64_t> generation_{0};
  int64_t picturesAtPoll_ = 0;
  QElapsedTimer silence_;
  QString triedFile_;  // size and time of the file as the last reopening found it
};
