// What the user is told about a video source: its kind, how a location is shown
// (a network address without its credentials), and the one line that says what
// went wrong with it and whether waiting for it makes sense.
#pragma once
#include <QString>
#include <optional>
#include <vector>

typedef struct _GstMessage GstMessage;
typedef struct _GError GError;
typedef struct _GstCaps GstCaps;

enum class SourceKind { Camera, TestPattern, File, Stream };

// rtsp://, rtsps://, rtspt://, http:// or https:// (any letter case).
bool isStreamUrl(const QString& text);

// The address as it may be shown, logged or stored: no user name or password,
// and values of query items that carry credentials ("password=", "token=", ...)
// replaced by "***". Text that is not an address comes back as it is.
QString withoutCredentials(const QString& url);

// The text with every credential of the address replaced: GStreamer's messages
// can quote the address they were given.
QString redactCredentials(const QString& text, const QString& url);

// What is wrong with a file before GStreamer reads it ("Video file 'x' was not
// found", "... is empty", "... is a folder", "... cannot be read"); empty when
// nothing is. `notFound` is set when the file is missing.
QString fileProblem(const QString& path, bool* notFound = nullptr);

// A video decoder a missing-plugin message asks for.
struct MissingDecoder {
  QString codec;    // "H.265", "MPEG-4 video", ...
  QString package;  // the Debian package that decodes it
};
// The decoder, when the message is a missing-plugin message for video or pictures.
std::optional<MissingDecoder> missingVideoDecoder(GstMessage* message);
// The same for caps a decoder would take (the message's own detail).
MissingDecoder missingDecoderFor(const GstCaps* caps);
// "No decoder for H.265 video: install gstreamer1.0-libav".
QString missingDecoderText(const MissingDecoder& missing);

// A failure of a source as the user is told it.
struct SourceFailure {
  QString text;        // one line for the status
  bool retry = false;  // the source may come back: keep trying to reopen it
};

// A source's error as one line. `running`: it failed after it had started
// (an unplugged camera, a dropped stream) rather than while starting.
// `missing` are the video decoders the decoder asked for before it failed.
SourceFailure describeFailure(SourceKind kind, const QString& name, const QString& location, const GError* error,
                              const std::vector<MissingDecoder>& missing, bool running);

// A stream that ended or stopped sending pictures.
QString streamStoppedText(const QString& name);
// A file that was removed while it played.
QString fileRemovedText(const QString& name);
