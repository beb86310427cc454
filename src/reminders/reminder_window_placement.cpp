/*
 * Picks a monitor for the card and works out the card's top-left pixel from it, using nothing but
 * the input. When following the user it prefers the monitor that the frontmost window overlaps
 * most, then the one under the pointer, then the main, primary and own monitors; otherwise the
 * card's own monitor comes first. A tutorial monitor overrides the choice when the corner is
 * computed.
 */
#include "reminders/reminder_window_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zorlan::reminders {
namespace {

// Zero stands for an unusable scale, and overlap_area tests for it before dividing.
double usable_scale(double factor) {
  return std::isfinite(factor) && factor > 0 ? factor : 0;
}

// The overlap of the window's rectangle (points) with the monitor's frame taken in points.
double overlap_area(const platform::FrontmostWindowBounds& w, const platform::Monitor& m) {
  const double s = usable_scale(m.scale_factor);
  if (s == 0) {
    return 0;
  }
  // A frame at x 3840, 3840 pixels wide at scale 2, spans points 1920 to 3840. A window from 1800
  // to 2200 overlaps it by 280.
  const double left = m.bounds.x / s;
  const double top = m.bounds.y / s;
  const double right = left + m.bounds.width / s;
  const double bottom = top + m.bounds.height / s;
  const double width = std::min(right, w.x + w.width) - std::max(left, w.x);
  const double height = std::min(bottom, w.y + w.height) - std::max(top, w.y);
  // Both sides must be positive: two negative ones would multiply into a false overlap.
  return width > 0 && height > 0 ? width * height : 0;
}

bool usable_frontmost(const platform::FrontmostWindowBounds& w) {
  return w.found && std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.width) &&
         std::isfinite(w.height) && w.width > 0 && w.height > 0;
}

std::optional<platform::Monitor> by_frontmost(const ReminderPlacementInput& input) {
  if (!usable_frontmost(input.frontmost)) {
    return std::nullopt;
  }
  std::optional<platform::Monitor> best;
  // Starting at zero means a monitor the window does not touch is never chosen, and the search
  // falls through to the pointer.
  double best_area = 0;
  for (const auto& m : input.monitors) {
    const double area = overlap_area(input.frontmost, m);
    if (area > best_area) { // the first of equal areas stays
      best = m;
      best_area = area;
    }
  }
  return best;
}

bool in_int32(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

std::optional<platform::Monitor> by_cursor(const ReminderPlacementInput& input) {
  if (!input.cursor || !input.primary_monitor) {
    return std::nullopt;
  }
  const double primary_scale = std::max(input.primary_monitor->scale_factor, 1.0);
  // The pointer is brought to points by the primary scale, then to each monitor's pixels. At x
  // 3000 and primary scale 2 it is 1500 points, tested as 1500 on a scale 1 monitor and 3000 on a
  // scale 2 one.
  const double px = input.cursor->x / primary_scale;
  const double py = input.cursor->y / primary_scale;
  for (const auto& m : input.monitors) {
    const double x = px * m.scale_factor;
    const double y = py * m.scale_factor;
    if (!in_int32(x) || !in_int32(y)) {
      continue;
    }
    const auto& b = m.bounds;
    // The right and bottom edges are exclusive, so a shared border belongs to one side only. The
    // sums are made in double, where they cannot overflow an integer.
    if (x >= b.x && y >= b.y && x < static_cast<double>(b.x) + b.width &&
        y < static_cast<double>(b.y) + b.height) {
      return m;
    }
  }
  return std::nullopt;
}

// Clamped before the cast, because converting an out-of-range double to an integer is undefined.
std::int32_t clamp_to_int32(double v) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

} // namespace

double card_pixels(double points, double scale_factor) {
  return std::round(points * std::max(scale_factor, 1.0)); // std::round: half away from zero
}

std::optional<platform::Monitor> choose_reminder_monitor(const ReminderPlacementInput& input) {
  if (input.follow_user) {
    if (auto m = by_frontmost(input)) {
      return m;
    }
    if (auto m = by_cursor(input)) {
      return m;
    }
    if (input.main_monitor) {
      return input.main_monitor;
    }
    return input.primary_monitor ? input.primary_monitor : input.own_monitor;
  }
  if (input.own_monitor) {
    return input.own_monitor;
  }
  return input.main_monitor ? input.main_monitor : input.primary_monitor;
}

core::Result<platform::PhysicalPosition>
reminder_window_corner(const ReminderPlacementInput& input) {
  const auto chosen = choose_reminder_monitor(input);
  if (!chosen) {
    return core::err(kNoMonitorForCard);
  }
  // A tutorial run keeps the card at its fixed spot on the run's monitor, over its whole frame.
  const bool tutorial = input.tutorial_monitor.has_value();
  const platform::Monitor& m = tutorial ? *input.tutorial_monitor : *chosen;
  const platform::PhysicalRect& area = tutorial ? m.bounds : m.work_area;
  const double s = m.scale_factor;
  const double right = card_pixels(tutorial ? kTutorialCardRight : kCardMargin, s);
  const double top = card_pixels(tutorial ? kTutorialCardTop : kCardMargin, s);
  // For a work area 1920 wide at x 0 and scale 1, x is 1920 - 24 - 374 = 1522. On an area too
  // narrow for that, the card starts at its left edge.
  const double x =
      std::max(static_cast<double>(area.x) + area.width - right - card_pixels(kCardWidth, s),
               static_cast<double>(area.x));
  const double y = area.y + top;
  return platform::PhysicalPosition{clamp_to_int32(x), clamp_to_int32(y)};
}

} // namespace zorlan::reminders
