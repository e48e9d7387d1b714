// Capture devices and the capture pipeline on GStreamer.
//
// DeviceList lists the video sources: the system's cameras (GstDeviceMonitor,
// "Video/Source", sorted by device path so the order is stable within a run), then
// the built-in "Test Pattern" (videotestsrc), then, when the program was started
// with --video FILE, the file played in a loop as if it were a camera.
//
// CapturePipeline runs one pipeline at a time:
//   source ! capsfilter(chosen format) ! [jpegdec | decodebin] ! videoconvert
//          ! appsink(caps=video/x-raw,format=BGRA, max-buffers=1, drop=true)
// The appsink keeps only the newest frame; the frame step polls it from the UI
// thread and borrows its pixels (BGRA is an Image's own layout), so a frame is
// neither converted nor copied. Errors reach a bus watch on the UI thread (Qt runs on the GLib main
// loop), which logs them under "orvane.capture" and stops the pipeline.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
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
  bool openDevice(int position);
  // Chooses a format of the open device with the frame rate nearest FrameRate;
  // a position outside the list keeps the device's own choice.
  void applyFormat(int position);
  // Builds the chain behind the source for the chosen format (stops the pipeline).
  void renderGraph();
  // Renders and runs; raises OrvaneError "<GStreamer's message> ($<code>)." when
  // the pipeline does not start.
  void restart();
  void stopGraph();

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
  QString lastError() const { return lastError_; }
  // The position of the applied format in the format list; -1 when none applies.
  int appliedFormatIndex() const;

 private:
  void init(DeviceSources sources);
  void tearDown();
  void clearChain();
  void startLoopingFile();
  void handleBusMessage(GstMessage* message);
  [[noreturn]] void raiseStartFailure(const char* fallback);
  static int busWatch(GstBus* bus, GstMessage* message, void* self);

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
  // The video layout of the last caps seen: samples share their caps, and
  // parsing them again for every frame shows in the profile.
  CapsRef sampleCaps_;
  std::shared_ptr<GstVideoInfo> sampleInfo_;
  QString lastError_;
};
