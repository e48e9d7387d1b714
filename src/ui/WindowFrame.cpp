/*
 * Works out where a top-level window really lies on an X11 desktop by asking the X server for its
 * client origin and widening that by Qt's frame margins, and moves a control into a placeholder's
 * place.
 */
#include "ui/WindowFrame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

std::optional<QPoint> serverClientOrigin(const QWindow* window) {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (!setup) return std::nullopt;
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (!screens.rem) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Translating (0, 0) of the window into the first screen's root gives the client origin in
  // screen pixels; the reply is freed once read.
  xcb_translate_coordinates_reply_t* reply =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, screens.data->root, 0, 0), nullptr);
  if (!reply) return std::nullopt;
  const QPoint origin(reply->dst_x, reply->dst_y);
  free(reply);
  return origin;
}

QRect windowFrame(const QWidget* window) {
  QRect frame = window->frameGeometry();
  const QWindow* handle = window->windowHandle();
  if (window->isVisible() && handle) {
    if (const std::optional<QPoint> client = serverClientOrigin(handle)) {
      const QMargins m = handle->frameMargins();
      frame = QRect(client->x() - m.left(), client->y() - m.top(), window->width() + m.left() + m.right(),
                    window->height() + m.top() + m.bottom());
    }
  }
  return frame;
}

void placeOnShape(QWidget* control, QWidget* shape) {
  if (!control || !shape) return;
  QWidget* parent = shape->parentWidget();
  if (control->isWindow())
    control->setParent(parent, Qt::Widget);
  else
    control->setParent(parent);
  // The parent is set before the geometry, so the shape's bounds are read in the coordinates the
  // control now shares with it.
  control->setGeometry(shape->geometry());
  shape->hide();
  control->raise();
  control->show();
}
