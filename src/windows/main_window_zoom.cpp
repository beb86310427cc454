#include "windows/main_window_zoom.h"

#include "core/log.h"
#include "platform/window_system.h"
#include "windows/main_window_placement.h"

#include <algorithm>
#include <cmath>

namespace zorlan::windows {

std::optional<double> main_window_zoom(std::uint32_t width, std::uint32_t height,
                                       double scale_factor) {
  if (width == 0 || height == 0 || !std::isfinite(scale_factor) || scale_factor <= 0) {
    return std::nullopt;
  }
  const double across = width / scale_factor / kMainWindowZoomDesignWidth;
  const double down = height / scale_factor / kMainWindowZoomDesignHeight;
  const double fit = std::isnan(down) ? across : std::min(across, down);
  return std::max(fit, 1.0);
}

void update_main_window_zoom(platform::WindowSystem& windows, std::uint32_t width,
                             std::uint32_t height, MainWindowZoomState& zoom, double scale_factor) {
  const std::optional<double> next = main_window_zoom(width, height, scale_factor);
  if (!next) {
    return;
  }
  // The zoom is only ever changed on the main thread, so reading it, setting the page and
  // storing the result need not hold the lock across the window call.
  {
    auto applied = zoom.lock();
    if (!applied) {
      return;
    }
    if (**applied && std::abs(***applied - *next) < kMainWindowZoomThreshold) {
      return;
    }
  }
  if (auto set = windows.set_zoom(kMainWindowLabel, *next); !set) {
    core::log_error("main-window", "failed to set page zoom", set.error());
    return;
  }
  if (auto applied = zoom.lock()) {
    **applied = *next;
  }
}

} // namespace zorlan::windows
