// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include "capture/MediaSources.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "capture/CaptureDevice.h"

namespace {

// A null C string gives a null QString instead of reaching QString::fromUtf8;
// gst_message_parse_error may leave its debug text null.
QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Short enough to feel live, long enough for a camera on a busy network to keep its order.
constexpr guint kRtspLatencyMs = 150;

// Destroy notify for the source-setup connection: the heap QStringList made in makeNetworkSource
// belongs to that connection and is deleted when the connection is released, not by the caller.
void destroyCredentials(gpointer data, GClosure*) { delete static_cast<QStringList*>(data); }

// rtspsrc offers every stream of the camera; sound is not wanted, so it is not even set up.
gboolean selectVideoStream(GstElement*, guint, GstCaps* caps, gpointer) {
  // Only the first structure of the offered caps is read; null or empty caps count as not video,
  // and returning FALSE makes rtspsrc leave that stream out.
  const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  const char* media = s ? gst_structure_get_string(s, "media") : nullptr;
  return media && g_str_equal(media, "video");
}

// The source handed to setUpNetworkSource may be any element uridecodebin picked, so each property
// is looked up on its class before g_object_set, which would warn on an unknown name.
bool hasProperty(GstElement* e, const char* name) {
  return g_object_class_find_property(G_OBJECT_GET_CLASS(e), name) != nullptr;
}

// A network source as made (by uridecodebin, or by hand): credentials, little latency, video only.
void setUpNetworkSource(GstElement*, GstElement* source, gpointer data) {
  // data is a two-entry list, user name then password; credentials are set only when both entries
  // exist and the user name is not empty, while an empty password is still passed on.
  const auto* credentials = static_cast<const QStringList*>(data);
  if (credentials->size() == 2 && !credentials->at(0).isEmpty()) {
    if (hasProperty(source, "user-id"))
      g_object_set(source, "user-id", credentials->at(0).toUtf8().constData(), nullptr);
    if (hasProperty(source, "user-pw"))
      g_object_set(source, "user-pw", credentials->at(1).toUtf8().constData(), nullptr);
  }
  // Only a source with both latency properties gets them and the select-stream handler;
  // kRtspLatencyMs is in milliseconds, the unit that property takes.
  if (hasProperty(source, "latency") && hasProperty(source, "drop-on-latency")) {
    g_object_set(source, "latency", kRtspLatencyMs, "drop-on-latency", TRUE, nullptr);
    g_signal_connect(source, "select-stream", G_CALLBACK(selectVideoStream), nullptr);
  }
  // An HTTP camera is live: its pictures are shown as they come, not held to a clock.
  if (hasProperty(source, "is-live") && hasProperty(source, "do-timestamp"))
    g_object_set(source, "is-live", TRUE, "do-timestamp", TRUE, nullptr);
}

// [front !] decoder (video streams only) ! videoconvert in a bin whose one
// "src" pad is the converted picture. Decoders may announce caps features
// (libav: "format:Interlaced"), hence (ANY): with plain video/x-raw decodebin
// would leave them out and find no decoder at all.
GstElement* decodingBin(GstElement* front, GstElement* decoder, GstElement* convert) {
  // The caps filter and expose-all-streams FALSE keep decodebin from exposing pads for streams
  // that do not decode to raw video, so sound never reaches convert.
  GstCaps* videoOnly = gst_caps_from_string("video/x-raw(ANY)");
  g_object_set(decoder, "caps", videoOnly, "expose-all-streams", FALSE, nullptr);
  gst_caps_unref(videoOnly);
  // The bin is unnamed, so GStreamer names it. The decoder's output pads appear only once data
  // flows, so convert's src is exposed now as the bin's one ghost pad, and the decoder is joined
  // to convert later by linkDecodedVideo.
  GstElement* bin = gst_bin_new(nullptr);
  if (front) gst_bin_add(GST_BIN(bin), front);
  gst_bin_add_many(GST_BIN(bin), decoder, convert, nullptr);
  // The link is made after both elements are in the bin, since gst_element_link needs them under
  // the same parent.
  if (front) gst_element_link(front, decoder);
  GstPad* out = gst_element_get_static_pad(convert, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  // The ghost pad holds its own reference to its target, so the one from
  // gst_element_get_static_pad is dropped here.
  gst_object_unref(out);
  // convert is passed as the handler's data and lives in the same bin as the decoder, so it exists
  // as long as the signal can fire.
  g_signal_connect(decoder, "pad-added", G_CALLBACK(linkDecodedVideo), convert);
  return bin;
}

// uridecodebin ! videoconvert (see decodingBin).
GstElement* makeDecodingSource(const QByteArray& uri, QStringList* credentials) {
  // This function owns `credentials`: each failure path deletes it, and on success the
  // source-setup connection takes it over.
  if (!ensureGStreamer()) return nullptr;
  GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  if (!decoder || !convert) {
    // Freshly made elements are floating; ref_sink then unref frees one that never went into a
    // bin.
    if (decoder) gst_object_unref(gst_object_ref_sink(decoder));
    if (convert) gst_object_unref(gst_object_ref_sink(convert));
    delete credentials;
    return nullptr;
  }
  g_object_set(decoder, "uri", uri.constData(), nullptr);
  // Files pass null credentials and get no source-setup handler, so their source keeps its own
  // settings.
  if (credentials) {
    g_signal_connect_data(decoder, "source-setup", G_CALLBACK(setUpNetworkSource), credentials, destroyCredentials,
                          GConnectFlags(0));
  }
  return decodingBin(nullptr, decoder, convert);
}

GstElement* makeFileSource(const QString& path) {
  if (!ensureGStreamer()) return nullptr;
  GError* error = nullptr;
  // QFile::encodeName gives the path in the file system's encoding; gst_filename_to_uri turns it
  // into a file URI or reports why it cannot.
  gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), &error);
  if (!uri) {
    qCWarning(lcCapture) << "Video file" << QFileInfo(path).fileName() << ":" << (error ? error->message : "no URI");
    g_clear_error(&error);
    return nullptr;
  }
  // The URI is copied into the QByteArray before g_free releases the original.
  GstElement* source = makeDecodingSource(QByteArray(uri), nullptr);
  g_free(uri);
  return source;
}

