#pragma once

// Where a skill tutorial puts the pet: from the tutorial button in the main window's page to a
// desktop point, from that point to the stage's place on the target monitor, and the move of
// the pet window there as one guarded pet window mutation.

#include "app/owner_records.h"
#include "core/result.h"
#include "platform/geometry.h"
#include "windows/pet_position.h"

#include <optional>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::skills {

inline constexpr const char* kInvalidButtonAnchor = "invalid skill tutorial button anchor";
inline constexpr const char* kAnchorOutsideDesktop =
    "skill tutorial button anchor is outside desktop coordinates";

// The tutorial button's point in the main window's page.
struct SkillTutorialAnchor {
  double client_x = 0;
  double client_y = 0;
  double viewport_width = 0;
  double viewport_height = 0;
};

struct DesktopPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const DesktopPoint&, const DesktopPoint&) = default;
};

// The button's point on the desktop, in points, from the main window's inner frame (physical
// pixels) and scale factor.
core::Result<DesktopPoint> skill_tutorial_anchor_position(const SkillTutorialAnchor& anchor,
                                                          std::int32_t inner_x,
                                                          std::int32_t inner_y,
                                                          std::uint32_t inner_width,
                                                          std::uint32_t inner_height,
                                                          double scale_factor);

// The stage's top-left centred on the anchor, pulled in so that the whole tutorial window lies
// on the work area; unchanged when that window would not touch the area at all.
platform::PhysicalPosition skill_tutorial_stage_position_at_anchor(
    platform::PhysicalPosition anchor, const app::MonitorWorkArea& target, double pet_scale);

// Carries the pet window to `target` (the anchor's place, else the area's default place, else
// where it is). True when it moved, false when nothing had to. Main thread only: the pet's new
// place is stored and its settings write queued into `position`, which the caller (off the main
// thread) finishes with windows::finish_pet_position_write and answers the failure of.
core::Result<bool>
move_pet_to_skill_tutorial_monitor(const app::App& app, app::AppState& state,
                                   windows::PetWindowHooks& hooks, const app::MonitorWorkArea& target,
                                   std::optional<platform::PhysicalPosition> anchor,
                                   bool reveal_from_away,
                                   std::optional<windows::StoredPetPosition>& position);

} // namespace zorlan::skills
