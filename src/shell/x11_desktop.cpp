/*
 * Asks the X server and the window manager about top-level windows, and changes them, over Qt's
 * own connection. Each function first fetches that connection and gives up with false, an error or
 * no value when it is null. The queries wait for the server's reply, while the changes are only
 * sent and flushed, so a success status means that the request went out, not that a manager or
 * compositor acted on it. Changing a window's level takes one of two paths, depending on whether
 * the window is shown.
 */
#include "shell/x11_desktop.h"

#include "shell/x11_connection.h"
#include "shell/x11_properties.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <string>
#include <vector>
// Xlib's macro would rename our own Status type.
#undef Status

namespace zorlan::shell {
namespace {

constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
constexpr long kSourceApplication = 1;

std::vector<Atom> state_atoms(Display* display, Window window, Atom state) {
  return x11_property_items32(display, window, state, XA_ATOM, 64);
}

// A withdrawn window's state is its own to write; the manager reads it when the window maps.
void set_unmapped_above(Display* display, Window window, Atom state, Atom above, bool on) {
  // Replacing the property writes the whole list, so the states already there are read first and
  // carried over.
  std::vector<Atom> atoms = state_atoms(display, window, state);
  // Removed before it is added, so that a repeated call leaves one entry: ABOVE, X becomes X,
  // ABOVE when on and just X when off.
  std::erase(atoms, above);
  if (on) {
    atoms.push_back(above);
  }
  // For format 32 Xlib expects an array of longs whatever their size in memory; an Atom is an
  // unsigned long, so the vector can be passed as it is.
  XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()),
                  static_cast<int>(atoms.size()));
}

} // namespace

bool x11_compositing_manager_running() {
  Display* display = x11_qt_display();
  if (display == nullptr) {
    return false;
  }
  // For screen 0 this gives _NET_WM_CM_S0. The selection has an owner only while some client holds
  // it.
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
}

bool x11_blur_behind_announced() {
  Display* display = x11_qt_display();
  if (display == nullptr) {
    return false;
  }
  // With True the atom is looked up but not created: if no client has ever named it, it cannot be
  // on the root window and the listing is skipped.
  const Atom blur = XInternAtom(display, "_KDE_NET_WM_BLUR_BEHIND_REGION", True);
  if (blur == None) {
    return false;
  }
  int count = 0;
  Atom* properties = XListProperties(display, DefaultRootWindow(display), &count);
  // The list is null when the root window has no properties, so it is tested before the search.
  const bool announced = properties != nullptr && std::find(properties, properties + count, blur) !=
                                                      properties + count;
  if (properties != nullptr) {
    XFree(properties);
  }
  return announced;
}

core::Status x11_set_blur_behind(QWidget& window, bool on) {
  Display* display = x11_qt_display();
  if (display == nullptr) {
    return core::err("blur behind a window needs an X11 display");
  }
  const auto handle = static_cast<Window>(window.winId());
  const Atom blur = XInternAtom(display, "_KDE_NET_WM_BLUR_BEHIND_REGION", False);
  if (on) {
    // No rectangles: the whole window.
    XChangeProperty(display, handle, blur, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
  } else {
    // An empty property means the whole window, so switching the blur off has to delete the
    // property rather than clear it.
    XDeleteProperty(display, handle, blur);
  }
  // Xlib buffers requests; without the flush this one could wait until something else is sent on
  // the connection.
  XFlush(display);
  return {};
}

core::Status x11_restack(QWidget& window, QWidget& sibling, bool above) {
  Display* display = x11_qt_display();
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

core::Status x11_set_window_level(QWidget& window, platform::WindowLevel level) {
  Display* display = x11_qt_display();
  if (display == nullptr) {
    return core::err("changing a window's level needs an X11 display");
  }
  const auto handle = static_cast<Window>(window.winId());
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  // Both levels over normal get the same ABOVE state; they differ only in the raise further down.
  const bool on_top = level != platform::WindowLevel::normal;
  // Once a window is mapped the manager owns its state property, so writing it directly is only
  // right while the window is hidden.
  if (!window.isVisible()) {
    set_unmapped_above(display, handle, state, above, on_top);
    XFlush(display);
    return {};
  }
  // A mapped window asks the manager, which keeps it mapped.
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = handle;
  message.xclient.message_type = state;
  message.xclient.format = 32;
  message.xclient.data.l[0] = on_top ? kStateAdd : kStateRemove;
  // The second property, l[2], stays 0 from the initialisation: the message changes one state
  // only.
  message.xclient.data.l[1] = static_cast<long>(above);
  message.xclient.data.l[3] = kSourceApplication;
  // State requests go to the root window with these two masks, which is how the manager receives
  // them; the window they concern is named inside the message.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
  if (level == platform::WindowLevel::raised_on_top) {
    XWindowChanges changes{};
    // With no sibling given, Above means the top of the stack, not a place next to a certain
    // window.
    changes.stack_mode = Above;
    if (XReconfigureWMWindow(display, handle, DefaultScreen(display), CWStackMode, &changes) == 0) {
      return core::err("the window manager refused to raise the window");
    }
  }
  XFlush(display);
  return {};
}

std::optional<platform::PhysicalPosition> x11_content_origin(QWidget& window) {
  Display* display = x11_qt_display();
  if (display == nullptr) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  Window child = 0;
  // Translates the window's own point (0, 0) to root coordinates, so a manager's frame is not
  // counted. The child window is an output Xlib requires and is not used here.
  if (XTranslateCoordinates(display, static_cast<Window>(window.winId()),
                            DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0) {
    return std::nullopt;
  }
  return platform::PhysicalPosition{x, y};
}

} // namespace zorlan::shell
