/*
 * Works out which screen the overlay should fill and applies that geometry through
 * platform::WindowSystem, addressing the window by kScreensaverLabel. Creation describes the
 * window in logical units, while later placement goes through cover, which sets a physical
 * position and a size in points. The foremost overlay follows the main window's screen; the
 * wellness overlay follows the screen holding the largest share of the pet's stage. That second
 * placement runs as a posted task, and its failures are dropped because the caller has already
 * returned.
 */
#include "wellness/overlay_window.h"

#include "app/app.h"
#include "app/config/app_config.h"
#include "platform/coordinates.h"
#include "platform/window_system.h"
#include "wellness/overlay_context.h"
#include "windows/pet_placement.h"
#include "windows/pet_window_layout.h"

#include <algorithm>
#include <cmath>

namespace zorlan::wellness {
namespace {

constexpr platform::Color kTransparent{0, 0, 0, 0};

// A missing main window, a failed query and a window on no monitor all become nullopt, which sends
// the callers to the primary screen.
std::optional<platform::Monitor> main_window_monitor(platform::WindowSystem& windows) {
  if (!windows.has_window(windows::kMainWindowLabel)) {
    return std::nullopt;
  }
  auto current = windows.current_monitor(windows::kMainWindowLabel);
  return current ? *current : std::nullopt;
}

// Length shared by two spans on one axis. It uses 64 bits because a 32-bit position plus a 32-bit
// size can exceed 32 bits. Spans 0 to 100 and 150 to 200 give -50, raised to 0; otherwise two
// negative overlaps would multiply into a positive area.
std::int64_t overlap(std::int64_t start, std::int64_t length, std::int64_t other_start,
                     std::int64_t other_length) {
  return std::max<std::int64_t>(
      std::min(start + length, other_start + other_length) - std::max(start, other_start), 0);
}

// The pet window's frame in physical pixels; all zero when it cannot be read.
platform::PhysicalRect pet_frame(platform::WindowSystem& windows) {
  auto position = windows.outer_position(windows::kPetWindowLabel);
  auto size = windows.outer_size(windows::kPetWindowLabel);
  if (!position || !size) {
    return {};
  }
  return {position->x, position->y, size->width, size->height};
}

// The position is set first, and if that fails the size is left as it was.
core::Status cover(platform::WindowSystem& windows, const platform::Monitor& monitor) {
  if (auto moved =
          windows.set_physical_position(kScreensaverLabel, {monitor.bounds.x, monitor.bounds.y});
      !moved) {
    return moved;
  }
  // The seam sizes in points: the monitor's own factor gives back its pixels.
  const double factor = platform::effective_scale_factor(monitor.scale_factor);
  // With a factor of 2, a monitor 3840 pixels wide is passed as 1920 points.
  return windows.set_size(kScreensaverLabel,
                          {monitor.bounds.width / factor, monitor.bounds.height / factor});
}

} // namespace

core::Result<ScreensaverWindowSpec> screensaver_window_spec(platform::WindowSystem& windows) {
  ScreensaverWindowSpec spec{kScreensaverLabel, kScreensaverLabel,
                             std::string(app::config::app_config().identity.product_name),
                             std::nullopt, std::nullopt};
  std::optional<platform::Monitor> monitor = main_window_monitor(windows);
  auto primary = windows.primary_monitor(); // asked in every case: its failure fails creation
  if (!primary) {
    return core::err(primary.error());
  }
  if (!monitor) {
    monitor = *primary;
  }
  if (monitor) {
    // A factor below 1, including 0, counts as 1, which also rules out a division by zero. At
    // 1.25, a 2560 by 1440 screen becomes 2048 by 1152.
    const double scale = std::max(monitor->scale_factor, 1.0);
    spec.position = platform::LogicalPosition{monitor->bounds.x / scale, monitor->bounds.y / scale};
    spec.size =
        platform::LogicalSize{monitor->bounds.width / scale, monitor->bounds.height / scale};
  }
  return spec;
}

// The background can only be set once build has made the window. If that last step fails, the
// error is returned but the window is not taken down.
core::Status
create_screensaver_window(const app::App& app,
                          const std::function<core::Status(const ScreensaverWindowSpec&)>& build) {
  auto spec = screensaver_window_spec(app.window_system());
  if (!spec) {
    return core::err(spec.error());
  }
  if (auto built = build(*spec); !built) {
    return built;
  }
  return app.window_system().set_background_color(kScreensaverLabel, kTransparent);
}

core::Status configure_overlay_window(platform::WindowSystem& windows) {
  if (auto plain = windows.set_decorations(kScreensaverLabel, false); !plain) {
    return plain;
  }
  if (auto on_top = windows.set_always_on_top(kScreensaverLabel, true); !on_top) {
    return on_top;
  }
  // X11 windows carry no shadow of their own, and the overlay never enters the window manager's
  // full-screen mode, so neither needs undoing here.
  (void)windows.set_visible_on_all_workspaces(kScreensaverLabel, true);
  return windows.set_background_color(kScreensaverLabel, kTransparent);
}

core::Status place_foremost_overlay(platform::WindowSystem& windows) {
  std::optional<platform::Monitor> monitor = main_window_monitor(windows);
  auto primary = windows.primary_monitor();
  // A failed query ends placement even when the main window's screen is already known, as in
  // screensaver_window_spec.
  if (!primary) {
    return core::err(primary.error());
  }
  if (!monitor) {
    monitor = *primary;
  }
  // Reached when the primary query succeeded but named no screen.
  if (!monitor) {
    auto own = windows.current_monitor(kScreensaverLabel);
    monitor = own ? *own : std::nullopt;
  }
  if (!monitor) {
    return core::err("no monitor available for screensaver window");
  }
  // Monitor bounds are already i32 positions and u32 sizes: the clamps hold by their types.
  return cover(windows, *monitor);
}

std::optional<std::size_t> cover_screen_index(const platform::PhysicalRect& probe,
                                              const std::vector<platform::Monitor>& monitors) {
  std::optional<std::size_t> best;
  // Starts below zero so that the first screen is chosen even when the probe touches none of them;
  // only an empty list gives no index.
  std::int64_t best_area = -1;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const platform::PhysicalRect& b = monitors[i].bounds;
    // For two 1920 by 1080 screens side by side, a 200 by 100 probe at x 1800 covers 120 by 100 on
    // the first and 80 by 100 on the second, so the first wins.
    const std::int64_t area =
        overlap(b.x, b.width, probe.x, probe.width) * overlap(b.y, b.height, probe.y, probe.height);
    if (area > best_area) {
      best = i;
      best_area = area;
    }
  }
  return best;
}

