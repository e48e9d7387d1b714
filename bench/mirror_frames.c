/* Frame log for bench/mirror_cpu.sh, preloaded into the program under test.
 *
 * Counts frames from outside the program, without changing it: every call that
 * moves a frame is passed on unchanged and also written as one line to the file
 * named by MIRROR_FRAME_LOG (nothing is written when it is unset):
 *   S <ns> <width> <height>     appsink handed over a new sample (its caps' size)
 *   P <ns>                      a poll of the appsink found nothing more: with
 *                               orvane's read loop, exactly one per frame step
 *   X <ns> <window> <w> <h> <x> <y>   XShmPutImage / XPutImage (ximagesink's frames)
 *   Q <ns> <window> <w> <h> <x> <y>   xcb_shm_put_image (Qt drawing a window) or
 *                               xcb_put_image (orvane's mirror picture, put
 *                               straight into its own child window)
 * where <x> <y> is the place of the rectangle in the window.
 * <ns> is CLOCK_REALTIME in nanoseconds, so the script can compare it with
 * `date +%s%N`. One write() per line keeps lines whole across threads; at
 * 30-60 lines a second the cost is a few microseconds a second.
 *
 * Only libc and libdl are linked: the real functions and the GStreamer helpers
 * are looked up at run time, so the same file serves both programs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int log_fd = -2;

static void log_line(char kind, unsigned long window, int w, int h, int x, int y) {
  if (log_fd == -2) {
    const char* path = getenv("MIRROR_FRAME_LOG");
    log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (log_fd < 0) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  long long ns = (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
  char line[96];
  int n;
  if (kind == 'P')
    n = snprintf(line, sizeof line, "P %lld\n", ns);
  else if (kind == 'S')
    n = snprintf(line, sizeof line, "S %lld %d %d\n", ns, w, h);
  else
    n = snprintf(line, sizeof line, "%c %lld %lu %d %d %d %d\n", kind, ns, window, w, h, x, y);
  if (n > 0) (void)!write(log_fd, line, (size_t)n);
}

/* The next definition of a function. Plugins are opened with local symbols, so
 * the library that ximagesink loads is not in the global scope that RTLD_NEXT
 * searches: look it up in that library itself. */
static void* real(const char* name, const char* library) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) handle = dlopen(library, RTLD_NOW);
    if (handle) f = dlsym(handle, name);
  }
  if (!f) {
    fprintf(stderr, "mirror_frames: %s not found\n", name);
    abort();
  }
  return f;
}

/* GStreamer: orvane polls its appsink once per step until it returns NULL. */
typedef void* (*pull_fn)(void* appsink, uint64_t timeout);
typedef void* (*get_caps_fn)(void* sample);
typedef void* (*get_structure_fn)(void* caps, unsigned index);
typedef int (*get_int_fn)(void* structure, const char* field, int* value);

void* gst_app_sink_try_pull_sample(void* appsink, uint64_t timeout) {
  static pull_fn next;
  static get_caps_fn get_caps;
  static get_structure_fn get_structure;
  static get_int_fn get_int;
  if (!next) {
    next = (pull_fn)real("gst_app_sink_try_pull_sample", "libgstapp-1.0.so.0");
    get_caps = (get_caps_fn)real("gst_sample_get_caps", "libgstreamer-1.0.so.0");
    get_structure = (get_structure_fn)real("gst_caps_get_structure", "libgstreamer-1.0.so.0");
    get_int = (get_int_fn)real("gst_structure_get_int", "libgstreamer-1.0.so.0");
  }
  void* sample = next(appsink, timeout);
  if (!sample) {
    log_line('P', 0, 0, 0, 0, 0);
    return sample;
  }
  int w = 0, h = 0;
  void* caps = get_caps(sample);
  void* s = caps ? get_structure(caps, 0) : NULL;
  if (s) {
    get_int(s, "width", &w);
    get_int(s, "height", &h);
  }
  log_line('S', 0, w, h, 0, 0);
  return sample;
}

/* Xlib, as ximagesink draws: only the window and the size are read. */
typedef int (*xshm_put_fn)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);
typedef int (*xput_fn)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned);

int XShmPutImage(void* dpy, unsigned long d, void* gc, void* image, int sx, int sy, int dx, int dy, unsigned w,
                 unsigned h, int send_event) {
  static xshm_put_fn next;
  if (!next) next = (xshm_put_fn)real("XShmPutImage", "libXext.so.6");
  log_line('X', d, (int)w, (int)h, dx, dy);
  return next(dpy, d, gc, image, sx, sy, dx, dy, w, h, send_event);
}

int XPutImage(void* dpy, unsigned long d, void* gc, void* image, int sx, int sy, int dx, int dy, unsigned w,
              unsigned h) {
  static xput_fn next;
  if (!next) next = (xput_fn)real("XPutImage", "libX11.so.6");
  log_line('X', d, (int)w, (int)h, dx, dy);
  return next(dpy, d, gc, image, sx, sy, dx, dy, w, h);
}

/* XCB, as Qt's backing store flushes a window through shared memory. */
typedef struct { unsigned int sequence; } cookie_t;
typedef cookie_t (*xcb_shm_put_fn)(void*, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                   uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint32_t, uint32_t);

cookie_t xcb_shm_put_image(void* c, uint32_t drawable, uint32_t gc, uint16_t total_width, uint16_t total_height,
                           uint16_t src_x, uint16_t src_y, uint16_t src_width, uint16_t src_height, int16_t dst_x,
                           int16_t dst_y, uint8_t depth, uint8_t format, uint8_t send_event, uint32_t shmseg,
                           uint32_t offset) {
  static xcb_shm_put_fn next;
  if (!next) next = (xcb_shm_put_fn)real("xcb_shm_put_image", "libxcb-shm.so.0");
  log_line('Q', drawable, src_width, src_height, dst_x, dst_y);
  return next(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y, depth,
              format, send_event, shmseg, offset);
}

/* XCB without shared memory, as orvane puts its mirror picture. */
typedef cookie_t (*xcb_put_fn)(void*, uint8_t, uint32_t, uint32_t, uint16_t, uint16_t, int16_t, int16_t, uint8_t,
                               uint8_t, uint32_t, const uint8_t*);

cookie_t xcb_put_image(void* c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width, uint16_t height,
                       int16_t dst_x, int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len,
                       const uint8_t* data) {
  static xcb_put_fn next;
  if (!next) next = (xcb_put_fn)real("xcb_put_image", "libxcb.so.1");
  log_line('Q', drawable, width, height, dst_x, dst_y);
  return next(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}
