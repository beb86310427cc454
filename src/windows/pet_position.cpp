/*
 * Saves the pet's stage position in the settings and moves the pet window back after the displays
 * changed or a break ended. Saving has two steps: the new settings are stored under the state
 * locks, then the file write is finished once those locks are released. The movers gather the
 * scale and the open-menu flags into one mode, turn stage positions into window positions (or
 * back) with the layout for that mode, and check the result against the work areas. Positions are
 * physical pixels, while the stage side handed to the checks is in points.
 */
#include "windows/pet_position.h"

#include "app/app.h"
#include "app/settings_store.h"
#include "core/gui_thread.h"
#include "core/log.h"
#include "platform/window_system.h"
#include "windows/pet_placement.h"
#include "windows/pet_window_layout.h"
#include "windows/state_locks.h"
#include "windows/work_areas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorlan::windows {
namespace {

using platform::PhysicalPosition;

struct PetMode {
  bool skill_menu_open = false;
  bool skill_tutorial_open = false;
  double scale = 1;
};

// `answer` comes back unchanged when the move succeeds, so callers can end with this call and
// still say whether the frozen place was used.
core::Result<bool> move_stage_to(platform::WindowSystem& windows, const WorkAreas& areas,
                                 PhysicalPosition stage, const PetMode& mode, bool answer) {
  const PhysicalPosition window = pet_window_position_for_stage_in_work_areas(
      areas, stage.x, stage.y, mode.skill_menu_open, mode.skill_tutorial_open, mode.scale);
  if (auto moved = windows.set_physical_position(kPetWindowLabel, window); !moved) {
    return core::err(moved.error());
  }
  return answer;
}

// Where the stage is now, from the window's position and the layout at the settings' scale.
std::optional<PhysicalPosition> current_stage_position(platform::WindowSystem& windows,
                                                       const PetMode& mode) {
  return current_pet_stage_position(
      windows, pet_window_layout(mode.scale, mode.skill_menu_open, mode.skill_tutorial_open));
}

} // namespace

core::Result<StoredPetPosition> store_pet_position(const app::App& app, app::AppState& state,
                                                   std::int32_t x, std::int32_t y) {
  // The three locks live until this function returns, so the recovery check, the comparison and
  // the store below see one consistent state.
  auto locks =
      StateLocks::take(state, StateLocks::kWriter | StateLocks::kRecovery | StateLocks::kSettings);
  if (!locks) {
    return core::err(locks.error());
  }
  StoredPetPosition stored;
  if (locks->recovery().active) {
    stored.outcome = PetPositionPersistOutcome::DeferredByRecovery;
    return stored;
  }
  const app::PetWindowPosition position{x, y};
  // With no position saved yet the stored optional is empty and never equals a point, so a first
  // save goes on to the store even at (0, 0).
  if (locks->settings().pet_position == position) {
    return stored;
  }
  // The whole settings are copied and one field is replaced, so the other settings go into the
  // stored change as they were.
  app::Settings next = locks->settings();
  next.pet_position = position;
  stored.change = app::SettingsChange::store(app, locks->settings(), std::move(next));
  stored.outcome = PetPositionPersistOutcome::Persisted;
  return stored;
}

core::Status finish_pet_position_write(app::AppState& state, const StoredPetPosition& stored) {
  return stored.change.finish(state);
}

core::Result<PetPositionPersistOutcome>
persist_pet_position(const app::App& app, app::AppState& state, std::int32_t x, std::int32_t y) {
  auto stored = store_pet_position(app, state, x, y);
  if (!stored) {
    return core::err(stored.error());
  }
  // The locks of store_pet_position are gone by now, so waiting for the write does not block
  // others that need the settings or the recovery state.
  if (auto written = finish_pet_position_write(state, *stored); !written) {
    return core::err(written.error());
  }
  return stored->outcome;
}

core::Result<PetPositionPersistOutcome>
persist_pet_position_from_any_thread(const app::App& app, app::AppState& state, std::int32_t x,
                                     std::int32_t y, std::string_view failure_line) {
  // Off the main thread the caller can wait, so it gets the write's own error as its answer.
  if (!core::on_gui_thread()) {
    return persist_pet_position(app, state, x, y);
  }
  auto stored = store_pet_position(app, state, x, y);
  if (!stored) {
    return core::err(stored.error());
  }
  // The outcome below can be Persisted while the file is still being written, so here it means
  // that the position was stored in memory.
  stored->change.finish_behind(state, "pet-position", failure_line);
  return stored->outcome;
}

