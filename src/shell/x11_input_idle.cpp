/*
 * Returns the idle time as seconds, or -1 whenever it can't be known, so callers must test the
 * sign before using the value.
 */
#include "shell/x11_input_idle.h"

#include "shell/x11_connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <cstdlib>

namespace zorlan::shell {

double X11InputIdle::seconds_since_last_input() {
  // Set but empty counts as unset here.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') {
    return -1.0;
  }
  Display* display = x11_private_display();
  int event_base = 0;
  int error_base = 0;
  if (display == nullptr || XScreenSaverQueryExtension(display, &event_base, &error_base) == 0) {
    return -1.0;
  }
  XScreenSaverInfo info{};
  if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info) == 0) {
    return -1.0;
  }
  // The server counts in milliseconds: 2500 becomes 2.5.
  return static_cast<double>(info.idle) / 1000.0;
}

} // namespace zorlan::shell
