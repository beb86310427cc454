#include "app/settings_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/locale_config.h"
#include "app/settings_store.h"
#include "app/settings_validation.h"

namespace zorlan::app {

core::Result<Settings> get_settings(AppState& state) {
  // A poisoned lock is refused like every other command's instead of ending the process.
  return current_settings(state);
}

core::Result<Settings> save_settings(const App& app, AppState& state, Settings given) {
  auto writer = state.state_writer.lock();
  if (!writer) {
    return core::err(core::kPoisonedLock);
  }
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    const Settings& stored = **settings;
    given.launch_at_startup_migration_version = stored.launch_at_startup_migration_version;
    given.locale_initialized = stored.locale_initialized;
    given.superpowers_discovery_eligible = stored.superpowers_discovery_eligible;
    given.ask_conversation_present = stored.ask_conversation_present;
    given.ask_panel_size = stored.ask_panel_size;
  }
  Settings validated = validate_settings(std::move(given));

  // The file first: memory never holds a record the file failed to take.
  if (auto persisted = persist_settings(app, validated); !persisted) {
    return core::err(persisted.error());
  }
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    **settings = validated;
  }
  app.tray().update_tray_labels();
  app.window_titles().update_native_window_titles();
  emit_settings(app, state);
  return validated;
}

core::Result<PetMutationResult> set_locale(const App& app, AppState& state,
                                           std::string_view locale) {
  const std::string code = locale_config::display_locale(locale);
  if (auto changed = update_settings(app, state,
                                     [&](Settings& s) {
                                       s.locale = code;
                                       s.locale_initialized = true;
                                     });
      !changed) {
    return core::err(changed.error());
  }
  app.window_titles().update_native_window_titles();
  return current_pet_mutation_result(state);
}

core::Result<PetMutationResult> complete_onboarding(const App& app, AppState& state) {
  if (auto changed =
          update_settings(app, state, [](Settings& s) { s.onboarding_eligible = false; });
      !changed) {
    return core::err(changed.error());
  }
  return current_pet_mutation_result(state);
}

} // namespace zorlan::app
