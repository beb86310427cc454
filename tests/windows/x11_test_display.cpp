/*
 * Drives and reads an X server for tests over two kinds of connection. The readers of window, root
 * and pixel state borrow Qt's own connection, so they need a running Qt application on X11, and
 * they sync it first so that requests Qt has already queued are counted. The one-shot helpers open
 * and close a connection of their own, and splitting the screen runs xrandr, so neither needs Qt.
 * The foreign window, panel and root-hint objects keep their own connection for life and so look
 * like separate programs to the server. A sync only proves that the server handled a request; a
 * window manager or Qt may react later, so callers have to poll for the effect.
 */
#include "x11_test_display.h"

#include <QGuiApplication>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace zorlan::test {

// Takes "x,y,width,height", such as "0,27,1920,1053", and plays just enough of a window manager
// for the work area to be believed. It returns false before touching the server when fewer than
// four numbers parse or no display opens. Existing values of these root properties are replaced,
// so the supported list then names the work area alone.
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
  // Format 32 means an array of long to Xlib even where long has 64 bits, which is why the area is
  // not held in 32-bit integers.
  XChangeProperty(display, root, work_area, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  Atom hints[1] = {work_area};
  XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 1);
  // Qt believes the hints only with a window manager's check window in place.
  Window manager = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XChangeProperty(display, root, check, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&manager), 1);
  // The check window has to name itself as well as be named by the root; that is how a client
  // tells a live window manager from an id left behind by a dead one.
  XChangeProperty(display, manager, check, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&manager), 1);
  XSync(display, False);
  // The check window must outlive this connection.
  XSetCloseDownMode(display, RetainPermanent);
  XCloseDisplay(display);
  return true;
}

// True means the server processed the request, not that the saver's state was read back.
bool force_x11_screen_saver(bool active) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  XForceScreenSaver(display, active ? ScreenSaverActive : ScreenSaverReset);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

} // namespace zorlan::test

namespace zorlan::test {
namespace {

// Null when Qt runs on a platform other than X11. The connection belongs to Qt, so callers must
// never close it.
Display* qt_display() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->display();
}

// The first `items` 32-bit items of a window property of `type`, read through Qt's own
// connection once the server has seen everything sent so far; none when the property is not
// there or has another length.
std::optional<std::vector<unsigned long>> property_items(Window window, const char* name, Atom type,
                                                         long items) {
  Display* display = qt_display();
  if (display == nullptr) {
    return std::nullopt;
  }
  XSync(display, False);
  // Zero stands for the root window, which is where x11_active_window() finds its property.
  if (window == 0) {
    window = DefaultRootWindow(display);
  }
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::optional<std::vector<unsigned long>> values;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, items, False, type,
                         &actual, &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    // A property of another type still reports success but with a count of zero, and a shorter one
    // gives a smaller count; both end as no value. A longer one passes with its leading items,
    // since no more were requested.
    if (count == static_cast<unsigned long>(items)) {
      // Xlib hands 32-bit items over as longs, sign-extended.
      const auto* raw = reinterpret_cast<unsigned long*>(data);
      values.emplace(raw, raw + count);
    }
    XFree(data);
  }
  return values;
}

// The mask undoes the sign extension: a stored 0xFFFFFFFF arrives as a long of -1, which would
// otherwise read as 0xFFFFFFFFFFFFFFFF where long has 64 bits.
std::optional<std::uint64_t> cardinal(Window window, const char* name) {
  auto items = property_items(window, name, XA_CARDINAL, 1);
  return items ? std::optional<std::uint64_t>((*items)[0] & 0xFFFFFFFFUL) : std::nullopt;
}

// Climbs from parent to parent until the next step would be the root. Under a window manager that
// reparents, this ends at the frame; a window that is already a child of the root is returned
// itself. Zero means a query failed, for instance because the window is gone.
Window top_level_of(Display* display, Window window) {
  Window current = window;
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) {
      return 0;
    }
    if (children != nullptr) {
      XFree(children);
    }
    if (parent == root || parent == 0) {
      return current;
    }
    current = parent;
  }
}

