// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "capture/CapturePipeline.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#include "engine/OrvaneError.h"

namespace {
QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
}  // namespace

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
