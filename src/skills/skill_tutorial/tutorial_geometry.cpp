/*
 * Opens and closes the pet window's tutorial layout and keeps the record of the presentation that
 * owns it. An update enters the updating phase, checks the owner, swaps the flag and resizes,
 * writes the record, then ends the mutation and runs the updates deferred meanwhile. The flag, the
 * kept scale, the geometry record and the pending close all live in AppState. The hand-off and the
 * acknowledgement only touch a record whose correlation id matches theirs.
 */
#include "skills/skill_tutorial/tutorial_geometry.h"

#include "app/app.h"
#include "app/app_state.h"
#include "skills/pet_window/skill_menu.h"
#include "windows/pet_geometry_release.h"
#include "windows/pet_resize.h"
#include "windows/pet_window_layout.h"
#include "windows/pet_window_operation.h"
#include "windows/pet_window_steps.h"

namespace zorlan::skills {
namespace {

constexpr const char* kPet = "pet";

// Ends the mutation and runs what it deferred.
core::Status finish_mutation(const app::App& app, app::AppState& state,
                             windows::PetWindowHooks& hooks) {
  // Two levels of answer: an error when the mutation could not be ended, and an empty optional
  // when nothing was deferred in the meantime.
  auto pending = windows::finish_pet_window_mutation(state);
  if (!pending) {
    return core::err(pending.error());
  }
  if (*pending) {
    windows::AppPetWindowSteps steps(app, state, hooks);
    return windows::run_pet_window_updates(app, state, steps, **pending, true);
  }
  return {};
}

// Records what the flag operation changed. An open replaces the record; a close removes it
// only while it still belongs to `correlation_id` (any record without one).
core::Status record_change(app::AppState& state, bool open,
                           const std::optional<std::string>& correlation_id) {
  {
    // An open dereferences `correlation_id` without a test, relying on
    // update_pet_skill_tutorial_open having refused an open without one. The new record starts
    // with no hand-off and unacknowledged.
    auto geometry = state.active_skill_tutorial_geometry.lock();
    if (!geometry) {
      return core::err(core::kPoisonedLock);
    }
    if (open) {
      **geometry = app::ActivePetSkillTutorialGeometry{*correlation_id, std::nullopt, false};
    } else if (!correlation_id || (**geometry && (**geometry)->correlation_id == *correlation_id)) {
      **geometry = std::nullopt;
    }
  }
  // The geometry lock is already released here, so the two locks are not held together. An open
  // drops any pending close, which would otherwise outlive the presentation it was meant for; a
  // close with an id drops only its own.
  if (auto pending = state.pending_skill_tutorial_geometry_close.lock()) {
    if (open || !correlation_id ||
        (**pending && (**pending)->correlation_id == *correlation_id)) {
      **pending = std::nullopt;
    }
  }
  return {};
}

} // namespace

core::Result<std::optional<std::uint64_t>>
set_pet_skill_tutorial_open_inner(const app::App& app, app::AppState& state, bool open,
                                  bool reveal_from_away) {
  // The exchange sets the flag and reads the old value in one atomic step. A second open in a row
  // therefore stops here, with no resize and no cover generation.
  const bool previous = state.skill_tutorial_open.exchange(open);
  if (previous == open) {
    return std::optional<std::uint64_t>();
  }
  // Any failure before the resize puts the flag back, or the layout code would shape a compact
  // window as a tutorial one.
  auto refuse = [&](std::string error) -> core::Result<std::optional<std::uint64_t>> {
    state.skill_tutorial_open.store(previous);
    return core::err(std::move(error));
  };
  double pet_scale = 1;
  if (auto settings = state.settings.lock()) {
    pet_scale = (*settings)->pet_scale;
  } else {
    return refuse(core::kPoisonedLock);
  }
  if (!app.window_system().has_window(kPet)) {
    return refuse(kPetWindowNotFound);
  }
  const bool menu = state.skill_menu_open.load();
  std::optional<double> override_scale;
  if (auto kept = state.skill_tutorial_pet_scale.lock()) {
    override_scale = **kept;
  } else {
    return refuse(core::kPoisonedLock);
  }
  // The window's present shape is computed with the scale kept when the tutorial opened, the new
  // shape with the current setting. Opened at 1.0 with the setting since moved to 1.5, a close
  // goes from the 1.0 tutorial layout to the 1.5 normal one.
  const windows::PetWindowLayout before =
      windows::pet_window_layout_for_scales(pet_scale, override_scale, menu, previous);
  const windows::PetWindowLayout after =
      windows::pet_window_layout_for_scales(pet_scale, std::nullopt, menu, open);
  auto resized = windows::resize_pet_window_for_layout(app, kPet, before, after, std::nullopt,
                                                       open, /*guarded=*/true, reveal_from_away);
  if (!resized) {
    return refuse(resized.error());
  }
  // Written only after the resize succeeded, so a refused open or close leaves the earlier
  // override in place. An open keeps the scale it was laid out with; a close clears it.
  auto kept = state.skill_tutorial_pet_scale.lock();
  if (!kept) {
    return core::err(core::kPoisonedLock);
  }
  **kept = open ? std::optional(pet_scale) : std::nullopt;
  return resized->lease_generation;
}

core::Result<bool> update_pet_skill_tutorial_open(const app::App& app, app::AppState& state,
                                                  windows::PetWindowHooks& hooks, bool open,
                                                  const std::optional<std::string>& correlation_id,
                                                  bool reveal_from_away) {
  if (open && !correlation_id) {
    return core::err(kGeometryNeedsCorrelationId);
  }
  // From here each failure up to finish_mutation must abort the mutation before returning, or the
  // updating phase would stay taken.
  if (auto entered = windows::enter_pet_window_phase(state, app::PetWindowOperationPhase::Updating);
      !entered) {
    return core::err(entered.error());
  }
  {
    auto geometry = state.active_skill_tutorial_geometry.lock();
    if (!geometry) {
      windows::abort_pet_window_mutation(state);
      return core::err(core::kPoisonedLock);
    }
    // A close without an id skips this test and closes whatever is open. With an id, a late close
    // for "a" while "b" owns the geometry answers false and resizes nothing.
    if (!open && correlation_id &&
        (!**geometry || (**geometry)->correlation_id != *correlation_id)) {
      // Lets the geometry lock go first, so the abort does not run while it is held.
      geometry.reset();
      windows::abort_pet_window_mutation(state);
      return false;
    }
  }
  // Unlocked across the resize: it waits for the main thread, where the hand-off finish and
  // the acknowledgement take this lock. The updating phase keeps other opens and closes out.
  auto cover = set_pet_skill_tutorial_open_inner(app, state, open, reveal_from_away);
  if (!cover) {
    windows::abort_pet_window_mutation(state);
    return core::err(cover.error());
  }
  auto recorded = record_change(state, open, correlation_id);
  // Requested before `recorded` is examined, so the resize cover is released even when writing the
  // record failed.
  windows::request_pet_geometry_snapshot_release(app, *cover);
  if (!recorded) {
    windows::abort_pet_window_mutation(state);
    return core::err(recorded.error());
  }
  if (auto finished = finish_mutation(app, state, hooks); !finished) {
    return core::err(finished.error());
  }
  return true;
}

core::Status store_skill_tutorial_handoff(app::AppState& state, std::string_view correlation_id,
                                          app::SkillTutorialHandoff handoff) {
  auto geometry = state.active_skill_tutorial_geometry.lock();
  if (!geometry) {
    return core::err(core::kPoisonedLock);
  }
  // A hand-off that arrives after its geometry was closed or replaced is dropped, and the caller
  // still gets success.
  if (**geometry && (**geometry)->correlation_id == correlation_id) {
    (**geometry)->handoff = std::move(handoff);
  }
  return {};
}

core::Result<bool> acknowledge_skill_tutorial_geometry(app::AppState& state,
                                                       std::string_view correlation_id) {
  auto geometry = state.active_skill_tutorial_geometry.lock();
  if (!geometry) {
    return core::err(core::kPoisonedLock);
  }
  // The empty record is tested first because the id comparison dereferences it. Acknowledging the
  // same presentation twice answers true both times.
  if (!**geometry || (**geometry)->correlation_id != correlation_id) {
    return false;
  }
  (**geometry)->acknowledged = true;
  return true;
}

} // namespace zorlan::skills
