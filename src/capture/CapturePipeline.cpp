// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/app/gstappsink.h>

#include <cstring>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "capture/CapturePipeline.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/OrvaneError.h"
#include "engine/PixelConvert.h"
#include "engine/Rounding.h"

Q_LOGGING_CATEGORY(lcCapture, "orvane.capture")

namespace {

// How long a start may take before Restart stops waiting for it (the camera or
// the decoder answers later; errors then reach the bus watch).
constexpr GstClockTime kStartTimeout = 5 * GST_SECOND;

QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

}  // namespace

bool ensureGStreamer() {
  static const bool ok = [] {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) return true;
    qCWarning(lcCapture) << "GStreamer cannot start:" << (error ? error->message : "unknown error");
    g_clear_error(&error);
    return false;
  }();
  return ok;
}

// ---- CapsRef ------------------------------------------------------------------

CapsRef CapsRef::adopt(GstCaps* caps) {
  CapsRef r;
  r.caps_ = caps;
  return r;
}

CapsRef CapsRef::fromString(const char* text) {
  if (!ensureGStreamer() || !text) return {};
  return adopt(gst_caps_from_string(text));
}

CapsRef::CapsRef(const CapsRef& other) : caps_(other.caps_ ? gst_caps_ref(other.caps_) : nullptr) {}

CapsRef& CapsRef::operator=(const CapsRef& other) {
  if (this != &other) {
    GstCaps* old = caps_;
    caps_ = other.caps_ ? gst_caps_ref(other.caps_) : nullptr;
    if (old) gst_caps_unref(old);
  }
  return *this;
}

CapsRef::CapsRef(CapsRef&& other) noexcept : caps_(other.caps_) { other.caps_ = nullptr; }

CapsRef& CapsRef::operator=(CapsRef&& other) noexcept {
  if (this != &other) {
    if (caps_) gst_caps_unref(caps_);
    caps_ = other.caps_;
    other.caps_ = nullptr;
  }
  return *this;
}

CapsRef::~CapsRef() {
  if (caps_) gst_caps_unref(caps_);
}

const GstStructure* CapsRef::structure() const {
  if (!caps_ || gst_caps_is_any(caps_) || gst_caps_get_size(caps_) == 0) return nullptr;
  return gst_caps_get_structure(caps_, 0);
}

QString CapsRef::toString() const {
  if (!caps_) return {};
  gchar* s = gst_caps_to_string(caps_);
  QString r = fromUtf8(s);
  g_free(s);
  return r;
}

// ---- sources ----------------------------------------------------------------------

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
  return a.size() - i < b.size() - j;
}

