// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>
#include <gst/video/video.h>

#include "capture/VideoFormat.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/Rounding.h"

namespace {

struct Size {
  int w;
  int h;
};
// The sizes tried against a width or height that is a range or a list, largest first; entries are
// produced in this order.
constexpr Size kCommonSizes[] = {{1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}, {640, 480},
                                  {352, 288},   {320, 240},  {176, 144},  {160, 120}};

// True when v lies in the set, whether the set is a range, a list or a single int. Passing a null
// destination makes the intersection a test only.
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
  // Single-plane RGB uses the pixel stride: BGRx has stride 4, giving 32 bits.
  if (GST_VIDEO_FORMAT_INFO_IS_RGB(info) && GST_VIDEO_FORMAT_INFO_N_PLANES(info) == 1)
    return GST_VIDEO_FORMAT_INFO_PSTRIDE(info, 0) * 8;
  double bits = 0.0;
  for (guint c = 0; c < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(info); ++c) {
    // For I420, Y contributes 8/1 and U and V each 8/(2*2), giving 8+2+2 = 12 bits.
    const int sub = (1 << GST_VIDEO_FORMAT_INFO_W_SUB(info, c)) * (1 << GST_VIDEO_FORMAT_INFO_H_SUB(info, c));
    bits += static_cast<double>(GST_VIDEO_FORMAT_INFO_DEPTH(info, c)) / sub;
  }
  return roundHalfEven(bits);
}

QString fourCcText(guint32 fourcc) {
  QString s;
  // The low byte comes first, so the characters appear in FourCC order.
  for (int i = 0; i < 4; ++i) s += QChar(static_cast<char16_t>((fourcc >> (8 * i)) & 0xFFu));
  return s;
}

}  // namespace

// Splits caps into one caps per format value and common size. ANY caps give nothing, and
// structures with features other than system memory are skipped. For example, formats {YUY2, NV12}
// with width [160,1920] and height [120,1080] give 2 × 9 = 18 entries.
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
    // Only a width or height that is not a plain int is expanded. When no common size fits both,
    // sizes is empty and the structure yields no entries.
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

// For example, YUY2 at 640×480 gives "VideoInfo YUY2 640X480, 16 bits". An unknown raw format, or
// a missing width or height, gives "VideoInfo " with a trailing space.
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
      // A format without a FourCC is shown by its GStreamer name.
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
  // The duration is in units of 100 ns: 25 fps gives 400000, and 30 fps gives 333333.3, rounded to
  // 333333. Rates below 1, zero and negative ones included, get 333333.
  if (frameRate >= 1.0) return roundHalfEven(1.0 / frameRate * 10000000.0);
  return 333333;
}

// A single fraction is returned as it is. From a list, the entry nearest 1e7/duration wins, with
// the first one kept on ties. A range gives the exact rate clamped to its ends; any other kind of
// value gives nullopt.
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
    // Reducing by the gcd keeps both parts within gint: a duration of 400000 gives 25/1, and
    // 333333 (gcd 1) gives 10000000/333333.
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