// A frame at (100, 200) sized 400 by 300, with fractions 0.25, 0.5 and 0.5, gives a stage at (200,
// 350) sized 200 by 150.
platform::PhysicalRect pet_stage_probe(const platform::PhysicalRect& frame, double left_fraction,
                                       double width_fraction, double height_fraction) {
  const double height = height_fraction * frame.height;
  const auto length = [](double v) {
    // The clamp comes before the cast because converting a double outside the 32-bit range is
    // undefined behaviour.
    return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, 4294967295.0));
  };
  // The stage sits on the window's bottom edge: its top is the bottom less its height.
  return {platform::saturate_i32(frame.x + left_fraction * frame.width),
          platform::saturate_i32(static_cast<double>(frame.y) + frame.height - height),
          length(width_fraction * frame.width), length(height)};
}

core::Status place_wellness_overlay_on_monitor(const app::App& app, app::AppState& state) {
  auto layout = windows::current_pet_window_layout(state);
  if (!layout) {
    return core::err(layout.error());
  }
  // Kept as fractions of the layout, so the posted task can apply them to whatever physical frame
  // the pet window has by then.
  const double left = layout->stage_x / layout->width;
  const double across = layout->stage_width / layout->width;
  const double down = layout->stage_height / layout->height;
  platform::WindowSystem& windows = app.window_system();
  // Captures the fractions by value and the window system by reference, so the window system must
  // outlive the queued task. The application state is not touched in there.
  windows.main_thread().post([&windows, left, across, down] {
    std::optional<platform::Monitor> chosen;
    // The pet window's own screen is only a fallback for when the monitor list cannot be read or
    // is empty; otherwise the choice by overlap replaces it.
    if (auto own = windows.current_monitor(windows::kPetWindowLabel); own) {
      chosen = *own;
    }
    if (auto monitors = windows.available_monitors(); monitors) {
      const auto probe = pet_stage_probe(pet_frame(windows), left, across, down);
      if (auto index = cover_screen_index(probe, *monitors)) {
        chosen = (*monitors)[*index];
      }
    }
    if (chosen) {
      (void)cover(windows, *chosen);
    }
  });
  return {};
}

// If visibility cannot be read, the error is returned and no show is attempted.
core::Status show_wellness_overlay_window(platform::WindowSystem& windows) {
  auto visible = windows.is_visible(kScreensaverLabel);
  if (!visible) {
    return core::err(visible.error());
  }
  return *visible ? core::Status{} : windows.show(kScreensaverLabel);
}

} // namespace zorlan::wellness
