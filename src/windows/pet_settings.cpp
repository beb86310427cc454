#include "windows/pet_settings.h"

#include "app/settings_store.h"

#include <functional>

namespace zorlan::windows {
namespace {

// The pet window takes the settings' visibility and size here once that window is built.
void apply_to_pet_window(const app::App&, const app::Settings&) {}

core::Result<app::Settings> change_pet(const app::App& app, app::AppState& state,
                                       const std::function<void(app::Settings&)>& change) {
  if (auto changed = app::update_settings(app, state, change); !changed) {
    return core::err(changed.error());
  }
  auto settings = app::current_settings(state);
  if (settings) {
    apply_to_pet_window(app, *settings);
  }
  return settings;
}

} // namespace

core::Result<app::Settings> toggle_pet_inner(const app::App& app, app::AppState& state) {
  return change_pet(app, state, [](app::Settings& s) { s.pet_enabled = !s.pet_enabled; });
}

core::Result<app::Settings> set_pet_scale_inner(const app::App& app, app::AppState& state,
                                                double scale) {
  // Validation keeps the stored value within range; a non-finite value becomes 1.0 there.
  return change_pet(app, state, [scale](app::Settings& s) { s.pet_scale = scale; });
}

} // namespace zorlan::windows
