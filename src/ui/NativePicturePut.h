// Puts a picture straight into a native X11 window, without Qt's backing
// store. A widget repaint costs a paint pass, a copy into the backing store
// and, with shared memory, a round trip to the X server on every frame; for a
// small live picture that was most of the mirror's own CPU time. One
// PutImage request (split in bands when larger than the server takes at once)
// is all this costs.
//
// Only on the xcb platform, for windows of depth 24 with 32-bit pixels in
// the server's LSB-first order and a plain 8-8-8 TrueColor visual (what X
// servers on PCs use); anywhere else put() says no and the caller repaints
// the usual way.
#pragma once
#include <QtGui/qwindowdefs.h>
#include <cstdint>

#include "engine/Image.h"

class NativePicturePut {
 public:
  NativePicturePut() = default;
  ~NativePicturePut();
  NativePicturePut(const NativePicturePut&) = delete;
  NativePicturePut& operator=(const NativePicturePut&) = delete;

  // Whether pictures can go this way at all (the xcb platform).
  static bool available();

  // Puts the picture at the window's top left corner. False when this window
  // cannot take it (then nothing was sent).
  bool put(WId window, const Image& picture);

 private:
  bool prepare(WId window);
  void release();

  WId window_ = 0;
  bool usable_ = false;
  uint32_t gc_ = 0;
};
