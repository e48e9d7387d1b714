/*
 * Records the application's pictures, and sound when a source is found, into AVI files. An encoder
 * pipeline turns the pictures pushed by addPicture into JPEG frames at a fixed rate; appsinks hand
 * those frames and raw sound to Shared on streaming threads, where they are kept for the pre-roll
 * and, during a take, forwarded under the mutex into a second pipeline of appsrcs, avimux and
 * filesink, retimed from the take's first picture. startEncoding must run before startTake.
 * stopTake only sends end-of-stream; poll, every 50 ms, or completeTake, waiting, then closes the
 * take on EOS or error.
 */
#include "capture/Recorder.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <cstring>
#include <deque>
#include <mutex>

#include "capture/CapsRef.h"

Q_LOGGING_CATEGORY(lcRecorder, "orvane.recorder")

namespace {

// The fixed sound format: the encoder's capsfilter and the take's sound appsrc use the same caps,
// so sound buffers pass from one pipeline to the other unchanged.
constexpr int kSoundRate = 44100;
constexpr int kSoundChannels = 2;
// Pictures that may wait for the encoder before new ones are dropped.
constexpr int kQueuedPictures = 4;

// One buffer pulled from the encoder, either a JPEG picture or a raw sound block.
struct Piece {
  bool video = false;
  GstBuffer* buffer = nullptr;  // one reference
};

// Gives back the error's text, or a fallback when the message holds none, after sending
// GStreamer's debug details to the debug log; both strings are freed here.
QString errorText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
  qCDebug(lcRecorder) << "GStreamer error:" << text << (debug ? debug : "");
  if (error) g_error_free(error);
  g_free(debug);
  return text;
}

// A null return means the factory is missing; an element that was made already belongs to the bin,
// so unreffing the bin frees a half-built pipeline.
GstElement* make(const char* factory, GstElement* bin) {
  GstElement* e = gst_element_factory_make(factory, nullptr);
  if (e) gst_bin_add(GST_BIN(bin), e);
  return e;
}

// The caller owns the returned caps and unrefs them.
GstCaps* soundCaps() {
  return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                             "interleaved", "rate", G_TYPE_INT, kSoundRate, "channels", G_TYPE_INT, kSoundChannels,
                             nullptr);
}

// The desktop's sound input: the default source if it names one, else the
// first that is not a monitor of an output.
GstElement* defaultSoundSource(QString& name) {
  // The monitor is filtered to audio sources; the device list is read once and the monitor stopped
  // again.
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  GstDevice* chosen = nullptr;
  if (gst_device_monitor_start(monitor)) {
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* l = devices; l; l = l->next) {
      auto* device = GST_DEVICE(l->data);
      GstStructure* props = gst_device_get_properties(device);
      const gchar* kind = props ? gst_structure_get_string(props, "device.class") : nullptr;
      gboolean isDefault = FALSE;
      if (props) gst_structure_get_boolean(props, "is-default", &isDefault);
      const bool monitorOfOutput = kind && std::strcmp(kind, "monitor") == 0;
      if (props) gst_structure_free(props);
      if (monitorOfOutput) continue;
      // The first usable device is taken and is replaced only by one marked default, which ends
      // the search: for a monitor A, a microphone B and a default microphone C, B is taken first
      // and then replaced by C.
      if (!chosen || isDefault) {
        if (chosen) gst_object_unref(chosen);
        chosen = GST_DEVICE(gst_object_ref(device));
        if (isDefault) break;
      }
    }
    // The list held a reference to each device; the chosen one keeps its own extra reference.
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  if (!chosen) return nullptr;
  gchar* display = gst_device_get_display_name(chosen);
  name = QString::fromUtf8(display);
  g_free(display);
  GstElement* element = gst_device_create_element(chosen, nullptr);
  gst_object_unref(chosen);
  return element;
}

// A null pipeline is left alone and the pointer is cleared after release, so a second call does
// nothing.
void stopAndRelease(GstElement*& pipeline) {
  if (!pipeline) return;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  pipeline = nullptr;
}

}  // namespace

// What the streaming threads share with the UI thread; all under `mutex`
// except the pipelines' creation and destruction, which happen on the UI
// thread while no streaming thread runs.
struct Recorder::Shared {
  std::mutex mutex;
  GstElement* encoder = nullptr;
  GstAppSrc* input = nullptr;
  RecordingFormat format;
  bool sound = false;
  QString soundName;
  // Pictures refused by addPicture because the encoder's input queue was full.
  int64_t dropped = 0;