namespace {

QString devicePath(GstDevice* device) {
  GstStructure* props = gst_device_get_properties(device);
  QString path;
  if (props) {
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
    std::shared_ptr<GstDevice> held(GST_DEVICE(gst_object_ref(device)), [](GstDevice* d) { gst_object_unref(d); });
    Entry e;
    e.description.name = fromUtf8(name);
    e.description.makeSource = [held] { return gst_device_create_element(held.get(), nullptr); };
    e.description.caps = [held] { return CapsRef::adopt(gst_device_get_caps(held.get())); };
    e.key = devicePath(device);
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

DeviceSources DeviceSources::forProgram() {
  DeviceSources s;
  s.system = std::make_shared<GstDeviceEnumerator>();
  if (QCoreApplication::instance()) s.videoFile = videoFileArgument(QCoreApplication::arguments());
  return s;
}

QString videoFileArgument(const QStringList& arguments) {
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--video") && i + 1 < arguments.size()) return arguments[i + 1];
    if (a.startsWith(QLatin1String("--video="))) return a.mid(8);
  }
  return {};
}

CaptureDevice testPatternDevice() {
  CaptureDevice d;
  d.name = QString::fromLatin1(kTestPatternName);
  d.makeSource = [] {
    if (!ensureGStreamer()) return static_cast<GstElement*>(nullptr);
    GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
    if (!src) return src;
    g_object_set(src, "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(src), "pattern", "ball");
    return src;
  };
  d.caps = [] {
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

namespace {

void linkDecodedVideo(GstElement* /*decoder*/, GstPad* pad, gpointer convert) {
  GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
  if (sink && !gst_pad_is_linked(sink)) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && gst_caps_get_size(caps) > 0 &&
                       g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps) gst_caps_unref(caps);
    if (video && gst_pad_link(pad, sink) != GST_PAD_LINK_OK)
      qCWarning(lcCapture) << "Decoded video could not be linked";
  }
  if (sink) gst_object_unref(sink);
}

// uridecodebin (video streams only) ! videoconvert, behind one "src" pad.
GstElement* makeFileSource(const QString& path) {
  if (!ensureGStreamer()) return nullptr;
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), &error);
  if (!uri) {
    qCWarning(lcCapture) << "Video file" << path << ":" << (error ? error->message : "no URI");
    g_clear_error(&error);
    return nullptr;
  }
  GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  if (!decoder || !convert) {
    if (decoder) gst_object_unref(gst_object_ref_sink(decoder));
    if (convert) gst_object_unref(gst_object_ref_sink(convert));
    g_free(uri);
    return nullptr;
  }
  GstCaps* videoOnly = gst_caps_from_string("video/x-raw");
  g_object_set(decoder, "uri", uri, "caps", videoOnly, "expose-all-streams", FALSE, nullptr);
  gst_caps_unref(videoOnly);
  g_free(uri);

  GstElement* bin = gst_bin_new(nullptr);
  gst_bin_add_many(GST_BIN(bin), decoder, convert, nullptr);
  GstPad* out = gst_element_get_static_pad(convert, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  gst_object_unref(out);
  g_signal_connect(decoder, "pad-added", G_CALLBACK(linkDecodedVideo), convert);
  return bin;
}

// The decoded format of a file: prerolls it once into a fakesink.
CapsRef probeFileFormat(const QString& path) {
  GstElement* source = makeFileSource(path);
  if (!source) return {};
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
  CapsRef result;
  if (gst_element_link(source, sink) && gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
      gst_element_get_state(pipeline, nullptr, nullptr, kStartTimeout) == GST_STATE_CHANGE_SUCCESS) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      GstStructure* kept = gst_structure_new_empty(gst_structure_get_name(s));
      for (const char* field : {"format", "width", "height", "framerate"}) {
        if (const GValue* v = gst_structure_get_value(s, field)) gst_structure_set_value(kept, field, v);
      }
      result = CapsRef::adopt(gst_caps_new_full(kept, nullptr));
      gst_caps_unref(caps);
    }
    gst_object_unref(pad);
  } else {
    qCWarning(lcCapture) << "Video file" << path << "could not be decoded";
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return result;
}

}  // namespace

CaptureDevice videoFileDevice(const QString& path) {
  CaptureDevice d;
  d.name = QFileInfo(path).fileName();
  d.makeSource = [path] { return makeFileSource(path); };
  d.caps = [path] { return probeFileFormat(path); };
  d.loops = true;
  return d;
}

std::vector<CaptureDevice> enumerateDevices(const DeviceSources& sources) {
  std::vector<CaptureDevice> list;
  if (sources.system) list = sources.system->enumerate();
  list.push_back(testPatternDevice());
  if (!sources.videoFile.isEmpty()) list.push_back(videoFileDevice(sources.videoFile));
  return list;
}

// ---- formats ---------------------------------------------------------------------

namespace {

struct Size {
  int w;
  int h;
};
constexpr Size kCommonSizes[] = {{1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}, {640, 480},
                                  {352, 288},   {320, 240},  {176, 144},  {160, 120}};

bool admits(const GValue* set, int v) {
  GValue one = G_VALUE_INIT;
  g_value_init(&one, G_TYPE_INT);
  g_value_set_int(&one, v);
  const bool ok = gst_value_intersect(nullptr, set, &one);
  g_value_unset(&one);
  return ok;
}

// Bits per pixel of a raw format as a bitmap header would give them: the packed
// pixel size for single-plane RGB, else each component's depth over its subsampling.
int rawBits(const GstVideoFormatInfo* info) {
  if (GST_VIDEO_FORMAT_INFO_IS_RGB(info) && GST_VIDEO_FORMAT_INFO_N_PLANES(info) == 1)
    return GST_VIDEO_FORMAT_INFO_PSTRIDE(info, 0) * 8;
  double bits = 0.0;
  for (guint c = 0; c < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(info); ++c) {
    const int sub = (1 << GST_VIDEO_FORMAT_INFO_W_SUB(info, c)) * (1 << GST_VIDEO_FORMAT_INFO_H_SUB(info, c));
    bits += static_cast<double>(GST_VIDEO_FORMAT_INFO_DEPTH(info, c)) / sub;
  }
  return roundHalfEven(bits);
}

QString fourCcText(guint32 fourcc) {
  QString s;
  for (int i = 0; i < 4; ++i) s += QChar(static_cast<char16_t>((fourcc >> (8 * i)) & 0xFFu));
  return s;
}

}  // namespace

std::vector<CapsRef> expandFormats(const GstCaps* caps) {
  std::vector<CapsRef> out;
  if (!caps || gst_caps_is_any(caps)) return out;
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    GstCapsFeatures* features = gst_caps_get_features(caps, i);
    if (features && !gst_caps_features_is_any(features) &&
        !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
      continue;
    const GstStructure* s = gst_caps_get_structure(caps, i);

    std::vector<const GValue*> formats;
    const GValue* fv = gst_structure_get_value(s, "format");
    if (fv && GST_VALUE_HOLDS_LIST(fv)) {
      for (guint j = 0; j < gst_value_list_get_size(fv); ++j) formats.push_back(gst_value_list_get_value(fv, j));
    } else {
      formats.push_back(fv);  // a single value, or none (compressed formats)
    }

    std::vector<std::optional<Size>> sizes;
    const GValue* wv = gst_structure_get_value(s, "width");
    const GValue* hv = gst_structure_get_value(s, "height");
    if (wv && hv && !(G_VALUE_HOLDS_INT(wv) && G_VALUE_HOLDS_INT(hv))) {
      for (const Size& size : kCommonSizes) {
        if (admits(wv, size.w) && admits(hv, size.h)) sizes.emplace_back(size);
      }
    } else {
      sizes.emplace_back(std::nullopt);  // fixed, or absent: kept as it is
    }

    for (const GValue* format : formats) {
      for (const std::optional<Size>& size : sizes) {
        GstStructure* c = gst_structure_copy(s);
        if (format) gst_structure_set_value(c, "format", format);
        if (size) gst_structure_set(c, "width", G_TYPE_INT, size->w, "height", G_TYPE_INT, size->h, nullptr);
        out.push_back(CapsRef::adopt(gst_caps_new_full(c, nullptr)));
      }
    }
  }
  return out;
}

QString formatLine(const GstStructure* format) {
  if (!format) return QStringLiteral("Unknown");
  const char* name = gst_structure_get_name(format);
  QString compression;
  int bits = 0;
  if (g_str_equal(name, "video/x-raw")) {
    const char* f = gst_structure_get_string(format, "format");
    const GstVideoFormat vf = f ? gst_video_format_from_string(f) : GST_VIDEO_FORMAT_UNKNOWN;
    if (vf == GST_VIDEO_FORMAT_UNKNOWN) return QStringLiteral("VideoInfo ");
    const GstVideoFormatInfo* info = gst_video_format_get_info(vf);
    bits = rawBits(info);
    if (GST_VIDEO_FORMAT_INFO_IS_RGB(info)) {
      compression = QStringLiteral("RGB");
    } else {
      // Grey has no FourCC in GStreamer; cameras call it Y800.
      const guint32 fourcc =
          vf == GST_VIDEO_FORMAT_GRAY8 ? GST_MAKE_FOURCC('Y', '8', '0', '0') : gst_video_format_to_fourcc(vf);
      compression = fourcc ? fourCcText(fourcc) : QString::fromLatin1(f);
    }
  } else if (g_str_equal(name, "image/jpeg")) {
    compression = QStringLiteral("MJPG");
    bits = 24;
  } else if (g_str_equal(name, "video/x-h264")) {
    compression = QStringLiteral("H264");
    bits = 24;
  } else if (g_str_equal(name, "video/x-dv")) {
    return QStringLiteral("DvInfo");
  } else if (g_str_equal(name, "video/mpeg")) {
    return QStringLiteral("MPEGStreams");
  } else {
    return QStringLiteral("Unknown");
  }
  int w = 0;
  int h = 0;
  if (!gst_structure_get_int(format, "width", &w) || !gst_structure_get_int(format, "height", &h))
    return QStringLiteral("VideoInfo ");
  return QStringLiteral("VideoInfo %1 %2X%3, %4 bits").arg(compression).arg(w).arg(h).arg(bits);
}

int64_t frameDuration(double frameRate) {
  if (frameRate >= 1.0) return roundHalfEven(1.0 / frameRate * 10000000.0);
  return 333333;
}

std::optional<Fraction> nearestFrameRate(const GstStructure* format, int64_t duration) {
  if (!format || duration <= 0) return std::nullopt;
  const GValue* v = gst_structure_get_value(format, "framerate");
  if (!v) return std::nullopt;
  const double target = 1e7 / static_cast<double>(duration);
  auto fraction = [](const GValue* f) {
    return Fraction{gst_value_get_fraction_numerator(f), gst_value_get_fraction_denominator(f)};
  };
  if (GST_VALUE_HOLDS_FRACTION(v)) return fraction(v);
  if (GST_VALUE_HOLDS_LIST(v)) {
    std::optional<Fraction> best;
    double bestDiff = 0.0;
    for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
      const GValue* item = gst_value_list_get_value(v, i);
      if (!GST_VALUE_HOLDS_FRACTION(item)) continue;
      const Fraction f = fraction(item);
      const double diff = std::fabs((f.den ? static_cast<double>(f.num) / f.den : 0.0) - target);
      if (!best || diff < bestDiff) {
        best = f;
        bestDiff = diff;
      }
    }
    return best;
  }
  if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
    const int64_t g = std::gcd(int64_t{10000000}, duration);
    GValue exact = G_VALUE_INIT;
    g_value_init(&exact, GST_TYPE_FRACTION);
    gst_value_set_fraction(&exact, static_cast<gint>(10000000 / g), static_cast<gint>(duration / g));
    const GValue* lo = gst_value_get_fraction_range_min(v);
    const GValue* hi = gst_value_get_fraction_range_max(v);
    Fraction r = fraction(&exact);
    if (gst_value_compare(&exact, lo) == GST_VALUE_LESS_THAN)
      r = fraction(lo);
    else if (gst_value_compare(&exact, hi) == GST_VALUE_GREATER_THAN)
      r = fraction(hi);
    g_value_unset(&exact);
    return r;
  }
  return std::nullopt;
}

