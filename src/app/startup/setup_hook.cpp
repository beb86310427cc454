/*
 * Builds the application at start-up and answers later launches of it. run_setup_hook loads the
 * settings, hands them to the shared state, then calls the StartupSteps in a fixed order,
 * returning early when a required window fails. handle_second_launch uses the same steps to bring
 * up the main window.
 */
#include "app/startup/setup_hook.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "app/startup/launch_arguments.h"
#include "app/startup/startup_sweep.h"
#include "core/log.h"

#include <memory>

namespace zorlan::app {

core::Status run_setup_hook(App& app, StartupSteps& steps, bool launched_at_login) {
  LoadedSettings loaded = load_settings(app);
  // The state must be managed before the sweep, which takes its folder locks from app.state().
  // Only the settings member is moved from, so the two flags in `loaded` are still good below.
  app.manage(std::make_unique<AppState>(std::move(loaded.settings)));
  // Before any window can ask for a download: the folder locks wait for the sweep.
  start_startup_sweep(app, steps.installation_leftover_sweep());
  steps.initialize_reminders();
  steps.initialize_app_heartbeat();
  steps.initialize_launch_at_startup(loaded.fresh_install,
                                     loaded.launch_at_startup_migration_pending);
  steps.setup_main_window();
  // A launch at login sets the main window up but leaves it unpresented.
  if (!launched_at_login) {
    if (auto presented = steps.present_main_window(); !presented) {
      core::log_error("startup", "failed to show main window", presented.error());
    }
  }
  if (auto created = steps.create_screensaver_window(); !created) {
    // Returning here skips all later steps, the tray included, and undoes none of the earlier
    // ones.
    return created;
  }
  if (auto created = steps.create_pet_window(); !created) {
    return created;
  }
  steps.register_assistant_tutorial_runtime();
  steps.register_report_window_state();
  if (auto created = steps.create_ask_window(); !created) {
    return created;
  }
  steps.setup_ask_window();
  steps.register_window_events();
  steps.register_network_events();
  return steps.setup_tray();
}

void handle_second_launch(StartupSteps& steps, std::span<const std::string> arguments) {
  // An autostart launch that finds the program already running must not bring its window forward.
  if (has_autostart_arg(arguments)) {
    return;
  }
  if (auto presented = steps.present_main_window(); !presented) {
    core::log_error("single-instance", "failed to focus main window", presented.error());
  }
}

} // namespace zorlan::app
