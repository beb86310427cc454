/*
 * Takes one snapshot of the pointer over Qt's own X connection, so position and button come from
 * the same reply.
 */
#include "shell/x11_pointer.h"

#include "shell/x11_connection.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
// Xlib's macros would rename our own types.
#undef Status
#undef Bool

namespace zorlan::shell {

std::optional<X11PointerState> x11_pointer_state() {
  Display* display = x11_qt_display();
  if (display == nullptr) {
    return std::nullopt;
  }
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned int mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                &mask);
  // The mask carries modifier keys too; testing the one bit keeps a held Shift from reading as a
  // press.
  return X11PointerState{{root_x, root_y}, (mask & Button1Mask) != 0};
}

} // namespace zorlan::shell
