// Inside the capture layer: reading what went wrong off a bus, and looking
// into a video file before it plays.
#pragma once
#include <QString>
#include <vector>

#include "capture/CapsRef.h"
#include "capture/SourceStatus.h"

typedef struct _GstBus GstBus;

// The first error a bus holds and the video decoders asked for before it.
struct BusError {
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError();
  GError* error = nullptr;  // null when the bus held none
  QString debug;            // GStreamer's details, for the debug log
  std::vector<MissingDecoder> missing;
};

// How long an error may take to reach the bus after a state change failed.
inline constexpr unsigned long long kErrorGrace = 1'000'000'000ULL;

// Pops the bus's messages up to and including its first error, waiting up to
// `wait` nanoseconds for one.
void popBusError(GstBus* bus, BusError& into, unsigned long long wait = 0);

// After a state change: waits up to `timeout` nanoseconds for the pipeline to
// get there (ASYNC_DONE) or fail (ERROR, read into `failure`); false on failure.
// A timeout counts as started: later errors reach the bus watch.
bool waitForStart(GstBus* bus, unsigned long long timeout, BusError& failure);

// A file's decoded format, or why it does not play.
struct FileProbe {
  CapsRef format;         // format, width, height and frame rate; null when it does not play
  SourceFailure failure;  // empty text when it plays
};

// Prerolls the file once into a fakesink (up to kStartTimeout).
FileProbe probeVideoFile(const QString& path);

// The address with its user name and password taken out (the query stays: it
// may be what the camera wants).
QString addressWithoutUserInfo(const QString& url);
