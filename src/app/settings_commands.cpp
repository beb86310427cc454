/*
 * Reads and changes the settings on behalf of the interface. The small commands go through
 * update_settings, which stores, refreshes the tray and broadcasts; saving a whole record does
 * these steps itself, because it must merge the given record with the current one. A failed store
 * returns before any window is told.
 */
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
  // Taken before the writer lock inside SettingsChange::make, the same order store_settings_change
  // uses. It is held until the return, so no other awaited change can build on this record while
  // its write may still be undone.
  auto serial = state.settings_commit.lock();
  if (!serial) {
    return core::err(core::kPoisonedLock);
  }
  auto stored = SettingsChange::make(
      app, state, [&](const Settings& current) -> core::Result<std::optional<Settings>> {
        // The given record may be older than the stored one, or lack these fields and carry their
        // defaults. They are taken from the current record under the writer lock, so saving cannot
        // reset them.
        given.launch_at_startup_migration_version = current.launch_at_startup_migration_version;
        given.locale_initialized = current.locale_initialized;
        given.superpowers_discovery_eligible = current.superpowers_discovery_eligible;
        given.ask_conversation_present = current.ask_conversation_present;
        given.ask_panel_size = current.ask_panel_size;
        return std::optional(validate_settings(std::move(given)));
      });
  if (!stored) {
    return core::err(stored.error());
  }
  // Memory only follows a written file.
  if (auto written = stored->finish(state); !written) {
    return core::err(written.error());
  }
  // Without the writer lock: retitling hops to the main thread, which must never wait for it.
  app.tray().update_tray_labels();
  app.window_titles().update_native_window_titles();
  emit_settings(app, state);
  return stored->record();
}

core::Result<PetMutationResult> set_locale(const App& app, AppState& state,
                                           std::string_view locale) {
  const std::string code = locale_config::display_locale(locale);
  if (auto changed = update_settings(app, state,
                                     [&](Settings& s) {
                                       s.locale = code;
                                       // Keeps load_settings from picking a locale again at the
                                       // next start.
                                       s.locale_initialized = true;
                                     });
      !changed) {
    return core::err(changed.error());
  }
  // The tray labels and the broadcast are already done by update_settings; only the titles are
  // left.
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
