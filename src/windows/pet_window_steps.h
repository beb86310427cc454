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

} // namespace zorlan::windows
