#pragma once

// The window-event hooks this build can fill: the main window's remembered place. The other
// subsystems the hooks reach are not built yet, and their hooks do nothing.

#include "windows/window_event_hooks.h"

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class AppWindowEventHooks final : public WindowEventHooks {
public:
  AppWindowEventHooks(app::App& app, app::AppState& state) : app_(app), state_(state) {}

  // No double-Shift shortcut exists yet.
  void reset_double_shift_detector() override {}
  // No assistant tutorial runs in this build yet.
  void interrupt_assistant_tutorial() override {}
  // No wellness subsystem follows the lock and sleep state yet.
  void update_wellness_system_state(WellnessLifecycleChange) override {}
  core::Result<bool> restore_main_window_after_display_change() override;
  void schedule_pending_main_window_geometry_restore() override;
  // The Ask window is not anchored beside the pet yet.
  void reassert_ask_window_after_display_recovery() override {}

private:
  app::App& app_;
  app::AppState& state_;
};

} // namespace zorlan::windows
