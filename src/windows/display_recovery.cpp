#include "windows/display_recovery.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/log.h"
#include "core/timers.h"
#include "platform/system_events.h"
#include "windows/pet_position.h"
#include "windows/pet_visibility.h"
#include "windows/pet_window_steps.h"
#include "windows/state_locks.h"
#include "windows/window_event_hooks.h"

namespace zorlan::windows {
namespace {

// The pet window work deferred while the recovery ran.
void run_deferred_pet_work(const app::App& app, app::AppState& state, PetWindowHooks& pet_hooks,
                           bool retries_exhausted) {
  std::optional<app::PetWindowUpdates> work;
  {
    auto locks = StateLocks::take(state, StateLocks::kOperation | StateLocks::kRecovery);
    if (!locks) {
      core::log_error("pet-window", "failed to read deferred updates", locks.error());
      return;
    }
    app::PetWindowOperationState& op = locks->operation();
    if (!locks->recovery().active && op.phase == app::PetWindowOperationPhase::Idle &&
        (op.pending_resize || op.pending_visibility)) {
      op.phase = app::PetWindowOperationPhase::Updating;
      work = app::PetWindowUpdates{op.pending_visibility, op.pending_resize};
      op.pending_visibility = false;
      op.pending_resize.reset();
    }
  }
  if (!work) {
    return;
  }
  // Retries that ran out leave the pet where the system put it: resize, but store nothing.
  AppPetWindowSteps steps(app, state, pet_hooks);
  if (auto ran = run_pet_window_updates(app, state, steps, *work, !retries_exhausted); !ran) {
    core::log_error("pet-window", "failed to apply deferred updates", ran.error());
  }
}

} // namespace

bool window_display_recovery_is_current(app::AppState& state, std::uint64_t generation) {
  auto recovery = state.display_recovery.lock();
  return recovery && (*recovery)->active && (*recovery)->generation == generation;
}

bool display_recovery_is_active(app::AppState& state) {
  auto recovery = state.display_recovery.lock();
  return !recovery || (*recovery)->active;
}

std::optional<std::uint64_t>
DisplayRecovery::begin_window_display_transition(WindowDisplayTransitionKind kind) {
  if (kind == WindowDisplayTransitionKind::Sleep) {
    hooks_.update_wellness_system_state(WellnessLifecycleChange::DisplaysAsleep);
  } else if (kind == WindowDisplayTransitionKind::Wake) {
    hooks_.update_wellness_system_state(WellnessLifecycleChange::DisplaysAwake);
  }
  // The locks one at a time in their order: the drag is abandoned and the main window's
  // waiting save cancelled as soon as their own locks allow, even if a later lock fails.
  auto writer = state_.state_writer.lock();
  if (!writer) {
    return std::nullopt;
  }
  auto operation = state_.pet_window_operation.lock();
  if (!operation) {
    return std::nullopt;
  }
  if ((*operation)->phase == app::PetWindowOperationPhase::Dragging) {
    (*operation)->phase = app::PetWindowOperationPhase::Idle;
    (*operation)->drag_stage_position.reset();
  }
  state_.window_epoch.fetch_add(1);
  auto recovery = state_.display_recovery.lock();
  if (!recovery) {
    return std::nullopt;
  }
  std::optional<app::PetWindowPosition> stored;
  {
    auto settings = state_.settings.lock();
    if (!settings) {
      return std::nullopt;
    }
    stored = (*settings)->pet_position;
  }
  app::WindowDisplayRecoveryState& current = **recovery;
  // Only the first transition of a recovery freezes the position: the system may already have
  // moved the pet by the time a later one arrives.
  if (!current.active) {
    current.frozen_pet_position = stored;
  }
  current.active = true;
  if (kind == WindowDisplayTransitionKind::Sleep) {
    current.wake_pending = true;
  } else if (kind == WindowDisplayTransitionKind::Wake) {
    current.wake_pending = false;
  }
  return ++current.generation;
}

void DisplayRecovery::schedule_window_display_recovery(WindowDisplayTransitionKind kind) {
  const auto generation = begin_window_display_transition(kind);
  if (!generation) {
    core::log_line("window-recovery", "failed to start display recovery");
    return;
  }
  std::optional<app::PetWindowPosition> frozen;
  if (auto recovery = state_.display_recovery.lock()) {
    frozen = (*recovery)->frozen_pet_position;
  }
  schedule_attempt(*generation, 0, frozen);
}

void DisplayRecovery::schedule_attempt(std::uint64_t generation, std::size_t attempt,
                                       std::optional<app::PetWindowPosition> frozen) {
  timers_.schedule(kDisplayRecoveryDelays[attempt], [this, generation, attempt, frozen] {
    run_attempt(generation, attempt, frozen);
  });
}

void DisplayRecovery::run_attempt(std::uint64_t generation, std::size_t attempt,
                                  const std::optional<app::PetWindowPosition>& frozen) {
  if (!window_display_recovery_is_current(state_, generation)) {
    return;
  }
  bool pet_ok = true;
  if (frozen) {
    auto restored = restore_frozen_pet_position(app_, state_, frozen->x, frozen->y);
    if (!restored) {
      core::log_error("pet-position", "display recovery attempt failed", restored.error());
      pet_ok = false;
    } else {
      pet_ok = *restored;
    }
  }
  // The main window is retried on every attempt, also after it was placed once.
  auto main_placed = hooks_.restore_main_window_after_display_change();
  if (!main_placed) {
    core::log_error("main-window", "display recovery attempt failed", main_placed.error());
  } else if (*main_placed && pet_ok) {
    schedule_finish(generation, false);
    return;
  }
  if (attempt + 1 < kDisplayRecoveryDelays.size()) {
    schedule_attempt(generation, attempt + 1, frozen);
  } else {
    schedule_finish(generation, true);
  }
}

void DisplayRecovery::schedule_finish(std::uint64_t generation, bool retries_exhausted) {
  timers_.schedule(kDisplayRecoverySettle, [this, generation, retries_exhausted] {
    finish_window_display_recovery(generation, retries_exhausted);
  });
}

void DisplayRecovery::schedule_window_display_recovery_failsafe(std::uint64_t generation) {
  timers_.schedule(kWakeFailsafePeriod, [this, generation] {
    if (!window_display_recovery_is_current(state_, generation)) {
      return;
    }
    if (!source_.main_display_is_active()) {
      schedule_window_display_recovery_failsafe(generation);
      return;
    }
    core::log_line("window-recovery",
                   "wake notification timed out; display is active, starting recovery");
    schedule_window_display_recovery(WindowDisplayTransitionKind::Wake);
  });
}

void DisplayRecovery::finish_window_display_recovery(std::uint64_t generation,
                                                     bool retries_exhausted) {
  {
    auto recovery = state_.display_recovery.lock();
    if (!recovery) {
      return;
    }
    app::WindowDisplayRecoveryState& current = **recovery;
    // A newer transition or a wake still to come keeps the recovery alive.
    if (current.generation != generation || current.wake_pending) {
      return;
    }
    current.active = false;
    current.frozen_pet_position.reset();
  }
  // The deferred work may write the settings file, so it runs on the blocking pool, and the
  // rest follows it. What it reaches lives as long as the application.
  const app::App& app = app_;
  app::AppState& state = state_;
  PetWindowHooks& pet_hooks = pet_hooks_;
  app_.blocking_pool().post([&app, &state, &pet_hooks, retries_exhausted, generation,
                             alive = std::weak_ptr(lifeline_), this] {
    run_deferred_pet_work(app, state, pet_hooks, retries_exhausted);
    if (auto reasserted = reassert_pet_window_if_expected(app, state); !reasserted) {
      core::log_error("pet-window", "failed to reassert visibility after display recovery",
                      reasserted.error());
    }
    auto tail = [alive, this, generation] {
      if (alive.lock()) {
        finish_on_main_thread(generation);
      }
    };
    core::MainThread& main = app.window_system().main_thread();
    if (main.is_current()) {
      tail();
    } else {
      main.post(tail);
    }
  });
}

void DisplayRecovery::finish_on_main_thread(std::uint64_t generation) {
  platform::WindowSystem& windows = app_.window_system();
  if (windows.has_window("ask")) {
    windows.main_thread().post(
        [&hooks = hooks_] { hooks.reassert_ask_window_after_display_recovery(); });
  }
  hooks_.schedule_pending_main_window_geometry_restore();
  // A transition since the end of this recovery started a newer one: the pages hear of its
  // end instead.
  bool newest = false;
  if (auto recovery = state_.display_recovery.lock()) {
    newest = (*recovery)->generation == generation && !(*recovery)->active;
  }
  if (!newest) {
    return;
  }
  if (auto emitted = app_.events().emit_all(kRecoveryCompletedEvent, "null"); !emitted) {
    core::log_error("pet-window", "failed to emit display recovery completion", emitted.error());
  }
}

} // namespace zorlan::windows