  // Buffers in arrival order, each holding one reference, covering about the last preRoll of
  // pictures.
  std::deque<Piece> past;
  // In nanoseconds; 0 keeps no past at all.
  GstClockTime preRoll = 0;

  GstElement* writer = nullptr;
  GstAppSrc* takeVideo = nullptr;
  GstAppSrc* takeSound = nullptr;
  // PTS of the take's first picture, on the encoder's clock; GST_CLOCK_TIME_NONE until one
  // arrives.
  GstClockTime base = GST_CLOCK_TIME_NONE;
  // True while a take's appsrcs get each new buffer from the encoder.
  bool accepting = false;
  // True once end-of-stream was sent and the take waits for its file to be finished.
  bool saving = false;
  QString file;

  // The writer stops first, then the encoder; once both are in NULL no streaming thread calls back
  // into this object, so `past` can be released.
  ~Shared() {
    stopAndRelease(writer);
    stopAndRelease(encoder);
    dropPast();
  }
  void dropPast() {
    for (Piece& p : past) gst_buffer_unref(p.buffer);
    past.clear();
  }

  // Into the running take, timed from its first picture. Under the lock.
  void forward(bool video, GstBuffer* buffer) {
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    // Buffers without a PTS cannot be placed in the take and are skipped.
    if (!GST_CLOCK_TIME_IS_VALID(pts)) return;
    if (base == GST_CLOCK_TIME_NONE) {
      // A take starts with a picture; sound before it has nothing to go with.
      if (!video) return;
      base = pts;
    }
    // Anything earlier than the first picture is skipped.
    if (pts < base) return;
    GstAppSrc* target = video ? takeVideo : takeSound;
    if (!target) return;
    // A copy keeps the retiming off the buffer that `past` may still hold; gst_app_src_push_buffer
    // takes ownership of the copy. With base at 10 s, a sound block at 10.4 s goes in at 0.4 s.
    GstBuffer* copy = gst_buffer_copy(buffer);
    GST_BUFFER_PTS(copy) = pts - base;
    // Only the PTS is moved onto the take's time; a DTS left on the encoder's clock would not fit
    // it.
    GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    gst_app_src_push_buffer(target, copy);
  }

  void arrived(bool video, GstBuffer* buffer) {
    std::lock_guard lock(mutex);
    // Forwarding happens before the pre-roll test, so a take gets every piece even when preRoll is
    // 0 and nothing is kept.
    if (accepting) forward(video, buffer);
    if (preRoll == 0) return;
    past.push_back({video, gst_buffer_ref(buffer)});
    // Trimming happens only on a timed picture, whose PTS counts as now: with a pre-roll of 5 s
    // and a picture at 20 s, a front piece at 14 s goes (14 + 5 < 20), one at 15 s stays. Front
    // pieces without a PTS are dropped as well.
    if (!video || !GST_BUFFER_PTS_IS_VALID(buffer)) return;
    const GstClockTime newest = GST_BUFFER_PTS(buffer);
    while (!past.empty()) {
      const GstClockTime pts = GST_BUFFER_PTS(past.front().buffer);
      if (GST_CLOCK_TIME_IS_VALID(pts) && pts + preRoll >= newest) break;
      gst_buffer_unref(past.front().buffer);
      past.pop_front();
    }
  }

  static GstFlowReturn onVideo(GstAppSink* sink, gpointer data) { return pull(sink, data, true); }
  static GstFlowReturn onSound(GstAppSink* sink, gpointer data) { return pull(sink, data, false); }
  // Called on an appsink's streaming thread; a null sample is returned as EOS, which ends that
  // branch.
  static GstFlowReturn pull(GstAppSink* sink, gpointer data, bool video) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    if (GstBuffer* buffer = gst_sample_get_buffer(sample)) static_cast<Shared*>(data)->arrived(video, buffer);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
};

Recorder::Sound Recorder::soundFromEnvironment() {
  // The variable is trimmed and lowercased, so " Test " picks the test tone; any other value, or
  // none, uses the desktop's default input.
  const QByteArray v = qgetenv("ORVANE_RECORD_AUDIO").trimmed().toLower();
  if (v == "test") return Sound::Test;
  if (v == "none") return Sound::None;
  return Sound::Default;
}

Recorder::Recorder(QObject* parent) : Recorder(soundFromEnvironment(), parent) {}