// ---- device list ----------------------------------------------------------------------

void DeviceListEntry::select() {
  if (owner_) owner_->selectEntry(this);
}

DeviceList::DeviceList(QObject* owner) : DeviceList(owner, DeviceSources::forProgram()) {}

DeviceList::DeviceList(QObject* owner, DeviceSources sources)
    : QObject(owner), sources_(std::move(sources)), captureApplication_(qobject_cast<CapturePipeline*>(owner)) {}

DeviceList::~DeviceList() = default;

void DeviceList::refresh() {
  devices_.clear();
  names_.clear();
  const std::vector<CaptureDevice> list = enumerateDevices(sources_);
  for (size_t i = 0; i < list.size(); ++i) {
    devices_.push_back(std::make_unique<DeviceListEntry>(this, static_cast<int32_t>(i), list[i].name));
    names_.append(list[i].name);
  }
}

void DeviceList::selectIndex(int i) {
  if (!captureApplication_) return;
  try {
    captureApplication_->openDevice(i);
  } catch (const std::exception& e) {
    qCDebug(lcCapture) << "Opening device" << i << "failed:" << e.what();
  } catch (...) {
  }
}

void DeviceList::selectEntry(const DeviceListEntry* entry) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].get() == entry) {
      selectIndex(static_cast<int>(i));
      return;
    }
  }
}

