#pragma once

// The window-event hooks this build can fill: the main window's remembered place, the
// double-Shift detector and the assistant tutorial. The other subsystems the hooks reach are not
// built yet, and their hooks do nothing.

#include "windows/window_event_hooks.h"

#include <functional>
#include <utility>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

// The shortcut and the tutorial sit in a library above this one; the shell hands them in.
struct SkillEventHooks {
  std::function<void()> reset_double_shift_detector;
  std::function<void()> interrupt_assistant_tutorial;
};

class AppWindowEventHooks final : public WindowEventHooks {
public:
  // `reassert_ask` puts a visible Ask panel back after a display recovery; none leaves it.
  // `lifecycle` follows the session's lock and the machine's sleep; none ignores them.
  AppWindowEventHooks(app::App& app, app::AppState& state, SkillEventHooks skills = {},
                      std::function<void()> reassert_ask = {},
                      std::function<void(WellnessLifecycleChange)> lifecycle = {})
      : app_(app), state_(state), skills_(std::move(skills)),
        reassert_ask_(std::move(reassert_ask)), lifecycle_(std::move(lifecycle)) {}

  void reset_double_shift_detector() override;
  void interrupt_assistant_tutorial() override;
  void update_wellness_system_state(WellnessLifecycleChange change) override {
    if (lifecycle_) {
      lifecycle_(change);
    }
  }
  core::Result<bool> restore_main_window_after_display_change() override;
  void schedule_pending_main_window_geometry_restore() override;
  void reassert_ask_window_after_display_recovery() override {
    if (reassert_ask_) {
      reassert_ask_();
    }
  }

private:
  app::App& app_;
  app::AppState& state_;
  SkillEventHooks skills_;
  std::function<void()> reassert_ask_;
  std::function<void(WellnessLifecycleChange)> lifecycle_;
};

} // namespace zorlan::windows
