/*
 * Converts between the pet's stage, the part whose position is saved, and the window around it,
 * and chooses where the stage goes. A saved position is kept if it still overlaps a work area,
 * moved fully inside where it fits; otherwise the stage goes to the bottom right of a monitor.
 * Layout values are logical and positions are physical pixels, so each conversion needs the scale
 * factor of the right display. The arithmetic saturates instead of overflowing.
 */
#include "windows/pet_placement.h"

#include "app/app.h"
#include "core/log.h"
#include "platform/coordinates.h"
#include "platform/window_system.h"
#include "windows/pet_window_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorlan::windows {
namespace {

using platform::PhysicalPosition;

constexpr double kDefaultMargin = 40;

// Converting a double outside the integer's range is undefined in C++, so NaN and both ends are
// handled before the cast.
std::int64_t saturate_i64(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // The largest 64-bit integer has no exact double and rounds up to 2^63, which is already out of
  // range; the comparison must therefore include equality.
  if (value >= static_cast<double>(kMax)) {
    return kMax;
  }
  return value <= static_cast<double>(kMin) ? kMin : static_cast<std::int64_t>(value);
}

std::int64_t saturating_sub64(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result)) {
    // The sign of b tells which end was passed: subtracting a positive number can only overflow
    // downwards, a negative one only upwards.
    return b > 0 ? std::numeric_limits<std::int64_t>::min()
                 : std::numeric_limits<std::int64_t>::max();
  }
  return result;
}

// A stage offset in pixels, kept to the range a position can hold.
std::int32_t offset_pixels(double logical, double scale_factor) {
  return platform::physical_coordinate(logical, scale_factor);
}

// A stage larger than the work area makes high smaller than low, which std::clamp does not allow.
// Raising high to low then puts the stage at the area's left or top edge.
std::int32_t clamp_coordinate(std::int64_t value, std::int64_t low, std::int64_t high) {
  return platform::saturate_i32(std::clamp(value, low, std::max(high, low)));
}

// rnd(v) clamped to 0 … 2147483647.
std::int64_t non_negative_offset(double value) {
  return std::clamp<std::int64_t>(saturate_i64(platform::round_half_away(value)), 0,
                                  std::numeric_limits<std::int32_t>::max());
}

// Clamped to the unsigned 32-bit range, so the later cast of the stage's side loses nothing.
std::int64_t length_pixels(double value) {
  return std::clamp<std::int64_t>(saturate_i64(platform::round_half_away(value)), 0,
                                  std::numeric_limits<std::uint32_t>::max());
}

} // namespace

PhysicalPosition default_pet_physical_position_in_work_area(const MonitorWorkArea& area,
                                                            double stage_width,
                                                            double stage_height) {
  const double f = area.scale_factor;
  const std::int64_t margin = saturate_i64(platform::round_half_away(kDefaultMargin * f));
  // Right edge minus margin minus stage. For an area from 0 to 1920 at factor 1.5 the margin is 60
  // pixels, and a stage 300 pixels wide gets x = 1560. The sum is widened to 64 bits first, since
  // the edge may not fit in 32.
  std::int64_t x = saturating_sub64(saturating_sub64(std::int64_t{area.x} + area.width, margin),
                                    platform::physical_length(stage_width, f));
  std::int64_t y = saturating_sub64(saturating_sub64(std::int64_t{area.y} + area.height, margin),
                                    platform::physical_length(stage_height, f));
  // In an area too small for stage and margin, the top-left corner takes precedence and the stage
  // may reach past the right or bottom.
  x = std::max<std::int64_t>(x, area.x);
  y = std::max<std::int64_t>(y, area.y);
  return {platform::saturate_i32(x), platform::saturate_i32(y)};
}

