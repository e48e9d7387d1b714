// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "capture/CapturePipeline.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "capture/FileLoop.h"
#include "capture/MediaSources.h"
#include "engine/OrvaneError.h"

namespace {
QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
}  // namespace

namespace {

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
  pollTimer_ = new QTimer(this);
  pollTimer_->setInterval(2000);
  connect(pollTimer_, &QTimer::timeout, this, &CapturePipeline::poll);
}

CapturePipeline::~CapturePipeline() {
  deviceWatch_.reset();
  tearDown();
}

void CapturePipeline::tearDown() {
  releasePipeline();
  loops_ = false;
  deviceName_.clear();
  mediaTypes_.clear();
  mediaFormats_.clear();
  appliedFormat_ = {};
  newSamples_ = 0;
  lastSampleTime_ = -1;
}

void CapturePipeline::releasePipeline() {
  ++generation_;  // pictures counted for the old pipeline are no longer news
  awaitingFirstPicture_ = false;
  pendingFileSeek_ = false;
  missing_.clear();
  picturesIn_ = 0;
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
}

bool CapturePipeline::openDevice(int position) {
  if (!ensureGStreamer()) return false;
  stopRecovery();
  watchingStream_ = false;
  updatePollTimer();
  tearDown();
  keptFormat_ = {};
  std::optional<CaptureDevice> device = monikers_->descriptionAt(position);
  if (!device || !device->makeSource) {
    device_ = {};
    setStatus({});
    return false;
  }
  return openDescription(*device, false);
}

