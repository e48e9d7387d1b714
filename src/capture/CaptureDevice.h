// The video sources: what a source is (a name, how to make its GStreamer
// element, the formats it offers), where the list comes from (the system's
// cameras through the device monitor, the built-in Test Pattern, a video file
// or network camera given on the command line or added at run time) and in
// which order.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "capture/CapsRef.h"
#include "capture/SourceStatus.h"

// One video source as the enumeration describes it.
struct CaptureDevice {
  QString name;                              // display name (an address without its credentials)
  std::function<GstElement*()> makeSource;   // a new source element (floating reference), or null
  std::function<CapsRef()> caps;            // the formats it offers; asked when the device is opened
  bool loops = false;                        // a file: played in a loop by segment seeks
  SourceKind kind = SourceKind::Camera;
  // What finds the same device again after it was lost: the device path of a
  // camera; empty to go by the name.
  QString id;
  // A file's path or a stream's full address, credentials included: kept in
  // memory only, never shown, logged or stored.
  QString location;
};

// The system's video sources, replaceable so that tests run without a camera.
class DeviceEnumerator {
 public:
  virtual ~DeviceEnumerator() = default;
  virtual std::vector<CaptureDevice> enumerate() = 0;
  // Calls `changed` on the UI thread whenever a device comes or goes, for as
  // long as the returned handle lives; null when this enumerator cannot tell
  // (then only polling finds a device that came back).
  virtual std::shared_ptr<void> watch(std::function<void()> changed) {
    (void)changed;
    return nullptr;
  }
};

// GstDeviceMonitor on "Video/Source", sorted by device path (then name).
class GstDeviceEnumerator : public DeviceEnumerator {
 public:
  std::vector<CaptureDevice> enumerate() override;
  // A started device monitor whose bus reports added and removed devices.
  std::shared_ptr<void> watch(std::function<void()> changed) override;
};

// The device order: "/dev/video2" before "/dev/video10" (digit runs compare as numbers).
bool devicePathLess(const QString& a, const QString& b);

// Where the device list comes from.
struct DeviceSources {
  std::shared_ptr<DeviceEnumerator> system;  // null: no system devices
  QString videoFile;                          // --video FILE or URL; empty for none
  // The program's sources: the GStreamer device monitor and --video from the
  // application's arguments (when a QCoreApplication exists).
  static DeviceSources forProgram();
};

// "--video FILE" or "--video=FILE" among the arguments (FILE may be an
// rtsp://, http:// or https:// address); empty when absent.
QString videoFileArgument(const QStringList& arguments);

// The built-in moving-ball source. Formats: RGB, YUY2 and I420, each at
// 640x480, 320x240 and 1280x720, at 30, 25, 20, 15, 10 or 5 frames per second,
// the way a webcam lists its discrete modes.
CaptureDevice testPatternDevice();
inline const char* const kTestPatternName = "Test Pattern";

// A video file as a camera, named after the file's name without its folder.
// It is decoded with uridecodebin (video only, whatever memory features the
// decoder announces, then videoconvert) and offers one format: the
// decoded size, pixel format and frame rate, found by prerolling the file when
// the device is opened. Played at its own rate (the appsink syncs to the clock)
// and looped: the pipeline is started with a flushing segment seek, so the end
// of the file posts SEGMENT_DONE instead of EOS, and a bus sync handler answers
// it with a non-flushing segment seek back to the start; running time keeps
// growing across the loops, so the frames keep coming like a live source.
// Its size may change while it plays: the picture then follows.
CaptureDevice videoFileDevice(const QString& path);

// A network camera: RTSP (rtspsrc with a short jitter buffer, video streams
// only) or HTTP (MJPEG and anything else decodebin reads). Named by its address
// without credentials; the credentials go to the source element's user-id and
// user-pw. Offers no format list: the stream's own.
CaptureDevice networkStreamDevice(const QString& url);

// A file or, for an rtsp://, http:// or https:// address, a network camera.
CaptureDevice videoSourceDevice(const QString& fileOrUrl);

// The full list: system devices, the Test Pattern, then the --video file or address.
std::vector<CaptureDevice> enumerateDevices(const DeviceSources& sources);

// How long a stream may stay silent: its first picture after an opening, and
// any picture while it runs, before it counts as unreachable or stopped.
inline constexpr int kFirstPictureTimeoutMs = 10000;
inline constexpr int kStreamSilenceMs = 4000;

// Links a decoder's new video pad to the element that converts it (decodebin's
// "pad-added"); other pads are left alone.
void linkDecodedVideo(GstElement* decoder, struct _GstPad* pad, void* convert);