// The attributes give a position relative to the parent, which for a framed window is the frame.
// Translating the window's own origin gives root coordinates instead: a client at 1,20 inside a
// borderless frame at 100,100 comes out at 101,120.
std::optional<X11Rect> geometry_on_root(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
  return X11Rect{x, y, attributes.width, attributes.height};
}

} // namespace

std::optional<std::uint64_t> x11_window_desktop(std::uint64_t window) {
  return cardinal(static_cast<Window>(window), "_NET_WM_DESKTOP");
}

std::optional<std::uint64_t> x11_window_cardinal(std::uint64_t window, const char* property) {
  return cardinal(static_cast<Window>(window), property);
}

// The four widths come in the order left, right, top, bottom.
std::optional<std::array<long, 4>> x11_frame_extents(std::uint64_t window) {
  auto items = property_items(static_cast<Window>(window), "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  if (!items) {
    return std::nullopt;
  }
  std::array<long, 4> extents{};
  for (std::size_t i = 0; i < extents.size(); ++i) {
    extents[i] = static_cast<long>((*items)[i]);
  }
  return extents;
}

// A value of zero differs from no value: the property is there, but no window is active. No mask
// is needed, as X ids never use the top bits of their 32.
std::optional<std::uint64_t> x11_active_window() {
  auto items = property_items(0, "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
  return items ? std::optional<std::uint64_t>((*items)[0]) : std::nullopt;
}

// Looks through at most the first 64 state atoms. False covers a missing property and a missing
// connection as well as an absent state.
bool x11_window_state_has(std::uint64_t window, const char* state) {
  Display* display = qt_display();
  if (display == nullptr) {
    return false;
  }
  XSync(display, False);
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, static_cast<Window>(window),
                         XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                         &actual, &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    const Atom wanted = XInternAtom(display, state, False);
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    found = std::find(atoms, atoms + count, wanted) != atoms + count;
    XFree(data);
  }
  return found;
}

// Measures the client window itself, without the frame that x11_frame_geometry() includes; for an
// unframed child of the root both give the same rectangle.
std::optional<X11Rect> x11_root_geometry(std::uint64_t window) {
  Display* display = qt_display();
  if (display == nullptr) {
    return std::nullopt;
  }
  XSync(display, False);
  return geometry_on_root(display, static_cast<Window>(window));
}

std::optional<X11Rect> x11_frame_geometry(std::uint64_t window) {
  Display* display = qt_display();
  if (display == nullptr) {
    return std::nullopt;
  }
  XSync(display, False);
  const Window frame = top_level_of(display, static_cast<Window>(window));
  return frame == 0 ? std::nullopt : geometry_on_root(display, frame);
}

// Viewable is stricter than mapped: every ancestor must be mapped too, so a client inside a hidden
// frame does not count.
bool x11_viewable(std::uint64_t window) {
  Display* display = qt_display();
  if (display == nullptr) {
    return false;
  }
  XSync(display, False);
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, static_cast<Window>(window), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Position among the viewable children of the root, counted from 0 at the bottom, so a larger
// index is nearer the top. With A shown, B hidden and C shown, C gets 1. The frame is looked up
// first because only direct children of the root are compared. The result is -1 when the window is
// not viewable or cannot be found.
int x11_stacking_index(std::uint64_t window) {
  Display* display = qt_display();
  if (display == nullptr) {
    return -1;
  }
  XSync(display, False);
  const Window frame = top_level_of(display, static_cast<Window>(window));
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  int index = -1;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    // Unmapped windows (Qt's hidden ones, say) lie anywhere in the order: skip them.
    int viewable = 0;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
          attributes.map_state != IsViewable) {
        continue;
      }
      if (children[i] == frame) {
        index = viewable;
      }
      ++viewable;
    }
    if (children != nullptr) {
      XFree(children);
    }
  }
  return index;
}

