#include "windows/main_window_geometry.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/log.h"
#include "platform/window_system.h"
#include "windows/main_window_placement.h"
#include "windows/window_metadata.h"
#include "windows/work_areas.h"

#include <optional>

namespace zorlan::windows {
namespace {

using app::NormalMainWindowGeometry;

constexpr const char* kArea = "main-window";

// Its critical sections are plain field updates, so a poisoned guard is a programming error.
core::Guarded<app::MainWindowGeometryRestoreGuard>::Guard lock_restore_guard(app::AppState& state) {
  auto guard = state.main_window_restore_guard.lock();
  if (!guard) {
    core::fatal("main window geometry restore guard lock poisoned");
  }
  return std::move(*guard);
}

bool recovery_active_or_unknown(app::AppState& state) {
  auto recovery = state.display_recovery.lock();
  return !recovery || (*recovery)->active;
}

// Whether a save of (x, y) keeps what the user chose: false for the centred stand-in of a saved
// place on a monitor that is gone. A place the user moved to ends the stand-in.
bool user_chose_position(app::AppState& state, std::int32_t x, std::int32_t y) {
  auto guard = lock_restore_guard(state);
  if (guard->centred_in_place_of_saved == app::MainWindowPosition{x, y}) {
    return false;
  }
  guard->centred_in_place_of_saved.reset();
  return true;
}

void save_after_debounce(const app::App& app, app::AppState& state, std::uint64_t generation,
                         std::int32_t x, std::int32_t y) {
  app.window_system().post_after(kMainWindowSaveDebounce, [&app, &state, generation, x, y] {
    if (state.window_epoch.load() != generation ||
        main_window_geometry_restore_is_settling(state) || !user_chose_position(state, x, y)) {
      return;
    }
    // The settings file is written off the main thread; the generation is checked again there.
    app.blocking_pool().post([&app, &state, generation, x, y] {
      if (auto saved = update_window_metadata(app, state, {x, y, generation}); !saved) {
        core::log_error(kArea, "failed to persist position", saved.error());
      }
    });
  });
}

// The monitor to centre on: the window's own, else the primary one.
std::optional<platform::Monitor> centring_monitor(platform::WindowSystem& windows) {
  if (auto current = windows.current_monitor(kMainWindowLabel); current && *current) {
    return **current;
  }
  if (auto primary = windows.primary_monitor(); primary && *primary) {
    return **primary;
  }
  return std::nullopt;
}

} // namespace

void schedule_main_window_geometry(const app::App& app, app::AppState& state,
                                   MainWindowGeometryKind kind) {
  if (recovery_active_or_unknown(state)) {
    return;
  }
  if (kind == MainWindowGeometryKind::Save) {
    std::optional<std::uint64_t> restarted;
    {
      auto guard = lock_restore_guard(state);
      if (guard->settling) {
        // A change during the settle period starts the period again instead of saving.
        restarted = ++guard->restore_counter;
        guard->settle_generation = *restarted;
      }
    }
    if (restarted) {
      schedule_main_window_geometry_restore_settle(app, state, *restarted);
      return;
    }
  }
  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kMainWindowLabel) || state.main_window_restore_scheduled.load()) {
    return;
  }
  if (state.main_window_restore_in_progress.load()) {
    bool idle = false;
    if (!main_window_is_not_normal(windows) &&
        state.main_window_restore_scheduled.compare_exchange_strong(idle, true)) {
      auto restored = restore_main_window_geometry(app, state);
      state.main_window_restore_scheduled.store(false, std::memory_order_release);
      if (!restored) {
        core::log_error(kArea, "failed to restore pending geometry", restored.error());
      }
    }
    return;
  }
  if (kind != MainWindowGeometryKind::Save) {
    return;
  }
  auto geometry = read_normal_main_window_geometry(windows);
  if (!geometry) {
    core::log_error(kArea, "failed to capture geometry", geometry.error());
    return;
  }
  if (!*geometry) {
    return;
  }
  const std::uint64_t generation = ++state.window_epoch;
  save_after_debounce(app, state, generation, (*geometry)->x, (*geometry)->y);
}

