#include "windows/pet_window_steps.h"

#include "windows/pet_resize.h"
#include "windows/pet_visibility.h"

namespace zorlan::windows {

core::Result<std::optional<platform::PhysicalPosition>>
AppPetWindowSteps::apply_pet_window_size_inner() {
  return windows::apply_pet_window_size_inner(app_, state_, hooks_);
}

core::Status AppPetWindowSteps::sync_pet_window_visibility_inner() {
  auto decided = windows::sync_pet_window_visibility_inner(app_, state_, hooks_,
                                                           /*skip_prepare=*/false,
                                                           /*wellness_handoff=*/false);
  return decided ? core::Status() : core::Status(core::err(decided.error()));
}

} // namespace zorlan::windows