std::optional<CaptureDevice> DeviceList::descriptionAt(int position) const {
  if (position < 0) return std::nullopt;
  std::vector<CaptureDevice> list = enumerateDevices(sources_);
  if (static_cast<size_t>(position) >= list.size()) return std::nullopt;
  return std::move(list[static_cast<size_t>(position)]);
}

// ---- capture pipeline ---------------------------------------------------------------------

namespace {

// A file's end: seek back to its start without flushing, so the loop is seamless.
// Seeking from the streaming thread would deadlock, hence call_async.
GstBusSyncReply loopAtSegmentDone(GstBus* /*bus*/, GstMessage* message, gpointer pipeline) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_SEGMENT_DONE) {
    gst_element_call_async(
        GST_ELEMENT(pipeline),
        [](GstElement* p, gpointer) {
          gst_element_seek(p, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE,
                           GST_CLOCK_TIME_NONE);
        },
        nullptr, nullptr);
  }
  return GST_BUS_PASS;
}

GstElement* makeElement(const char* factory) {
  GstElement* e = gst_element_factory_make(factory, nullptr);
  if (!e) qCWarning(lcCapture) << "GStreamer element" << factory << "is missing";
  return e;
}

}  // namespace

CapturePipeline::CapturePipeline(QObject* owner) : QObject(owner) { init(DeviceSources::forProgram()); }

