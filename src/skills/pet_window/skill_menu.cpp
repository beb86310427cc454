/*
 * Switches the pet window between its layouts with and without the skill menu while the stage
 * keeps its place on the screen. The page's command enters the updating phase, runs the inner
 * change, ends the phase and then runs the pending updates and the visibility sync. Opening saves
 * the stage's centre in the shared state, and closing takes it out again to place the smaller
 * window around it. The resize may answer a generation, which a later call hands back to end the
 * transition.
 */
#include "skills/pet_window/skill_menu.h"

#include "app/app.h"
#include "app/app_state.h"
#include "platform/coordinates.h"
#include "platform/pet_panel.h"
#include "windows/pet_geometry_release.h"
#include "windows/pet_placement.h"
#include "windows/pet_resize.h"
#include "windows/pet_snapshot_commands.h"
#include "windows/pet_visibility.h"
#include "windows/pet_window_layout.h"
#include "windows/pet_window_operation.h"
#include "windows/pet_window_steps.h"
#include "windows/skill_menu_trace.h"

#include <fmt/format.h>

namespace zorlan::skills {
namespace {

using windows::PetWindowLayout;

constexpr const char* kPet = "pet";

// Left unrounded, so that rounding happens once, when the window's way back is computed.
struct StageCentreOffset {
  double x;
  double y;
};

// The stage's centre from the window's top-left, in physical pixels at factor `f`.
StageCentreOffset stage_centre(const PetWindowLayout& layout, double f) {
  // A stage 200 wide at x 40 has its centre 2 * (40 + 100) = 280 pixels from the left edge at
  // factor 2.
  return {f * (layout.stage_x + layout.stage_width / 2),
          f * (layout.stage_y + layout.stage_height / 2)};
}

void trace(const app::App& app, const std::optional<std::string>& trace_id, const char* stage,
           bool open, std::string_view detail = "") {
  if (trace_id) {
    windows::log_pet_skill_menu_trace(app, *trace_id, stage, open, kPet, detail);
  }
}

struct MenuScales {
  double pet_scale = 1;
  std::optional<double> tutorial_scale;
};

// The two locks are taken one after the other, never together, so this sets no lock order between
// them.
core::Result<MenuScales> read_scales(app::AppState& state) {
  MenuScales scales;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    scales.pet_scale = (*settings)->pet_scale;
  }
  auto tutorial = state.skill_tutorial_pet_scale.lock();
  if (!tutorial) {
    return core::err(core::kPoisonedLock);
  }
  scales.tutorial_scale = **tutorial;
  return scales;
}

} // namespace

