#pragma once

// Which monitor's work area a rectangle belongs to, and the remembered monitor topology.
// Everything is in physical desktop pixels, y downwards.

#include "app/owner_records.h"
#include "core/result.h"
#include "platform/geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::platform {
class WindowSystem;
} // namespace zorlan::platform

namespace zorlan::windows {

using app::MonitorWorkArea;
using WorkAreas = std::vector<MonitorWorkArea>;

MonitorWorkArea work_area_of(const platform::Monitor& monitor);
// One area per monitor, in the desktop's order.
WorkAreas work_areas_of(const std::vector<platform::Monitor>& monitors);
core::Result<WorkAreas> available_work_areas(platform::WindowSystem& windows);

// The area a rectangle belongs to: the largest overlap, then the nearest centre, then the
// smaller x, then the smaller y; the earlier area on a complete tie. None when it overlaps no
// area.
std::optional<std::size_t> best_work_area_index_for_physical_window(const WorkAreas& areas,
                                                                    std::int32_t x, std::int32_t y,
                                                                    std::uint32_t width,
                                                                    std::uint32_t height);
// As above for a logical size, which each area measures with its own scale factor.
std::optional<std::size_t> best_work_area_index_for_window(const WorkAreas& areas, std::int32_t x,
                                                           std::int32_t y, double width,
                                                           double height);

// Re-reads the monitors and answers whether they differ from the last reading (in any order).
core::Result<bool> refresh_monitor_topology(const app::App& app, app::AppState& state);

} // namespace zorlan::windows