CapturePipeline::CapturePipeline(QObject* owner, DeviceSources sources) : QObject(owner) {
  init(std::move(sources));
}

void CapturePipeline::init(DeviceSources sources) {
  // A window owner also owns the settings dialogs; the mirror clears it.
  ensureGStreamer();
  monikers_ = new DeviceList(this, std::move(sources));
  monikers_->refresh();
}

CapturePipeline::~CapturePipeline() { tearDown(); }

void CapturePipeline::tearDown() {
  if (lastSample_) {
    gst_sample_unref(lastSample_);
    lastSample_ = nullptr;
  }
  lastFrame_ = Image();
  sampleInfo_.reset();
  sampleCaps_ = CapsRef();
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline_);
    if (busWatch_) gst_bus_remove_watch(bus);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
  }
  pipeline_ = nullptr;
  source_ = nullptr;
  appsink_ = nullptr;
  chain_.clear();
  busWatch_ = 0;
  loops_ = false;
  deviceName_.clear();
  mediaTypes_.clear();
  mediaFormats_.clear();
  appliedFormat_ = {};
  newSamples_ = 0;
}

bool CapturePipeline::openDevice(int position) {
  if (!ensureGStreamer()) return false;
  tearDown();
  std::optional<CaptureDevice> device = monikers_->descriptionAt(position);
  if (!device || !device->makeSource) return false;
  GstElement* source = device->makeSource();
  if (!source) {
    qCWarning(lcCapture) << "Capture device" << device->name << "has no source element";
    return false;
  }
  pipeline_ = gst_pipeline_new("orvane-capture");
  gst_bin_add(GST_BIN(pipeline_), source);
  source_ = source;
  deviceName_ = device->name;
  loops_ = device->loops;

  GstBus* bus = gst_element_get_bus(pipeline_);
  busWatch_ = gst_bus_add_watch(bus, &CapturePipeline::busWatch, this);
  if (loops_) gst_bus_set_sync_handler(bus, loopAtSegmentDone, pipeline_, nullptr);
  gst_object_unref(bus);

  const CapsRef caps = device->caps ? device->caps() : CapsRef{};
  mediaTypes_ = expandFormats(caps.get());
  for (const CapsRef& t : mediaTypes_) mediaFormats_.append(formatLine(t.structure()));
  return true;
}

void CapturePipeline::applyFormat(int position) {
  if (!pipeline_ || mediaTypes_.empty()) return;
  if (position < 0 || static_cast<size_t>(position) >= mediaTypes_.size()) return;
  GstCaps* caps = gst_caps_copy(mediaTypes_[static_cast<size_t>(position)].get());
  GstStructure* s = gst_caps_get_structure(caps, 0);
  if (const std::optional<Fraction> rate = nearestFrameRate(s, frameDuration(frameRate_)))
    gst_structure_set(s, "framerate", GST_TYPE_FRACTION, rate->num, rate->den, nullptr);
  appliedFormat_ = CapsRef::adopt(caps);
}

void CapturePipeline::clearChain() {
  for (GstElement* e : chain_) gst_bin_remove(GST_BIN(pipeline_), e);
  chain_.clear();
  appsink_ = nullptr;
}

