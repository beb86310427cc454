#pragma once

// The X server side of the Qt window system's tests, kept apart from Qt and GoogleTest
// because Xlib's macros clash with both.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

// Publishes a work area "x,y,width,height" on the root window the way a window manager with
// a desktop panel does. False when the text or the display is unusable.
bool publish_x11_work_area(const std::string& spec);

// Turns the server's screen saver on (blanking the screen, as it does when the displays power
// down) or off, as a client such as `xset s activate` or `xset s reset` would. False without a
// display.
bool force_x11_screen_saver(bool active);

// The window's _NET_WM_DESKTOP hint, read through Qt's own display connection.
std::optional<std::uint64_t> x11_window_desktop(std::uint64_t window);

// The calls below use Qt's display connection too, and wait for the server to have handled
// every request sent before them.

// A 32-bit cardinal property of a window, as _NET_WM_WINDOW_OPACITY.
std::optional<std::uint64_t> x11_window_cardinal(std::uint64_t window, const char* property);
// The window's _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<std::array<long, 4>> x11_frame_extents(std::uint64_t window);
// The root's _NET_ACTIVE_WINDOW.
std::optional<std::uint64_t> x11_active_window();
// Whether the window's _NET_WM_STATE holds the atom named `state` ("_NET_WM_STATE_ABOVE").
bool x11_window_state_has(std::uint64_t window, const char* state);

struct X11Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const X11Rect&, const X11Rect&) = default;
};
// Where the window is on the screen, and the same for the window manager's frame around it
// (the root's child that holds it; the window itself without a manager).
std::optional<X11Rect> x11_root_geometry(std::uint64_t window);
std::optional<X11Rect> x11_frame_geometry(std::uint64_t window);
// Mapped, with every ancestor mapped.
bool x11_viewable(std::uint64_t window);
// The position of the window's frame among the root's mapped children, bottom first; -1 when
// it is not there.
int x11_stacking_index(std::uint64_t window);
// How many rectangles make up the input shape of the window, or with `frame` of the window
// manager's frame around it (an empty shape lets every click through).
int x11_input_rectangles(std::uint64_t window, bool frame = false);
// One pixel of the screen as shown (with a compositing manager, the composite), 0xRRGGBB.
std::optional<std::uint32_t> x11_screen_pixel(int x, int y);

// A top-level window of another X client, as a window of another program (say, the browser):
// mapped, and handed the focus through the window manager the way a user's click would.
// Destroyed with the object.
class X11ForeignWindow {
public:
  X11ForeignWindow();
  ~X11ForeignWindow();
  X11ForeignWindow(const X11ForeignWindow&) = delete;
  X11ForeignWindow& operator=(const X11ForeignWindow&) = delete;

  // False when no display connection or window could be made.
  bool valid() const { return window_ != 0; }
  std::uint64_t id() const { return window_; }
  // Asks the window manager to activate it.
  void activate();

private:
  void* display_ = nullptr;
  std::uint64_t window_ = 0;
};

// Waits for a window manager and, when `compositor`, for a compositing manager to run on the
// display; false when they have not come up by the deadline.
bool x11_wait_for_desktop(bool compositor, std::chrono::milliseconds deadline);

// Splits the screen into RandR monitors, "WxH+X+Y" each, separated by commas; the first takes
// over the server's output and becomes the primary one. Runs xrandr, and needs a server that
// does not reset when its last client leaves (Xvfb -noreset). False when it cannot.
bool split_x11_screen(const std::string& monitors);

// The twelve cardinals of _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the first and
// last pixel of each band along its edge.
using X11Strut = std::array<std::uint32_t, 12>;

// A panel as panel programs make one: a dock window of another X client, mapped, reserving
// `strut` (_NET_WM_STRUT_PARTIAL, with _NET_WM_STRUT beside it). An `unmanaged` one bypasses
// the window manager (override-redirect), as some panels do. Destroyed with the object; every
// call returns once the server has handled it.
class X11Panel {
public:
  X11Panel(X11Rect where, const X11Strut& strut, bool unmanaged = false);
  ~X11Panel();
  X11Panel(const X11Panel&) = delete;
  X11Panel& operator=(const X11Panel&) = delete;

  bool valid() const { return window_ != 0; }
  void set_strut(const X11Strut& strut);
  void hide();

private:
  void* display_ = nullptr;
  std::uint64_t window_ = 0;
};

// Root-window properties a window manager publishes, set through a connection of their own and
// deleted again with the object.
class X11RootHints {
public:
  X11RootHints();
  ~X11RootHints();
  X11RootHints(const X11RootHints&) = delete;
  X11RootHints& operator=(const X11RootHints&) = delete;

  // A CARDINAL list, as _NET_CURRENT_DESKTOP or _GTK_WORKAREAS_D0.
  void set_cardinals(const char* name, const std::vector<std::uint32_t>& values);
  // _NET_SUPPORTED, listing the hints by name.
  void set_supported(const std::vector<const char*>& names);

private:
  void* display_ = nullptr;
  std::vector<std::string> set_;
};

} // namespace zorlan::test
