#include "x11_test_display.h"

#include <QGuiApplication>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>

namespace zorlan::test {

bool publish_x11_work_area(const std::string& spec) {
  long area[4] = {};
  if (std::sscanf(spec.c_str(), "%ld,%ld,%ld,%ld", &area[0], &area[1], &area[2], &area[3]) != 4) {
    return false;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  const Window root = DefaultRootWindow(display);
  const Atom work_area = XInternAtom(display, "_NET_WORKAREA", False);
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(display, root, work_area, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  Atom hints[1] = {work_area};
  XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 1);
  // Qt believes the hints only with a window manager's check window in place.
  Window manager = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XChangeProperty(display, root, check, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&manager), 1);
  XChangeProperty(display, manager, check, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&manager), 1);
  XSync(display, False);
  // The check window must outlive this connection.
  XSetCloseDownMode(display, RetainPermanent);
  XCloseDisplay(display);
  return true;
}

std::optional<std::uint64_t> x11_window_desktop(std::uint64_t window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) {
    return std::nullopt;
  }
  Display* display = x11->display();
  XSync(display, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::optional<std::uint64_t> desktop;
  if (XGetWindowProperty(display, static_cast<Window>(window),
                         XInternAtom(display, "_NET_WM_DESKTOP", False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (count == 1) {
      // Xlib hands 32-bit items over as longs, sign-extended.
      desktop = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFUL;
    }
    XFree(data);
  }
  return desktop;
}

} // namespace zorlan::test