core::Result<std::optional<PhysicalPosition>>
default_pet_physical_position(const app::App& app, double stage_width, double stage_height) {
  platform::WindowSystem& windows = app.window_system();
  std::optional<platform::Monitor> monitor;
  if (windows.has_window(kMainWindowLabel)) {
    // A failure here is not passed on: the monitor stays empty and the primary one is used.
    if (auto current = windows.current_monitor(kMainWindowLabel)) {
      monitor = std::move(*current);
    }
  }
  // Read even when the main window's monitor is known, so an error here ends the call in either
  // case.
  auto primary = windows.primary_monitor();
  if (!primary) {
    return core::err(primary.error());
  }
  if (!monitor) {
    monitor = std::move(*primary);
  }
  if (!monitor) {
    // No monitor at all is an empty result, not an error.
    return std::optional<PhysicalPosition>();
  }
  return std::optional(default_pet_physical_position_in_work_area(work_area_of(*monitor),
                                                                  stage_width, stage_height));
}

std::optional<PhysicalPosition>
restored_pet_physical_position_in_work_areas(const WorkAreas& areas, std::int32_t x, std::int32_t y,
                                             double stage_width, double stage_height) {
  const auto index = best_work_area_index_for_window(areas, x, y, stage_width, stage_height);
  if (!index) {
    return std::nullopt;
  }
  const MonitorWorkArea& area = areas[*index];
  const std::int64_t w = platform::physical_length(stage_width, area.scale_factor);
  const std::int64_t h = platform::physical_length(stage_height, area.scale_factor);
  const std::int64_t area_right = std::int64_t{area.x} + area.width;
  const std::int64_t area_bottom = std::int64_t{area.y} + area.height;
  // Requires a real overlap; merely touching an edge does not count. In an area from 0 to 1920, a
  // 300-pixel stage saved at x = 1800 still overlaps and is moved to 1620, while one saved at 1920
  // is given up.
  if (x + w <= area.x || area_right <= x || y + h <= area.y || area_bottom <= y) {
    return std::nullopt;
  }
  return PhysicalPosition{clamp_coordinate(x, area.x, area_right - w),
                          clamp_coordinate(y, area.y, area_bottom - h)};
}

core::Result<std::optional<PhysicalPosition>>
preferred_pet_physical_position(const app::App& app,
                                const std::optional<app::PetWindowPosition>& saved,
                                double stage_width, double stage_height) {
  if (!saved) {
    return default_pet_physical_position(app, stage_width, stage_height);
  }
  auto areas = available_work_areas(app.window_system());
  if (!areas) {
    return core::err(areas.error());
  }
  // An empty result means that the saved place lies on no present work area, as after a display
  // was removed, and leads to the default position.
  if (auto restored = restored_pet_physical_position_in_work_areas(*areas, saved->x, saved->y,
                                                                   stage_width, stage_height)) {
    return restored;
  }
  return default_pet_physical_position(app, stage_width, stage_height);
}

PhysicalPosition pet_window_position_for_stage_in_work_areas(const WorkAreas& areas, std::int32_t x,
                                                             std::int32_t y, bool skill_menu_open,
                                                             bool skill_tutorial_open,
                                                             double scale) {
  const double side = pet_stage_side(scale);
  // The display is chosen by the stage and not by the whole window, because the window's position
  // is what is being computed. Without a match the offsets are taken at factor 1.
  const auto index = best_work_area_index_for_window(areas, x, y, side, side);
  const double f = index ? areas[*index].scale_factor : 1.0;
  const PetWindowLayout layout = pet_window_layout(scale, skill_menu_open, skill_tutorial_open);
  // The inverse of stage_point_of_window: the window starts before the stage by the layout's
  // offset. An offset of 40 at factor 2 puts the window 80 pixels left of the stage.
  return {platform::saturating_sub(x, offset_pixels(layout.stage_x, f)),
          platform::saturating_sub(y, offset_pixels(layout.stage_y, f))};
}

core::Result<PhysicalPosition> pet_window_position_for_stage(const app::App& app, std::int32_t x,
                                                             std::int32_t y, bool skill_menu_open,
                                                             bool skill_tutorial_open,
                                                             double scale) {
  auto areas = available_work_areas(app.window_system());
  if (!areas) {
    return core::err(areas.error());
  }
  return pet_window_position_for_stage_in_work_areas(*areas, x, y, skill_menu_open,
                                                     skill_tutorial_open, scale);
}

