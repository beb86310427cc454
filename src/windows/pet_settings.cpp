#include "windows/pet_settings.h"

#include "app/settings_store.h"
#include "windows/pet_window_operation.h"
#include "windows/pet_window_steps.h"

namespace zorlan::windows {

core::Result<app::Settings> set_pet_scale_inner(const app::App& app, app::AppState& state,
                                                PetWindowHooks& hooks, double scale) {
  // Validation keeps the stored value within range; a non-finite value becomes 1.0 there.
  // The scale is stored and broadcast even when it equals the stored one.
  if (auto changed =
          app::update_settings(app, state, [scale](app::Settings& s) { s.pet_scale = scale; });
      !changed) {
    return core::err(changed.error());
  }
  if (auto updated = update_pet_window(app, state, hooks, /*visibility=*/false); !updated) {
    return core::err(updated.error());
  }
  return app::current_settings(state);
}

core::Result<app::PetMutationResult> set_pet_scale(const app::App& app, app::AppState& state,
                                                   PetWindowHooks& hooks, double scale) {
  if (auto stored = set_pet_scale_inner(app, state, hooks, scale); !stored) {
    return core::err(stored.error());
  }
  return app::current_pet_mutation_result(state);
}

} // namespace zorlan::windows
