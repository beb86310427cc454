#pragma once

// The desktop's windows and monitors as the window code needs them. Windows are named by
// their label ("main", "pet", ...). Every call is safe from any thread: the implementation
// does the work on the main thread and waits for it, so a caller must hold no lock that the
// main thread may need. A window that does not exist fails with "window not found: {label}".

#include "core/main_thread.h"
#include "core/result.h"
#include "platform/frontmost_window.h"
#include "platform/geometry.h"
#include "platform/pointer_region.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorlan::platform {

struct WindowMoved {
  PhysicalPosition position; // outer top-left
};
struct WindowResized {
  PhysicalSize size; // inner size
};
struct WindowCloseRequested {};
struct WindowFocusChanged {
  bool focused = false;
};
struct WindowScaleFactorChanged {
  double scale_factor = 1;
  PhysicalSize size; // inner size at the new factor
};
struct WindowPageLoadStarted {};
// The process that ran the window's page ended; the page is gone until it is loaded again.
struct WindowRendererEnded {};
// The window is gone; its label may name a new window from now on.
struct WindowDestroyed {};

struct WindowEvent {
  std::string label;
  std::variant<WindowMoved, WindowResized, WindowCloseRequested, WindowFocusChanged,
               WindowScaleFactorChanged, WindowPageLoadStarted, WindowRendererEnded,
               WindowDestroyed>
      what;
};

using WindowEventListener = std::function<void(const WindowEvent&)>;

// How high a window stacks: among ordinary windows, above them, or above them and raised over
// the other windows that stay on top.
enum class WindowLevel : int { normal = 0, on_top = 3, raised_on_top = 25 };
using WindowEventListenerId = std::uint64_t;

class WindowSystem {
public:
  virtual ~WindowSystem() = default;

  virtual bool has_window(std::string_view label) = 0;

  // Geometry. Outer values include any frame; the inner size is the content's.
  virtual core::Result<PhysicalPosition> outer_position(std::string_view label) = 0;
  // The top-left of the content, inside any frame the window manager draws.
  virtual core::Result<PhysicalPosition> inner_position(std::string_view label) = 0;
  virtual core::Result<PhysicalSize> outer_size(std::string_view label) = 0;
  virtual core::Result<PhysicalSize> inner_size(std::string_view label) = 0;
  virtual core::Result<double> scale_factor(std::string_view label) = 0;
  // Moves the outer top-left; a logical position is converted with the window's own factor.
  virtual core::Status set_physical_position(std::string_view label, PhysicalPosition position) = 0;
  virtual core::Status set_logical_position(std::string_view label, LogicalPosition position) = 0;
  // Sets the inner size.
  virtual core::Status set_size(std::string_view label, LogicalSize size) = 0;
  virtual core::Status set_physical_size(std::string_view label, PhysicalSize size) = 0;
  // The smallest inner size the user may give the window.
  virtual core::Status set_min_size(std::string_view label, LogicalSize size) = 0;

  // State.
  virtual core::Result<bool> is_visible(std::string_view label) = 0;
  virtual core::Result<bool> is_minimized(std::string_view label) = 0;
  virtual core::Result<bool> is_maximized(std::string_view label) = 0;
  virtual core::Result<bool> is_fullscreen(std::string_view label) = 0;
  virtual core::Result<bool> is_focused(std::string_view label) = 0;
  // Restores a minimized window to the state it had before; other windows are left alone.
  virtual core::Status unminimize(std::string_view label) = 0;
  virtual core::Status show(std::string_view label) = 0;
  virtual core::Status hide(std::string_view label) = 0;
  virtual core::Status set_focus(std::string_view label) = 0;
  // Shows the window, raises it and gives its page the keyboard, without raising any other
  // window of ours.
  virtual core::Status show_and_focus(std::string_view label) = 0;

  // Appearance and behaviour.
  virtual core::Status set_decorations(std::string_view label, bool decorated) = 0;
  virtual core::Status set_always_on_top(std::string_view label, bool on_top) = 0;
  // A drop shadow is the compositor's to draw: this asks it for none, a hint it may ignore.
  virtual core::Status set_shadow(std::string_view label, bool shadow) = 0;
  virtual core::Status set_fullscreen(std::string_view label, bool fullscreen) = 0;
  // Changes the level of a window in place: a shown window stays mapped.
  virtual core::Status set_window_level(std::string_view label, WindowLevel level) = 0;
  // Whether the desktop can keep the window from activating the application's other windows
  // when it takes the keyboard; a panel that cannot is not offered.
  virtual core::Result<bool> can_prevent_activation(std::string_view label) = 0;
  // A refused close request (window manager, Alt+F4) leaves the window open; it is still
  // reported as WindowCloseRequested.
  virtual core::Status set_close_refused(std::string_view label, bool refused) = 0;
  virtual core::Status set_visible_on_all_workspaces(std::string_view label, bool everywhere) = 0;
  // Window and page background; none restores the default.
  virtual core::Status set_background_color(std::string_view label, std::optional<Color> color) = 0;
  // Click-through: the pointer's events go to whatever lies below the window.
  virtual core::Status set_ignore_cursor_events(std::string_view label, bool ignore) = 0;
  // From the first call on, while the window is not click-through only the pixels it draws and
  // `hints` (points from its top-left) take the pointer; elsewhere the pointer's events go to
  // whatever lies below, as through a window server that passes clicks through clear pixels.
  // Each call replaces the hints.
  virtual core::Status set_drawn_pointer_region(std::string_view label,
                                                std::vector<LogicalRect> hints) = 0;
  // Hands the window to the window manager's own interactive move, which follows the pointer
  // until the primary button comes up. Only while that button is down. False when the window
  // manager offers no such move (or no window manager runs).
  virtual core::Result<bool> start_system_move(std::string_view label) = 0;
  // Brings the window's position up to date with where the desktop shows it, reporting a move
  // like any other. A window manager that moves a window itself may tell only once the move
  // is over, some time after the button came up.
  virtual core::Status refresh_position(std::string_view label) = 0;
  virtual core::Status set_title(std::string_view label, std::string_view title) = 0;
  virtual core::Status reload(std::string_view label) = 0;
  virtual core::Status set_zoom(std::string_view label, double factor) = 0;
  // Starts loading the window's page now if it waits for the window's first show; a page
  // already asked for is left alone.
  virtual core::Status ensure_page_loaded(std::string_view label) = 0;
  // Hides the window at once and destroys it; `WindowDestroyed` follows.
  virtual core::Status destroy(std::string_view label) = 0;

  // The window the user works in (the active one, when it is an ordinary window), or not
  // found. Main thread only.
  virtual FrontmostWindowBounds frontmost_window_bounds() = 0;

  // Monitors, in the order the desktop lists them.
  virtual core::Result<std::vector<Monitor>> available_monitors() = 0;
  // The monitor the window is on; none when it is on no monitor.
  virtual core::Result<std::optional<Monitor>> current_monitor(std::string_view label) = 0;
  virtual core::Result<std::optional<Monitor>> primary_monitor() = 0;

  // Events of every window, delivered on the main thread.
  virtual WindowEventListenerId listen(WindowEventListener listener) = 0;
  virtual void unlisten(WindowEventListenerId id) = 0;

  // The main thread: call() waits, post() does not, post_after() runs the task there once the
  // delay has passed.
  virtual core::MainThread& main_thread() = 0;
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

} // namespace zorlan::platform