Recorder::Recorder(Sound sound, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), sound_(sound) {
  // Runs only while an encoder or a writer exists; startEncoding and startTake start it,
  // stopEncoding and closeTake stop it once neither is left.
  pollTimer_ = new QTimer(this);
  pollTimer_->setInterval(50);
  connect(pollTimer_, &QTimer::timeout, this, &Recorder::poll);
}

Recorder::~Recorder() {
  // No one may hear from a recorder that is going: the file is finished quietly.
  blockSignals(true);
  finish();
}

bool Recorder::encoding() const { return shared_->encoder != nullptr; }
RecordingFormat Recorder::format() const { return shared_->format; }
bool Recorder::hasSound() const { return shared_->sound; }
QString Recorder::soundSourceName() const { return shared_->soundName; }
// A take still saving counts as finished for the caller, though its writer is open until poll or
// completeTake closes it.
bool Recorder::takeRunning() const { return shared_->writer && !shared_->saving; }
bool Recorder::saving() const { return shared_->saving; }
QString Recorder::takeFileName() const { return shared_->file; }
double Recorder::preRollSeconds() const { return static_cast<double>(shared_->preRoll) / GST_SECOND; }

int64_t Recorder::droppedPictures() const {
  // dropped is written by addPicture under the same mutex.
  std::lock_guard lock(shared_->mutex);
  return shared_->dropped;
}

void Recorder::setPreRollSeconds(double seconds) {
  std::lock_guard lock(shared_->mutex);
  // 2.5 s becomes 2'500'000'000 ns; zero or less turns the pre-roll off and drops what was kept,
  // while a shorter positive pre-roll trims `past` at the next timed picture.
  shared_->preRoll = seconds > 0 ? static_cast<GstClockTime>(seconds * GST_SECOND) : 0;
  if (shared_->preRoll == 0) shared_->dropPast();
}

