#pragma once

// The start-up sequence run once the event loop is ready: settings, shared state, the
// subsystems, the windows and the tray, in a fixed order. Steps of other subsystems are
// reached through StartupSteps; the shell implements them.

#include "core/no_follow_folder.h"
#include "core/result.h"

#include <functional>
#include <span>
#include <string>

namespace zorlan::app {

class App;

class StartupSteps {
public:
  virtual ~StartupSteps() = default;
  virtual void initialize_reminders() = 0;
  virtual void initialize_app_heartbeat() = 0;
  virtual void initialize_launch_at_startup(bool fresh_install, bool migration_pending) = 0;
  virtual void setup_main_window() = 0;
  virtual core::Status present_main_window() = 0;
  virtual core::Status create_screensaver_window() = 0;
  virtual core::Status create_pet_window() = 0;
  virtual void register_assistant_tutorial_runtime() = 0;
  virtual void register_report_window_state() = 0;
  virtual core::Status create_ask_window() = 0;
  virtual void setup_ask_window() = 0;
  virtual void register_window_events() = 0;
  virtual void register_network_events() = 0;
  virtual core::Status setup_tray() = 0;
  // What the start-up sweep does beside the installation (a killed update's working folder);
  // it runs on the sweep's thread, so it must not reach windows. None by default.
  virtual std::function<core::RemovalTally()> installation_leftover_sweep() { return {}; }
};

// Runs the sequence; only the screensaver, pet and Ask windows and the tray abort it, with
// that step's error. A failed presentation of the main window is logged and start-up goes on.
core::Status run_setup_hook(App& app, StartupSteps& steps, bool launched_at_login);

// A later launch of the program, seen by the running instance.
void handle_second_launch(StartupSteps& steps, std::span<const std::string> arguments);

} // namespace zorlan::app
