/*
 * Turns measurements of the pet window, the panel and the monitor into panel frames and sizes; the
 * functions keep no state, so results depend on the arguments alone. For placement, stage_pixels
 * finds the pet's stage on the desktop, anchored_ask_position hangs the panel from its
 * bottom-right corner, and carried_stage_corner later applies that corner's movement back to the
 * stage. opening_logical_size and remembered_panel_size form a pair, one adding the height offset
 * that the other subtracts, and must change together. Panel edges are summed in 64 bits and
 * narrowed last, so coordinates near the 32-bit limits do not wrap.
 */
#include "ask/ask_geometry.h"

#include "platform/coordinates.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorlan::ask {
namespace {

constexpr double kCentreMinWidth = 860;
constexpr double kCentreMinHeight = 680;
constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

// The range is tested before the cast because converting an out-of-range or NaN double to an
// integer is undefined. The cast drops any fraction, so callers round first.
std::uint32_t clamp_u32(double value) {
  if (std::isnan(value) || value <= 0) {
    return 0;
  }
  return value >= static_cast<double>(kU32Max) ? static_cast<std::uint32_t>(kU32Max)
                                               : static_cast<std::uint32_t>(value);
}

std::uint32_t clamp_u32(std::int64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, kU32Max));
}

// rounded(length × factor), at least 1, at most the unsigned 32-bit range.
std::uint32_t pixels_at_least_one(double length, double factor) {
  // A zero from clamp_u32, which a negative length also gives, is lifted to 1, so no side
  // vanishes.
  return std::max<std::uint32_t>(clamp_u32(platform::round_half_away(length * factor)), 1);
}

// One axis of clamp_into: the start side when before it, else no further than the far side.
std::int32_t clamp_axis(std::int64_t position, std::int64_t length, std::int64_t area_start,
                        std::int64_t area_length) {
  if (position < area_start) {
    return platform::saturate_i32(area_start);
  }
  // In an area from 0 to 1920, a length of 440 may start no later than 1480, so 1700 becomes 1480.
  // With a length of 2500 that limit would be -580; the inner max raises it to the area's start.
  return platform::saturate_i32(
      std::min(position, std::max(area_start + area_length - length, area_start)));
}

// One axis of the centred fallback: the length to centre, in points.
double centred_length(double area_points, double minimum, double opening) {
  // With a minimum of 860 and an opening of 440, an area of 1440 points gives 860, while one of
  // 800 is below the minimum and is used whole.
  if (area_points >= minimum) {
    return std::min(area_points, std::max(opening, minimum));
  }
  return std::max(area_points, 1.0);
}

} // namespace

const char* to_string(AskPanelMode mode) {
  return mode == AskPanelMode::panel ? "panel" : "bar";
}

platform::LogicalSize minimum_logical_size(AskPanelMode mode) {
  return {kAskMinWidth, mode == AskPanelMode::panel ? kPanelMinHeight : kBarMinHeight};
}

platform::LogicalSize opening_logical_size(AskPanelMode mode,
                                           const std::optional<app::AskPanelSize>& remembered) {
  if (mode == AskPanelMode::bar) {
    return {kAskMinWidth, kBarMinHeight};
  }
  // A remembered 500 × 600 opens at 500 × 729. A remembered 300 × 400 is first raised to 390 × 480
  // and opens at 390 × 609, exactly the panel's minimum.
  if (remembered && std::isfinite(remembered->width) && std::isfinite(remembered->height)) {
    return {std::max(remembered->width, kAskMinWidth),
            std::max(remembered->height, kRememberedMinHeight) + kRememberedHeightOffset};
  }
  return kPanelDefaultSize;
}

bool overlaps(const PhysicalFrame& frame, const platform::PhysicalRect& area) {
  const std::int64_t x = frame.position.x;
  const std::int64_t y = frame.position.y;
  return x < std::int64_t{area.x} + area.width && x + frame.size.width > area.x &&
         y < std::int64_t{area.y} + area.height && y + frame.size.height > area.y;
}

platform::PhysicalPosition clamp_into(const PhysicalFrame& frame,
                                      const platform::PhysicalRect& area) {
  return {clamp_axis(frame.position.x, frame.size.width, area.x, area.width),
          clamp_axis(frame.position.y, frame.size.height, area.y, area.height)};
}

// At a factor of 1.5 the default 440 × 699 becomes 660 × 1049, the height rounded up from 1048.5.
platform::PhysicalSize physical_ask_size(platform::LogicalSize size, double scale_factor) {
  const double s = platform::effective_scale_factor(scale_factor);
  return {pixels_at_least_one(size.width, s), pixels_at_least_one(size.height, s)};
}

// Each axis is scaled by the real window size over the layout's, and the smaller side wins so that
// the stage stays square. For a 200 × 200 layout with a 100-point stage at (50, 50), a real window
// of 400 × 300 gives offsets 100 and 75 and a side of 150.
StagePixels stage_pixels(const PhysicalFrame& pet_window, const StageLayout& layout) {
  const double width = pet_window.size.width;
  const double height = pet_window.size.height;
  const std::uint32_t side_x =
      clamp_u32(platform::round_half_away(layout.stage_width * width / layout.window_width));
  const std::uint32_t side_y =
      clamp_u32(platform::round_half_away(layout.stage_height * height / layout.window_height));
  // A negative offset becomes 0. NaN is handled apart because std::clamp is not meant for it and
  // its conversion to an integer is undefined.
  auto offset = [](double value) {
    const double rounded = platform::round_half_away(value);
    return static_cast<std::int32_t>(
        std::isnan(rounded) ? 0 : std::clamp(rounded, 0.0, static_cast<double>(kI32Max)));
  };
  return {{platform::saturating_add(pet_window.position.x,
                                    offset(layout.stage_x * width / layout.window_width)),
           platform::saturating_add(pet_window.position.y,
                                    offset(layout.stage_y * height / layout.window_height))},
          std::min(side_x, side_y)};
}

