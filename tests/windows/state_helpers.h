#pragma once

// Small helpers for tests of code that takes AppState locks.

#include "app/app_state.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace zorlan::test {

// Marks the lock poisoned the way a failing holder does.
template <class T> void poison(core::Guarded<T>& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

// True when none of the locks the window code takes is held by anyone. Asked from a thread of
// its own, since the caller may be the holder.
inline bool window_locks_free(app::AppState& state) {
  bool free = false;
  std::thread([&] {
    free = state.state_writer.try_lock().has_value() &&
           state.pet_window_operation.try_lock().has_value() &&
           state.display_recovery.try_lock().has_value() && state.settings.try_lock().has_value() &&
           state.skill_tutorial_pet_scale.try_lock().has_value() &&
           state.monitor_work_areas.try_lock().has_value();
  }).join();
  return free;
}

// True when no lock of the application state is held by anyone: what a call that waits for
// the main thread must be able to count on. Asked from a thread of its own.
inline bool state_locks_free(app::AppState& state) {
  bool free = false;
  std::thread([&] {
    free = window_locks_free(state) && state.wellness_system_state.try_lock().has_value() &&
           state.heartbeat_recorder.try_lock().has_value() &&
           state.reminders.try_lock().has_value() && state.screensaver.try_lock().has_value() &&
           state.pet_visibility_writer.try_lock().has_value() &&
           state.skill_away_request.try_lock().has_value() &&
           state.preempted_skill_away.try_lock().has_value() &&
           state.pet_move_in_target.try_lock().has_value() &&
           state.user_pet_cache.try_lock().has_value() &&
           state.main_window_restore_guard.try_lock().has_value() &&
           state.active_skill_tutorial_geometry.try_lock().has_value() &&
           state.pending_skill_tutorial_geometry_close.try_lock().has_value() &&
           state.skill_cursor_sequence.try_lock().has_value() &&
           state.skill_menu_saved_position.try_lock().has_value() &&
           state.pet_renderer_readiness.try_lock().has_value() &&
           state.pet_hint_input_regions.try_lock().has_value() &&
           state.pet_bootstrap_recovery.try_lock().has_value();
  }).join();
  return free;
}

} // namespace zorlan::test
