#include "shell/x11_connection.h"

#include <X11/Xlib.h>

namespace zorlan::shell {

_XDisplay* x11_private_display() {
  static Display* const display = XOpenDisplay(nullptr);
  return display;
}

_XDisplay* x11_key_display() {
  static Display* const display = XOpenDisplay(nullptr);
  return display;
}

} // namespace zorlan::shell
