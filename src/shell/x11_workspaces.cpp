/*
 * Moves a window between one workspace and all of them, and tells whether it belongs to the one
 * shown. Both go through _NET_WM_DESKTOP on the window, compared with or taken from
 * _NET_CURRENT_DESKTOP on the root, over Qt's own display connection.
 */
#include "shell/x11_workspaces.h"

#include "shell/x11_connection.h"
#include "shell/x11_properties.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <optional>
#include <vector>
// Xlib's macro would rename our own Status type.
#undef Status

namespace zorlan::shell {
namespace {

// The EWMH number for every desktop. It compares equal to what cardinal returns because that is
// masked to 32 bits.
constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;
// EWMH's mark for a request from an ordinary application, as opposed to a pager.
constexpr long kSourceApplication = 1;

std::optional<unsigned long> cardinal(Display* display, Window window, const char* name) {
  const std::vector<unsigned long> items =
      x11_property_items32(display, window, XInternAtom(display, name, False), XA_CARDINAL, 1);
  if (items.size() != 1) {
    return std::nullopt;
  }
  // Xlib hands 32-bit items over as longs, sign-extended.
  return items.front() & 0xFFFFFFFFUL;
}

unsigned long current_desktop(Display* display, Window root) {
  // A manager that publishes no current desktop is taken to have only desktop 0.
  return cardinal(display, root, "_NET_CURRENT_DESKTOP").value_or(0);
}

} // namespace

core::Status set_x11_all_workspaces(QWidget& window, bool everywhere) {
  Display* display = x11_qt_display();
  if (display == nullptr) {
    return core::err("showing a window on every workspace needs an X11 display");
  }
  const auto handle = static_cast<Window>(window.winId());
  const Window root = DefaultRootWindow(display);
  const Atom desktop_atom = XInternAtom(display, "_NET_WM_DESKTOP", False);
  // Xlib takes 32-bit property data as an array of longs, so this must not be a 32-bit type.
  unsigned long desktop = everywhere ? kAllDesktops : current_desktop(display, root);
  // The window manager reads the property when the window is mapped; a mapped window asks
  // the manager instead.
  XChangeProperty(display, handle, desktop_atom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&desktop), 1);
  if (window.isVisible()) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = handle;
    message.xclient.message_type = desktop_atom;
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(desktop);
    message.xclient.data.l[1] = kSourceApplication;
    // EWMH requests go to the root with these two masks, which is how the window manager receives
    // them.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
  }
  // No reply is awaited, so success means only that the request was sent.
  XFlush(display);
  return {};
}

bool x11_on_current_workspace(QWidget& window) {
  Display* display = x11_qt_display();
  if (display == nullptr) {
    // Without X11 there is no hint to consult, and the window counts as shown.
    return true;
  }
  const auto desktop = cardinal(display, static_cast<Window>(window.winId()), "_NET_WM_DESKTOP");
  return !desktop || *desktop == kAllDesktops ||
         *desktop == current_desktop(display, DefaultRootWindow(display));
}

} // namespace zorlan::shell
