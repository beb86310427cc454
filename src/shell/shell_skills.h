#pragma once

// The double-Shift shortcut and the assistant tutorial's run machine as the shell runs them:
// step timers on the GUI thread, and the hooks the main window, the window events and the tray
// reach them through. On the GUI thread; lives until the windows go.

#include "shell/qt_main_thread_timers.h"
#include "skills/assistant_tutorial/reminder_hooks.h"
#include "skills/assistant_tutorial/run_machine.h"
#include "skills/assistant_tutorial/tutorial_main_window_hooks.h"
#include "skills/double_shift.h"
#include "windows/app_window_event_hooks.h"
#include "windows/main_window_hooks.h"

#include <atomic>
#include <memory>

namespace zorlan::platform {
class KeyMonitor;
}

namespace zorlan::shell {

class ShellSkills final : public windows::MainWindowHooks {
public:
  ShellSkills(app::App& app, windows::PetWindowHooks& pet_hooks);

  // The start-up step that makes the runtime reachable; before it no run can exist.
  void register_runtime() { registered_ = true; }
  // The tray's Ask item and the double Shift: true when a run took the press.
  bool tutorial_shortcut();
  // Starts the key monitor into the double-Shift detector (once).
  void start_double_shift(platform::KeyMonitor& keys);
  windows::SkillEventHooks event_hooks();
  skills::assistant_tutorial::RunMachine& tutorial() { return machine_; }
  // GUI-thread timers for the skills' deadlines; pending ones go with this object.
  core::Timers& timers() { return timers_; }

  // windows::MainWindowHooks
  std::optional<std::uint8_t> assistant_tutorial_step() override;
  void interrupt_assistant_tutorial() override;
  // No skill tutorial geometry exists yet, so no close can be pending.
  void retry_pending_pet_skill_tutorial_geometry_close() override {}

private:
  app::App& app_;
  std::atomic<bool> registered_{false};
  skills::assistant_tutorial::Runtime runtime_;
  skills::assistant_tutorial::UnbuiltReminderHooks reminders_;
  skills::assistant_tutorial::RunMachine machine_;
  skills::assistant_tutorial::TutorialMainWindowHooks answers_;
  skills::DoubleShift double_shift_;
  // Last, so that pending step timers go before the machine they call.
  QtMainThreadTimers timers_;
};

} // namespace zorlan::shell