core::Result<bool> restore_frozen_pet_position(const app::App& app, app::AppState& state,
                                               std::int32_t frozen_x, std::int32_t frozen_y) {
  PetMode mode;
  {
    // The settings lock is held just long enough to copy the scale, and is released before the
    // window system is called.
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    mode.scale = (*settings)->pet_scale;
  }
  const double side = pet_stage_side(mode.scale);
  platform::WindowSystem& windows = app.window_system();
  auto areas = available_work_areas(windows);
  if (!areas) {
    return core::err(areas.error());
  }
  if (!windows.has_window(kPetWindowLabel)) {
    return core::err("pet window not found");
  }
  // The tutorial layout is taken at the settings' scale here, not at the tutorial's own.
  mode.skill_menu_open = state.skill_menu_open.load();
  mode.skill_tutorial_open = state.skill_tutorial_open.load();

  if (best_work_area_index_for_window(*areas, frozen_x, frozen_y, side, side)) {
    // The frozen place still lies on a monitor: put the stage exactly there.
    return move_stage_to(windows, *areas, {frozen_x, frozen_y}, mode, true);
  }
  // The frozen place is off the desktop. The pet's present place is tried next, pulled inside a
  // work area if needed, and the default corner is the last resort, also when the present place
  // cannot be read.
  if (const auto current = current_stage_position(windows, mode)) {
    if (const auto restored = restored_pet_physical_position_in_work_areas(
            *areas, current->x, current->y, side, side)) {
      // The stage already lies inside its work area, so the window is not touched.
      if (*restored == *current) {
        return false;
      }
      return move_stage_to(windows, *areas, *restored, mode, false);
    }
  }
  auto fallback = default_pet_physical_position(app, side, side);
  if (!fallback) {
    return core::err(fallback.error());
  }
  // Without a monitor to take a default place from, the pet stays where it is and that is not an
  // error.
  if (!*fallback) {
    return false;
  }
  return move_stage_to(windows, *areas, **fallback, mode, false);
}

core::Result<bool> return_pet_window_to(const app::App& app, app::AppState& state, double x,
                                        double y) {
  // Checked first because a NaN passes through the clamp below, and converting it to an integer is
  // undefined.
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return core::err("the pet's place must be a finite point");
  }
  PetMode mode;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    mode.scale = (*settings)->pet_scale;
  }
  {
    auto operation = state.pet_window_operation.lock();
    if (!operation) {
      return core::err(core::kPoisonedLock);
    }
    // The user's drag and the window's own updates place the pet themselves.
    if ((*operation)->phase != app::PetWindowOperationPhase::Idle) {
      return false;
    }
  }
  {
    auto recovery = state.display_recovery.lock();
    if (!recovery) {
      return core::err(core::kPoisonedLock);
    }
    if ((*recovery)->active) {
      return false;
    }
  }
  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kPetWindowLabel)) {
    return core::err("pet window not found");
  }
  mode.skill_menu_open = state.skill_menu_open.load();
  mode.skill_tutorial_open = state.skill_tutorial_open.load();
  const double factor = effective_window_scale_factor(windows, kPetWindowLabel);
  // Rounds before the clamp and clamps before the cast, as converting an out-of-range double to
  // int32 is undefined. At factor 1.5, 100.3 points become 150.45 and then 150 pixels.
  const auto physical = [factor](double points) {
    return static_cast<std::int32_t>(std::clamp(
        std::round(points * factor), static_cast<double>(std::numeric_limits<std::int32_t>::min()),
        static_cast<double>(std::numeric_limits<std::int32_t>::max())));
  };
  const PhysicalPosition target{physical(x), physical(y)};
  // An unreadable position does not count as being there already, so the move is still tried.
  if (auto current = windows.outer_position(kPetWindowLabel); current && *current == target) {
    return false;
  }
  auto areas = available_work_areas(windows);
  if (!areas) {
    return core::err(areas.error());
  }
  const PetWindowLayout layout =
      pet_window_layout(mode.scale, mode.skill_menu_open, mode.skill_tutorial_open);
  // The reverse of the usual direction: the window's corner is given and the stage's corner is
  // worked out from it, because the work-area check and the saved position both use the stage.
  const PhysicalPosition stage =
      stage_point_of_window(target, layout.stage_x, layout.stage_y, factor);
  const double side = pet_stage_side(mode.scale);
  // The displays changed under the break: where the desktop put the pet stands.
  if (!best_work_area_index_for_window(*areas, stage.x, stage.y, side, side)) {
    return false;
  }
  if (auto moved = windows.set_physical_position(kPetWindowLabel, target); !moved) {
    return core::err(moved.error());
  }
  // The window has already moved, so a failed save is logged and the answer stays true. The
  // stage's corner is saved here, not the window's.
  if (auto persisted = persist_pet_position_from_any_thread(app, state, stage.x, stage.y,
                                                            "failed to persist the pet's return");
      !persisted) {
    core::log_error("pet-position", "failed to persist the pet's return", persisted.error());
  }
  return true;
}

} // namespace zorlan::windows
