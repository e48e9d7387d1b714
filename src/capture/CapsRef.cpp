// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include "capture/CapsRef.h"

// Debug lines (GStreamer's details, each failed reopening) only on request:
// QT_LOGGING_RULES="orvane.capture.debug=true". The user sees one warning per cause.
Q_LOGGING_CATEGORY(lcCapture, "orvane.capture", QtInfoMsg)

namespace {

// A null C string gives a null QString.
QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

}  // namespace

bool ensureGStreamer() {
  // Runs once per process through a static initialiser. A failure is remembered too, so later
  // calls return false without retrying or logging again.
  static const bool ok = [] {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) {
      gst_pb_utils_init();  // codec names for missing decoders
      return true;
    }
    qCWarning(lcCapture) << "GStreamer cannot start:" << (error ? error->message : "unknown error");
    g_clear_error(&error);
    return false;
  }();
  return ok;
}

// No reference is added; the CapsRef drops the one it was given when it goes.
CapsRef CapsRef::adopt(GstCaps* caps) {
  CapsRef r;
  r.caps_ = caps;
  return r;
}

CapsRef CapsRef::fromString(const char* text) {
  // Null without GStreamer or without text; the result is also null when the text does not parse.
  if (!ensureGStreamer() || !text) return {};
  return adopt(gst_caps_from_string(text));
}

CapsRef::CapsRef(const CapsRef& other) : caps_(other.caps_ ? gst_caps_ref(other.caps_) : nullptr) {}

CapsRef& CapsRef::operator=(const CapsRef& other) {
  if (this != &other) {
    // The new reference is taken before the old one is dropped.
    GstCaps* old = caps_;
    caps_ = other.caps_ ? gst_caps_ref(other.caps_) : nullptr;
    if (old) gst_caps_unref(old);
  }
  return *this;
}

// The moved-from object is left null, and no reference count changes.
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
  // ANY caps count as having no structure, the same as null or empty caps.
  if (!caps_ || gst_caps_is_any(caps_) || gst_caps_get_size(caps_) == 0) return nullptr;
  return gst_caps_get_structure(caps_, 0);
}

QString CapsRef::toString() const {
  if (!caps_) return {};
  gchar* s = gst_caps_to_string(caps_);
  // GStreamer's string is copied into the QString, then freed.
  QString r = fromUtf8(s);
  g_free(s);
  return r;
}

