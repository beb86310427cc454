/*
 * Resizes the pet window to the settings' scale or from one layout to another, holding the centre
 * of the stage still on the desktop. The skill menu and the tutorial go through a guarded frame
 * change on the pet panel, which may return a lease generation that is then passed on for release.
 * The plain layout uses ordinary size and move calls and then keeps the stage on its work area.
 * Sums are done in logical points, using the window's scale factor, and the stage positions
 * returned are physical pixels.
 */
#include "windows/pet_resize.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "platform/coordinates.h"
#include "platform/pet_panel.h"
#include "windows/pet_placement.h"
#include "windows/pet_snapshot_commands.h"
#include "windows/pet_window_hooks.h"
#include "windows/skill_menu_trace.h"
#include "windows/work_areas.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace zorlan::windows {
namespace {

using platform::PhysicalPosition;

// The skill-menu layout's height is 632 × s above the scale 88 / 340 and 292 × s + 88 below it;
// the smaller of the two inverses is the scale it was drawn at.
double skill_menu_scale_from_height(double height) {
  double scale = std::min(height / 632, (height - kPetStageTopBand) / kPetStageBaseSide);
  if (std::isnan(scale)) {
    scale = height / 632;
  }
  return normalize_pet_scale(scale);
}

std::optional<PhysicalPosition> stage_position(const std::optional<PhysicalPosition>& window,
                                               double stage_x, double stage_y, double factor) {
  if (!window) {
    return std::nullopt;
  }
  return stage_point_of_window(*window, stage_x, stage_y, factor);
}

core::Status set_tutorial_scale(app::AppState& state, double scale) {
  auto tutorial = state.skill_tutorial_pet_scale.lock();
  if (!tutorial) {
    return core::err(core::kPoisonedLock);
  }
  **tutorial = scale;
  return {};
}

// The skill menu and the skill tutorial: the frame changes behind the geometry cover, then the
// page is asked to release it.
core::Result<std::optional<PhysicalPosition>>
resize_shaped_window(const app::App& app, PetWindowHooks& hooks, const PetWindowLayout& from,
                     const PetWindowLayout& to, double factor) {
  // Being guarded, this fails when the window's position cannot be read, where an unguarded change
  // would still set the size.
  auto outcome = resize_pet_window_for_layout(app, kPetWindowLabel, from, to, std::nullopt,
                                              /*trace_open=*/true, /*guarded=*/true,
                                              /*adopt_video_handoff=*/false);
  if (!outcome) {
    return core::err(outcome.error());
  }
  hooks.request_pet_geometry_snapshot_release(outcome->lease_generation);
  // The offset is that of the new layout, since the position was read after the frame changed.
  return stage_position(outcome->position, to.stage_x, to.stage_y, factor);
}

// The plain layout: resize, move so that the stage's centre stays, keep the stage on its work
// area.
core::Result<std::optional<PhysicalPosition>> resize_plain_window(const app::App& app, double scale,
                                                                  double factor) {
  platform::WindowSystem& windows = app.window_system();
  const double m = pet_stage_side(scale);
  // The window is never narrower than the base side. A smaller stage sits centred in it, with the
  // margin `t` on either side: a side of 146 in a width of 292 leaves 73.
  const double width = std::max(m, kPetStageBaseSide);
  const double height = m + kPetStageTopBand;

  // Both must be read before the resize, as the old stage is worked out from them.
  const auto old_size = windows.outer_size(kPetWindowLabel);
  const auto old_position = windows.outer_position(kPetWindowLabel);
  if (auto resized = windows.set_size(kPetWindowLabel, {width, height}); !resized) {
    return core::err(resized.error());
  }
  const double t = std::max(kPetStageBaseSide - m, 0.0) / 2;
  if (old_size && old_position) {
    const double w0 = old_size->width / factor;
    // The old stage side comes from the window's real height, not from a stored scale, so it holds
    // for whatever plain size is on screen.
    const double m0 = old_size->height / factor - kPetStageTopBand;
    const double x0 = old_position->x / factor;
    const double y0 = old_position->y / factor;
    const double t0 = std::max(kPetStageBaseSide - m0, 0.0) / 2;
    const double d = (m - m0) / 2;
    // Keeps the stage's centre. Going from side 146 to 292 with the window at (100, 300) and 292
    // wide: t0 = 73, d = 73 and t = 0, so x1 = 100 and y1 = 227. The centre is (246, 461) before
    // and after.
    double x1 = (x0 + w0) - width + t - t0 + d;
    double y1 = y0 - d;

    auto areas = available_work_areas(windows);
    // A failure to list the work areas leaves an empty list and does not fail the resize, which
    // has already happened.
    const WorkAreas list = areas ? std::move(*areas) : WorkAreas{};
    // The stage's square picks the area, not the window's frame, so the side margins and the top
    // band carry no weight.
    if (const auto best = best_work_area_index_for_physical_window(
            list, platform::saturate_i32(platform::round_half_away((x1 + t) * factor)),
            platform::saturate_i32(platform::round_half_away((y1 + kPetStageTopBand) * factor)),
            platform::physical_length(m, factor), platform::physical_length(m, factor))) {
      const MonitorWorkArea& area = list[*best];
      // The area is in physical pixels and is brought to points with the window's factor, to match
      // x1 and y1.
      const double left = area.x / factor;
      const double top = area.y / factor;
      const double right = left + area.width / factor;
      const double bottom = top + area.height / factor;
      // A stage larger than the area is pinned to its left or top edge.
      x1 = std::clamp(x1, left - t, std::max(right - t - m, left - t));
      // The top band may stick out above the area. With the area from 0 to 800 and a height of
      // 380, y1 may lie between -88 and 420. The inner max keeps the upper bound from falling
      // below the lower one, which std::clamp requires.
      y1 =
          std::clamp(y1, top - kPetStageTopBand, std::max(bottom - height, top - kPetStageTopBand));
    }
    if (auto moved = windows.set_logical_position(kPetWindowLabel, {x1, y1}); !moved) {
      return core::err(moved.error());
    }
  }
  // Asked again so that the answer reflects where the desktop really put the window, even if it
  // was not moved above.
  const auto now = windows.outer_position(kPetWindowLabel);
  return stage_position(now ? std::optional(*now) : std::nullopt, t, kPetStageTopBand, factor);
}

} // namespace

