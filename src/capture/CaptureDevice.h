// The video sources: what a source is (a name, how to make its GStreamer
// element, the formats it offers), where the list comes from (the system's
// cameras through the device monitor, the built-in Test Pattern, a video file
// given on the command line) and in which order.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "capture/CapsRef.h"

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

// Links a decoder's new video pad to the element that converts it (decodebin's
// "pad-added"); other pads are left alone.
void linkDecodedVideo(GstElement* decoder, struct _GstPad* pad, void* convert);