bool Recorder::startEncoding(const RecordingFormat& format) {
  // Unchanged format on a running encoder: nothing to do. Otherwise any running encoder goes
  // first, and with it the running take.
  if (encoding() && shared_->format == format) return true;
  stopEncoding();
  if (!ensureGStreamer()) {
    failed(QStringLiteral("Recording needs GStreamer, which could not be started"));
    return false;
  }
  if (format.width <= 0 || format.height <= 0 || format.frameRate <= 0) {
    failed(QStringLiteral("Nothing to record: the picture is %1 x %2 at %3 frames a second")
               .arg(format.width)
               .arg(format.height)
               .arg(format.frameRate));
    return false;
  }
  Shared& s = *shared_;
  GstElement* pipeline = gst_pipeline_new("orvane-encoder");
  GstElement* input = make("appsrc", pipeline);
  GstElement* queue = make("queue", pipeline);
  GstElement* convert = make("videoconvert", pipeline);
  GstElement* rate = make("videorate", pipeline);
  GstElement* steady = make("capsfilter", pipeline);
  GstElement* jpeg = make("jpegenc", pipeline);
  GstElement* videoOut = make("appsink", pipeline);
  // appsrc, queue, videoconvert, videorate, capsfilter, jpegenc, appsink; if any is missing or
  // will not link, unreffing the pipeline frees the ones made.
  if (!input || !queue || !convert || !rate || !steady || !jpeg || !videoOut ||
      !gst_element_link_many(input, queue, convert, rate, steady, jpeg, videoOut, nullptr)) {
    gst_object_unref(pipeline);
    failed(QStringLiteral("Recording needs GStreamer's appsrc, videorate, jpegenc and avimux, which are missing"));
    return false;
  }
  // 0xAARRGGBB pictures are B, G, R, A in memory; the alpha is not recorded.
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                      format.width, "height", G_TYPE_INT, format.height, "framerate",
                                      GST_TYPE_FRACTION, 0, 1, nullptr);
  // For 640 x 480 this is 1'228'800 bytes, so max-bytes is 4'915'200; with block FALSE, addPicture
  // compares the queue level against that itself.
  const guint64 pictureBytes = static_cast<guint64>(format.width) * static_cast<guint64>(format.height) * 4;
  // Pictures come with framerate 0/1 and do-timestamp stamps each push with the pipeline's running
  // time; videorate then drops or repeats pictures to meet the fixed rate set below.
  g_object_set(input, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE, "block",
               FALSE, "max-bytes", pictureBytes * kQueuedPictures, nullptr);
  gst_caps_unref(caps);
  GstCaps* steadyCaps =
      gst_caps_new_simple("video/x-raw", "framerate", GST_TYPE_FRACTION, format.frameRate, 1, nullptr);
  g_object_set(steady, "caps", steadyCaps, nullptr);
  gst_caps_unref(steadyCaps);
  // sync FALSE hands samples out as soon as they are made; the callbacks receive the Shared
  // object, which outlives the pipeline because the pipeline is stopped before Shared is
  // destroyed.
  g_object_set(videoOut, "sync", FALSE, "emit-signals", FALSE, nullptr);
  GstAppSinkCallbacks videoCallbacks{};
  videoCallbacks.new_sample = &Shared::onVideo;
  gst_app_sink_set_callbacks(GST_APP_SINK(videoOut), &videoCallbacks, &s, nullptr);

  // Sound alongside, when there is any.
  QString soundName;
  GstElement* soundSource = nullptr;
  // Test gives a quiet live test tone, Default the desktop input, None no sound at all.
  if (sound_ == Sound::Test) {
    soundSource = gst_element_factory_make("audiotestsrc", nullptr);
    if (soundSource) g_object_set(soundSource, "is-live", TRUE, "volume", 0.2, nullptr);
    soundName = QStringLiteral("test tone");
  } else if (sound_ == Sound::Default) {
    soundSource = defaultSoundSource(soundName);
  }
  bool sound = false;
  if (soundSource) {
    gst_bin_add(GST_BIN(pipeline), soundSource);
    GstElement* soundQueue = make("queue", pipeline);
    GstElement* soundConvert = make("audioconvert", pipeline);
    GstElement* resample = make("audioresample", pipeline);
    GstElement* soundFilter = make("capsfilter", pipeline);
    GstElement* soundOut = make("appsink", pipeline);
    GstCaps* raw = soundCaps();
    if (soundFilter) g_object_set(soundFilter, "caps", raw, nullptr);
    gst_caps_unref(raw);
    // Sound counts only when each element was made and the whole chain linked; otherwise only
    // pictures are recorded.
    sound = soundQueue && soundConvert && resample && soundFilter && soundOut &&
            gst_element_link_many(soundSource, soundQueue, soundConvert, resample, soundFilter, soundOut, nullptr);
    if (sound) {
      g_object_set(soundOut, "sync", FALSE, "emit-signals", FALSE, nullptr);
      GstAppSinkCallbacks soundCallbacks{};
      soundCallbacks.new_sample = &Shared::onSound;
      gst_app_sink_set_callbacks(GST_APP_SINK(soundOut), &soundCallbacks, &s, nullptr);
    }
  }

  {
    // Published before the pipeline starts, so the callbacks and stopEncoding see the new pipeline
    // from its first buffer on.
    std::lock_guard lock(s.mutex);
    s.encoder = pipeline;
    s.input = GST_APP_SRC(input);
    s.format = format;
    s.sound = sound;
    s.soundName = sound ? soundName : QString();
    s.dropped = 0;
  }
  // The first error on the bus, if one is already there, gives the reason; stopEncoding then tears
  // down the pipeline published above.
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    QString why = QStringLiteral("the encoder did not start");
    GstBus* bus = gst_element_get_bus(pipeline);
    if (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      why = errorText(m);
      gst_message_unref(m);
    }
    gst_object_unref(bus);
    stopEncoding();
    failed(QStringLiteral("Recording could not start: %1").arg(why));
    return false;
  }
  // The notice is only for sound that was asked for and not found.
  if (!sound && sound_ != Sound::None)
    emit notice(QStringLiteral("No sound input found: recording pictures only"));
  pollTimer_->start();
  return true;
}

void Recorder::stopEncoding() {
  // A running take only gets end-of-stream here; its writer stays open until poll closes it.
  if (takeRunning()) stopTake();
  Shared& s = *shared_;
  GstElement* encoder = nullptr;
  {
    std::lock_guard lock(s.mutex);
    // The pointers are cleared under the lock before the pipeline stops.
    encoder = s.encoder;
    s.encoder = nullptr;
    s.input = nullptr;
  }
  // Stopped outside the lock: the streaming threads may be waiting for it.
  stopAndRelease(encoder);
  // With the encoder in NULL nothing more arrives, so what was kept can go.
  std::lock_guard lock(s.mutex);
  s.dropPast();
  // The timer keeps running while a take is still being saved.
  if (!s.writer) pollTimer_->stop();
}

