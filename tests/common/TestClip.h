// A short MJPEG AVI of the moving ball, written with GStreamer for tests that
// need a real video file to open.
#pragma once
#include <gst/gst.h>

#include <QString>

#include "capture/CapsRef.h"

// Writes `frames` frames of 160 x 120 at 10 fps to `path`; false on failure.
inline bool writeTestClip(const QString& path, int frames = 10) {
  if (!ensureGStreamer()) return false;
  const QString launch = QStringLiteral(
                             "videotestsrc num-buffers=%1 pattern=ball ! video/x-raw,width=160,height=120,"
                             "framerate=10/1 ! jpegenc ! avimux ! filesink location=\"%2\"")
                             .arg(frames)
                             .arg(path);
  GError* error = nullptr;
  GstElement* writer = gst_parse_launch(launch.toUtf8().constData(), &error);
  if (error) g_error_free(error);
  if (!writer) return false;
  gst_element_set_state(writer, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(writer);
  GstMessage* end =
      gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool written = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
  if (end) gst_message_unref(end);
  gst_object_unref(bus);
  gst_element_set_state(writer, GST_STATE_NULL);
  gst_object_unref(writer);
  return written;
}
