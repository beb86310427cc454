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

} // namespace zorlan::test