void Recorder::addPicture(const Image& picture) {
  Shared& s = *shared_;
  // Nothing is pushed without an encoder, or for a picture whose size differs from the encoder's
  // format.
  if (!s.input || picture.width() != s.format.width || picture.height() != s.format.height) return;
  const gsize bytes = static_cast<gsize>(picture.width()) * static_cast<gsize>(picture.height()) * 4;
  // A picture that would take the queue past max-bytes is dropped and counted rather than blocking
  // the caller.
  if (gst_app_src_get_current_level_bytes(s.input) + bytes > gst_app_src_get_max_bytes(s.input)) {
    std::lock_guard lock(s.mutex);
    ++s.dropped;
    return;
  }
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
  // Copies width x height x 4 bytes from bits(), read as tightly packed 32-bit pixels; the push
  // takes ownership of the buffer.
  gst_buffer_fill(buffer, 0, picture.bits(), bytes);
  gst_app_src_push_buffer(s.input, buffer);
}

bool Recorder::startTake(const QString& fileName, bool withPast) {
  Shared& s = *shared_;
  if (!s.encoder) {
    failed(QStringLiteral("Nothing to record: the encoder is not running"));
    return false;
  }
  // One take is written at a time.
  if (s.writer) completeTake(3000);
  // A folder as the target is refused before any pipeline is built.
  if (QFileInfo(fileName).isDir()) {
    failed(QStringLiteral("The recording could not be written to '%1': it is a folder").arg(fileName));
    return false;
  }
  GstElement* writer = gst_pipeline_new("orvane-take");
  GstElement* video = make("appsrc", writer);
  GstElement* mux = make("avimux", writer);
  GstElement* file = make("filesink", writer);
  // A sound appsrc exists only when the encoder records sound.
  GstElement* sound = s.sound ? make("appsrc", writer) : nullptr;
  // The muxer's pads are asked for by kind: linking by caps would give the
  // pictures a sound pad, since an appsrc has no caps yet.
  const auto linkToMux = [mux](GstElement* from, const char* pad) {
    // The muxer makes pads on request from its templates, named here by kind.
    GstPad* sink = gst_element_request_pad_simple(mux, pad);
    GstPad* src = gst_element_get_static_pad(from, "src");
    const bool linked = sink && src && gst_pad_link(src, sink) == GST_PAD_LINK_OK;
    if (src) gst_object_unref(src);
    if (sink) gst_object_unref(sink);
    return linked;
  };
  // Any missing element or failed link frees the whole writer and ends the take before it opens a
  // file.
  if (!video || !mux || !file || (s.sound && !sound) || !gst_element_link(mux, file) ||
      !linkToMux(video, "video_%u") || (sound && !linkToMux(sound, "audio_%u"))) {
    gst_object_unref(writer);
    failed(QStringLiteral("Recording needs GStreamer's avimux and filesink, which are missing"));
    return false;
  }
  GstCaps* jpeg = gst_caps_new_simple("image/jpeg", "width", G_TYPE_INT, s.format.width, "height", G_TYPE_INT,
                                      s.format.height, "framerate", GST_TYPE_FRACTION, s.format.frameRate, 1, nullptr);
  // The take's picture caps repeat the encoder's size and rate; max-bytes 0 puts no limit on the
  // appsrc queue, so no forwarded buffer is refused.
  g_object_set(video, "caps", jpeg, "format", GST_FORMAT_TIME, "max-bytes", guint64{0}, nullptr);
  gst_caps_unref(jpeg);
  if (sound) {
    GstCaps* raw = soundCaps();
    g_object_set(sound, "caps", raw, "format", GST_FORMAT_TIME, "max-bytes", guint64{0}, nullptr);
    gst_caps_unref(raw);
  }
  const QByteArray location = QFile::encodeName(fileName);
  // sync FALSE makes filesink write buffers as they come instead of waiting for their timestamps.
  g_object_set(file, "location", location.constData(), "sync", FALSE, nullptr);

  // The file opens on the way to PLAYING, so a failure here usually means it could not be created;
  // the bus's first error, when present, says why.
  if (gst_element_set_state(writer, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    QString why = QStringLiteral("the file could not be opened");
    GstBus* bus = gst_element_get_bus(writer);
    if (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      why = errorText(m);
      gst_message_unref(m);
    }
    gst_object_unref(bus);
    gst_element_set_state(writer, GST_STATE_NULL);
    gst_object_unref(writer);
    failed(QStringLiteral("The recording could not be written to '%1': %2").arg(fileName, why));
    return false;
  }
  // Published under the lock, so the streaming threads see the new appsrcs together with a reset
  // base.
  std::lock_guard lock(s.mutex);
  s.writer = writer;
  s.takeVideo = GST_APP_SRC(video);
  s.takeSound = sound ? GST_APP_SRC(sound) : nullptr;
  s.file = fileName;
  s.base = GST_CLOCK_TIME_NONE;
  s.saving = false;
  // The take starts with the past the encoder kept.
  if (withPast)
    for (const Piece& p : s.past) s.forward(p.video, p.buffer);
  // Set under the same lock that replayed `past`, so arriving buffers wait and follow the replay
  // in order, with no gap or duplicate.
  s.accepting = true;
  pollTimer_->start();
  return true;
}

void Recorder::stopTake() {
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    // No writer, or end-of-stream already sent: nothing to do.
    if (!s.writer || s.saving) return;
    s.accepting = false;
    s.saving = true;
    // avimux finishes the file once each of its inputs has ended, and only then puts EOS on the
    // writer's bus.
    gst_app_src_end_of_stream(s.takeVideo);
    if (s.takeSound) gst_app_src_end_of_stream(s.takeSound);
  }
  // Emitted after the lock is released, so a connected slot may call back into the recorder.
  emit savingProgress(0, QStringLiteral("Saving %1").arg(QFileInfo(s.file).fileName()));
}

