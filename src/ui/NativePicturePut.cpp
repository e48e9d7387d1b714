/*
 * Sends a picture into an X11 window over the xcb connection Qt already holds. put() checks the
 * picture first, then prepare() asks the server once per window whether it reads an Image's pixels
 * exactly as they lie in memory, and if so creates a graphics context for that window. The context
 * is kept until put() is called with another window or the object is destroyed. Each picture goes
 * out as one or more PutImage requests of whole rows, each small enough for the server's request
 * limit, followed by one flush.
 */
#include "ui/NativePicturePut.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Null when there is no application or the platform is not xcb; that makes available() false and
// every put() fail.
xcb_connection_t* connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Replies from xcb are allocated with malloc, so they are released with free.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// An Image's 0xAARRGGBB words as they lie in memory on this machine are what
// the server reads for a depth-24 window with 32 bits per pixel, LSB first,
// and red, green, blue masks 0xFF0000, 0xFF00, 0xFF.
bool takesOurPixels(xcb_connection_t* c, xcb_window_t window, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (!setup || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || depth != 24) return false;
  bool thirtyTwoBits = false;
  // When the setup lists several formats for this depth, the last one decides.
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth) thirtyTwoBits = f.data->bits_per_pixel == 32;
  if (!thirtyTwoBits) return false;
  const Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!attributes) return false;
  // The window's visual is looked up among every screen's visuals of this depth; a visual found
  // nowhere means no.
  for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      if (d.data->depth != depth) continue;
      for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == attributes->visual)
          return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u &&
                 v.data->green_mask == 0xFF00u && v.data->blue_mask == 0xFFu;
    }
  return false;
}

}  // namespace

NativePicturePut::~NativePicturePut() { release(); }

bool NativePicturePut::available() { return connection() != nullptr; }

void NativePicturePut::release() {
  if (gc_) {
    if (xcb_connection_t* c = connection()) {
      xcb_free_gc(c, gc_);
      xcb_flush(c);
    }
  }
  gc_ = 0;
  usable_ = false;
  window_ = 0;
}

bool NativePicturePut::prepare(WId window) {
  // The same window again reuses the earlier answer without asking the server, so a window that
  // failed keeps failing until another window is given.
  if (window == window_) return usable_;
  release();
  // Stored before the checks so that a failure is remembered for this window.
  window_ = window;
  xcb_connection_t* c = connection();
  if (!c || !window) return false;
  const auto id = static_cast<xcb_window_t>(window);
  const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  if (!geometry || !takesOurPixels(c, id, geometry->depth)) return false;
  gc_ = xcb_generate_id(c);
  // The GC asks for no GraphicsExpose events from these copies.
  const uint32_t noExposures = 0;
  xcb_create_gc(c, gc_, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  usable_ = true;
  return true;
}

bool NativePicturePut::put(WId window, const Image& picture) {
  // Width and height travel as 16-bit fields and the band offset as a signed 16-bit y, so sizes
  // above 0x7FFF are refused rather than wrapped.
  if (picture.empty() || picture.width() > 0x7FFF || picture.height() > 0x7FFF || !prepare(window)) return false;
  xcb_connection_t* c = connection();
  if (!c) return false;
  // A request holds at most the server's maximum length (in 4-byte units,
  // large with BIG-REQUESTS); PutImage's header takes 24 bytes of it.
  const uint64_t maxBytes = static_cast<uint64_t>(xcb_get_maximum_request_length(c)) * 4;
  const uint64_t rowBytes = static_cast<uint64_t>(picture.width()) * 4;
  // Not even one row would fit after the header.
  if (maxBytes <= 24 + rowBytes) return false;
  // For example, a maximum of 65535 units is 262140 bytes; a 1000-pixel row takes 4000 bytes, so
  // (262140 - 24) / 4000 gives bands of 65 rows. The cap keeps the count within the 16-bit height
  // field.
  const auto bandRows = static_cast<int32_t>(std::min<uint64_t>((maxBytes - 24) / rowBytes, 0xFFFF));
  const auto* bytes = reinterpret_cast<const uint8_t*>(picture.bits());
  for (int32_t y = 0; y < picture.height(); y += bandRows) {
    const int32_t rows = std::min(bandRows, picture.height() - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(window), gc_,
                  static_cast<uint16_t>(picture.width()), static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0,
                  24, static_cast<uint32_t>(rows * rowBytes), bytes + static_cast<uint64_t>(y) * rowBytes);
  }
  // One flush after all bands sends them at once; put() does not wait for the server.
  xcb_flush(c);
  return true;
}
