#include "shell/x11_desktop.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string>
// Xlib's macro would rename our own Status type.
#undef Status

namespace zorlan::shell {
namespace {

Display* x11_display() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->display();
}

} // namespace

bool x11_compositing_manager_running() {
  Display* display = x11_display();
  if (display == nullptr) {
    return false;
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
}

core::Status x11_restack(QWidget& window, QWidget& sibling, bool above) {
  Display* display = x11_display();
  if (display == nullptr) {
    return core::err("stacking windows needs an X11 display");
  }
  XWindowChanges changes{};
  changes.sibling = static_cast<Window>(sibling.winId());
  changes.stack_mode = above ? Above : Below;
  // Under a window manager both windows sit in frames of their own, so the server refuses a
  // sibling that is not; XReconfigureWMWindow then asks the manager with a synthetic
  // ConfigureRequest, as ICCCM says. Without a manager the server restacks them directly.
  if (XReconfigureWMWindow(display, static_cast<Window>(window.winId()), DefaultScreen(display),
                           CWSibling | CWStackMode, &changes) == 0) {
    return core::err("the window manager refused to restack the window");
  }
  XFlush(display);
  return {};
}

std::optional<platform::PhysicalPosition> x11_content_origin(QWidget& window) {
  Display* display = x11_display();
  if (display == nullptr) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  Window child = 0;
  if (XTranslateCoordinates(display, static_cast<Window>(window.winId()),
                            DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0) {
    return std::nullopt;
  }
  return platform::PhysicalPosition{x, y};
}

} // namespace zorlan::shell
