// The pictures of a recorded take, decoded as a player would, for tests that
// look into the files the recorder writes.
#pragma once
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QFile>
#include <QString>
#include <cstring>
#include <vector>

#include "engine/Image.h"

// Every picture of the AVI file; each must be width x height.
inline std::vector<Image> decodeTakeFrames(const QString& file, int width, int height) {
  std::vector<Image> pictures;
  GstElement* pipeline = gst_parse_launch(
      "filesrc name=in ! avidemux ! jpegdec ! videoconvert ! video/x-raw,format=BGRx ! appsink name=out sync=false",
      nullptr);
  if (!pipeline) return pictures;
  GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
  const QByteArray location = QFile::encodeName(file);
  g_object_set(in, "location", location.constData(), nullptr);
  gst_object_unref(in);
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 5 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      if (map.size >= bytes) {
        Image p(width, height);
        std::memcpy(p.bits(), map.data, bytes);
        pictures.push_back(p);
      }
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
  }
  gst_object_unref(out);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return pictures;
}