core::Result<std::optional<PhysicalPosition>>
apply_pet_window_size_inner(const app::App& app, app::AppState& state, PetWindowHooks& hooks) {
  auto settings = app::current_settings(state);
  if (!settings) {
    return core::err(settings.error());
  }
  const double scale = settings->pet_scale;
  platform::WindowSystem& windows = app.window_system();
  // Having no pet window is a success with no position, so the caller can tell it from a failed
  // resize.
  if (!windows.has_window(kPetWindowLabel)) {
    return std::optional<PhysicalPosition>();
  }
  const double factor = effective_window_scale_factor(windows, kPetWindowLabel);

  // The menu is tested before the tutorial, so its layout is used when both flags are set.
  if (state.skill_menu_open.load()) {
    const auto size = windows.outer_size(kPetWindowLabel);
    // The scale the menu was drawn at is recovered from the window's height; if the size cannot be
    // read, the settings' scale stands in and old and new layouts are equal.
    const double current = size ? skill_menu_scale_from_height(size->height / factor) : scale;
    const PetWindowLayout to = pet_window_layout(scale, true, false);
    auto stage =
        resize_shaped_window(app, hooks, pet_window_layout(current, true, false), to, factor);
    // The tutorial's scale is brought up to date as well, so a later resize of the tutorial starts
    // from the right one.
    if (stage && state.skill_tutorial_open.load()) {
      if (auto stored = set_tutorial_scale(state, scale); !stored) {
        return core::err(stored.error());
      }
    }
    return stage;
  }
  if (state.skill_tutorial_open.load()) {
    // The value is copied out and the lock released before the resize, because set_tutorial_scale
    // takes the same lock afterwards.
    std::optional<double> drawn_at;
    {
      auto tutorial = state.skill_tutorial_pet_scale.lock();
      if (!tutorial) {
        return core::err(core::kPoisonedLock);
      }
      drawn_at = **tutorial;
    }
    auto stage =
        resize_shaped_window(app, hooks, pet_window_layout(drawn_at.value_or(scale), false, true),
                             pet_window_layout(scale, false, true), factor);
    // Recorded after a successful resize, so a failed one leaves the scale that is still on
    // screen.
    if (stage) {
      if (auto stored = set_tutorial_scale(state, scale); !stored) {
        return core::err(stored.error());
      }
    }
    return stage;
  }
  return resize_plain_window(app, scale, factor);
}