// What is centred is the larger rectangle, not the panel, which takes only its top-left corner. In
// a 1920 × 1080 area at the origin, with factor 1 and an opening of 440 × 699, the rectangle is
// 860 × 699 and the result (530, 190).
platform::PhysicalPosition centred_fallback_position(const platform::PhysicalRect& area,
                                                     double scale_factor,
                                                     platform::LogicalSize opening) {
  const double s = platform::effective_scale_factor(scale_factor);
  const double width = centred_length(area.width / s, kCentreMinWidth, opening.width);
  const double height = centred_length(area.height / s, kCentreMinHeight, opening.height);
  const std::int64_t cw = pixels_at_least_one(width, s);
  const std::int64_t ch = pixels_at_least_one(height, s);
  // Integer division truncates toward zero, as the halves should.
  return {platform::saturate_i32(area.x + (std::int64_t{area.width} - cw) / 2),
          platform::saturate_i32(area.y + (std::int64_t{area.height} - ch) / 2)};
}

platform::PhysicalPosition anchored_ask_position(const StagePixels& stage,
                                                 platform::PhysicalSize ask_size,
                                                 const platform::PhysicalRect& area,
                                                 double scale_factor,
                                                 platform::LogicalSize opening) {
  const PhysicalFrame anchored{
      {platform::saturate_i32(std::int64_t{stage.corner.x} + stage.side - ask_size.width),
       platform::saturate_i32(std::int64_t{stage.corner.y} + stage.side - ask_size.height)},
      ask_size};
  // Tested before clamping, since clamp_into would drag even a frame far outside the area back to
  // its edge and the fallback would never be chosen.
  if (!overlaps(anchored, area)) {
    return centred_fallback_position(area, scale_factor, opening);
  }
  return clamp_into(anchored, area);
}

std::optional<app::AskPanelSize> remembered_panel_size(platform::PhysicalSize size,
                                                       double scale_factor) {
  const double s = platform::effective_scale_factor(scale_factor);
  const double width = std::max(platform::round_half_away(size.width / s), kAskMinWidth);
  const double height = std::max(
      platform::round_half_away(size.height / s - kRememberedHeightOffset), kRememberedMinHeight);
  // Within one point of the default counts as the default, which absorbs pixel rounding: 660 ×
  // 1049 at 1.5 comes back as 440 × 570, and 699 - 129 is 570. Returning none makes the next
  // opening use the default size.
  if (std::abs(width - kPanelDefaultSize.width) < 1 &&
      std::abs(height - (kPanelDefaultSize.height - kRememberedHeightOffset)) < 1) {
    return std::nullopt;
  }
  return app::AskPanelSize{width, height};
}

// Only the bottom-right corner is compared, so a resize that keeps it does not move the pet. If it
// goes from (1100, 800) to (1150, 780), a stage at (1000, 700) goes to (1050, 680).
std::optional<platform::PhysicalPosition>
carried_stage_corner(platform::PhysicalPosition anchored_stage, std::int64_t anchored_right,
                     std::int64_t anchored_bottom, const PhysicalFrame& panel) {
  const std::int64_t dx = std::int64_t{panel.position.x} + panel.size.width - anchored_right;
  const std::int64_t dy = std::int64_t{panel.position.y} + panel.size.height - anchored_bottom;
  if (std::abs(dx) <= 1 && std::abs(dy) <= 1) {
    return std::nullopt;
  }
  return platform::PhysicalPosition{platform::saturate_i32(anchored_stage.x + dx),
                                    platform::saturate_i32(anchored_stage.y + dy)};
}

// A 390 × 233 frame at (600, 400) with a 440 × 699 target keeps its corner at (990, 633) and so
// starts at (550, -66). A work area starting at y 0 then pulls it down to (550, 0), giving up the
// bottom edge to keep the top visible.
PhysicalFrame
apply_ask_panel_mode_in_place(const PhysicalFrame& frame, platform::PhysicalSize target,
                              const std::optional<platform::PhysicalRect>& work_area) {
  const platform::PhysicalSize size{std::max(frame.size.width, target.width),
                                    std::max(frame.size.height, target.height)};
  PhysicalFrame grown{
      {platform::saturate_i32(std::int64_t{frame.position.x} + frame.size.width - size.width),
       platform::saturate_i32(std::int64_t{frame.position.y} + frame.size.height - size.height)},
      size};
  if (work_area && overlaps(grown, *work_area)) {
    grown.position = clamp_into(grown, *work_area);
  }
  return grown;
}

platform::PhysicalSize panel_target_size(double scale_factor) {
  return physical_ask_size(kPanelDefaultSize, scale_factor);
}

// With bounds from 0 to 1080 and a work area starting at 25, the frame starts at 25 and is 1055
// high. Space reserved at the sides or bottom is covered, and a top below the monitor gives height
// 0.
PhysicalFrame expanded_frame(const platform::Monitor& monitor) {
  const std::int32_t top = std::max(monitor.bounds.y, monitor.work_area.y);
  return {{monitor.bounds.x, top},
          {monitor.bounds.width,
           clamp_u32(std::int64_t{monitor.bounds.y} + monitor.bounds.height - top)}};
}

} // namespace zorlan::ask
