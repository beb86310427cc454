/*
 * Computes main window geometry without moving anything: it reads the current normal geometry and
 * works out where a restore should put the window. Positions and work areas are in physical pixels
 * while window sizes are logical, so each calculation multiplies or divides by the scale factor at
 * that boundary. Fitting and centring share fitted_length for the size and differ in how they
 * choose the position. Sums run in 64 bits and are saturated to 32 only in the result.
 */
#include "windows/main_window_placement.h"

#include "platform/coordinates.h"
#include "platform/window_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorlan::windows {
namespace {

// A restore has settled where it aimed when it is off by at most one pixel or one point.
constexpr std::int64_t kPositionTolerance = 1;
constexpr double kSizeTolerance = 1;

// Nearest integer, halves away from zero, saturating to 64 bits.
std::int64_t rounded(double value) {
  const double r = platform::round_half_away(value);
  // NaN fails both range checks below and would reach the cast, which is undefined for it.
  if (std::isnan(r)) {
    return 0;
  }
  // As a double this literal is 2^63, the first value that no longer fits, hence >= rather than >.
  if (r >= 9223372036854775807.0) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (r <= -9223372036854775808.0) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(r);
}

bool query_true(const core::Result<bool>& answer) {
  return answer.ok() && *answer;
}

// One side of the window inside an area side of `area_length` physical pixels at factor c.
double fitted_length(std::uint32_t area_length, double c, double current, double minimum) {
  const double available = area_length / c;
  // With an area side of 1920 at factor 2, 960 is available: a current 1200 becomes 960 and a
  // current 500 is raised to the minimum 860. At factor 3 only 640 is available, so the minimum
  // gives way and the side becomes 640, whatever the current length.
  if (available >= minimum) {
    return std::min(available, std::max(minimum, current));
  }
  return std::max(available, 1.0);
}

} // namespace

bool main_window_is_not_normal(platform::WindowSystem& windows) {
  return query_true(windows.is_maximized(kMainWindowLabel)) ||
         query_true(windows.is_fullscreen(kMainWindowLabel)) ||
         query_true(windows.is_minimized(kMainWindowLabel));
}

core::Result<std::optional<NormalMainWindowGeometry>>
read_normal_main_window_geometry(platform::WindowSystem& windows) {
  if (main_window_is_not_normal(windows)) {
    return std::optional<NormalMainWindowGeometry>();
  }
  auto position = windows.outer_position(kMainWindowLabel);
  if (!position) {
    return core::err(position.error());
  }
  auto size = windows.inner_size(kMainWindowLabel);
  if (!size) {
    return core::err(size.error());
  }
  // Unlike position and size, an unreadable factor is no failure: effective_scale_factor gets
  // nullopt and supplies the value to divide by.
  auto factor = windows.scale_factor(kMainWindowLabel);
  const double f = platform::effective_scale_factor(factor ? std::optional(*factor) : std::nullopt);
  const double width = size->width / f;
  const double height = size->height / f;
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
    return std::optional<NormalMainWindowGeometry>();
  }
  // The size is clamped in logical units and the position is passed on as read. A width of 1600
  // pixels at factor 2 is 800 logical and is reported as 860.
  return std::optional(NormalMainWindowGeometry{
      std::min(kMainWindowMaxLength, std::max(kMainWindowMinWidth, width)),
      std::min(kMainWindowMaxLength, std::max(kMainWindowMinHeight, height)), position->x,
      position->y});
}

std::optional<NormalMainWindowGeometry>
fit_main_window_geometry_in_work_area(const app::MonitorWorkArea& area,
                                      const NormalMainWindowGeometry& current, std::int32_t saved_x,
                                      std::int32_t saved_y) {
  const double c = platform::effective_scale_factor(area.scale_factor);
  const double width = fitted_length(area.width, c, current.width, kMainWindowMinWidth);
  const double height = fitted_length(area.height, c, current.height, kMainWindowMinHeight);
  // Back to physical pixels, the unit of the area and of the saved position.
  const std::int64_t w = rounded(c * width);
  const std::int64_t h = rounded(c * height);
  const std::int64_t left = area.x;
  const std::int64_t top = area.y;
  const std::int64_t right = left + area.width;
  const std::int64_t bottom = top + area.height;
  // Sizes are far below 2^62 whenever the window overlaps anything, so the sums cannot wrap.
  if (!(saved_x < right && left < saved_x + w && top < saved_y + h && saved_y < bottom)) {
    return std::nullopt;
  }
  // For an area from 0 to 1920 and w = 1200, a saved x of 1500 overlaps and is pulled back to 720;
  // a saved x of 1920 only touches the edge and was turned down above. The inner max keeps the
  // upper bound from falling below the lower one, which std::clamp requires; a window wider than
  // the area then starts at its left edge.
  const std::int64_t x = std::clamp<std::int64_t>(saved_x, left, std::max(left, right - w));
  const std::int64_t y = std::clamp<std::int64_t>(saved_y, top, std::max(top, bottom - h));
  return NormalMainWindowGeometry{width, height, platform::saturate_i32(x),
                                  platform::saturate_i32(y)};
}

NormalMainWindowGeometry center_main_window_geometry_in_work_area(const app::MonitorWorkArea& area,
                                                                  double width, double height,
                                                                  double scale_factor) {
  const double c = platform::effective_scale_factor(scale_factor);
  const double fitted_width = fitted_length(area.width, c, width, kMainWindowMinWidth);
  const double fitted_height = fitted_length(area.height, c, height, kMainWindowMinHeight);
  // At least one pixel, even when the scaled length rounds to zero.
  const std::int64_t w = std::max<std::int64_t>(rounded(c * fitted_width), 1);
  const std::int64_t h = std::max<std::int64_t>(rounded(c * fitted_height), 1);
  // Integer division rounds toward zero, as the window may be wider than the area.
  const std::int64_t x = area.x + (std::int64_t{area.width} - w) / 2;
  // For an area with y = 0 and height 1080 and a window 680 pixels high, y is 400 / 2 = 200.
  const std::int64_t y = area.y + (std::int64_t{area.height} - h) / 2;
  return {fitted_width, fitted_height, platform::saturate_i32(x), platform::saturate_i32(y)};
}

bool main_window_geometry_moved(const NormalMainWindowGeometry& a,
                                const NormalMainWindowGeometry& b) {
  // Widened to 64 bits, since the difference of two 32-bit positions can overflow 32 bits.
  // Positions 100 and 101 count as equal, 100 and 102 as moved.
  return std::abs(std::int64_t{a.x} - b.x) > kPositionTolerance ||
         std::abs(std::int64_t{a.y} - b.y) > kPositionTolerance ||
         std::abs(a.width - b.width) > kSizeTolerance ||
         std::abs(a.height - b.height) > kSizeTolerance;
}

} // namespace zorlan::windows
