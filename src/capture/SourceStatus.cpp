// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include "capture/SourceStatus.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A null C string becomes a null QString, so callers can test the result with isEmpty.
QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// GStreamer's messages end in a full stop; the status line goes on after them.
QString sentence(const GError* error) {
  // Trims spaces and drops every trailing full stop, so "Device busy.." becomes "Device busy". A
  // null error, or a message left empty, reads "unknown error".
  QString text = error ? fromUtf8(error->message).trimmed() : QString();
  while (text.endsWith(u'.')) text.chop(1);
  return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// Only the whole key matches, in any letter case: "Password" matches, but "password2" and
// "user_id" do not. The pattern is built once and shared by every call.
bool isCredentialKey(const QString& key) {
  static const QRegularExpression pattern(
      QStringLiteral("^(user|username|usr|login|pass|password|passwd|pwd|token|key|apikey|api_key|auth|secret)$"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(key).hasMatch();
}

bool isMissingPlugin(const GError* error) {
  return error && error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN;
}

// A null error or another domain gives false, even when the code number is among codes.
bool inDomain(const GError* error, GQuark domain, std::initializer_list<int> codes) {
  if (!error || error->domain != domain) return false;
  for (int c : codes)
    if (error->code == c) return true;
  return false;
}

}  // namespace

bool isStreamUrl(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^(rtsps?|rtspt|https?)://"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(text).hasMatch();
}

QString withoutCredentials(const QString& url) {
  if (!isStreamUrl(url)) return url;
  QUrl parsed(url);
  if (!parsed.isValid()) {
    // Still no user information: drop everything between "://" and the last "@" of the authority.
    static const QRegularExpression userInfo(QStringLiteral("^([a-zA-Z]+://)[^/@]*@"));
    QString text = url;
    return text.replace(userInfo, QStringLiteral("\\1"));
  }
  // An empty user information clears both the user name and the password.
  parsed.setUserInfo(QString());
  if (parsed.hasQuery()) {
    QUrlQuery query(parsed);
    // Items are read fully encoded, so values that stay unmasked are written back in the same
    // form.
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
    bool masked = false;
    for (auto& item : items) {
      // An empty credential value stays empty, so "token=" does not become "token=***".
      if (isCredentialKey(item.first) && !item.second.isEmpty()) {
        item.second = QStringLiteral("***");
        masked = true;
      }
    }
    // The query is rebuilt only when a value was masked; otherwise it stays as QUrl parsed it.
    if (masked) {
      query.setQueryItems(items);
      parsed.setQuery(query);
    }
  }
  return parsed.toString(QUrl::FullyEncoded);
}

// Works in three passes. First the whole address is swapped for its shown form. Then its user
// information followed by "@" is removed. Finally each password and credential query value is
// replaced by "***" wherever it still appears.
QString redactCredentials(const QString& text, const QString& url) {
  if (!isStreamUrl(url) || text.isEmpty()) return text;
  const QString shown = withoutCredentials(url);
  QString result = text;
  result.replace(url, shown);
  const QUrl parsed(url);
  // The pieces on their own, encoded or not, wherever a message quotes them.
  QStringList secrets;
  // Both spellings are removed because a message may quote the address either encoded or decoded.
  for (QUrl::ComponentFormattingOptions form : {QUrl::FullyEncoded, QUrl::PrettyDecoded}) {
    const QString info = parsed.userInfo(form);
    if (!info.isEmpty()) result.replace(info + u'@', QString());
  }
  secrets << parsed.password(QUrl::FullyEncoded) << parsed.password(QUrl::FullyDecoded);
  const QUrlQuery query(parsed);
  for (const auto& item : query.queryItems(QUrl::FullyDecoded))
    if (isCredentialKey(item.first)) secrets << item.second;
  // Values shorter than three characters are left in place.
  for (const QString& secret : secrets)
    if (secret.size() >= 3) result.replace(secret, QStringLiteral("***"));
  return result;
}

// The checks run in order (missing, folder, unreadable, empty), and the first that holds gives the
// message. The name shown is the last path element, or the whole path when that element is empty.
QString fileProblem(const QString& path, bool* notFound) {
  if (notFound) *notFound = false;
  const QFileInfo info(path);
  const QString name = info.fileName().isEmpty() ? path : info.fileName();
  if (!info.exists()) {
    if (notFound) *notFound = true;
    return QStringLiteral("Video file '%1' was not found").arg(name);
  }
  if (info.isDir()) return QStringLiteral("Video file '%1' is a folder, not a video file").arg(name);
  if (!info.isReadable()) return QStringLiteral("Video file '%1' cannot be read").arg(name);
  if (info.size() == 0) return QStringLiteral("Video file '%1' is empty").arg(name);
  return {};
}

// Only the first structure of the caps is looked at. A copy holding just its name and the version
// and variant fields is described, so profile or level fields never change the codec name.
MissingDecoder missingDecoderFor(const GstCaps* caps) {
  MissingDecoder result;
  const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  const QString type = s ? fromUtf8(gst_structure_get_name(s)) : QString();
  if (s) {
    // The codec's name without its profile or level: only the fields that tell codecs apart.
    GstStructure* bare = gst_structure_new_empty(gst_structure_get_name(s));
    for (const char* field : {"mpegversion", "divxversion", "msmpegversion", "wmvversion", "h263version", "variant"})
      if (const GValue* v = gst_structure_get_value(s, field)) gst_structure_set_value(bare, field, v);
    GstCaps* named = gst_caps_new_full(bare, nullptr);
    gchar* description = gst_pb_utils_get_codec_description(named);
    result.codec = fromUtf8(description);
    g_free(description);
    gst_caps_unref(named);
  }
  // Without a description, the type name is used; without caps, the word "this" is used, giving
  // "No decoder for this video".
  if (result.codec.isEmpty()) result.codec = type.isEmpty() ? QStringLiteral("this") : type;

  // Where Debian keeps a decoder for it; FFmpeg's covers nearly every other video codec.
  struct Home {
    const char* type;
    const char* package;
  };
  static const Home homes[] = {
      {"video/x-vp8", "gstreamer1.0-plugins-good"}, {"video/x-vp9", "gstreamer1.0-plugins-good"},
      {"image/jpeg", "gstreamer1.0-plugins-good"},  {"image/png", "gstreamer1.0-plugins-good"},
      {"video/x-dv", "gstreamer1.0-plugins-good"},  {"video/x-theora", "gstreamer1.0-plugins-base"},
      {"video/x-av1", "gstreamer1.0-plugins-bad"},
  };
  // Every type not listed in homes gets this default package; a listed type overrides it.
  result.package = QStringLiteral("gstreamer1.0-libav");
  for (const Home& h : homes)
    if (type == QLatin1String(h.type)) result.package = QString::fromLatin1(h.package);
  return result;
}

std::optional<MissingDecoder> missingVideoDecoder(GstMessage* message) {
  // Returns nothing unless the message is a missing-plugin message for a decoder whose caps detail
  // names a video/ or image/ type. Audio decoders and other element kinds give nullopt.
  if (!message || !gst_is_missing_plugin_message(message)) return std::nullopt;
  const GstStructure* s = gst_message_get_structure(message);
  const char* type = gst_structure_get_string(s, "type");
  if (!type || !g_str_equal(type, "decoder")) return std::nullopt;
  const GValue* detail = gst_structure_get_value(s, "detail");
  if (!detail || !GST_VALUE_HOLDS_CAPS(detail)) return std::nullopt;
  const GstCaps* caps = gst_value_get_caps(detail);
  if (!caps || gst_caps_get_size(caps) == 0) return std::nullopt;
  const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  if (!g_str_has_prefix(name, "video/") && !g_str_has_prefix(name, "image/")) return std::nullopt;
  return missingDecoderFor(caps);
}

QString missingDecoderText(const MissingDecoder& missing) {
  QString codec = missing.codec;
  // "H.265" becomes "H.265 video", while "MPEG-4 video" stays as it is, whatever its letter case.
  if (!codec.endsWith(QLatin1String("video"), Qt::CaseInsensitive)) codec += QLatin1String(" video");
  return QStringLiteral("No decoder for %1: install %2").arg(codec, missing.package);
}

SourceFailure describeFailure(SourceKind kind, const QString& name, const QString& location, const GError* error,
                              const std::vector<MissingDecoder>& missing, bool running) {
  // A missing decoder outranks the source kind and the error. Only the first decoder reported is
  // named, with retry false.
  if (!missing.empty()) return {missingDecoderText(missing.front()), false};
  const bool resourceGone = inDomain(error, GST_RESOURCE_ERROR, {GST_RESOURCE_ERROR_NOT_FOUND});
  switch (kind) {
    case SourceKind::File: {
      bool notFound = false;
      // The file's own state is checked before GStreamer's error. A missing file therefore gets
      // retry true whatever was reported, and a folder, unreadable or empty file gets retry false.
      const QString problem = fileProblem(location, &notFound);
      if (!problem.isEmpty()) return {problem, notFound};
      if (resourceGone) return {QStringLiteral("Video file '%1' was not found").arg(name), true};
      if (isMissingPlugin(error)) return {QStringLiteral("Video file '%1' has no video").arg(name), false};
      if (inDomain(error, GST_STREAM_ERROR, {GST_STREAM_ERROR_TYPE_NOT_FOUND, GST_STREAM_ERROR_WRONG_TYPE}))
        return {QStringLiteral("Video file '%1' is not a video file").arg(name), false};
      if (inDomain(error, GST_RESOURCE_ERROR, {GST_RESOURCE_ERROR_OPEN_READ, GST_RESOURCE_ERROR_NOT_AUTHORIZED}))
        return {QStringLiteral("Video file '%1' cannot be read").arg(name), false};
      return {QStringLiteral("Video file '%1' could not be decoded").arg(name), false};
    }
    case SourceKind::Stream:
      if (inDomain(error, GST_RESOURCE_ERROR, {GST_RESOURCE_ERROR_NOT_AUTHORIZED}))
        return {QStringLiteral("Stream '%1' refused the user name or password").arg(name), false};
      if (isMissingPlugin(error)) return {QStringLiteral("Stream '%1' has no video").arg(name), false};
      if (inDomain(error, GST_STREAM_ERROR, {GST_STREAM_ERROR_TYPE_NOT_FOUND, GST_STREAM_ERROR_WRONG_TYPE}))
        return {QStringLiteral("Stream '%1' is not a video stream").arg(name), false};
      // A stream that dropped while running and one not reached at start both retry. Only a
      // refused login, a missing plugin or a wrong type gives up.
      if (running) return {streamStoppedText(name), true};
      return {QStringLiteral("Stream '%1' cannot be reached - retrying").arg(name), true};
    case SourceKind::Camera:
      // A camera always retries, whether it was unplugged or could not start.
      if (running) return {QStringLiteral("Camera '%1' was disconnected - waiting for it").arg(name), true};
      return {QStringLiteral("Camera '%1' could not be started: %2").arg(name, sentence(error)), true};
    // The test pattern falls through to the generic line carrying GStreamer's message, without
    // retry.
    case SourceKind::TestPattern:
      break;
  }
  return {QStringLiteral("%1 stopped: %2").arg(name, sentence(error)), false};
}

QString streamStoppedText(const QString& name) { return QStringLiteral("Stream '%1' stopped - reconnecting").arg(name); }

QString fileRemovedText(const QString& name) {
  return QStringLiteral("Video file '%1' was removed - waiting for it").arg(name);
}
