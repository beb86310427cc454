#pragma once

// Where the main window may go: its normal geometry as the desktop reports it, and the places a
// restore picks for it (the saved one fitted into a work area, or the centre of one). Only the
// position is ever applied; the size is the user's.

#include "app/owner_records.h"
#include "core/result.h"

#include <cstdint>
#include <optional>

namespace zorlan::platform {
class WindowSystem;
} // namespace zorlan::platform

namespace zorlan::windows {

using app::NormalMainWindowGeometry;

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr double kMainWindowMinWidth = 860;
inline constexpr double kMainWindowMinHeight = 680;
inline constexpr double kMainWindowMaxLength = 32768;

// Maximized, fullscreen or minimized; a query that fails counts as no.
bool main_window_is_not_normal(platform::WindowSystem& windows);

// The window's outer position and its logical size clamped to the allowed range; none when it
// is not in its normal state or its size is not positive. Fails with the desktop's text when
// the position or size cannot be read.
core::Result<std::optional<NormalMainWindowGeometry>>
read_normal_main_window_geometry(platform::WindowSystem& windows);

// The saved position moved inside `area` for the window's current size; none when the window
// there would not overlap the area at all.
std::optional<NormalMainWindowGeometry>
fit_main_window_geometry_in_work_area(const app::MonitorWorkArea& area,
                                      const NormalMainWindowGeometry& current, std::int32_t saved_x,
                                      std::int32_t saved_y);

// The window of that logical size centred in `area`.
NormalMainWindowGeometry center_main_window_geometry_in_work_area(const app::MonitorWorkArea& area,
                                                                  double width, double height,
                                                                  double scale_factor);

// Differs by more than one pixel in position or one point in size.
bool main_window_geometry_moved(const NormalMainWindowGeometry& a,
                                const NormalMainWindowGeometry& b);

} // namespace zorlan::windows
