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
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Image.h"

// GStreamer types by their C names, so that this header does not pull GLib in.
typedef struct _GstCaps GstCaps;
typedef struct _GstStructure GstStructure;
typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;


Q_DECLARE_LOGGING_CATEGORY(lcCapture)

// Initialises GStreamer once; false (and a log line) when it cannot.
bool ensureGStreamer();

// A counted reference to GstCaps; null or holding caps.
typedef struct _GstVideoInfo GstVideoInfo;

class CapsRef {
 public:
  CapsRef() = default;
  static CapsRef adopt(GstCaps* caps);        // takes over the reference
  static CapsRef fromString(const char* text);  // null when the text does not parse
  CapsRef(const CapsRef& other);
  CapsRef& operator=(const CapsRef& other);
  CapsRef(CapsRef&& other) noexcept;
  CapsRef& operator=(CapsRef&& other) noexcept;
  ~CapsRef();

  GstCaps* get() const { return caps_; }
  explicit operator bool() const { return caps_ != nullptr; }
  // The first structure, or null for null or empty caps.
  const GstStructure* structure() const;
  QString toString() const;

 private:
  GstCaps* caps_ = nullptr;
};

// One video source as the enumeration describes it.
struct CaptureDevice {
  QString name;                              // display name
  std::function<GstElement*()> makeSource;   // a new source element (floating reference), or null
  std::function<CapsRef()> caps;            // the formats it offers; asked when the device is opened
  bool loops = false;                        // a file: played in a loop by segment seeks
};

// The system's video sources, replaceable so that tests run without a camera.
class DeviceEnumerator {
 public:
  virtual ~DeviceEnumerator() = default;
  virtual std::vector<CaptureDevice> enumerate() = 0;
};

// GstDeviceMonitor on "Video/Source", sorted by device path (then name).
class GstDeviceEnumerator : public DeviceEnumerator {
 public:
  std::vector<CaptureDevice> enumerate() override;
};

// The device order: "/dev/video2" before "/dev/video10" (digit runs compare as numbers).
bool devicePathLess(const QString& a, const QString& b);

// Where the device list comes from.
struct DeviceSources {
  std::shared_ptr<DeviceEnumerator> system;  // null: no system devices
  QString videoFile;                          // --video FILE; empty for none
  // The program's sources: the GStreamer device monitor and --video from the
  // application's arguments (when a QCoreApplication exists).
  static DeviceSources forProgram();
};

// "--video FILE" or "--video=FILE" among the arguments; empty when absent.
QString videoFileArgument(const QStringList& arguments);

// The built-in moving-ball source. Formats: RGB, YUY2 and I420, each at
// 640x480, 320x240 and 1280x720, at 30, 25, 20, 15, 10 or 5 frames per second,
// the way a webcam lists its discrete modes.
CaptureDevice testPatternDevice();
inline const char* const kTestPatternName = "Test Pattern";

// A video file as a camera, named after the file's name without its folder.
// It is decoded with uridecodebin (video only) and offers one format: the
// decoded size, pixel format and frame rate, found by prerolling the file when
// the device is opened. Played at its own rate (the appsink syncs to the clock)
// and looped: the pipeline is started with a flushing segment seek, so the end
// of the file posts SEGMENT_DONE instead of EOS, and a bus sync handler answers
// it with a non-flushing segment seek back to the start; running time keeps
// growing across the loops, so the frames keep coming like a live source.
CaptureDevice videoFileDevice(const QString& path);

// The full list: system devices, the Test Pattern, then the --video file.
std::vector<CaptureDevice> enumerateDevices(const DeviceSources& sources);

// ---- formats --------------------------------------------------------------------

// The formats of a device, one single-structure caps each, in the device's order.
// Lists of pixel formats become one entry per format; width and height that are
// lists or ranges become the common sizes they admit (1920x1080, 1280x720,
// 1024x768, 800x600, 640x480, 352x288, 320x240, 176x144, 160x120, in that order).
// Frame-rate lists and ranges stay inside the entry: one entry is one size and
// pixel format, and ApplyFormat picks its rate. Structures with non-system memory
// features are skipped.
std::vector<CapsRef> expandFormats(const GstCaps* caps);

// The format line of one format: "VideoInfo %s %dX%d, %d bits" with the
// compression "RGB" for raw RGB formats, the FourCC for other raw formats
// (YUY2 16 bits, I420 12, NV12 12, ...), "MJPG" 24 bits for image/jpeg and "H264"
// 24 bits for video/x-h264; "VideoInfo " alone when width or height is not a
// single number; "DvInfo" for video/x-dv, "MPEGStreams" for MPEG video; "Unknown"
// for anything else. Bit counts of compressed formats are what the decoded
// picture would have (24).
QString formatLine(const GstStructure* format);

// 1 / rate x 10^7 rounded half to even (100 ns units) when rate >= 1, else 333333.
int64_t frameDuration(double frameRate);

struct Fraction {
  int32_t num = 0;
  int32_t den = 1;
  friend bool operator==(const Fraction&, const Fraction&) = default;
};

// The frame rate the format offers that is nearest to 10^7 / duration: its only
// rate, the nearest of a list (the first on a tie), or, inside a range, the exact
// rate 10^7/duration (reduced; clamped to the range's ends). Empty when the format
// says nothing about rates.
std::optional<Fraction> nearestFrameRate(const GstStructure* format, int64_t duration);

// ---- device list ----------------------------------------------------------------

class CapturePipeline;
class DeviceList;

class DeviceListEntry {
 public:
  DeviceListEntry(DeviceList* owner, int32_t index, QString name)
      : index(index), name(std::move(name)), owner_(owner) {}
  int32_t index = 0;
  QString name;
  DeviceList* owner() const { return owner_; }
  // Asks the owner to open this entry (nothing when the entry is not in its list).
  void select();

 private:
  DeviceList* owner_;
};

class DeviceList : public QObject {
  Q_OBJECT
 public:
  explicit DeviceList(QObject* owner = nullptr);
  DeviceList(QObject* owner, DeviceSources sources);
  ~DeviceList() override;

  const std::vector<std::unique_ptr<DeviceListEntry>>& devices() const { return devices_; }
  const QStringList& names() const { return names_; }
  CapturePipeline* captureApplication() const { return captureApplication_; }
  int count() const { return static_cast<int>(devices_.size()); }

  void refresh();
  DeviceListEntry* device(int i) const { return devices_.at(static_cast<size_t>(i)).get(); }
  // Opens position i through the capture application; any failure is dropped.
  void selectIndex(int i);

  // The device now at a position, from a fresh enumeration; empty when none is.
  std::optional<CaptureDevice> descriptionAt(int position) const;

 private:
  friend class DeviceListEntry;
  void selectEntry(const DeviceListEntry* entry);

  DeviceSources sources_;
  std::vector<std::unique_ptr<DeviceListEntry>> devices_;
  QStringList names_;
  CapturePipeline* captureApplication_ = nullptr;
};

// ---- capture pipeline --------------------------------------------------------------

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
