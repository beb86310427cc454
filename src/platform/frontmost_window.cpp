/*
 * Filters the active window by its reported facts, then turns its client rectangle into a framed
 * rectangle in points.
 */
#include "platform/frontmost_window.h"

namespace zorlan::platform {

bool counts_as_frontmost(const TopLevelWindowFacts& window) {
  const bool ordinary =
      window.types.empty() || window.types.front() == "normal" || window.types.front() == "dialog";
  // An opacity that was not reported counts as visible.
  return window.viewable && window.rect.width > 0 && window.rect.height > 0 && ordinary &&
         !window.hidden && window.opacity.value_or(1) != 0;
}

FrontmostWindowBounds frontmost_window_bounds(const std::optional<TopLevelWindowFacts>& active) {
  if (!active || !counts_as_frontmost(*active)) {
    return {};
  }
  const FrameExtents frame = active->frame.value_or(FrameExtents{});
  const double scale = active->scale_factor > 0 ? active->scale_factor : 1;
  FrontmostWindowBounds out;
  out.found = true;
  // Computed in double, so subtracting the unsigned extent cannot wrap: x 100, left 10 and scale 2
  // give 45.
  out.x = (static_cast<double>(active->rect.x) - frame.left) / scale;
  out.y = (static_cast<double>(active->rect.y) - frame.top) / scale;
  out.width = (static_cast<double>(active->rect.width) + frame.left + frame.right) / scale;
  out.height = (static_cast<double>(active->rect.height) + frame.top + frame.bottom) / scale;
  return out;
}

} // namespace zorlan::platform
