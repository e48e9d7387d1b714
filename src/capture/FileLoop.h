// A file played in a loop, and noticed when it changes between two rounds.
#pragma once
#include <QString>

typedef struct _GstBus GstBus;
typedef struct _GstElement GstElement;

// At the end of each round (SEGMENT_DONE, posted from a streaming thread) the
// file at `path` is looked at again: while it is the very file that was opened
// (same device, inode, size and modification time) the pipeline seeks back to
// its start without flushing, so the loop is seamless, and the message goes no
// further. A file removed, replaced or rewritten lets the message through to
// the bus watch, which opens the file again by its path (or waits for it).
void watchFileLoop(GstBus* bus, GstElement* pipeline, const QString& path);
