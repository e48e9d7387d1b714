// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>

#include "capture/FileLoop.h"

#include <QFile>
#include <sys/stat.h>

namespace {

// Device and inode tell a file replaced under the same path; size and modification time tell one
// rewritten in place.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool exists = false;
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

FileStamp stampOf(const QByteArray& path) {
  FileStamp stamp;
  struct stat st {};
  // When stat fails, the stamp keeps exists false and all-zero fields.
  if (::stat(path.constData(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  return stamp;
}

struct FileLoop {
  GstElement* pipeline;  // not owned: the bus and this handler die with it
  QByteArray path;
  FileStamp opened;
};

GstBusSyncReply atSegmentDone(GstBus* /*bus*/, GstMessage* message, gpointer data) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_SEGMENT_DONE) return GST_BUS_PASS;
  const auto* loop = static_cast<const FileLoop*>(data);
  // A file that differs from the opened one lets SEGMENT_DONE through to the asynchronous bus
  // watch.
  if (!(stampOf(loop->path) == loop->opened)) return GST_BUS_PASS;
  // Seeking from the streaming thread would deadlock, hence call_async.
  gst_element_call_async(
      loop->pipeline,
      [](GstElement* p, gpointer) {
        // A segment seek to 0 without flushing, so the next round ends with SEGMENT_DONE again.
        gst_element_seek(p, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE,
                         GST_CLOCK_TIME_NONE);
      },
      nullptr, nullptr);
  // Dropped, so the bus watch never sees the end of a round for an unchanged file.
  return GST_BUS_DROP;
}

}  // namespace

void watchFileLoop(GstBus* bus, GstElement* pipeline, const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  // The stamp is taken now, as the file is opened; the destroy notify frees the FileLoop when the
  // handler is replaced or the bus goes.
  auto* loop = new FileLoop{pipeline, encoded, stampOf(encoded)};
  gst_bus_set_sync_handler(bus, atSegmentDone, loop, [](gpointer data) { delete static_cast<FileLoop*>(data); });
}
