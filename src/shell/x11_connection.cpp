/*
 * Hands out Xlib connections, null when there is none. The two opened here are shared by their
 * callers, who must not close them.
 */
#include "shell/x11_connection.h"

#include <QGuiApplication>
#include <X11/Xlib.h>

namespace zorlan::shell {

_XDisplay* x11_qt_display() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->display();
}

_XDisplay* x11_private_display() {
  // A failed open is kept as well: later calls return the same null without trying again.
  static Display* const display = XOpenDisplay(nullptr);
  return display;
}

_XDisplay* x11_key_display() {
  static Display* const display = XOpenDisplay(nullptr);
  return display;
}

} // namespace zorlan::shell
