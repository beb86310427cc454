#pragma once

// The start-up steps as this build can take them. Steps whose subsystems are not built yet
// do nothing; the windows they would open exist, hidden, with their pages loaded.

#include "app/startup/setup_hook.h"
#include "platform/window_system.h"

#include <QObject>
#include <QWebEngineProfile>
#include <memory>
#include <optional>

namespace zorlan::windows {
class MainWindowEvents;
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::ask {
class AskWindowEvents;
struct AskWindowState;
} // namespace zorlan::ask

namespace zorlan::diagnostics {
class AppHeartbeatIntervalCuts;
}

namespace zorlan::shell {

class QtMainThreadTimers;
class ShellContext;
class ShellSkills;
class ShellTray;
class ShellWindowEvents;

class ShellStartup final : public app::StartupSteps {
public:
  ShellStartup(ShellContext& context, QWebEngineProfile& profile);

  // The window the configuration declares, created before the setup hook runs.
  void create_main_window();
  // What the pet window's code reaches beside it.
  windows::PetWindowHooks& pet_window_hooks();
  // The Ask window's state for the whole run.
  ask::AskWindowState& ask_window_state();
  // The double-Shift shortcut and the assistant tutorial.
  ShellSkills& skills();
  // The tray that the last start-up step builds.
  void set_tray(ShellTray* tray) { tray_ = tray; }
  // Drops the window and system event handlers, which hold the application: called before the
  // application and its windows go, so no late event reaches a handler of a gone application.
  void release_event_handlers();

  void initialize_reminders() override;
  void initialize_app_heartbeat() override;
  void initialize_launch_at_startup(bool fresh_install, bool migration_pending) override;
  void setup_main_window() override;
  core::Status present_main_window() override;
  core::Status create_screensaver_window() override;
  core::Status create_pet_window() override;
  void register_assistant_tutorial_runtime() override;
  void register_report_window_state() override;
  core::Status create_ask_window() override;
  void setup_ask_window() override;
  void register_window_events() override;
  void register_network_events() override;
  core::Status setup_tray() override;
  std::function<core::RemovalTally()> installation_leftover_sweep() override;

private:
  ShellContext& context_;
  QWebEngineProfile& profile_;
  // The main window's event handler, from its set-up on.
  std::shared_ptr<windows::MainWindowEvents> main_window_events_;
  ShellTray* tray_ = nullptr;
  // Shared only so that this header need not see the type.
  std::shared_ptr<ShellWindowEvents> window_events_;
  // Refuses the Ask window's close requests, from its set-up on.
  std::shared_ptr<ask::AskWindowEvents> ask_window_events_;
  // The heartbeat's interval cuts on the GUI thread, from start-up on.
  std::shared_ptr<QtMainThreadTimers> heartbeat_timers_;
  std::shared_ptr<diagnostics::AppHeartbeatIntervalCuts> heartbeat_cuts_;
  // Drops the updates a page found when that page goes.
  std::optional<platform::WindowEventListenerId> update_listener_;
};

} // namespace zorlan::shell