void Recorder::closeTake(bool reportSaved) {
  Shared& s = *shared_;
  GstElement* writer = nullptr;
  QString file;
  {
    std::lock_guard lock(s.mutex);
    // The writer and its appsrcs are cleared under the lock, so forward finds no target from now
    // on; the pipeline is then stopped outside it.
    writer = s.writer;
    s.writer = nullptr;
    s.takeVideo = nullptr;
    s.takeSound = nullptr;
    s.accepting = false;
    s.saving = false;
    file = s.file;
  }
  if (!writer) return;
  stopAndRelease(writer);
  // The timer stops only when no encoder is left to poll.
  if (!s.encoder) pollTimer_->stop();
  // False when the take ended in an error, which poll reports on its own.
  if (reportSaved) {
    emit savingProgress(100, QStringLiteral("Saved %1").arg(QFileInfo(file).fileName()));
    emit saved(file);
  }
}

void Recorder::finish(int timeoutMs) {
  // The take is finished while the encoder still runs, then the encoder stops.
  completeTake(timeoutMs);
  stopEncoding();
}

void Recorder::completeTake(int timeoutMs) {
  Shared& s = *shared_;
  if (s.writer) {
    stopTake();
    GstBus* bus = gst_element_get_bus(s.writer);
    // Waits up to timeoutMs for the file to be finished or to fail; startTake gives a previous
    // take 3000 ms.
    GstMessage* m = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(timeoutMs) * GST_MSECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) qCWarning(lcRecorder, "%s", qUtf8Printable(errorText(m)));
    if (!m) qCWarning(lcRecorder, "The recording '%s' was not finished in time", qUtf8Printable(s.file));
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    // The take is closed and reported saved even after an error or a timeout, once the warnings
    // above are logged.
    closeTake(true);
  }
}

void Recorder::failed(const QString& message) {
  qCWarning(lcRecorder, "%s", qUtf8Printable(message));
  emit error(message);
}

void Recorder::poll() {
  Shared& s = *shared_;
  if (s.writer) {
    GstBus* bus = gst_element_get_bus(s.writer);
    // Only EOS and ERROR matter on the writer's bus; other messages are dropped.
    while (GstMessage* m = gst_bus_pop(bus)) {
      const GstMessageType type = GST_MESSAGE_TYPE(m);
      if (type == GST_MESSAGE_EOS) {
        gst_message_unref(m);
        gst_object_unref(bus);
        closeTake(true);
        return;
      }
      if (type == GST_MESSAGE_ERROR) {
        const QString why = errorText(m);
        const QString file = s.file;
        gst_message_unref(m);
        gst_object_unref(bus);
        closeTake(false);
        failed(QStringLiteral("The recording could not be written to '%1': %2").arg(file, why));
        return;
      }
      gst_message_unref(m);
    }
    gst_object_unref(bus);
  }
  if (s.encoder) {
    GstBus* bus = gst_element_get_bus(s.encoder);
    while (GstMessage* m = gst_bus_pop(bus)) {
      // Only errors matter on the encoder's bus; other messages are dropped.
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
        const QString why = errorText(m);
        gst_message_unref(m);
        gst_object_unref(bus);
        // What was recorded so far is completed; the encoder cannot go on.
        finish();
        failed(QStringLiteral("Recording stopped: %1").arg(why));
        return;
      }
      gst_message_unref(m);
    }
    gst_object_unref(bus);
  }
}
