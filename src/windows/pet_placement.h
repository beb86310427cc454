#pragma once

// Where the pet goes: a pet position is the top-left corner of its stage (not of its window)
// in physical desktop pixels; stage sizes are logical points, measured on each work area with
// that area's scale factor.

#include "app/settings.h"
#include "core/result.h"
#include "platform/geometry.h"
#include "windows/work_areas.h"

#include <optional>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::platform {
class WindowSystem;
} // namespace zorlan::platform

namespace zorlan::windows {

struct PetWindowLayout;

inline constexpr const char* kPetWindowLabel = "pet";
inline constexpr const char* kMainWindowLabel = "main";

// The area's bottom-right corner, 40 points in from both edges, never beyond its top-left.
platform::PhysicalPosition default_pet_physical_position_in_work_area(const MonitorWorkArea& area,
                                                                      double stage_width,
                                                                      double stage_height);

// The default place on the main window's monitor, else on the primary monitor; none when
// there is neither. Fails only when the primary monitor cannot be asked for.
core::Result<std::optional<platform::PhysicalPosition>>
default_pet_physical_position(const app::App& app, double stage_width, double stage_height);

// A saved position kept while its stage still touches a work area, pulled wholly inside the
// area it overlaps most (pinned to the area's top-left when larger than it); none otherwise.
std::optional<platform::PhysicalPosition>
restored_pet_physical_position_in_work_areas(const WorkAreas& areas, std::int32_t x, std::int32_t y,
                                             double stage_width, double stage_height);

// The saved position brought back onto the desktop, else the default place.
core::Result<std::optional<platform::PhysicalPosition>>
preferred_pet_physical_position(const app::App& app,
                                const std::optional<app::PetWindowPosition>& saved,
                                double stage_width, double stage_height);

// The window's top-left that puts the stage's top-left at (x, y) for the layout at `scale`.
platform::PhysicalPosition
pet_window_position_for_stage_in_work_areas(const WorkAreas& areas, std::int32_t x, std::int32_t y,
                                            bool skill_menu_open, bool skill_tutorial_open,
                                            double scale);
core::Result<platform::PhysicalPosition>
pet_window_position_for_stage(const app::App& app, std::int32_t x, std::int32_t y,
                              bool skill_menu_open, bool skill_tutorial_open, double scale);

// A window's scale factor as geometry uses it: at least 1, and 1 when it cannot be read.
double effective_window_scale_factor(platform::WindowSystem& windows, std::string_view label);

// The stage's top-left for the window's outer top-left, with the stage offset (points) of its
// layout at `factor`; saturating.
platform::PhysicalPosition stage_point_of_window(platform::PhysicalPosition window, double stage_x,
                                                 double stage_y, double factor);

// Where the pet's stage is now, from the pet window's position and `layout`; none when the
// position cannot be read.
std::optional<platform::PhysicalPosition>
current_pet_stage_position(platform::WindowSystem& windows, const PetWindowLayout& layout);

// The monitor that shows the pet's stage now; when the stage cannot be located, the window's
// current monitor, else the primary one.
core::Result<std::optional<platform::Monitor>>
monitor_for_visible_pet_stage(const app::App& app, app::AppState& state,
                              std::string_view pet_label);

} // namespace zorlan::windows
