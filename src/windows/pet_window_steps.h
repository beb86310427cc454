#pragma once

// The window steps of a pet window update run, as the application takes them.

#include "windows/pet_window_operation.h"

namespace zorlan::windows {

class PetWindowHooks;

class AppPetWindowSteps final : public PetWindowSteps {
public:
  AppPetWindowSteps(const app::App& app, app::AppState& state, PetWindowHooks& hooks)
      : app_(app), state_(state), hooks_(hooks) {}

  core::Result<std::optional<platform::PhysicalPosition>> apply_pet_window_size_inner() override;
  core::Status sync_pet_window_visibility_inner() override;

private:
  const app::App& app_;
  app::AppState& state_;
  PetWindowHooks& hooks_;
};

// Asks for a visibility decision (true) or a resize that stores the new position (false) and,
// unless someone else holds the pet window now, runs it with the steps above; otherwise the
// holder runs it when it lets the window go.
core::Status update_pet_window(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                               bool visibility);

} // namespace zorlan::windows