void CapturePipeline::renderGraph() {
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  clearChain();

  // A decoder only where the chosen (or, with none chosen, some offered) format is compressed.
  const char* decoderFactory = nullptr;
  if (const GstStructure* s = appliedFormat_.structure()) {
    const char* name = gst_structure_get_name(s);
    if (g_str_equal(name, "image/jpeg"))
      decoderFactory = "jpegdec";
    else if (!g_str_equal(name, "video/x-raw"))
      decoderFactory = "decodebin";
  } else {
    for (const CapsRef& t : mediaTypes_) {
      if (!g_str_equal(gst_structure_get_name(t.structure()), "video/x-raw")) decoderFactory = "decodebin";
    }
  }

  GstElement* filter = makeElement("capsfilter");
  GstElement* decoder = decoderFactory ? makeElement(decoderFactory) : nullptr;
  GstElement* convert = makeElement("videoconvert");
  GstElement* sink = makeElement("appsink");
  if (!filter || !convert || !sink || (decoderFactory && !decoder)) {
    for (GstElement* e : {filter, decoder, convert, sink}) {
      if (e) gst_object_unref(gst_object_ref_sink(e));
    }
    return;  // the start then fails with GStreamer's own "not linked" error
  }
  if (appliedFormat_) {
    g_object_set(filter, "caps", appliedFormat_.get(), nullptr);
  } else if (!mediaTypes_.empty()) {
    // No format chosen: keep to the formats the device lists, in its order, so the
    // picture starts in the first of them (for the Test Pattern, 640x480) rather
    // than in whatever size the source would settle on by itself.
    GstCaps* offered = gst_caps_new_empty();
    for (const CapsRef& t : mediaTypes_) {
      if (const GstStructure* st = t.structure()) gst_caps_append_structure(offered, gst_structure_copy(st));
    }
    g_object_set(filter, "caps", offered, nullptr);
    gst_caps_unref(offered);
  }
  // BGRA is the 0xAARRGGBB word of an Image on a little-endian machine, and
  // videoconvert makes it opaque for a source without alpha: the frames are
  // taken as they come, without a conversion of our own.
  GstCaps* bgra = gst_caps_from_string("video/x-raw, format=BGRA");
  // wait-on-eos off: the end of a stream must not wait for the frame step to poll.
  g_object_set(sink, "caps", bgra, "max-buffers", 1u, "drop", TRUE, "emit-signals", FALSE, "wait-on-eos", FALSE,
               nullptr);
  gst_caps_unref(bgra);

  chain_ = {filter};
  if (decoder) chain_.push_back(decoder);
  chain_.push_back(convert);
  chain_.push_back(sink);
  for (GstElement* e : chain_) gst_bin_add(GST_BIN(pipeline_), e);
  appsink_ = sink;

  bool linked = gst_element_link(source_, filter);
  if (decoder && g_str_equal(decoderFactory, "decodebin")) {
    linked = linked && gst_element_link(filter, decoder);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(linkDecodedVideo), convert);
  } else if (decoder) {
    linked = linked && gst_element_link_many(filter, decoder, convert, nullptr);
  } else {
    linked = linked && gst_element_link(filter, convert);
  }
  linked = linked && gst_element_link(convert, sink);
  if (!linked) qCWarning(lcCapture) << "Capture device" << deviceName_ << "cannot deliver" << appliedFormat_.toString();
}

void CapturePipeline::raiseStartFailure(const char* fallback) {
  QString text = QString::fromUtf8(fallback);
  guint code = 0;
  GstBus* bus = gst_element_get_bus(pipeline_);
  if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    if (error) {
      text = fromUtf8(error->message);
      code = static_cast<guint>(error->code);
    }
    qCWarning(lcCapture) << "Capture device" << deviceName_ << "did not start:" << text << fromUtf8(debug);
    g_clear_error(&error);
    g_free(debug);
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  lastError_ = text;
  throw OrvaneError(QStringLiteral("%1 ($%2).").arg(text).arg(code, 0, 16).toStdString());
}

void CapturePipeline::restart() {
  graphCompleted_ = false;
  if (!pipeline_) return;
  renderGraph();
  if (loops_) {
    // A file starts with a flushing segment seek, so its end posts SEGMENT_DONE
    // (answered by a seek back to the start) instead of EOS.
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
        gst_element_get_state(pipeline_, nullptr, nullptr, kStartTimeout) == GST_STATE_CHANGE_FAILURE)
      raiseStartFailure("The video file cannot be played.");
    gst_element_seek(pipeline_, 1.0, GST_FORMAT_TIME,
                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT), GST_SEEK_TYPE_SET, 0,
                     GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
  }
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
      gst_element_get_state(pipeline_, nullptr, nullptr, kStartTimeout) == GST_STATE_CHANGE_FAILURE)
    raiseStartFailure("The capture device cannot be started.");
}

void CapturePipeline::stopGraph() {
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
}

