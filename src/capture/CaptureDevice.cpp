// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>
#include <gst/video/video.h>

#include "capture/CaptureDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
}  // namespace

// Sorts in natural order: digit runs compare as numbers and other characters by code unit. For
// example, "/dev/video2" sorts before "/dev/video10", because the run "2" is shorter than "10".
bool devicePathLess(const QString& a, const QString& b) {
  auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  int i = 0;
  int j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      int i2 = i;
      int j2 = j;
      while (i2 < a.size() && digit(a[i2])) ++i2;
      while (j2 < b.size() && digit(b[j2])) ++j2;
      // Compare digit runs by length after leading zeros, then lexically.
      QStringView da = QStringView(a).mid(i, i2 - i);
      QStringView db = QStringView(b).mid(j, j2 - j);
      while (da.size() > 1 && da[0] == u'0') da = da.mid(1);
      while (db.size() > 1 && db[0] == u'0') db = db.mid(1);
      if (da.size() != db.size()) return da.size() < db.size();
      const int c = da.compare(db);
      if (c != 0) return c < 0;
      i = i2;
      j = j2;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // When every compared part is equal, the string with fewer characters left is less. Equal
  // remainders give false, as a strict ordering needs.
  return a.size() - i < b.size() - j;
}

namespace {

QString devicePath(GstDevice* device) {
  GstStructure* props = gst_device_get_properties(device);
  QString path;
  if (props) {
    // The first of these property keys that is present gives the path; the path is empty when none
    // is.
    for (const char* key : {"device.path", "api.v4l2.path", "object.path"}) {
      if (const char* v = gst_structure_get_string(props, key)) {
        path = QString::fromUtf8(v);
        break;
      }
    }
    gst_structure_free(props);
  }
  return path;
}

}  // namespace

std::vector<CaptureDevice> GstDeviceEnumerator::enumerate() {
  std::vector<CaptureDevice> result;
  if (!ensureGStreamer()) return result;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);

  struct Entry {
    QString key;
    CaptureDevice description;
  };
  std::vector<Entry> entries;
  for (GList* l = devices; l; l = l->next) {
    GstDevice* device = GST_DEVICE(l->data);
    gchar* name = gst_device_get_display_name(device);
    // Each description keeps its own reference to the device, so makeSource and caps still work
    // after the monitor's list is freed below.
    std::shared_ptr<GstDevice> held(GST_DEVICE(gst_object_ref(device)), [](GstDevice* d) { gst_object_unref(d); });
    Entry e;
    e.description.name = fromUtf8(name);
    e.description.makeSource = [held] { return gst_device_create_element(held.get(), nullptr); };
    e.description.caps = [held] { return CapsRef::adopt(gst_device_get_caps(held.get())); };
    // The id is the device path, which may be empty; the sort key then falls back to the display
    // name.
    e.key = devicePath(device);
    e.description.id = e.key;
    if (e.key.isEmpty()) e.key = e.description.name;
    g_free(name);
    entries.push_back(std::move(e));
  }
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);

  // The monitor's order depends on its providers; the device path is stable.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return devicePathLess(a.key, b.key);
    return devicePathLess(a.description.name, b.description.name);
  });
  for (Entry& e : entries) result.push_back(std::move(e.description));
  return result;
}

namespace {

// A started monitor and its bus watch; both end with the handle.
struct MonitorWatch {
  GstDeviceMonitor* monitor = nullptr;
  GstBus* bus = nullptr;
  std::function<void()> changed;
  ~MonitorWatch() {
    if (bus) {
      gst_bus_remove_watch(bus);
      gst_object_unref(bus);
    }
    if (monitor) {
      gst_device_monitor_stop(monitor);
      gst_object_unref(monitor);
    }
  }
};

gboolean onMonitorMessage(GstBus*, GstMessage* message, gpointer data) {
  const GstMessageType type = GST_MESSAGE_TYPE(message);
  if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED) {
    // data is the MonitorWatch that watch() registered, which lives as long as the returned
    // handle.
    auto* w = static_cast<MonitorWatch*>(data);
    if (w->changed) w->changed();
  }
  // Returning TRUE keeps the watch installed.
  return TRUE;
}

}  // namespace

// Returns a handle that owns the monitor and its bus watch, so dropping it stops both. The result
// is null when GStreamer or the monitor cannot start.
std::shared_ptr<void> GstDeviceEnumerator::watch(std::function<void()> changed) {
  if (!ensureGStreamer()) return nullptr;
  auto w = std::make_shared<MonitorWatch>();
  w->changed = std::move(changed);
  w->monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(w->monitor, "Video/Source", nullptr);
  if (!gst_device_monitor_start(w->monitor)) {
    gst_object_unref(w->monitor);
    w->monitor = nullptr;
    return nullptr;
  }
  w->bus = gst_device_monitor_get_bus(w->monitor);
  // The raw pointer is enough because the watch is removed in the MonitorWatch destructor, before
  // the object goes.
  gst_bus_add_watch(w->bus, onMonitorMessage, w.get());
  return w;
}

DeviceSources DeviceSources::forProgram() {
  DeviceSources s;
  s.system = std::make_shared<GstDeviceEnumerator>();
  // The video file is read from the arguments only when an application object exists.
  if (QCoreApplication::instance()) s.videoFile = videoFileArgument(QCoreApplication::arguments());
  return s;
}

QString videoFileArgument(const QStringList& arguments) {
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // The first --video wins, in either the "--video FILE" or the "--video=FILE" form. A trailing
    // "--video" with no value after it is passed over.
    if (a == QLatin1String("--video") && i + 1 < arguments.size()) return arguments[i + 1];
    if (a.startsWith(QLatin1String("--video="))) return a.mid(8);
  }
  return {};
}

CaptureDevice testPatternDevice() {
  CaptureDevice d;
  d.name = QString::fromLatin1(kTestPatternName);
  d.kind = SourceKind::TestPattern;
  d.makeSource = [] {
    if (!ensureGStreamer()) return static_cast<GstElement*>(nullptr);
    GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
    // Null when the videotestsrc element cannot be made.
    if (!src) return src;
    g_object_set(src, "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(src), "pattern", "ball");
    return src;
  };
  d.caps = [] {
    // Nine structures: three formats by three sizes, each with six frame rates.
    QString text;
    for (const char* format : {"RGB", "YUY2", "I420"}) {
      for (const char* size : {"width=640, height=480", "width=320, height=240", "width=1280, height=720"}) {
        if (!text.isEmpty()) text += QLatin1String("; ");
        text += QString::asprintf(
            "video/x-raw, format=%s, %s, framerate=(fraction){ 30/1, 25/1, 20/1, 15/1, 10/1, 5/1 }", format, size);
      }
    }
    return CapsRef::fromString(text.toUtf8().constData());
  };
  return d;
}

std::vector<CaptureDevice> enumerateDevices(const DeviceSources& sources) {
  std::vector<CaptureDevice> list;
  if (sources.system) list = sources.system->enumerate();
  // The test pattern always comes after the system devices, and a video file, when one is given,
  // comes last.
  list.push_back(testPatternDevice());
  if (!sources.videoFile.isEmpty()) list.push_back(videoSourceDevice(sources.videoFile));
  return list;
}

