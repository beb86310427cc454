#pragma once

// The main window's page zoom: the interface is designed for 1280 × 832 points and is zoomed
// up to fill larger windows, never down below its natural size.

#include "core/guarded.h"

#include <cstdint>
#include <optional>

namespace zorlan::platform {
class WindowSystem;
} // namespace zorlan::platform

namespace zorlan::windows {

inline constexpr double kMainWindowZoomDesignWidth = 1280;
inline constexpr double kMainWindowZoomDesignHeight = 832;
inline constexpr double kMainWindowZoomThreshold = 0.0001;

// The last zoom applied to the main window's page; empty until one was.
using MainWindowZoomState = core::Guarded<std::optional<double>>;

// The zoom for an inner size in physical pixels at a scale factor; none when the size is empty
// or the factor is not a finite positive number.
std::optional<double> main_window_zoom(std::uint32_t width, std::uint32_t height,
                                       double scale_factor);

// Applies the zoom for that size unless it differs from the last one applied by less than the
// threshold. Failures are logged; the remembered zoom then stays as it was.
void update_main_window_zoom(platform::WindowSystem& windows, std::uint32_t width,
                             std::uint32_t height, MainWindowZoomState& zoom, double scale_factor);

} // namespace zorlan::windows
