/*
 * Answers the pointer question over Qt's connection and the power question over a second one,
 * opened on the first power query and then kept.
 */
#include "shell/x11_pointer_power.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <mutex>
// Xlib's macros would rename our own types.
#undef Status
#undef Bool

namespace zorlan::shell {
namespace {

// Null when Qt runs on a platform other than X11. The application object must already exist.
Display* qt_display() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->display();
}

} // namespace

std::optional<X11PointerState> x11_pointer_state() {
  Display* display = qt_display();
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
  return X11PointerState{{root_x, root_y}, (mask & Button1Mask) != 0};
}

std::optional<bool> x11_display_powered_on() {
  // Qt's connection belongs to the GUI thread; the wake failsafe asks from a timer thread.
  static std::mutex mutex;
  // Null with `opened` set means the one attempt gave no connection; later calls don't try again.
  // The lock is held to the end, so two threads never use this connection at once.
  static Display* display = nullptr;
  static bool opened = false;
  std::lock_guard lock(mutex);
  if (!opened) {
    opened = true;
    if (qt_display() != nullptr) {
      display = XOpenDisplay(nullptr);
    }
  }
  if (display == nullptr) {
    return std::nullopt;
  }
  int event_base = 0;
  int error_base = 0;
  if (DPMSQueryExtension(display, &event_base, &error_base) == 0 || DPMSCapable(display) == 0) {
    return std::nullopt;
  }
  CARD16 level = 0;
  BOOL enabled = 0;
  // With power management switched off the level means nothing, so the display counts as on.
  if (DPMSInfo(display, &level, &enabled) == 0 || enabled == 0) {
    return true;
  }
  return level == DPMSModeOn;
}

} // namespace zorlan::shell
