// GStreamer for the capture layer: its set-up, its logging category, and a
// counted reference to caps.
#pragma once
#include <QLoggingCategory>
#include <QString>

// GStreamer types by their C names, so that this header does not pull GLib in.
typedef struct _GstCaps GstCaps;
typedef struct _GstStructure GstStructure;
typedef struct _GstElement GstElement;

Q_DECLARE_LOGGING_CATEGORY(lcCapture)

// How long a start may take before the capture stops waiting for it, in
// nanoseconds (the camera or the decoder answers later; errors then reach the
// bus watch).
inline constexpr unsigned long long kStartTimeout = 5'000'000'000ULL;

// Initialises GStreamer once; false (and a log line) when it cannot.
bool ensureGStreamer();

// A counted reference to GstCaps; null or holding caps.

class CapsRef {
 public:
  CapsRef() = default;
  static CapsRef adopt(GstCaps* caps);        // takes over the reference
  static CapsRef fromString(const char* text);  // null when the text does not parse
  CapsRef(const CapsRef& other);
  CapsRef& operator=(const CapsRef& other);
  CapsRef(CapsRef&& other) noexcept;
  CapsRef& operator=(CapsRef&& other) noexcept;
  ~CapsRef();

  GstCaps* get() const { return caps_; }
  explicit operator bool() const { return caps_ != nullptr; }
  // The first structure, or null for null or empty caps.
  const GstStructure* structure() const;
  QString toString() const;

 private:
  GstCaps* caps_ = nullptr;
};
