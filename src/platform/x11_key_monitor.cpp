/*
 * Decides whether raw key events can be used, checking the session type first and then asking the
 * X server over a short-lived connection. The probe runs once per monitor object and later calls
 * return the stored answer.
 */
#include "platform/x11_key_monitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <cstdlib>
#include <string_view>

namespace zorlan::platform {
namespace {

constexpr int kRawEventsMajor = 2;
constexpr int kRawEventsMinor = 1;

bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return type != nullptr && std::string_view(type) == "wayland";
}

bool raw_key_events_available() {
  // Under Wayland the X server is a compatibility layer that sees only its own clients' keys.
  if (wayland_session()) {
    return false;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  int opcode = 0;
  int event = 0;
  int error = 0;
  bool available = false;
  if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error) != 0) {
    // XIQueryVersion overwrites these with the supported version, hence copies of the constants;
    // 2.0 fails the test below, 2.2 passes.
    int major = kRawEventsMajor;
    int minor = kRawEventsMinor;
    available = XIQueryVersion(display, &major, &minor) == Success &&
                (major > kRawEventsMajor || (major == kRawEventsMajor && minor >= kRawEventsMinor));
  }
  XCloseDisplay(display);
  return available;
}

} // namespace

bool X11KeyMonitor::global_available() {
  // Concurrent first callers wait here until the probe has finished.
  std::call_once(checked_, [this] { available_ = raw_key_events_available(); });
  return available_;
}

} // namespace zorlan::platform
