/*
 * Advances pet_hide_sequence before the hide call, so the count has already moved when the window
 * goes.
 */
#include "wellness/pet_retirement.h"

#include "app/app.h"
#include "app/app_state.h"
#include "windows/pet_placement.h"

namespace zorlan::wellness {

core::Status hide_pet_window(const app::App& app, app::AppState& state) {
  state.pet_hide_sequence.fetch_add(1);
  return app.window_system().hide(windows::kPetWindowLabel);
}

} // namespace zorlan::wellness