// An unshaped window reports one rectangle covering it, while 0 means the pointer passes through
// everywhere. The frame has an input shape of its own, so `frame` chooses which of the two is
// asked. Only a missing connection gives -1; a query that returns nothing leaves the count at 0.
int x11_input_rectangles(std::uint64_t window, bool frame) {
  Display* display = qt_display();
  if (display == nullptr) {
    return -1;
  }
  XSync(display, False);
  if (frame) {
    window = top_level_of(display, static_cast<Window>(window));
  }
  int count = 0;
  int ordering = 0;
  XRectangle* rectangles =
      XShapeGetRectangles(display, static_cast<Window>(window), ShapeInput, &count, &ordering);
  if (rectangles != nullptr) {
    XFree(rectangles);
  }
  return count;
}

// Reading from the root captures what is visible there, including the windows on top. The point
// must lie on the screen, as the server refuses any other.
std::optional<std::uint32_t> x11_screen_pixel(int x, int y) {
  Display* display = qt_display();
  if (display == nullptr) {
    return std::nullopt;
  }
  XSync(display, False);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) {
    return std::nullopt;
  }
  // Keeps the 24 colour bits and drops the padding or alpha byte a 32-bit pixel may carry.
  const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFFUL);
  XDestroyImage(image);
  return pixel;
}

// Polls until a window manager has announced itself and, if asked, a compositor runs too. It uses
// its own connection because main() calls it before the QApplication exists. A deadline of zero
// returns false without looking once.
bool x11_wait_for_desktop(bool compositor, std::chrono::milliseconds deadline) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // Compositors claim one selection per screen, _NET_WM_CM_S0 for screen 0; having an owner is the
  // sign that one is running.
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom compositing = XInternAtom(display, selection.c_str(), False);
  const auto until = std::chrono::steady_clock::now() + deadline;
  bool ready = false;
  while (!ready && std::chrono::steady_clock::now() < until) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool manager = false;
    if (XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
      manager = count == 1;
      XFree(data);
    }
    ready = manager && (!compositor || XGetSelectionOwner(display, compositing) != 0);
    if (!ready) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  XCloseDisplay(display);
  return ready;
}

// If no display opens, the members keep their initial values, which activate() and the destructor
// check for. Under a window manager the map request is redirected, so the window may not be
// visible yet when the constructor returns.
X11ForeignWindow::X11ForeignWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return;
  }
  display_ = display;
  const Window root = DefaultRootWindow(display);
  const Window window = XCreateSimpleWindow(display, root, 40, 40, 320, 200, 0, 0, 0xffffff);
  XStoreName(display, window, "another program");
  XMapRaised(display, window);
  XSync(display, False);
  window_ = window;
}

X11ForeignWindow::~X11ForeignWindow() {
  if (display_ != nullptr) {
    auto* display = static_cast<Display*>(display_);
    if (window_ != 0) {
      XDestroyWindow(display, static_cast<Window>(window_));
    }
    XCloseDisplay(display);
  }
}

void X11ForeignWindow::activate() {
  if (display_ == nullptr || window_ == 0) {
    return;
  }
  auto* display = static_cast<Display*>(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window_);
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  // Source 2: a pager or the user, which no window manager refuses.
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  // The message names this window but goes to the root with the redirect mask, which is what a
  // window manager listens on. It is a request, so the active window may change some time after
  // the sync.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
}

} // namespace zorlan::test