core::Result<bool> restore_main_window_geometry(const app::App& app, app::AppState& state) {
  std::optional<app::MainWindowPosition> saved;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    saved = (*settings)->main_window_position;
  }
  platform::WindowSystem& windows = app.window_system();
  const bool not_normal = main_window_is_not_normal(windows);
  if (!saved) {
    state.main_window_restore_in_progress.store(false);
    return true;
  }
  if (not_normal) {
    state.main_window_restore_in_progress.store(true);
    return false;
  }
  auto current = read_normal_main_window_geometry(windows);
  if (!current) {
    return core::err(current.error());
  }
  if (!*current) {
    state.main_window_restore_in_progress.store(true);
    return false;
  }
  auto areas = available_work_areas(windows);
  if (!areas) {
    return core::err(areas.error());
  }

  std::optional<NormalMainWindowGeometry> target;
  if (auto index = best_work_area_index_for_window(*areas, saved->x, saved->y, (*current)->width,
                                                   (*current)->height)) {
    target = fit_main_window_geometry_in_work_area((*areas)[*index], **current, saved->x, saved->y);
  }
  const bool centred = !target;
  if (centred) {
    auto monitor = centring_monitor(windows);
    if (!monitor) {
      return false;
    }
    const app::MonitorWorkArea area = work_area_of(*monitor);
    target = center_main_window_geometry_in_work_area(area, (*current)->width, (*current)->height,
                                                      area.scale_factor);
  }

  const std::uint64_t settle = begin_main_window_geometry_restore(state, *target);
  auto moved = windows.set_physical_position(kMainWindowLabel, {target->x, target->y});
  // The settle period runs even after a failed move, so saves stay suppressed meanwhile.
  schedule_main_window_geometry_restore_settle(app, state, settle);
  if (!moved) {
    return core::err(moved.error());
  }
  state.main_window_restore_in_progress.store(false);
  lock_restore_guard(state)->centred_in_place_of_saved =
      centred ? std::optional(app::MainWindowPosition{target->x, target->y}) : std::nullopt;
  return !centred;
}

core::Result<bool> restore_main_window_after_display_change(const app::App& app,
                                                            app::AppState& state) {
  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kMainWindowLabel)) {
    return true;
  }
  const bool not_normal = main_window_is_not_normal(windows);
  auto restored = restore_main_window_geometry(app, state);
  if (!restored) {
    return core::err(restored.error());
  }
  // A window that cannot be restored now counts as done: the pending flag carries it on. So
  // does one centred because its monitor is gone: that monitor's return is a display change of
  // its own, whose recovery brings the window back to it.
  return *restored || not_normal || lock_restore_guard(state)->centred_in_place_of_saved;
}

std::uint64_t begin_main_window_geometry_restore(app::AppState& state,
                                                 const NormalMainWindowGeometry& target) {
  ++state.window_epoch;
  auto guard = lock_restore_guard(state);
  const std::uint64_t generation = ++guard->restore_counter;
  guard->settling = true;
  guard->settle_generation = generation;
  guard->expected = target;
  return generation;
}

bool main_window_geometry_restore_is_settling(app::AppState& state) {
  return lock_restore_guard(state)->settling;
}

void schedule_main_window_geometry_restore_settle(const app::App& app, app::AppState& state,
                                                  std::uint64_t settle_generation) {
  app.window_system().post_after(kMainWindowRestoreSettle, [&app, &state, settle_generation] {
    const auto owns_period = [&](app::MainWindowGeometryRestoreGuard& guard) {
      return guard.settling && guard.settle_generation == settle_generation;
    };
    if (!owns_period(*lock_restore_guard(state))) {
      return;
    }
    std::optional<NormalMainWindowGeometry> current;
    if (app.window_system().has_window(kMainWindowLabel)) {
      auto read = read_normal_main_window_geometry(app.window_system());
      if (read) {
        current = *read;
      } else {
        core::log_error(kArea, "failed to read geometry after restore", read.error());
      }
    }
    NormalMainWindowGeometry expected;
    {
      auto guard = lock_restore_guard(state);
      if (!owns_period(*guard)) {
        return;
      }
      guard->settling = false;
      expected = guard->expected;
      if (current && guard->centred_in_place_of_saved) {
        // The window manager's say on the centred place is still no choice of the user's.
        guard->centred_in_place_of_saved = app::MainWindowPosition{current->x, current->y};
        return;
      }
    }
    if (current && main_window_geometry_moved(*current, expected)) {
      // Store the place the window really took.
      schedule_main_window_geometry(app, state, MainWindowGeometryKind::Save);
    }
  });
}

} // namespace zorlan::windows