// An MJPEG camera's parts never end in "no more pads": told that its stream is
// one, multipartdemux says so after the first part, and decodebin shows the
// picture at once instead of after ten seconds of queueing.
void setUpDemuxer(GstBin*, GstElement* element, gpointer) {
  // element-added fires for each element decodebin plugs in; only one made by the multipartdemux
  // factory is changed, and a null factory is skipped.
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory && g_str_equal(GST_OBJECT_NAME(factory), "multipartdemux"))
    g_object_set(element, "single-stream", TRUE, nullptr);
}

// souphttpsrc ! decodebin ! videoconvert: uridecodebin would put a download
// buffer (queue2) in front of an HTTP stream, which holds a live camera back.
GstElement* makeHttpSource(const QString& url, const QStringList& credentials) {
  // No ensureGStreamer call here: the only caller, makeNetworkSource, has already made it.
  GstElement* source = gst_element_factory_make("souphttpsrc", nullptr);
  GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  if (!source || !decoder || !convert) {
    for (GstElement* e : {source, decoder, convert})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return nullptr;
  }
  // The user name and password go in as properties, so the location is the address with its user
  // info taken out.
  g_object_set(source, "location", addressWithoutUserInfo(url).toUtf8().constData(), nullptr);
  // A stack copy is enough here: setUpNetworkSource reads it only during this call, unlike the
  // uridecodebin path, where the handler runs later.
  QStringList copy = credentials;
  setUpNetworkSource(nullptr, source, &copy);
  g_signal_connect(decoder, "element-added", G_CALLBACK(setUpDemuxer), nullptr);
  return decodingBin(source, decoder, convert);
}

