/*
 * Keeps the move-in target in the shared app state and carries each change through to the pet
 * window. A change is made under the target's lock, which is released before after_change clears
 * renderer readiness if needed, decides visibility and emits the event. The main window's page
 * sets and clears the target, and a listener clears it when that page starts loading again. The
 * active pet's id is looked up while the target's lock is not held.
 */
#include "windows/pet_move_in.h"

#include "app/active_pet_selection.h"
#include "app/app.h"
#include "app/app_state.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/text.h"
#include "windows/pet_placement.h"
#include "windows/pet_visibility.h"

namespace zorlan::windows {
namespace {

using app::PetMoveInPresentationTarget;

// The lock lasts only for this function, so it is free again before the visibility decision runs.
core::Status clear_renderer_readiness(app::AppState& state) {
  auto readiness = state.pet_renderer_readiness.lock();
  if (!readiness) {
    return core::err(core::kPoisonedLock);
  }
  (*readiness)->clear();
  return {};
}

// What follows a change of the target: a fresh frame is needed when the change concerns the
// active pet, then a decision, then the pet's page hears of it.
core::Status after_change(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                          bool concerns_active_pet,
                          const std::optional<PetMoveInPresentationTarget>& now) {
  if (concerns_active_pet) {
    // Cleared before the decision, so that an earlier frame no longer counts as ready. A failure
    // at any step returns at once, and the page is then not told of the change.
    if (auto cleared = clear_renderer_readiness(state); !cleared) {
      return cleared;
    }
  }
  if (auto decided = sync_pet_window_visibility(app, state, hooks); !decided) {
    return core::err(decided.error());
  }
  return app.events().emit_to(kPetWindowLabel, kMoveInEvent, move_in_target_json(now));
}

} // namespace

std::string move_in_target_json(const std::optional<PetMoveInPresentationTarget>& target) {
  if (!target) {
    return "null";
  }
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("petId");
  w.string(target->pet_id);
  w.key("requestId");
  w.unsigned_integer(target->request_id);
  w.end_object();
  return out;
}

core::Result<std::optional<PetMoveInPresentationTarget>>
get_pet_move_in_target(std::string_view window, app::AppState& state) {
  if (window != kMainWindowLabel && window != kPetWindowLabel) {
    return core::err("move-in presentation state can only be read by the main or pet window");
  }
  auto target = state.pet_move_in_target.lock();
  if (!target) {
    return core::err(core::kPoisonedLock);
  }
  // Hands out a copy, so the caller keeps no hold on the locked state.
  return **target;
}

core::Result<bool> set_pet_move_in_target(const app::App& app, app::AppState& state,
                                          PetWindowHooks& hooks, std::string_view window,
                                          const std::optional<std::string>& pet_id,
                                          std::uint64_t request_id) {
  if (window != kMainWindowLabel) {
    return core::err("move-in presentation state can only be set by the main window");
  }
  if (request_id == 0) {
    return core::err("move-in presentation requestId must be positive");
  }
  const std::optional<std::string> wanted = core::normalize_optional_string(pet_id);
  // Resolved before the target is touched, so a failure here leaves the stored target as it was.
  auto active = app::effective_active_pet_id(state);
  if (!active) {
    return core::err(active.error());
  }
  bool concerns_active_pet = false;
  bool changed = false;
  std::optional<PetMoveInPresentationTarget> now;
  {
    auto target = state.pet_move_in_target.lock();
    if (!target) {
      return core::err(core::kPoisonedLock);
    }
    auto& stored = **target;
    // Must be worked out before the stored target is overwritten: replacing a target that names
    // the active pet concerns that pet as much as setting one that does. With active pet A, both A
    // to B and B to A count, B to C does not.
    concerns_active_pet = (stored && stored->pet_id == *active) || (wanted && *wanted == *active);
    if (wanted) {
      // An equal or older request loses.
      if (!stored || stored->request_id < request_id) {
        stored = PetMoveInPresentationTarget{*wanted, request_id};
        changed = true;
      }
    } else if (stored && stored->request_id == request_id) {
      stored.reset();
      changed = true;
    }
    // Copied under the lock, so the event describes the outcome of this call even if another call
    // changes the target afterwards.
    now = stored;
  }
  if (!changed) {
    return false;
  }
  // The target stays changed when what follows fails.
  if (auto followed = after_change(app, state, hooks, concerns_active_pet, now); !followed) {
    return core::err(followed.error());
  }
  return true;
}

core::Result<bool> pet_move_in_suppresses_active_pet(app::AppState& state) {
  auto active = app::effective_active_pet_id(state);
  if (!active) {
    return core::err(active.error());
  }
  auto target = state.pet_move_in_target.lock();
  if (!target) {
    return core::err(core::kPoisonedLock);
  }
  // Without a target the first test fails and nothing is suppressed.
  return (*target)->has_value() && (**target)->pet_id == *active;
}

void clear_pet_move_in_target_on_main_reload(const app::App& app, app::AppState& state,
                                             PetWindowHooks& hooks) {
  // The listener keeps references, so the app, the state and the hooks must live as long as it can
  // be called.
  app.window_system().listen([&app, &state, &hooks](const platform::WindowEvent& event) {
    if (event.label != kMainWindowLabel ||
        !std::holds_alternative<platform::WindowPageLoadStarted>(event.what)) {
      return;
    }
    std::optional<PetMoveInPresentationTarget> was;
    {
      auto target = state.pet_move_in_target.lock();
      if (!target || !(*target)->has_value()) {
        return;
      }
      // The old target is kept because its pet id is still needed after the reset, once the lock
      // is released.
      was = **target;
      (*target)->reset();
    }
    auto active = app::effective_active_pet_id(state);
    // When the active pet cannot be determined, the change is taken to concern it, so a fresh
    // frame is asked for rather than an old one trusted.
    const bool concerns_active_pet = !active || was->pet_id == *active;
    if (auto followed = after_change(app, state, hooks, concerns_active_pet, std::nullopt);
        !followed) {
      core::log_error("pet-window", "failed to end the move-in presentation of a reloaded page",
                      followed.error());
    }
  });
}

} // namespace zorlan::windows
