/*
 * Runs a pet window update with the application's own window functions. update_pet_window files
 * the request and, if the answer is RunNow, builds the steps object and runs the batch;
 * AppPetWindowSteps forwards to the free functions with the references it holds.
 */
#include "windows/pet_window_steps.h"

#include "windows/pet_resize.h"
#include "windows/pet_visibility.h"

namespace zorlan::windows {

core::Result<std::optional<platform::PhysicalPosition>>
AppPetWindowSteps::apply_pet_window_size_inner() {
  // Needs the windows:: qualifier, since the member of the same name hides the free function.
  return windows::apply_pet_window_size_inner(app_, state_, hooks_);
}

core::Status AppPetWindowSteps::sync_pet_window_visibility_inner() {
  auto decided = windows::sync_pet_window_visibility_inner(app_, state_, hooks_,
                                                           /*skip_prepare=*/false,
                                                           /*wellness_handoff=*/false);
  return decided ? core::Status() : core::Status(core::err(decided.error()));
}

core::Status update_pet_window(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                               bool visibility) {
  auto decision = request_pet_window_update(state, visibility);
  if (!decision) {
    return core::err(decision.error());
  }
  if (auto* run = std::get_if<RunNow>(&*decision)) {
    AppPetWindowSteps steps(app, state, hooks);
    return run_pet_window_updates(app, state, steps, run->updates,
                                  /*allow_position_persistence=*/true);
  }
  // Success here means that the request was deferred, not that the window has changed.
  return {};
}

} // namespace zorlan::windows
