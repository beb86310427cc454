#include "windows/pet_window_steps.h"

#include "windows/pet_resize.h"
#include "windows/pet_window_hooks.h"

namespace zorlan::windows {

core::Result<std::optional<platform::PhysicalPosition>>
AppPetWindowSteps::apply_pet_window_size_inner() {
  return windows::apply_pet_window_size_inner(app_, state_, hooks_);
}

core::Status AppPetWindowSteps::sync_pet_window_visibility_inner() {
  return hooks_.sync_pet_window_visibility_inner(/*skip_prepare=*/false,
                                                 /*wellness_handoff=*/false);
}

} // namespace zorlan::windows