core::Result<std::optional<platform::Monitor>>
monitor_for_visible_pet_stage(const app::App& app, app::AppState& state,
                              std::string_view pet_label) {
  platform::WindowSystem& windows = app.window_system();
  // The lambda gathers the failures of several reads into one result, so that each leads to the
  // same logged fallback. An empty result, when no work area matches, falls back without a log
  // entry.
  auto located = [&]() -> core::Result<std::optional<platform::Monitor>> {
    auto monitors = windows.available_monitors();
    if (!monitors) {
      return core::err(monitors.error());
    }
    auto position = windows.outer_position(pet_label);
    if (!position) {
      return core::err(position.error());
    }
    auto size = windows.outer_size(pet_label);
    if (!size) {
      return core::err(size.error());
    }
    auto layout = current_pet_window_layout(state);
    if (!layout) {
      return core::err(layout.error());
    }
    // The real window may be drawn at another size than the layout's: locate the stage by
    // the ratio between the two.
    const double across = size->width / layout->width;
    const double down = size->height / layout->height;
    const auto stage_x = platform::saturate_i32(
        std::min<std::int64_t>(position->x + non_negative_offset(layout->stage_x * across),
                               std::numeric_limits<std::int32_t>::max()));
    const auto stage_y = platform::saturate_i32(
        std::min<std::int64_t>(position->y + non_negative_offset(layout->stage_y * down),
                               std::numeric_limits<std::int32_t>::max()));
    // Takes the shorter of the two scaled lengths, so the square stays within the stage when the
    // ratios differ.
    const auto side = static_cast<std::uint32_t>(std::min(
        length_pixels(layout->stage_height * down), length_pixels(layout->stage_width * across)));
    const auto index = best_work_area_index_for_physical_window(work_areas_of(*monitors), stage_x,
                                                                stage_y, side, side);
    if (!index) {
      return std::optional<platform::Monitor>();
    }
    // The index was found in the work areas and is used on the monitors, so work_areas_of must
    // keep their order and number.
    return std::optional((*monitors)[*index]);
  }();
  if (!located) {
    core::log_error("wellness", "failed to select display from visible pet geometry; falling back",
                    located.error());
  } else if (*located) {
    return located;
  }
  // Falls back to the monitor of the whole window, then to the primary one. Only an error in these
  // calls reaches the caller.
  auto current = windows.current_monitor(pet_label);
  if (!current) {
    return core::err(current.error());
  }
  if (*current) {
    return current;
  }
  return windows.primary_monitor();
}

} // namespace zorlan::windows

namespace zorlan::windows {

// A factor that cannot be read is passed on as absent, leaving the substitute to
// effective_scale_factor; callers get no error.
double effective_window_scale_factor(platform::WindowSystem& windows, std::string_view label) {
  auto factor = windows.scale_factor(label);
  return platform::effective_scale_factor(factor ? std::optional(*factor) : std::nullopt);
}

platform::PhysicalPosition stage_point_of_window(platform::PhysicalPosition window, double stage_x,
                                                 double stage_y, double factor) {
  return {platform::saturating_add(window.x, platform::physical_coordinate(stage_x, factor)),
          platform::saturating_add(window.y, platform::physical_coordinate(stage_y, factor))};
}

// Only an unreadable position gives no result. The layout must be the one the window currently
// has, or the offset points beside the stage.
std::optional<platform::PhysicalPosition>
current_pet_stage_position(platform::WindowSystem& windows, const PetWindowLayout& layout) {
  auto position = windows.outer_position(kPetWindowLabel);
  if (!position) {
    return std::nullopt;
  }
  return stage_point_of_window(*position, layout.stage_x, layout.stage_y,
                               effective_window_scale_factor(windows, kPetWindowLabel));
}

} // namespace zorlan::windows
