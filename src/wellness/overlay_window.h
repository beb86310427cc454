#pragma once

// The fullscreen overlay window: how it is created, set up before a presentation, and made to
// cover one screen by its geometry (never by the window manager's full-screen mode).

#include "core/result.h"
#include "platform/geometry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::platform {
class WindowSystem;
} // namespace zorlan::platform

namespace zorlan::wellness {

struct ScreensaverWindowSpec {
  std::string label;
  std::string page_query;
  std::string title;
  // Logical; none when no screen was found, and the window system places it.
  std::optional<platform::LogicalPosition> position;
  std::optional<platform::LogicalSize> size;
};

// The main window's screen, else the primary one; fails only when the primary screen cannot be
// asked for.
core::Result<ScreensaverWindowSpec> screensaver_window_spec(platform::WindowSystem& windows);

// Builds the hidden, frameless, translucent, on-top overlay through `build`, then makes its
// background transparent once more.
core::Status
create_screensaver_window(const app::App& app,
                          const std::function<core::Status(const ScreensaverWindowSpec&)>& build);

// Frameless, on top, on every workspace, transparent. Only the first and the last failure stop it;
// the workspaces are best effort.
core::Status configure_overlay_window(platform::WindowSystem& windows);

// Onto the whole screen (not its work area) of the main window, else the primary screen, else the
// overlay's own screen.
core::Status place_foremost_overlay(platform::WindowSystem& windows);

// The screen that holds the most of `probe` (physical pixels); a tie keeps the earlier screen;
// none for an empty list.
std::optional<std::size_t> cover_screen_index(const platform::PhysicalRect& probe,
                                              const std::vector<platform::Monitor>& monitors);

// The visible stage of a pet window at `frame`: the stage fractions of its layout, the stage on
// the window's bottom edge.
platform::PhysicalRect pet_stage_probe(const platform::PhysicalRect& frame, double left_fraction,
                                       double width_fraction, double height_fraction);

// Covers the screen of the visible pet stage with the overlay. Reads the layout now and posts the
// placement to the main thread; does not wait for it.
core::Status place_wellness_overlay_on_monitor(const app::App& app, app::AppState& state);

// Shows the overlay unless it is already visible.
core::Status show_wellness_overlay_window(platform::WindowSystem& windows);

} // namespace zorlan::wellness
