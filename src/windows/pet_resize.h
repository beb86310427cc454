#pragma once

// Resizing the pet window to the layout in force, keeping the centre of the pet's stage where
// it is on the screen. In the plain layout the window is resized, moved and kept on its work
// area; while the skill menu or the skill tutorial shapes it, the frame changes behind the
// snapshot cover.

#include "core/result.h"
#include "platform/geometry.h"
#include "windows/pet_window_layout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class PetWindowHooks;

inline constexpr const char* kGeometryBlockedByHandoff =
    "pet geometry is blocked by an active video handoff";
inline constexpr const char* kGeometryCoverUnavailable = "pet geometry stable cover is unavailable";
inline constexpr const char* kGuardedPositionUnavailable =
    "pet position unavailable for guarded geometry change";

struct PetLayoutResizeOutcome {
  std::optional<platform::PhysicalPosition> position; // outer top-left after the change
  std::optional<std::uint64_t> lease_generation;
};

// Resizes the "pet" window to the current layout; answers the stage's new top-left in physical
// pixels, none when the window or its position is unknown.
core::Result<std::optional<platform::PhysicalPosition>>
apply_pet_window_size_inner(const app::App& app, app::AppState& state, PetWindowHooks& hooks);

// Moves and resizes the window from one layout to the other around the stage's centre.
// `trace` names a skill-menu trace to log the change under; `guarded` takes the geometry lease
// (and then needs the window's position).
core::Result<PetLayoutResizeOutcome>
resize_pet_window_for_layout(const app::App& app, std::string_view label,
                             const PetWindowLayout& from, const PetWindowLayout& to,
                             const std::optional<std::string>& trace, bool trace_open, bool guarded,
                             bool adopt_video_handoff);

// One frame change through the pet panel, from top-left (cx, cy) to (tx, ty) at the given size,
// all logical. Answers the lease generation, none when no lease was taken.
core::Result<std::optional<std::uint64_t>>
set_pet_window_layout_geometry(const app::App& app, std::string_view label, bool guarded,
                               bool adopt_video_handoff, double cx, double cy, double tx, double ty,
                               double width, double height);

} // namespace zorlan::windows