GstElement* makeNetworkSource(const QString& url) {
  if (!ensureGStreamer()) return nullptr;
  const QUrl parsed(url);
  // FullyDecoded turns percent escapes back into characters, so a password written as p%40ss in
  // the URL reaches the camera as p@ss.
  const QStringList credentials{parsed.userName(QUrl::FullyDecoded), parsed.password(QUrl::FullyDecoded)};
  // The case-insensitive prefix test sends http and https addresses to souphttpsrc; any other
  // scheme, such as rtsp, goes through uridecodebin with a heap copy of the credentials.
  if (parsed.scheme().startsWith(QLatin1String("http"), Qt::CaseInsensitive)) return makeHttpSource(url, credentials);
  return makeDecodingSource(addressWithoutUserInfo(url).toUtf8(), new QStringList(credentials));
}

}  // namespace

// pad-added handler for every decoder pad: only a video pad is linked, and only while convert's
// single sink is still free, so a second video stream is left unlinked.
void linkDecodedVideo(GstElement* /*decoder*/, GstPad* pad, gpointer convert) {
  GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
  if (sink && !gst_pad_is_linked(sink)) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A pad that has not negotiated yet has no current caps, so the caps it could produce are
    // asked for instead.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && gst_caps_get_size(caps) > 0 &&
                       g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps) gst_caps_unref(caps);
    if (video && gst_pad_link(pad, sink) != GST_PAD_LINK_OK)
      qCWarning(lcCapture) << "Decoded video could not be linked";
  }
  // gst_element_get_static_pad returned a reference, given back on every path, linked or not.
  if (sink) gst_object_unref(sink);
}

// g_clear_error frees the error and does nothing when it is null.
BusError::~BusError() { g_clear_error(&error); }

namespace {

// One message of a start: a missing decoder is kept, an error read; true when it ends the wait.
bool readStartMessage(GstMessage* message, BusError& into) {
  // ELEMENT messages keep the wait going, noting any missing video decoder they report; an ERROR,
  // or any other type the caller let through (ASYNC_DONE), ends it.
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT:
      if (std::optional<MissingDecoder> missing = missingVideoDecoder(message)) into.missing.push_back(*missing);
      return false;
    case GST_MESSAGE_ERROR: {
      gchar* debug = nullptr;
      // A second error replaces the first; clearing it first keeps the earlier GError from
      // leaking.
      g_clear_error(&into.error);
      gst_message_parse_error(message, &into.error, &debug);
      into.debug = fromUtf8(debug);
      g_free(debug);
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

void popBusError(GstBus* bus, BusError& into, unsigned long long wait) {
  // Only errors and element messages are popped, so other bus traffic stays for later readers.
  // Each pop waits up to `wait` again, and with 0 only messages already queued are read.
  const auto types = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT);
  while (GstMessage* message = gst_bus_timed_pop_filtered(bus, wait, types)) {
    const bool end = readStartMessage(message, into);
    gst_message_unref(message);
    if (end) return;
  }
}

bool waitForStart(GstBus* bus, unsigned long long timeout, BusError& failure) {
  const auto types = static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT);
  // timeout is in nanoseconds and g_get_monotonic_time in microseconds: 5'000'000'000 ns becomes a
  // deadline 5'000'000 µs ahead, and `left` is multiplied back by 1000 for the pop.
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout / 1000);
  while (true) {
    // Clamped at zero, so once the deadline has passed the pop only reads what is already queued
    // instead of getting a negative wait.
    const gint64 left = std::max<gint64>(0, deadline - g_get_monotonic_time());
    GstMessage* message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(left) * 1000, types);
    // Nothing before the deadline counts as started.
    if (!message) return true;
    const bool end = readStartMessage(message, failure);
    gst_message_unref(message);
    // ASYNC_DONE ends with true, an ERROR with false; element messages only collect missing
    // decoders and go round again with the remaining time.
    if (end) return failure.error == nullptr;
  }
}