core::Result<std::optional<std::uint64_t>>
set_pet_skill_menu_open_inner(const app::App& app, app::AppState& state, bool open,
                              const std::optional<std::string>& trace_id, bool guarded,
                              bool reveal_from_away) {
  platform::WindowSystem& windows = app.window_system();
  // The exchange sets the flag and tells its old value in one step, so of two racing calls with
  // the same `open` just one goes on to resize.
  const bool previous = state.skill_menu_open.exchange(open);
  if (windows.has_window(kPet)) {
    trace(app, trace_id, "native-state-swapped", open, fmt::format("previous_open={}", previous));
  }
  // A repeated request ends before the anchor is touched, so a second open keeps the centre saved
  // by the first. It also succeeds without a pet window.
  if (previous == open) {
    return std::optional<std::uint64_t>();
  }
  if (!windows.has_window(kPet)) {
    state.skill_menu_open.store(previous);
    return core::err(kPetWindowNotFound);
  }

  const bool tutorial = state.skill_tutorial_open.load();
  auto scales = read_scales(state);
  if (!scales) {
    return core::err(scales.error());
  }
  const double f = windows::effective_window_scale_factor(windows, kPet);
  const PetWindowLayout before = windows::pet_window_layout_for_scales(
      scales->pet_scale, scales->tutorial_scale, previous, tutorial);
  const PetWindowLayout after = windows::pet_window_layout_for_scales(
      scales->pet_scale, scales->tutorial_scale, open, tutorial);

  // Held across the resize and the move back, so two menu changes never mix their anchors.
  auto anchor = state.skill_menu_saved_position.lock();
  if (!anchor) {
    return core::err(core::kPoisonedLock);
  }
  // Measured before the resize, while the window still has the old layout, but stored only once
  // the resize succeeded.
  std::optional<std::pair<double, double>> candidate;
  if (open) {
    // An unreadable position does not stop the opening: the anchor is then stored empty, and
    // closing leaves the window where the resize put it.
    if (const auto position = windows.outer_position(kPet)) {
      const StageCentreOffset c = stage_centre(before, f);
      candidate = std::pair(position->x + c.x, position->y + c.y);
    }
  }

  auto resized = windows::resize_pet_window_for_layout(app, kPet, before, after, trace_id, open,
                                                       guarded, reveal_from_away);
  if (!resized) {
    state.skill_menu_open.store(previous);
    return core::err(resized.error());
  }
  if (open) {
    **anchor = candidate;
    return resized->lease_generation;
  }
  // Emptied before the move, so one saved centre serves one close, even when the move fails.
  const auto taken = std::exchange(**anchor, std::nullopt);
  if (taken) {
    // The offset is that of the closed layout: a centre saved at x 900 that now lies 150 pixels
    // into the window puts the left edge at 750.
    const StageCentreOffset c = stage_centre(after, f);
    const platform::PhysicalPosition back{
        platform::saturate_i32(platform::round_half_away(taken->first - c.x)),
        platform::saturate_i32(platform::round_half_away(taken->second - c.y))};
    if (auto moved = windows.set_physical_position(kPet, back); !moved) {
      return core::err(moved.error());
    }
  }
  return resized->lease_generation;
}

core::Result<std::optional<std::uint64_t>>
set_pet_skill_menu_open(const app::App& app, app::AppState& state, windows::PetWindowHooks& hooks,
                        bool open, const std::optional<std::string>& trace_id) {
  // Checked before the phase is entered, so a malformed id changes nothing.
  if (trace_id && !windows::valid_pet_trace_id(*trace_id)) {
    return core::err(windows::kInvalidPetTraceId);
  }
  trace(app, trace_id, "native-command-start", open);
  // Once entered, the phase has to be ended on both paths below: by the abort after a failed
  // change, by the finish after a good one.
  if (auto entered = windows::enter_pet_window_phase(state, app::PetWindowOperationPhase::Updating);
      !entered) {
    return core::err(entered.error());
  }
  auto generation = set_pet_skill_menu_open_inner(app, state, open, trace_id,
                                                  /*guarded=*/false, /*reveal_from_away=*/false);
  if (!generation) {
    windows::abort_pet_window_mutation(state);
    trace(app, trace_id, "native-command-failed", open,
          fmt::format("error={}", generation.error()));
    return generation;
  }
  auto pending = windows::finish_pet_window_mutation(state);
  if (!pending) {
    return core::err(pending.error());
  }
  if (*pending) {
    windows::AppPetWindowSteps steps(app, state, hooks);
    if (auto ran = windows::run_pet_window_updates(app, state, steps, **pending, true); !ran) {
      return core::err(ran.error());
    }
  }
  if (auto synced = windows::sync_pet_window_visibility(app, state, hooks); !synced) {
    return core::err(synced.error());
  }
  trace(app, trace_id, "native-command-complete", open);
  return generation;
}

// `open` merely labels the trace; the generation tells which transition ends. The trace id is
// required here, unlike in the opening command.
core::Status finish_pet_skill_menu_resize_transition(const app::App& app, bool open,
                                                     std::uint64_t generation,
                                                     const std::string& trace_id) {
  if (!windows::valid_pet_trace_id(trace_id)) {
    return core::err(windows::kInvalidPetTraceId);
  }
  auto panel = windows::available_pet_panel(app);
  if (!panel) {
    return core::err(panel.error());
  }
  (*panel)->finish_frame_transition(generation, /*geometry=*/false);
  trace(app, trace_id, "native-snapshot-released", open);
  return {};
}

} // namespace zorlan::skills
