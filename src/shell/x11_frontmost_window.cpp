/*
 * Collects facts about the active window from the X server and passes them to the platform code,
 * which derives the bounds from them. The active window is read from a root property, then its
 * attributes, position, types, states, opacity and frame are queried one by one on the private
 * connection. The window belongs to another program and can go away between any two of these
 * steps, so X errors are ignored for the whole collection and a failed geometry query ends it
 * without facts.
 */
#include "shell/x11_frontmost_window.h"

#include "shell/x11_connection.h"
#include "shell/x11_properties.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
// Xlib's macro would rename our own Status type.
#undef Status

namespace zorlan::shell {
namespace {

// A window may vanish between two requests; its errors must not end the process.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// Swaps in the ignoring handler for the length of a scope. Xlib has one error handler for the
// whole process, so errors on other connections, Qt's included, are ignored meanwhile; keep the
// scope short.
class IgnoredXErrors {
public:
  explicit IgnoredXErrors(Display* display)
      : display_(display), before_(XSetErrorHandler(ignore_x_error)) {}
  ~IgnoredXErrors() {
    // Errors arrive asynchronously. The sync waits until those of all requests sent so far have
    // been handled, before the former handler returns; a late one would otherwise reach that
    // handler.
    XSync(display_, False);
    XSetErrorHandler(before_);
  }
  IgnoredXErrors(const IgnoredXErrors&) = delete;
  IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
  Display* display_;
  XErrorHandler before_;
};

// The 32-bit items of a property (Xlib hands each over as a long).
std::vector<unsigned long> items32(Display* display, Window window, const char* name,
                                   Atom type, long most) {
  return x11_property_items32(display, window, XInternAtom(display, name, False), type, most);
}

std::string atom_name(Display* display, Atom atom) {
  char* name = XGetAtomName(display, atom);
  if (name == nullptr) {
    return {};
  }
  // Copied before the release, as the name is allocated by Xlib.
  std::string out(name);
  XFree(name);
  return out;
}

// "_NET_WM_WINDOW_TYPE_NORMAL" -> "normal"; other atoms keep their whole name.
std::string short_type(std::string name) {
  constexpr std::string_view kPrefix = "_NET_WM_WINDOW_TYPE_";
  if (name.starts_with(kPrefix)) {
    name.erase(0, kPrefix.size());
    for (char& c : name) {
      // Converts ASCII letters only, independent of the locale: _NET_WM_WINDOW_TYPE_DROPDOWN_MENU
      // ends as "dropdown_menu".
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return name;
}

// The device pixel ratio of the screen holding the rectangle's centre (root coordinates).
double scale_at(const platform::PhysicalRect& rect) {
  const double cx = rect.x + rect.width / 2.0;
  const double cy = rect.y + rect.height / 2.0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const double ratio = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    // The size is scaled to device pixels but the origin is taken as it is. A 1920x1080 screen at
    // (0, 0) with ratio 2 spans x from 0 to below 3840, so a window at x 3000 and 400 wide,
    // centred at 3200, is on it.
    if (cx >= g.x() && cy >= g.y() && cx < g.x() + g.width() * ratio &&
        cy < g.y() + g.height() * ratio) {
      return ratio;
    }
  }
  // A centre outside every screen, as for a window dragged mostly off the edge, counts as
  // unscaled.
  return 1;
}

std::optional<platform::TopLevelWindowFacts> active_window_facts(Display* display) {
  const Window root = XDefaultRootWindow(display);
  const auto active = items32(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
  // A missing property and a window id of 0 both mean that no window is active.
  if (active.empty() || active.front() == 0) {
    return std::nullopt;
  }
  const auto window = static_cast<Window>(active.front());
  XWindowAttributes attributes{};
  // Zero also when the window has vanished since its id was read.
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    return std::nullopt;
  }
  int root_x = 0;
  int root_y = 0;
  Window child = None;
  if (XTranslateCoordinates(display, window, root, 0, 0, &root_x, &root_y, &child) == 0) {
    return std::nullopt;
  }
  platform::TopLevelWindowFacts facts;
  facts.viewable = attributes.map_state == IsViewable;
  facts.rect = {root_x, root_y, static_cast<std::uint32_t>(std::max(attributes.width, 0)),
                static_cast<std::uint32_t>(std::max(attributes.height, 0))};
  for (unsigned long type : items32(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM, 16)) {
    facts.types.push_back(short_type(atom_name(display, static_cast<Atom>(type))));
  }
  const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  for (unsigned long state : items32(display, window, "_NET_WM_STATE", XA_ATOM, 32)) {
    facts.hidden = facts.hidden || static_cast<Atom>(state) == hidden;
  }
  const auto opacity = items32(display, window, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL, 1);
  if (!opacity.empty()) {
    // An item fills a whole long, which may be 64 bits wide; only the low 32 bits carry the value.
    facts.opacity = static_cast<std::uint32_t>(opacity.front() & 0xFFFFFFFFUL);
  }
  const auto frame = items32(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  // EWMH defines four values: left, right, top, bottom. With fewer the frame stays unset rather
  // than partly filled.
  if (frame.size() == 4) {
    facts.frame = platform::FrameExtents{static_cast<std::uint32_t>(frame[0]),
                                         static_cast<std::uint32_t>(frame[1]),
                                         static_cast<std::uint32_t>(frame[2]),
                                         static_cast<std::uint32_t>(frame[3])};
  }
  facts.scale_factor = scale_at(facts.rect);
  return facts;
}

} // namespace

platform::FrontmostWindowBounds x11_frontmost_window_bounds() {
  // Under Wayland the private connection could still open, to an X server that knows only the X11
  // programs, so Qt's platform is checked first.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return {};
  }
  Display* display = x11_private_display();
  if (display == nullptr) {
    return {};
  }
  std::optional<platform::TopLevelWindowFacts> facts;
  {
    IgnoredXErrors ignored(display);
    // Assigned inside the scope, so every request is made while errors are ignored.
    facts = active_window_facts(display);
  }
  return platform::frontmost_window_bounds(facts);
}

} // namespace zorlan::shell