bool CapturePipeline::openDescription(const CaptureDevice& device, bool keepSampleCount) {
  const int64_t samples = newSamples_;
  tearDown();
  if (keepSampleCount) newSamples_ = samples;
  device_ = device;
  const auto problem = [&](const QString& text) {
    // A reopen by itself keeps the line that tells what it waits for.
    if (!recovering_) setStatus(text);
  };
  GstElement* source = device.makeSource();
  if (!source) {
    problem(QStringLiteral("'%1' could not be opened: its GStreamer element is missing").arg(device.name));
    return false;
  }
  pipeline_ = gst_pipeline_new("orvane-capture");
  gst_bin_add(GST_BIN(pipeline_), source);
  source_ = source;
  deviceName_ = device.name;
  loops_ = device.loops;

  GstBus* bus = gst_element_get_bus(pipeline_);
  busWatch_ = gst_bus_add_watch(bus, &CapturePipeline::busWatch, this);
  if (loops_) watchFileLoop(bus, pipeline_, device.location);
  gst_object_unref(bus);

  CapsRef caps;
  QString trouble;
  if (device.kind == SourceKind::File) {
    FileProbe probe = probeVideoFile(device.location);
    caps = probe.format;
    trouble = probe.failure.text;
  } else if (device.caps) {
    caps = device.caps();
  }
  mediaTypes_ = expandFormats(caps.get());
  for (const CapsRef& t : mediaTypes_) mediaFormats_.append(formatLine(t.structure()));
  problem(trouble);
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
  if (device_.kind == SourceKind::File || device_.kind == SourceKind::Stream) {
    // A file or stream has the size it has, and may change it while it plays:
    // the filter stays open, and the converter follows each new size.
  } else if (appliedFormat_) {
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

  // Counts the pictures that reach the sink: the first one of a reopen
  // announces it, and a stream that stops sending is noticed.
  picturesIn_ = 0;
  const uint64_t generation = ++generation_;
  GstPad* in = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(
      in, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
      [](GstPad*, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
        auto* tag = static_cast<std::pair<CapturePipeline*, uint64_t>*>(data);
        countPicture(tag->first, tag->second);
        return GST_PAD_PROBE_OK;
      },
      new std::pair<CapturePipeline*, uint64_t>(this, generation),
      [](gpointer data) { delete static_cast<std::pair<CapturePipeline*, uint64_t>*>(data); });
  gst_object_unref(in);
}

void CapturePipeline::raiseStartFailure(const BusError& failure, const char* fallback) {
  QString text = QString::fromUtf8(fallback);
  guint code = 0;
  if (failure.error) {
    text = redacted(fromUtf8(failure.error->message));
    code = static_cast<guint>(failure.error->code);
  }
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  lastError_ = text;
  std::vector<MissingDecoder> missing = failure.missing;
  missing.insert(missing.end(), missing_.begin(), missing_.end());
  failWith(describeFailure(device_.kind, deviceName_, device_.location, failure.error, missing, false),
           failure.error ? text : QString());
  qCDebug(lcCapture).noquote() << deviceName_ << "did not start:" << text << redacted(failure.debug);
  throw OrvaneError(QStringLiteral("%1 ($%2).").arg(text).arg(code, 0, 16).toStdString());
}

bool CapturePipeline::startPipeline(bool wait, BusError& failure) {
  GstBus* bus = gst_element_get_bus(pipeline_);
  // The bus, not the state, tells a failed start: a demuxer that errors in its
  // streaming thread leaves the state change pending rather than failed.
  const auto reach = [&](GstState state, bool waitHere) {
    const GstStateChangeReturn r = gst_element_set_state(pipeline_, state);
    if (r == GST_STATE_CHANGE_FAILURE) {
      // Only a start the caller waits for waits for the error's text too.
      popBusError(bus, failure, wait ? kErrorGrace : 0);
      return false;
    }
    if (!waitHere) return true;
    return waitForStart(bus, r == GST_STATE_CHANGE_ASYNC ? kStartTimeout : 0, failure);
  };
  bool started = false;
  if (loops_ && !wait) {
    // The file's first seek follows its preroll, in the bus watch.
    pendingFileSeek_ = true;
    started = reach(GST_STATE_PAUSED, false);
  } else if (loops_) {
    // A file starts with a flushing segment seek, so its end posts SEGMENT_DONE
    // (answered by a seek back to the start) instead of EOS.
    started = reach(GST_STATE_PAUSED, true);
    if (started) {
      startLoop();
      started = reach(GST_STATE_PLAYING, true);
    }
  } else {
    started = reach(GST_STATE_PLAYING, wait);
  }
  gst_object_unref(bus);
  return started;
}

void CapturePipeline::startLoop() {
  if (gst_element_seek(pipeline_, 1.0, GST_FORMAT_TIME,
                       static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT), GST_SEEK_TYPE_SET, 0,
                       GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
    return;
  // A file that cannot seek by segments (MPEG-TS) plays to its end, where it is
  // opened again; the refused seek leaves the preroll stuck, so start afresh.
  gst_element_set_state(pipeline_, GST_STATE_READY);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void CapturePipeline::restart() {
  graphCompleted_ = false;
  if (!pipeline_) return;  // nothing open, or a lost source still waited for
  stopRecovery();
  if (device_.kind == SourceKind::File && mediaTypes_.empty() && !status_.isEmpty()) {
    // Its look at opening found why it does not play; starting it would only say so again, later.
    bool notFound = false;
    fileProblem(device_.location, &notFound);
    lastError_ = status_;
    if (notFound) beginRecovery();
    throw OrvaneError(QStringLiteral("%1 ($0).").arg(status_).toStdString());
  }
  renderGraph();
  // A stream connects in its own threads; waiting for it would hold the UI.
  const bool stream = device_.kind == SourceKind::Stream;
  BusError failure;
  if (!startPipeline(!stream, failure))
    raiseStartFailure(failure, loops_ ? "The video file cannot be played." : "The capture device cannot be started.");
  watchingStream_ = stream;
  silence_.start();
  picturesAtPoll_ = 0;
  updatePollTimer();
  setStatus({});
}

void CapturePipeline::stopGraph() {
  stopRecovery();
  watchingStream_ = false;
  updatePollTimer();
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

double CapturePipeline::sampleFrameRate() const {
  if (!sampleInfo_ || GST_VIDEO_INFO_FPS_D(sampleInfo_.get()) == 0) return 0.0;
  return static_cast<double>(GST_VIDEO_INFO_FPS_N(sampleInfo_.get())) / GST_VIDEO_INFO_FPS_D(sampleInfo_.get());
}

bool CapturePipeline::readLatestSample(Image& target) {
  // A reopen's pictures wait for restarted(), so that its first is a first frame for the callers.
  if (awaitingFirstPicture_) return false;
  if (appsink_) {
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink_), 0)) {
      if (lastSample_) gst_sample_unref(lastSample_);
      lastSample_ = sample;
      lastFrame_ = Image();
      ++newSamples_;
      const GstBuffer* buffer = gst_sample_get_buffer(sample);
      lastSampleTime_ = buffer && GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<int64_t>(GST_BUFFER_PTS(buffer)) : -1;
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

int CapturePipeline::appliedFormatIndex() const {
  if (!appliedFormat_) return -1;
  for (size_t i = 0; i < mediaTypes_.size(); ++i)
    if (gst_caps_can_intersect(mediaTypes_[i].get(), appliedFormat_.get())) return static_cast<int>(i);
  return -1;
}
