// A device's formats: one entry per size and pixel format, its line of text,
// and the frame rate and frame duration chosen within it.
#pragma once
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/CapsRef.h"

// The formats of a device, one single-structure caps each, in the device's order.
// Lists of pixel formats become one entry per format; width and height that are
// lists or ranges become the common sizes they admit (1920x1080, 1280x720,
// 1024x768, 800x600, 640x480, 352x288, 320x240, 176x144, 160x120, in that order).
// Frame-rate lists and ranges stay inside the entry: one entry is one size and
// pixel format, and applyFormat picks its rate. Structures with non-system memory
// features are skipped.
std::vector<CapsRef> expandFormats(const GstCaps* caps);

// The format line of one format: "VideoInfo %s %dX%d, %d bits" with the
// compression "RGB" for raw RGB formats, the FourCC for other raw formats
// (YUY2 16 bits, I420 12, NV12 12, ...), "MJPG" 24 bits for image/jpeg and "H264"
// 24 bits for video/x-h264; "VideoInfo " alone when width or height is not a
// single number; "DvInfo" for video/x-dv, "MPEGStreams" for MPEG video; "Unknown"
// for anything else. Bit counts of compressed formats are what the decoded
// picture would have (24).
QString formatLine(const GstStructure* format);

// 1 / rate x 10^7 rounded half to even (100 ns units) when rate >= 1, else 333333.
int64_t frameDuration(double frameRate);

struct Fraction {
  int32_t num = 0;
  int32_t den = 1;
  friend bool operator==(const Fraction&, const Fraction&) = default;
};

// The frame rate the format offers that is nearest to 10^7 / duration: its only
// rate, the nearest of a list (the first on a tie), or, inside a range, the exact
// rate 10^7/duration (reduced; clamped to the range's ends). Empty when the format
// says nothing about rates.
std::optional<Fraction> nearestFrameRate(const GstStructure* format, int64_t duration);
