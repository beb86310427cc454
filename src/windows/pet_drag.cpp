/*
 * Watches a pet drag for the button's release and settles the window afterwards. The monitor polls
 * the pointer on the main thread, or is told of the release, and reports the end through one
 * callback. Separately, the shared window operation enters Dragging when a drag begins and either
 * returns to Idle on cancel or moves to Updating, where the final stage position is saved and
 * window updates are run.
 */
#include "windows/pet_drag.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/log.h"
#include "platform/pointer.h"
#include "platform/window_system.h"
#include "windows/pet_placement.h"
#include "windows/pet_position.h"
#include "windows/pet_window_layout.h"
#include "windows/pet_window_operation.h"
#include "windows/pet_window_steps.h"

#include <algorithm>
#include <cmath>

namespace zorlan::windows {

// The monitor's fields have no lock because they are worked on from the main thread; other threads
// post the start there. The posted call keeps `this`, so the monitor has to outlive it.
void PetDragMonitor::begin() {
  core::MainThread& main = windows_.main_thread();
  if (main.is_current()) {
    begin_on_main_thread();
  } else {
    main.post([this] { begin_on_main_thread(); });
  }
}

void PetDragMonitor::begin_on_main_thread() {
  monitoring_ = true;
  // A new number makes polls left from an earlier watch stale. If the button is already up, as
  // after a quick click, the end is still reported, at once.
  const std::uint64_t generation = ++generation_;
  if (pointer_.primary_button_pressed()) {
    schedule_poll(generation);
  } else {
    end();
  }
}

void PetDragMonitor::schedule_poll(std::uint64_t generation) {
  windows_.post_after(kPetDragButtonPoll, [this, generation] { poll(generation); });
}

void PetDragMonitor::poll(std::uint64_t generation) {
  // If a watch numbered 5 is followed by one numbered 6, the poll carrying 5 stops here without
  // scheduling another, so a single chain of polls goes on.
  if (!monitoring_ || generation_ != generation) {
    return;
  }
  if (pointer_.primary_button_pressed()) {
    schedule_poll(generation);
  } else {
    end();
  }
}

// The check keeps a release that polling already noticed from being reported a second time.
void PetDragMonitor::primary_button_released() {
  if (monitoring_) {
    end();
  }
}

// The fields are reset before the callback runs, so a callback that starts a new watch doesn't
// have it cleared afterwards. The raised number voids the poll still waiting.
void PetDragMonitor::end() {
  ++generation_;
  monitoring_ = false;
  drag_ended_();
}

core::Status begin_pet_window_drag(app::AppState& state) {
  return enter_pet_window_phase(state, app::PetWindowOperationPhase::Dragging);
}

// Only a drag is undone; an operation in another phase is left alone. The result is true even when
// there was no drag to cancel.
core::Result<bool> cancel_pet_window_drag(app::AppState& state) {
  auto operation = state.pet_window_operation.lock();
  if (!operation) {
    return core::err(core::kPoisonedLock);
  }
  if ((*operation)->phase == app::PetWindowOperationPhase::Dragging) {
    (*operation)->phase = app::PetWindowOperationPhase::Idle;
    (*operation)->drag_stage_position.reset();
  }
  return true;
}

std::optional<platform::PhysicalPosition> pet_stage_position_from_window(const app::App& app,
                                                                         app::AppState& state) {
  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kPetWindowLabel)) {
    return std::nullopt;
  }
  auto position = windows.outer_position(kPetWindowLabel);
  auto factor = windows.scale_factor(kPetWindowLabel);
  if (!position || !factor) {
    return std::nullopt;
  }
  double scale = 1;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return std::nullopt;
    }
    scale = (*settings)->pet_scale;
  }
  const PetWindowLayout layout =
      pet_window_layout(scale, state.skill_menu_open.load(), state.skill_tutorial_open.load());
  // A scale factor below 1 is treated as 1.
  return stage_point_of_window(*position, layout.stage_x, layout.stage_y, std::max(*factor, 1.0));
}

void end_pet_window_drag(const app::App& app, app::AppState& state, PetWindowHooks& hooks) {
  std::optional<app::PetWindowPosition> recorded;
  {
    auto operation = state.pet_window_operation.lock();
    // A poisoned lock leaves the phase for a display transition to end.
    if (!operation || (*operation)->phase != app::PetWindowOperationPhase::Dragging) {
      return;
    }
    (*operation)->phase = app::PetWindowOperationPhase::Updating;
    // Taken and cleared in one step, so the position noted during this drag can't be reused by a
    // later one.
    recorded = std::exchange((*operation)->drag_stage_position, std::nullopt);
  }
  // The window manager may not have told yet where its move left the window; a window that is
  // gone shows in the read below.
  (void)app.window_system().refresh_position(kPetWindowLabel);
  std::optional<app::PetWindowPosition> position;
  // The window's own position is preferred and the recorded one is the fallback. With neither,
  // nothing is saved, but the updates below still run.
  if (const auto stage = pet_stage_position_from_window(app, state)) {
    position = app::PetWindowPosition{stage->x, stage->y};
  } else {
    position = recorded;
  }
  if (position) {
    if (state.skill_menu_open.load()) {
      // Closing the menu must leave the pet where the user put it, not move it back.
      if (auto anchor = state.skill_menu_saved_position.lock()) {
        (*anchor)->reset();
      }
    }
    // Runs on the main thread: the write finishes behind it.
    if (auto persisted = persist_pet_position_from_any_thread(app, state, position->x, position->y,
                                                              "failed to persist user drag");
        !persisted) {
      core::log_error("pet-position", "failed to persist user drag", persisted.error());
    }
  }
  // Reached after a failed save too, because the phase has already been moved to Updating.
  AppPetWindowSteps steps(app, state, hooks);
  if (auto ran = run_pet_window_updates(app, state, steps, app::PetWindowUpdates{},
                                        /*allow_position_persistence=*/true);
      !ran) {
    core::log_error("pet-window", "failed to apply updates after drag", ran.error());
  }
}

// Zero, negative, infinite and NaN readings become an error, so a caller that gets a value, such
// as 500, can use it directly as a duration.
core::Result<double> double_click_interval_ms(platform::Pointer& pointer) {
  const double interval = pointer.double_click_interval_ms();
  if (!std::isfinite(interval) || interval <= 0) {
    return core::err(kDoubleClickIntervalUnavailable);
  }
  return interval;
}

} // namespace zorlan::windows