// The file is checked first, then decoded into a fakesink until it prerolls in PAUSED; the caps
// then on the fakesink's pad give the format.
FileProbe probeVideoFile(const QString& path) {
  FileProbe result;
  const QString name = QFileInfo(path).fileName();
  bool notFound = false;
  // A problem found by fileProblem ends the probe before any pipeline is built, carrying its
  // not-found flag along.
  if (QString problem = fileProblem(path, &notFound); !problem.isEmpty()) {
    result.failure = {problem, notFound};
    return result;
  }
  GstElement* source = makeFileSource(path);
  if (!source) {
    result.failure = {QStringLiteral("Video file '%1' could not be decoded").arg(name), false};
    return result;
  }
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  // The pipeline takes over the floating source and sink, so unreffing the pipeline at the end
  // frees them as well.
  gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
  GstBus* bus = gst_element_get_bus(pipeline);
  BusError failure;
  bool prerolled = false;
  if (gst_element_link(source, sink)) {
    // A FAILURE return may come before its error is posted, so the bus is given kErrorGrace to
    // deliver it; an async change is waited on with kStartTimeout.
    const GstStateChangeReturn r = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (r == GST_STATE_CHANGE_FAILURE)
      popBusError(bus, failure, kErrorGrace);
    else
      prerolled = waitForStart(bus, kStartTimeout, failure);
  }
  if (prerolled) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    // Caps can still be missing after a start counted by timeout; result.format then stays null
    // and a failure is written below.
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      // A fresh structure with the same media name keeps only the four fields listed, and fields
      // the caps lack are skipped, so other negotiated details are not passed on.
      GstStructure* kept = gst_structure_new_empty(gst_structure_get_name(s));
      for (const char* field : {"format", "width", "height", "framerate"}) {
        if (const GValue* v = gst_structure_get_value(s, field)) gst_structure_set_value(kept, field, v);
      }
      // gst_caps_new_full takes ownership of `kept`.
      result.format = CapsRef::adopt(gst_caps_new_full(kept, nullptr));
      gst_caps_unref(caps);
    }
    gst_object_unref(pad);
  }
  // Every path without a format ends here: a failed link, a failed or erroring start, or no caps
  // after preroll. With a failed link, failure.error stays null.
  if (!result.format) {
    result.failure = describeFailure(SourceKind::File, name, path, failure.error, failure.missing, false);
    qCDebug(lcCapture).noquote() << result.failure.text << "-" << failure.debug;
  }
  gst_object_unref(bus);
  // The pipeline is set to NULL before its last reference goes, as GStreamer requires of elements
  // being disposed.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return result;
}

// An invalid address, or one without user info, is returned as given, not re-encoded.
QString addressWithoutUserInfo(const QString& url) {
  QUrl parsed(url);
  if (!parsed.isValid() || parsed.userInfo().isEmpty()) return url;
  parsed.setUserInfo(QString());
  return parsed.toString(QUrl::FullyEncoded);
}

// Both lambdas capture the path by value; each call to caps runs a full probe with its own
// preroll.
CaptureDevice videoFileDevice(const QString& path) {
  CaptureDevice d;
  d.name = QFileInfo(path).fileName();
  d.makeSource = [path] { return makeFileSource(path); };
  d.caps = [path] { return probeVideoFile(path).format; };
  d.loops = true;
  d.kind = SourceKind::File;
  d.location = path;
  return d;
}

// Streams are not probed: caps returns a null CapsRef. The shown name leaves the credentials out,
// while location keeps the full address that makeNetworkSource needs for them.
CaptureDevice networkStreamDevice(const QString& url) {
  CaptureDevice d;
  d.name = withoutCredentials(url);
  d.makeSource = [url] { return makeNetworkSource(url); };
  d.caps = [] { return CapsRef(); };
  d.kind = SourceKind::Stream;
  d.location = url;
  return d;
}

CaptureDevice videoSourceDevice(const QString& fileOrUrl) {
  return isStreamUrl(fileOrUrl) ? networkStreamDevice(fileOrUrl) : videoFileDevice(fileOrUrl);
}