core::Result<PetLayoutResizeOutcome>
resize_pet_window_for_layout(const app::App& app, std::string_view label,
                             const PetWindowLayout& from, const PetWindowLayout& to,
                             const std::optional<std::string>& trace, bool trace_open, bool guarded,
                             bool adopt_video_handoff) {
  platform::WindowSystem& windows = app.window_system();
  const double factor = effective_window_scale_factor(windows, label);
  PetLayoutResizeOutcome outcome;
  if (const auto position = windows.outer_position(label)) {
    const double cx = position->x / factor;
    const double cy = position->y / factor;
    // Solves for the window corner that keeps the stage's centre. With cx = 100, an old stage at 0
    // of width 200 and a new one at 50 of width 300, tx = 100 + 0 + 100 - 50 - 150 = 0, and the
    // centre stays at 200.
    const double tx = cx + from.stage_x + from.stage_width / 2 - to.stage_x - to.stage_width / 2;
    const double ty = cy + from.stage_y + from.stage_height / 2 - to.stage_y - to.stage_height / 2;
    if (trace) {
      log_pet_skill_menu_trace(app, *trace, "native-geometry-before", trace_open, label,
                               fmt::format("current_logical=({:.1f},{:.1f},{:.1f},{:.1f}) "
                                           "target_logical=({:.1f},{:.1f},{:.1f},{:.1f})",
                                           cx, cy, from.width, from.height, tx, ty, to.width,
                                           to.height));
    }
    auto lease = set_pet_window_layout_geometry(app, label, guarded, adopt_video_handoff, cx, cy,
                                                tx, ty, to.width, to.height);
    if (!lease) {
      return core::err(lease.error());
    }
    outcome.lease_generation = *lease;
    if (trace) {
      log_pet_skill_menu_trace(app, *trace, "native-geometry-after", trace_open, label, "");
    }
  } else {
    // Without a position there is no offset to move by. A guarded change stops here with the
    // window untouched; an unguarded one sets the size alone and reports no lease.
    if (guarded) {
      return core::err(kGuardedPositionUnavailable);
    }
    if (trace) {
      log_pet_skill_menu_trace(app, *trace, "native-position-unavailable", trace_open, label,
                               fmt::format("target_size=({:.1f},{:.1f})", to.width, to.height));
    }
    if (auto resized = windows.set_size(label, {to.width, to.height}); !resized) {
      return core::err(resized.error());
    }
  }
  // An unreadable position does not fail the call, as the frame has already changed; the outcome
  // just carries none.
  if (const auto after = windows.outer_position(label)) {
    outcome.position = *after;
  }
  return outcome;
}

core::Result<std::optional<std::uint64_t>>
set_pet_window_layout_geometry(const app::App& app, std::string_view label, bool guarded,
                               bool adopt_video_handoff, double cx, double cy, double tx, double ty,
                               double width, double height) {
  if (!app.window_system().has_window(label)) {
    return core::err(fmt::format("window not found: {}", label));
  }
  auto panel = available_pet_panel(app);
  if (!panel) {
    return core::err(panel.error());
  }
  // The panel takes the shift of the top-left corner, not its target, so `cx` and `cy` must be the
  // window's present corner in the same points as `tx` and `ty`.
  const std::int64_t answer = (*panel)->set_frame_from_top_left_delta(
      guarded, adopt_video_handoff, tx - cx, ty - cy, width, height);
  // One signed number carries either a special result or a lease generation, so the special values
  // must be sorted out before the cast to unsigned.
  switch (answer) {
  case platform::kFrameBlockedByVideoHandoff:
    return core::err(kGeometryBlockedByHandoff);
  case platform::kFrameCoverUnavailable:
    return core::err(kGeometryCoverUnavailable);
  // The frame did change, so this is a success; the empty optional says there is no lease.
  case platform::kFrameChangedWithoutLease:
    return std::optional<std::uint64_t>();
  default:
    return std::optional(static_cast<std::uint64_t>(answer));
  }
}

} // namespace zorlan::windows