bool CapturePipeline::isRunning() const {
  if (!pipeline_) return false;
  GstState state = GST_STATE_NULL;
  GstState pending = GST_STATE_VOID_PENDING;
  gst_element_get_state(pipeline_, &state, &pending, 0);
  return state == GST_STATE_PLAYING || pending == GST_STATE_PLAYING;
}

namespace {

// A sample's frame, mapped for reading, for as long as an image borrows it.
struct MappedFrame {
  MappedFrame(GstSample* s, const GstVideoFrame& f) : sample(gst_sample_ref(s)), frame(f) {}
  ~MappedFrame() {
    gst_video_frame_unmap(&frame);
    gst_sample_unref(sample);
  }
  MappedFrame(const MappedFrame&) = delete;
  MappedFrame& operator=(const MappedFrame&) = delete;
  GstSample* sample;
  GstVideoFrame frame;
};

}  // namespace

bool CapturePipeline::readLatestSample(Image& target) {
  if (appsink_) {
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink_), 0)) {
      if (lastSample_) gst_sample_unref(lastSample_);
      lastSample_ = sample;
      lastFrame_ = Image();
      ++newSamples_;
    }
  }
  if (!lastSample_) return false;
  // The same sample again: the same borrowed pixels.
  if (!lastFrame_.empty()) {
    target = lastFrame_;
    return true;
  }
  GstCaps* caps = gst_sample_get_caps(lastSample_);
  GstBuffer* buffer = gst_sample_get_buffer(lastSample_);
  if (!caps || !buffer) return false;
  if (!sampleInfo_ || sampleCaps_.get() != caps) {
    // The reference kept on the caps keeps their address from being reused by others.
    std::shared_ptr<GstVideoInfo> info(gst_video_info_new(), gst_video_info_free);
    sampleInfo_.reset();
    sampleCaps_ = CapsRef();
    if (!info || !gst_video_info_from_caps(info.get(), caps)) return false;
    sampleInfo_ = std::move(info);
    sampleCaps_ = CapsRef::adopt(gst_caps_ref(caps));
  }
  if (GST_VIDEO_INFO_FORMAT(sampleInfo_.get()) != GST_VIDEO_FORMAT_BGRA) return false;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, sampleInfo_.get(), buffer, GST_MAP_READ)) return false;
  auto mapped = std::make_shared<MappedFrame>(lastSample_, frame);
  const int width = GST_VIDEO_FRAME_WIDTH(&mapped->frame);
  const int height = GST_VIDEO_FRAME_HEIGHT(&mapped->frame);
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0);
  const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0));
  if (stride == width * 4) {
    lastFrame_ = Image::borrowing(reinterpret_cast<const Argb*>(data), width, height, mapped);
  } else {
    // Rows padded beyond the picture: copied row by row into pixels of its own.
    Image copy(width, height);
    for (int y = 0; y < height; ++y)
      std::memcpy(copy.scanLine(y), data + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4);
    lastFrame_ = std::move(copy);
  }
  target = lastFrame_;
  return !target.empty();
}

int CapturePipeline::busWatch(GstBus* /*bus*/, GstMessage* message, void* self) {
  static_cast<CapturePipeline*>(self)->handleBusMessage(message);
  return TRUE;
}

void CapturePipeline::handleBusMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      lastError_ = error ? fromUtf8(error->message) : QStringLiteral("unknown error");
      qCWarning(lcCapture).noquote() << QStringLiteral("Capture device \"%1\": %2").arg(deviceName_, lastError_)
                                     << fromUtf8(debug);
      g_clear_error(&error);
      g_free(debug);
      // A camera that fails (unplugged, busy) stops the pipeline; the program goes on.
      stopGraph();
      break;
    }
    case GST_MESSAGE_WARNING: {
      GError* error = nullptr;
      gst_message_parse_warning(message, &error, nullptr);
      qCInfo(lcCapture) << "Capture device" << deviceName_ << "warns:" << (error ? error->message : "");
      g_clear_error(&error);
      break;
    }
    case GST_MESSAGE_EOS:
      graphCompleted_ = true;
      break;
    default:
      break;
  }
}

int CapturePipeline::appliedFormatIndex() const {
  if (!appliedFormat_) return -1;
  for (size_t i = 0; i < mediaTypes_.size(); ++i)
    if (gst_caps_can_intersect(mediaTypes_[i].get(), appliedFormat_.get())) return static_cast<int>(i);
  return -1;
}