namespace zorlan::test {

// Takes a comma-separated list such as "1920x1080+0+0,1280x1024+1920+0". The first entry becomes
// "zorlan-0 1920/508x1080/285+0+0 screen", as 1920 * 254 / 960 is 508 millimetres and 1080 gives
// 285 after truncation. An empty list returns false, and monitors set before a failing entry stay
// set.
bool split_x11_screen(const std::string& monitors) {
  std::istringstream list(monitors);
  std::string monitor;
  int index = 0;
  while (std::getline(list, monitor, ',')) {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    if (std::sscanf(monitor.c_str(), "%dx%d+%d+%d", &width, &height, &x, &y) != 4) {
      return false;
    }
    // xrandr wants a physical size too; 96 dots per inch. The output named "screen" is the
    // only one Xvfb has: handing it to the first monitor removes the server's own.
    const std::string command = "xrandr --setmonitor zorlan-" + std::to_string(index) + " " +
                                std::to_string(width) + "/" + std::to_string(width * 254 / 960) +
                                "x" + std::to_string(height) + "/" +
                                std::to_string(height * 254 / 960) + "+" + std::to_string(x) + "+" +
                                std::to_string(y) + (index == 0 ? " screen" : " none");
    if (std::system(command.c_str()) != 0) {
      return false;
    }
    ++index;
  }
  return index > 0;
}

namespace {

// The order is the depths at left, right, top and bottom, then a first and last coordinate for
// each edge. A 40-pixel bottom strut over columns 0 to 1919 is eleven values ending in 0, 1919
// with 40 in fourth place. The older property takes just the four depths. These are two separate
// changes, so a watcher may wake between them.
void set_strut_properties(Display* display, Window window, const X11Strut& strut) {
  // Xlib takes 32-bit items as longs.
  long partial[12] = {};
  for (std::size_t i = 0; i < strut.size(); ++i) {
    partial[i] = static_cast<long>(strut[i]);
  }
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(partial), 12);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(partial), 4);
}

} // namespace

// `where` is in root coordinates. An unmanaged panel is override-redirect, so a window manager
// neither frames nor places it and it stays a direct child of the root.
X11Panel::X11Panel(X11Rect where, const X11Strut& strut, bool unmanaged) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return;
  }
  display_ = display;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = unmanaged ? True : False;
  attributes.background_pixel = 0x336699;
  const Window window = XCreateWindow(
      display, DefaultRootWindow(display), where.x, where.y, static_cast<unsigned>(where.width),
      static_cast<unsigned>(where.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel, &attributes);
  Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
  // The dock type and strut are set before mapping, so a window manager already finds both when
  // the map request reaches it.
  set_strut_properties(display, window, strut);
  XMapWindow(display, window);
  XSync(display, False);
  window_ = window;
}

X11Panel::~X11Panel() {
  if (display_ != nullptr) {
    auto* display = static_cast<Display*>(display_);
    if (window_ != 0) {
      XDestroyWindow(display, static_cast<Window>(window_));
    }
    XCloseDisplay(display);
  }
}

// Needs a panel whose display opened, as does hide(); neither checks, so test valid() first.
void X11Panel::set_strut(const X11Strut& strut) {
  auto* display = static_cast<Display*>(display_);
  set_strut_properties(display, static_cast<Window>(window_), strut);
  XSync(display, False);
}

// Only unmaps: the strut property stays on the window, so a reader has to look at the map state to
// stop counting it.
void X11Panel::hide() {
  auto* display = static_cast<Display*>(display_);
  XUnmapWindow(display, static_cast<Window>(window_));
  XSync(display, False);
}

X11RootHints::X11RootHints() : display_(XOpenDisplay(nullptr)) {}

// Root properties outlive the connection that set them, so each recorded name is deleted here or
// it would leak into the next test. A name recorded twice is harmless, as deleting an absent
// property does nothing. Earlier values are not restored.
X11RootHints::~X11RootHints() {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) {
    return;
  }
  for (const std::string& name : set_) {
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, name.c_str(), False));
  }
  XCloseDisplay(display);
}

// Replaces the whole property and needs an open display. The values are widened to long because
// Xlib reads format 32 items that way.
void X11RootHints::set_cardinals(const char* name, const std::vector<std::uint32_t>& values) {
  auto* display = static_cast<Display*>(display_);
  std::vector<long> items(values.begin(), values.end());
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
  XSync(display, False);
  set_.emplace_back(name);
}

// Replaces the whole supported list rather than adding to it. Call it after the values are in
// place, since a reader may ignore hints until they are announced here.
void X11RootHints::set_supported(const std::vector<const char*>& names) {
  auto* display = static_cast<Display*>(display_);
  std::vector<Atom> atoms;
  for (const char* name : names) {
    atoms.push_back(XInternAtom(display, name, False));
  }
  XChangeProperty(display, DefaultRootWindow(display),
                  XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
  XSync(display, False);
  set_.emplace_back("_NET_SUPPORTED");
}

} // namespace zorlan::test
